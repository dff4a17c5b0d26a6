// Windows keeps the shared table's words (yt-dlp.exe, Explorer).
#include "i18n.h"

namespace vantle {

const char* _i18n_platform_text(App_Language, Str_Key) { return nullptr; }

}  // namespace vantle
