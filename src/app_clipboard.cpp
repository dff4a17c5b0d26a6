// Clipboard paths of the shell: the explicit paste, the half-second clipboard watch and the
// baseline that keeps a link copied earlier from being taken as new. Text with several links asks
// for one confirmation in place of inspecting (app_links.cpp).
#include <imgui.h>

#include "app.h"
#include "i18n.h"
#include "ytdlp_ops.h"

namespace vantle {

namespace {

// The clipboard as the UI library's backend serves it, trimmed; empty when there is none.
std::string _clipboard_text_trimmed() {
    const char* text = ImGui::GetClipboardText();
    if (!text) return std::string();
    return std::string(_ytdlp_trim(text));
}

}  // namespace

void app_paste_from_clipboard(App& app) {
    const std::string text = _clipboard_text_trimmed();
    if (text.empty()) {
        app_set_notice(app, i18n_text(app.config.language, Notice_Clipboard_Empty), Notice_Kind::Warning);
        return;
    }
    app.clip_last_text = text;
    if (app_offer_link_text(app, text)) return;
    _set_url_input(app, text);
    _focus_url_bar(app);
    if (ytdlp_is_media_url(text)) {
        _inspect_url_input(app);
    } else {
        app_set_notice(app, i18n_text(app.config.language, Notice_Pasted_Url_Bar), Notice_Kind::Success);
    }
}

bool app_clipboard_watch_active(const App& app) {
    return app.config.clipboard_watch && !app.demo_mode && !app.screenshot_mode;
}

void _poll_clipboard_watcher(App& app) {
    if (!app_clipboard_watch_active(app)) return;
    const int64_t now = app_now_ns();
    if (now - app.clip_last_poll < app_clipboard_poll_ns) return;
    // Stamped before reading, so an empty or unchanged clipboard also waits another half second.
    app.clip_last_poll = now;
    const std::string text = _clipboard_text_trimmed();
    if (text.empty() || text == app.clip_last_text) return;
    app.clip_last_text = text;
    if (app_offer_link_text(app, text)) return;
    if (!ytdlp_is_media_url(text)) return;
    _set_url_input(app, text);
    app_set_notice(app, i18n_text(app.config.language, Notice_Detected_Clipboard_Url));
    ytdlp_start_inspect(app.downloader, app.engine, app.config, &app.thumbnails, text, false);
}

void app_seed_clipboard_baseline(App& app) {
    app.clip_last_text = _clipboard_text_trimmed();
    app.clip_last_poll = app_now_ns();
}

}  // namespace vantle
