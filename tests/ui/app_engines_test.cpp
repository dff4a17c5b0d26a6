// The start-up check for a new yt-dlp: on its own thread, at most once a day, off by a setting,
// never in demonstration or screenshot runs; its answer goes into the settings file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "app_fixture.h"
#include "config.h"
#include "http_server.h"

namespace vantle::test {
namespace {

std::string today_text() {
    const int t = engine_today_stamp();
    char day[16];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", t / 10000, t / 100 % 100, t % 100);
    return day;
}

TEST(AppEngines, LatestCheckAtStartOnceADay) {
    Http_Server server;
    ASSERT_TRUE(http_server_start(server, ""));
    Http_Response redirect;
    redirect.status = 302;
    redirect.headers = {{"Location", "https://github.com/yt-dlp/yt-dlp/releases/tag/2026.12.01"}};
    http_server_add_route(server, "/releases/latest", redirect);
    const char* old = std::getenv("VANTLE_YTDLP_LATEST_URL");
    const std::string saved = old ? old : "";
    setenv("VANTLE_YTDLP_LATEST_URL", http_server_url(server, "/releases/latest").c_str(), 1);

    struct Case {
        const char* name;
        bool enabled, demo;
        std::string checked_on;
        int requests;
    } cases[] = {
        {"first start", true, false, "", 1},
        {"checked yesterday", true, false, "2000-01-01", 1},
        {"checked today already", true, false, today_text(), 0},
        {"turned off", false, false, "", 0},
        {"demonstration run", true, true, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App_Fixture f;
        app_fixture_init(f);
        App& app = *f.app;
        app.config.ytdlp_check_updates = c.enabled;
        app.config.ytdlp_checked_on = c.checked_on;
        app.demo_mode = c.demo;
        const int before = http_server_request_count(server, "/releases/latest");
        _app_engines_start(app);
        ASSERT_TRUE(app_frames_until(f, [&] { return app.engine_latest_taken; }));
        EXPECT_EQ(http_server_request_count(server, "/releases/latest") - before, c.requests);
        if (c.requests == 1) {
            EXPECT_EQ(app.config.ytdlp_latest, "2026.12.01");
            EXPECT_EQ(app.config.ytdlp_checked_on, today_text());
            const Config back = config_load(app.config_path);
            EXPECT_EQ(back.ytdlp_latest, "2026.12.01");  // saved at once
            EXPECT_EQ(back.ytdlp_checked_on, today_text());
            EXPECT_EQ(engine_get_snapshot(app.engine).ytdlp_latest, "2026.12.01");
        } else {
            EXPECT_EQ(app.config.ytdlp_checked_on, c.checked_on);
        }
        engine_shutdown(app.engine);  // the probe and the check ran on the engine's threads
    }
    if (old) setenv("VANTLE_YTDLP_LATEST_URL", saved.c_str(), 1);
    else unsetenv("VANTLE_YTDLP_LATEST_URL");
}

// A failed check is no day's check: the next start asks again, and the remembered tag stays.
TEST(AppEngines, UnreachableServerIsAskedAgainNextStart) {
    App_Fixture f;
    app_fixture_init(f);
    App& app = *f.app;
    app.config.ytdlp_latest = "2026.08.19";
    _app_engines_start(app);  // the tests point the check at a closed port
    ASSERT_TRUE(app_frames_until(f, [&] { return app.engine_latest_taken; }));
    EXPECT_EQ(app.config.ytdlp_checked_on, "");
    const Engine_Snapshot s = engine_get_snapshot(app.engine);
    EXPECT_EQ(s.ytdlp_latest, "2026.08.19");
    EXPECT_FALSE(s.latest_error.empty());
    engine_shutdown(app.engine);
}

}  // namespace
}  // namespace vantle::test
