// An App driven through the headless harness: settings in a private temporary folder, the engine
// record filled by hand (no probe runs), a recording fake yt-dlp, and frames of the real
// app_update. Tools the shell starts (yt-dlp, zenity) are scripts written into the folder.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app.h"
#include "harness.h"
#include "media_downloads.h"

namespace vantle::test {

struct App_Fixture {
    Ui_Harness h;
    std::unique_ptr<App> app;
    std::string dir;          // private temporary folder, removed at the end
    std::string bin_dir;      // dir/bin: fake tools, put first on PATH
    std::string ytdlp_log;    // every fake yt-dlp run appends its arguments here, one per line
    std::vector<std::string> engine_jobs;  // "Probe 0 0", "Install 0 1", ... from the banner

    App_Fixture();
    ~App_Fixture();
    App_Fixture(const App_Fixture&) = delete;
    App_Fixture& operator=(const App_Fixture&) = delete;
};

// Sets up the harness (application windows, built-in font unless real_fonts) and the App.
void app_fixture_init(App_Fixture& f, bool real_fonts = false);
// One frame of app_update through the harness.
void app_frame(App_Fixture& f, int count = 1);
// Runs frames until pred holds or about 60 s of wall time have passed; returns pred().
bool app_frames_until(App_Fixture& f, const std::function<bool()>& pred);
// Clicks a widget of the main window by its identifier; true when it reported a click.
bool app_click(App_Fixture& f, const char* id);
// Clicks a text field; true when it holds the keyboard afterwards.
bool app_focus(App_Fixture& f, const char* id);
// Holds the modifiers and the key for one frame, then releases everything for one frame.
void app_chord(App_Fixture& f, bool ctrl, bool shift, int scancode);

// Writes an executable shell script into bin_dir.
std::string app_write_tool(App_Fixture& f, const std::string& name, const std::string& body);
// How many fake yt-dlp runs named this argument (a whole line of the log).
int app_ytdlp_runs_with(const App_Fixture& f, const std::string& argument);
// Waits (bounded) until the fake yt-dlp log holds this argument at least `count` times.
bool app_wait_ytdlp_runs_with(const App_Fixture& f, const std::string& argument, int count);

// Adds a queue item with a status (and speed for Downloading).
void app_add_item(App& app, Item_Status status, double speed = 0.0);
Staging_State app_staging_state(App& app);
std::string app_staging_url(App& app);
int64_t app_inspect_generation(App& app);

}  // namespace vantle::test
