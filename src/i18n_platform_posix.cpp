// The texts that name this system's own programs: tools without ".exe", the file manager rather
// than Explorer. The shared table keeps the Windows words.
#include "i18n.h"

namespace vantle {

const char* _i18n_platform_text(App_Language lang, Str_Key key) {
    const bool ko = lang == Korean;
    switch (key) {
        case Tip_Ytdlp_Missing:
            return ko ? "yt-dlp를 찾을 수 없습니다. 클릭하여 엔진 설정을 여세요." : "yt-dlp not found. Click to open Engine Setup.";
        case Tip_Ffmpeg_Missing:
            return ko ? "ffmpeg를 찾을 수 없습니다 (1080p/4K 병합 및 MP3/Opus 변환에 필요). 클릭하여 설치하세요."
                      : "ffmpeg not found (needed for 1080p/4K merging & MP3/Opus). Click to install.";
        case Banner_Ytdlp_Missing_Title: return ko ? "yt-dlp를 찾을 수 없습니다." : "yt-dlp not found.";
        case Tip_Open_Folder: return ko ? "파일 관리자에서 다운로드 폴더 열기" : "Open download folder in the file manager";
        case Tip_Reveal_Explorer: return ko ? "파일 관리자에서 파일 보기" : "Show file in the file manager";
        default: return nullptr;
    }
}

}  // namespace vantle
