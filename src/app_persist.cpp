// The application's side of persistence: opening vantle.db and restoring the queue at start, the
// writer's poke each frame, the quit question when work is pending, the window's remembered place,
// and the history look-up of a repeated request.
#include <SDL.h>

#include <cstdio>
#include <ctime>
#include <system_error>

#include "app.h"
#include "i18n.h"
#include "platform_win.h"
#include "window.h"
#include "ytdlp_ops.h"

namespace vantle {

namespace {

constexpr const char* _db_file_name = "vantle.db";
// Restored items ask for this many thumbnails at most; the rest come as the queue is scrolled.
constexpr size_t _restored_thumbnail_requests = 200;

bool _keeps_nothing(const App& app) { return app.demo_mode || app.screenshot_mode || app.config_path.empty(); }

void _request_restored_thumbnails(App& app) {
    std::vector<std::pair<std::string, std::string>> wanted;
    {
        std::lock_guard<std::mutex> hold(app.downloader.lock);
        for (const Queue_Item* item : app.downloader.queue) {
            if (wanted.size() >= _restored_thumbnail_requests) break;
            if (item->video_id.empty() || item->thumb_key.empty()) continue;
            wanted.emplace_back(item->thumb_key,
                                thumbnail_url_for_video(item->video_id, "", ytdlp_is_youtube_address(item->url)));
        }
    }
    for (const auto& [key, url] : wanted)
        if (!url.empty()) thumbnail_cache_request(app.thumbnails, key, url);
}

void _notice_fmt(App& app, Str_Key key, const std::string& arg, Notice_Kind kind) {
    char text[1024];
    std::snprintf(text, sizeof text, i18n_text(app.config.language, key), arg.c_str());
    app_set_notice(app, text, kind);
}

std::string _db_path(const std::string& config_path) {
    return platform_join(platform_folder_part(config_path), _db_file_name);
}

// The open app_persist_begin started, once done; nothing when none was started.
bool _take_begun_open(App& app, Db_Open_Report& report) {
    if (!app.db_opening.joinable()) return false;
    app.db_opening.join();
    report = std::move(app.db_open_report);
    return true;
}

}  // namespace

void app_persist_begin(App& app, const std::vector<std::string>& args) {
    const App_Command_Line cl = app_read_command_line(args, English);
    const std::string config_path = config_path_default();
    if (cl.demo_mode || cl.screenshot_mode || config_path.empty() || app.db_opening.joinable()) return;
    try {
        // Only the thread touches the record until app_persist_start joins it.
        app.db_opening = std::thread([&app, path = _db_path(config_path)] { app.db_open_report = db_open(app.db, path); });
    } catch (const std::system_error&) {
        // No thread: app_persist_start opens the file itself.
    }
}

void app_persist_abandon(App& app) {
    Db_Open_Report report;
    if (_take_begun_open(app, report) && report.opened) db_close(app.db, false);
}

void app_persist_start(App& app) {
    Db_Open_Report report;
    const bool begun = _take_begun_open(app, report);
    if (_keeps_nothing(app)) {
        if (begun && report.opened) db_close(app.db, false);
        return;
    }
    if (!begun) report = db_open(app.db, _db_path(app.config_path));
    if (!report.opened) {
        _notice_fmt(app, Notice_Db_Unavailable_Fmt, report.error, Notice_Kind::Error);
        return;
    }
    app.db_ready = true;
    db_history_set_keep(app.db, app.config.history_keep);
    db_restore_queue(app.db, app.downloader, report, app.config.options);
    db_start_writer(app.db, app.downloader);
    db_history_check_files(app.db);
    _request_restored_thumbnails(app);
    if (!report.broken_path.empty()) _notice_fmt(app, Notice_Db_Broken_Fmt, report.broken_path, Notice_Kind::Warning);
    else if (report.restore_paused) app_set_notice(app, i18n_text(app.config.language, Notice_Db_Guard), Notice_Kind::Warning);
}

void app_persist_stop(App& app, bool clean) {
    if (!app.db_ready) return;
    db_stop_writing(app.db);
    db_close(app.db, clean);
    app.db_ready = false;
}

int app_pending_work(App& app) {
    std::lock_guard<std::mutex> hold(app.downloader.lock);
    int n = 0;
    for (const Queue_Item* item : app.downloader.queue) {
        const Item_Status s = item->status;
        if (s == Item_Status::Queued || s == Item_Status::Downloading || s == Item_Status::Merging) ++n;
    }
    return n;
}

bool app_close_requested(App& app) {
    if (app.quit_confirmed || _keeps_nothing(app) || app_pending_work(app) == 0) return true;
    app.quit_confirm_open = true;
    return false;
}

void app_persist_frame(App& app) {
    if (!app.db_ready) return;
    db_poke(app.db);
    // A preview of something the history holds asks once per address.
    std::string url, video_id;
    {
        std::lock_guard<std::mutex> hold(app.downloader.lock);
        const Staging& st = app.downloader.staging;
        if (st.state != Staging_State::Ready || st.is_playlist || st.url == app.staging_history_checked) return;
        url = st.url;
        video_id = st.video_id;
    }
    app.staging_history_checked = url;
    // The request the preview's Add makes as it opens: the current preset, whole.
    Db_History_Request request;
    request.preset = app.config.default_preset;
    Db_History_Row row;
    if (!db_history_find(app.db, url, video_id, request, row) || !platform_file_exists(row.file_path)) return;
    app.already_row = row;
    app.already_pending_url.clear();
    app.already_open = true;
}

bool app_already_downloaded_question(App& app, std::string_view url) {
    if (!app.db_ready) return false;
    const std::string clean = _sanitize_url(url);
    Db_History_Request request;  // a quick add takes the current preset, whole
    request.preset = app.config.default_preset;
    Db_History_Row row;
    if (!db_history_find(app.db, clean, _youtube_video_id(clean), request, row) ||
        !platform_file_exists(row.file_path))
        return false;
    app.already_row = row;
    app.already_pending_url = clean;
    app.already_open = true;
    return true;
}

void app_remember_window(App& app, SDL_Window* window) {
    if (!window || _keeps_nothing(app)) return;
    const uint32_t flags = SDL_GetWindowFlags(window);
    // Maximised or minimised, the window's own size is not the one to open with: keep the last.
    app.config.window_maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
    if (flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) return;
    SDL_GetWindowPosition(window, &app.config.window_x, &app.config.window_y);
    SDL_GetWindowSize(window, &app.config.window_width, &app.config.window_height);
}

void app_restore_window(App& app, SDL_Window* window) {
    const Config& c = app.config;
    if (!window || _keeps_nothing(app) || c.window_width <= 0 || c.window_height <= 0) return;
    std::vector<Window_Rect> displays;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect r{};
        if (SDL_GetDisplayUsableBounds(i, &r) == 0) displays.push_back({r.x, r.y, r.w, r.h});
    }
    const Window_Rect place = window_saved_place(c.window_x, c.window_y, c.window_width, c.window_height,
                                                 c.window_x != config_window_unset && c.window_y != config_window_unset,
                                                 displays);
    SDL_SetWindowSize(window, place.w, place.h);
    if (place.x == window_centred) SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    else SDL_SetWindowPosition(window, place.x, place.y);
    if (c.window_maximized) SDL_MaximizeWindow(window);
}

}  // namespace vantle
