// Quick add from the URL bar: the typed link goes straight to the end of the queue without an
// inspection (yt-dlp's marker lines fill in its title and id once it runs); the bar is cleared
// and the notice says whether it can start.
#include "app.h"
#include "i18n.h"
#include "ytdlp_ops.h"

namespace vantle {

void ytdlp_quick_add(App& app) {
    const std::string text(_url_input_trimmed(app));
    if (text.empty()) {
        _focus_url_bar(app);
        return;
    }
    // A request the history holds asks first; the add follows the answer.
    if (app_already_downloaded_question(app, text)) return;
    const Quick_Add_Result r = ytdlp_quick_add_url(app.downloader, app.config, &app.thumbnails, text);
    if (r.duplicate) {
        app_set_notice(app, i18n_text(app.config.language, Notice_Already_Queued), Notice_Kind::Warning);
        return;
    }
    if (!r.added) return;
    _clear_url_input(app);
    const Engine_Snapshot snap = engine_get_snapshot(app.engine);
    app_set_notice(app, i18n_text(app.config.language, snap.ytdlp_found ? Notice_Added_Queue : Notice_Queued_Need_Engine),
                   snap.ytdlp_found ? Notice_Kind::Success : Notice_Kind::Warning);
}

}  // namespace vantle
