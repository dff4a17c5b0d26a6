// The application's side of the engines: the yt-dlp channel from the settings, the latest-release
// check at start (at most once a day, on the engine's own thread so the first frame never waits),
// and the tools an Install press asks for.
#include <cstdio>

#include "app.h"

namespace vantle {

namespace {

std::string _day_text(int stamp) {
    char day[16];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", stamp / 10000, stamp / 100 % 100, stamp % 100);
    return day;
}

bool _latest_check_due(const App& app) {
    if (app.demo_mode || app.screenshot_mode || !app.config.ytdlp_check_updates) return false;
    return app.config.ytdlp_checked_on != _day_text(engine_today_stamp());
}

}  // namespace

void _app_engines_start(App& app) {
    {
        std::lock_guard<std::mutex> g(app.engine.lock);
        app.engine.channel = app.config.ytdlp_nightly ? Ytdlp_Channel::Nightly : Ytdlp_Channel::Stable;
        // What an earlier check learnt still tells a too-old yt-dlp apart.
        app.engine.ytdlp_latest = app.config.ytdlp_latest;
    }
    engine_init(app.engine);
    if (_latest_check_due(app)) engine_check_latest_async(app.engine);
    else app.engine_latest_taken = true;
}

void _app_engines_follow(App& app) {
    if (app.engine_latest_taken) return;
    const Engine_Snapshot snap = engine_get_snapshot(app.engine);
    if (!snap.latest_checked) return;
    app.engine_latest_taken = true;
    // Only an answer counts as today's check: an unreachable server is asked again next start.
    if (snap.ytdlp_latest.empty() || !snap.latest_error.empty()) return;
    app.config.ytdlp_latest = snap.ytdlp_latest;
    app.config.ytdlp_checked_on = _day_text(engine_today_stamp());
    app_save_config(app);
}

void _app_install_missing_engines(App& app, const Engine_Snapshot& snap) {
    _app_start_engine_job(app, Engine_Job_Kind::Install, !snap.ytdlp_found, !snap.ffmpeg_found,
                          !engine_deno_ready(snap));
}

}  // namespace vantle
