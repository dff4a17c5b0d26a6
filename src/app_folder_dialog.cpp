// The folder dialog hand-off: opening a chooser for a target, and the callback that passes its
// answer to the UI thread through folder_result_ready. The choosers themselves are OS twins.
#include <atomic>
#include <cstring>

#include "app.h"
#include "i18n.h"
#include "wake.h"

namespace vantle {


void app_open_folder_dialog(App& app, int target) {
    app.folder_dialog_target = target;
    if (!_folder_chooser_start(app, app.config.output_dir))
        app_set_notice(app, i18n_text(app.config.language, Notice_No_Folder_Chooser), Notice_Kind::Error);
}

void _on_folder_dialog_result(void* userdata, const char* const* filelist, int /*filter*/) {
    App* app = g_app.load();
    if (!app || app != userdata || !filelist || !filelist[0] || !filelist[0][0]) return;
    const size_t len = std::min(std::strlen(filelist[0]), app_folder_result_size - 1);
    std::memcpy(app->folder_result_buf, filelist[0], len);
    app->folder_result_buf[len] = '\0';
    app->folder_result_len = (int)len;
    app->folder_result_target = app->folder_dialog_target.load();
    app->folder_result_ready.store(true);
    wake_post();  // the chooser answers from its own thread; the idle loop must take the answer
}

}  // namespace vantle
