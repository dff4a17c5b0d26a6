// The App test fixture (see app_fixture.h).
#include "app_fixture.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "media_downloads.h"
#include "media_fixture.h"
#include "platform_win.h"

namespace vantle::test {

namespace {

// Builds an App around scripts in a temporary folder, drives it frame by frame and takes it down
// again. Setup starts the harness, prepares the folder, PATH and engine record, and publishes the
// App in g_app last. The click, key and wait helpers move the App on by running app_update inside
// harness frames, so nothing they trigger is handled between frames. The script below appends its
// arguments to the file named by VANTLE_TEST_YTDLP_LOG, and the counting helpers read that file
// back. Helpers that touch the queue or the staging record hold the downloader's lock.
const char* const _fake_ytdlp =
    "#!/bin/sh\n"
    "if [ \"$1\" = \"--version\" ]; then echo 2023.03.04; exit 0; fi\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$VANTLE_TEST_YTDLP_LOG\"; done\n"
    "echo 'ERROR: fake yt-dlp inspects nothing'\n"
    "exit 1\n";

}  // namespace

App_Fixture::App_Fixture() = default;

App_Fixture::~App_Fixture() {
    // Without app_fixture_init there is no App to stop. Otherwise g_app is cleared first, so a
    // folder answer arriving late is dropped, and the App is freed only after its chooser, link
    // files, saving, notices, opener and downloader have been told to stop.
    if (app) {
        g_app.store(nullptr);
        app->folder_result_ready.store(false);
        _folder_chooser_shutdown(*app);
        app_link_files_stop(*app);
        app_persist_stop(*app, true);
        app_notify_stop(*app);
        opener_shutdown(app->opener);
        ytdlp_shutdown(app->downloader);
        app.reset();
    }
    harness_shutdown(h);
    // Comes last because the settings file, the log and the scripts live here; dir is empty when
    // setup never ran, and then nothing is deleted.
    if (!dir.empty()) platform_delete_tree(dir);
}

void app_fixture_init(App_Fixture& f, bool real_fonts) {
    Harness_Options opt;
    opt.root_window = false;
    opt.real_fonts = real_fonts;
    opt.width = 1340;
    opt.height = 900;
    harness_init(f.h, opt);

    f.dir = media_make_temp_dir("app");
    f.bin_dir = f.dir + "/bin";
    platform_create_dirs(f.bin_dir);
    f.ytdlp_log = f.dir + "/ytdlp-args.log";
    setenv("VANTLE_TEST_YTDLP_LOG", f.ytdlp_log.c_str(), 1);
    const char* path = std::getenv("PATH");
    // In front, the folder's scripts win over installed tools of the same name, while the rest of
    // PATH still supplies ordinary commands. The fallback serves an environment without PATH.
    setenv("PATH", (f.bin_dir + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    const std::string ytdlp = app_write_tool(f, "yt-dlp", _fake_ytdlp);

    f.app = std::make_unique<App>();
    App& app = *f.app;
    app.config = config_default();
    app.config.output_dir = f.dir + "/downloads";
    app.config_path = f.dir + "/vantle.ini";
    app.display_scale = 1.0f;
    app.ui_scale = app.config.user_scale;
    app.console_autoscroll = true;
    app.downloader.next_id = 1;
    {
        std::lock_guard<std::mutex> hold(app.engine.lock);
        app.engine.ytdlp_found = true;
        app.engine.ytdlp_path = ytdlp;
        app.engine.ytdlp_version = "2023.03.04";
        app.engine.ffmpeg_found = true;
        app.engine.ffmpeg_path = "/usr/bin/ffmpeg";
        app.engine.ffmpeg_version = "5.1";
        // A ready Deno, and a latest release no newer than the yt-dlp in use: nothing is outdated.
        app.engine.deno_found = true;
        app.engine.deno_path = "/opt/deno/deno";
        app.engine.deno_version = "2.9.6";
        app.engine.ytdlp_latest = "2023.03.04";
    }
    // Records the request instead of starting a job: Install with false and true becomes "Install
    // 0 1". The lambda keeps a reference to the fixture, which therefore has to outlive the App.
    app.start_engine_job_override = [&f](Engine_Job_Kind kind, bool a, bool b) {
        const char* name = kind == Engine_Job_Kind::Probe ? "Probe" : kind == Engine_Job_Kind::Install ? "Install" : "Update";
        f.engine_jobs.push_back(std::string(name) + " " + (a ? "1" : "0") + " " + (b ? "1" : "0"));
    };
    {
        // Thumbnail requests would fetch from the real thumbnail host: the cache refuses them
        // once it is shutting down, and starts no workers.
        std::lock_guard<std::mutex> hold(app.thumbnails.lock);
        app.thumbnails.shutting_down = true;
    }
    g_app.store(&app);
}

void app_frame(App_Fixture& f, int count) {
    for (int i = 0; i < count; ++i) harness_frame(f.h, [&f] { app_update(*f.app, nullptr); });
}

bool app_frames_until(App_Fixture& f, const std::function<bool()>& pred) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The condition is tested before the first frame, so one that already holds runs no frame at
    // all. The deadline is looked at only between frames.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        app_frame(f);
        // Leaves worker threads and child processes time to get on between frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool app_click(App_Fixture& f, const char* id) {
    return harness_click(f.h, id, [&f] { app_update(*f.app, nullptr); });
}

void app_chord(App_Fixture& f, bool ctrl, bool shift, int scancode) {
    // Modifiers go down before the key, so the frame that sees the key press sees them too. The
    // second frame lets the App notice the release before the next chord.
    harness_mods(f.h, ctrl, shift);
    harness_key(f.h, scancode, true);
    app_frame(f);
    harness_key(f.h, scancode, false);
    harness_mods(f.h, false, false);
    app_frame(f);
}

bool app_focus(App_Fixture& f, const char* id) {
    // The click's own result is ignored: what counts is whether the item is active one frame
    // later. An identifier that was not drawn gives false.
    harness_click(f.h, id, [&f] { app_update(*f.app, nullptr); });
    app_frame(f);
    const Harness_Item* item = harness_item(f.h, id);
    return item && item->active;
}

std::string app_write_tool(App_Fixture& f, const std::string& name, const std::string& body) {
    const std::string path = f.bin_dir + "/" + name;
    {
        // The inner block closes the stream, so the whole body is on disk before the script can be
        // started.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << body;
    }
    chmod(path.c_str(), 0755);
    return path;
}

int app_ytdlp_runs_with(const App_Fixture& f, const std::string& argument) {
    std::istringstream in(file_text(f.ytdlp_log));
    int n = 0;
    // Compares whole lines, so "--new" does not count a logged "--newline". An argument given
    // twice in one run counts twice, and version queries are not logged at all.
    for (std::string line; std::getline(in, line);)
        if (line == argument) ++n;
    return n;
}

bool app_wait_ytdlp_runs_with(const App_Fixture& f, const std::string& argument, int count) {
    return wait_until([&] { return app_ytdlp_runs_with(f, argument) >= count; });
}

void app_add_item(App& app, Item_Status status, double speed) {
    std::lock_guard<std::mutex> hold(app.downloader.lock);
    // The lock is taken before this call and kept until the push, so no other holder of it sees
    // the item half filled.
    Queue_Item* item = _make_queue_item_locked(app.downloader, app.config);
    item->status = status;
    item->speed = speed;
    app.downloader.queue.push_back(item);
}

Staging_State app_staging_state(App& app) {
    std::lock_guard<std::mutex> hold(app.downloader.lock);
    return app.downloader.staging.state;
}

std::string app_staging_url(App& app) {
    std::lock_guard<std::mutex> hold(app.downloader.lock);
    // The copy is made before the lock is released, so the caller can compare it while workers go
    // on changing the record.
    return app.downloader.staging.url;
}

int64_t app_inspect_generation(App& app) {
    std::lock_guard<std::mutex> hold(app.downloader.lock);
    return app.downloader.inspect_generation;
}

}  // namespace vantle::test
