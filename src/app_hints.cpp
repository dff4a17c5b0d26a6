// The one action of an error hint, run from a failed queue card or the failed preview.
#include "app.h"
#include "ytdlp_ops.h"

namespace vantle {

// Turns the one action of an error hint into an engine job, a settings tab, the log or a new
// attempt. An item_id above 0 names a queue item; with 0 or less, the log action opens the console
// drawer and a retry inspects the staged URL again.
void app_run_hint_action(App& app, Hint_Action action, int64_t item_id) {
    switch (action) {
        case Hint_Action::Update_Ytdlp: _app_start_engine_job(app, Engine_Job_Kind::Update, false, false); break;
        case Hint_Action::Install_Js_Runtime: _open_settings(app, Engines); break;
        case Hint_Action::Choose_Cookies:
        case Hint_Action::Open_Settings: _open_settings(app, Downloads); break;
        case Hint_Action::Install_Ffmpeg: _app_start_engine_job(app, Engine_Job_Kind::Install, false, true); break;
        case Hint_Action::Open_Log:
            if (item_id > 0) app.log_item_id = item_id;
            else app.config.show_console_drawer = true;
            break;
        case Hint_Action::Retry:
            if (item_id > 0) {
                ytdlp_retry(app.downloader, item_id);
            } else {
                // Copied in its own scope so that the downloader's lock is free again before
                // ytdlp_start_inspect is handed the same downloader.
                std::string url;
                {
                    std::lock_guard<std::mutex> hold(app.downloader.lock);
                    url = app.downloader.staging.url;
                }
                ytdlp_start_inspect(app.downloader, app.engine, app.config, &app.thumbnails, url, false);
            }
            break;
        case Hint_Action::None: break;
    }
}

}  // namespace vantle
