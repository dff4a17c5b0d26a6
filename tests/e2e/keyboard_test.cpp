// The real program in a private Xvfb driven by the keyboard alone (xdotool keys, the pointer never
// moves onto the window): it inspects a link to media served from 127.0.0.1 with Debian's yt-dlp,
// picks the MP3 preset, adds the preview to the queue and opens the item's log.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "http_server.h"
#include "media_fixture.h"
#include "platform_win.h"
#include "xvfb_session.h"

namespace {

using namespace vantle;
using namespace vantle_test;
using vantle::test::Http_Server;

// The mean brightness of a screenshot of the whole screen, 0 to 255; negative when none was taken.
double screen_brightness(X_Client& s, const std::string& path) {
    if (s.x({"import", "-window", "root", path}) != 0) return -1;
    Picture p;
    if (!load_png(path, p) || p.width == 0) return -1;
    double sum = 0;
    for (int y = 0; y < p.height; y += 4)
        for (int x = 0; x < p.width; x += 4) {
            const Rgb c = p.at(x, y);
            sum += (c.r + c.g + c.b) / 3.0;
        }
    return sum / ((p.height / 4.0) * (p.width / 4.0));
}

TEST(KeyboardE2E, InspectPickMp3AddAndOpenTheLogWithoutTheMouse) {
    for (const char* tool : {"Xvfb", "xdotool", "import", "yt-dlp", "ffmpeg"})
        if (!have_program(tool)) GTEST_SKIP() << tool << " is not installed (tools/install-deps.sh)";
    Temp_Dir dir("keys");
    ASSERT_FALSE(dir.path.empty());
    vantle::test::Media_Set media;
    ASSERT_TRUE(vantle::test::media_generate(media, dir.path + "/media")) << media.error;
    Http_Server server;
    ASSERT_TRUE(vantle::test::http_server_start(server, dir.path + "/media"));
    const std::string link = vantle::test::http_server_url(server, "/sample.mp4");

    // yt-dlp first on PATH: records each run's arguments, then runs Debian's.
    const std::string bin = dir.path + "/bin", log = dir.path + "/ytdlp-args.log";
    const std::string real = platform_find_in_path("yt-dlp").path;
    ASSERT_TRUE(platform_create_dirs(bin));
    ASSERT_TRUE(platform_write_file(bin + "/yt-dlp", "#!/bin/sh\n"
                                                     "echo \"run: $*\" >> '" + log + "'\n"
                                                     "'" + real + "' \"$@\"\n"
                                                     "rc=$?\n"
                                                     "echo \"done: $rc\" >> '" + log + "'\n"
                                                     "exit $rc\n"));
    ASSERT_TRUE(platform_set_executable(bin + "/yt-dlp"));

    Xvfb xvfb;
    ASSERT_FALSE(xvfb.display.empty());
    X_Client s;
    s.dir = dir.path;
    s.err = dir.path + "/stderr.log";
    const std::string downloads = dir.path + "/downloads";
    const std::string settings = dir.path + "/data/Vantle/vantle.ini";
    ASSERT_TRUE(platform_create_dirs(dir.path + "/data/Vantle"));
    ASSERT_TRUE(platform_write_file(settings, "output_dir=" + downloads + "\n"));
    s.env = private_home_env(xvfb.display, dir.path, bin);

    const pid_t vantle = spawn_program(vantle_argv(), s.env, dir.path, s.err);
    ASSERT_GT(vantle, 0);
    if (s.find_window(main_window_title).empty()) {
        stop_program(vantle);
        FAIL() << "no Vantle window: " << file_text(s.err);
    }
    // Keyboard focus for the window; the pointer stays in the screen's corner, off the window.
    s.x({"xdotool", "mousemove", "0", "0"});
    EXPECT_EQ(s.x({"xdotool", "windowfocus", "--sync", s.wid}), 0);
    // Each key held across a few frames, as a person presses it (chords: modifier first).
    auto keys = [&](const std::vector<std::string>& names) {
        for (const std::string& k : names) {
            s.x({"xdotool", "keydown", k});
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            s.x({"xdotool", "keyup", k});
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    };
    auto tabs = [&](int n, bool back = false) {
        if (back) s.x({"xdotool", "keydown", "shift"});
        for (int i = 0; i < n; ++i) keys({"Tab"});
        if (back) s.x({"xdotool", "keyup", "shift"});
    };

    // The URL bar holds the keyboard when the window opens. Wait for the first tool probe so the
    // inspection is not refused, then type the link and press Enter.
    ASSERT_TRUE(wait_until([&] { return file_text(log).find("run: --version") != std::string::npos; }, 60))
        << file_text(s.err);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    s.x({"xdotool", "type", "--delay", "30", link});
    keys({"Return"});
    // The inspection ran and ended (the second finished run; the first was the version probe).
    ASSERT_TRUE(wait_until(
        [&] {
            const std::string runs = file_text(log);
            const size_t at = runs.find("--dump-single-json");
            return at != std::string::npos && runs.find("done: 0", at) != std::string::npos;
        },
        90))
        << file_text(log);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the preview lands

    // From the URL bar: Paste, Import, Inspect, Quick Add, then the presets 1080p, 4K, 720p, MP3.
    tabs(8);
    keys({"space"});
    ASSERT_TRUE(wait_until([&] { return file_text(settings).find("default_preset=Audio_MP3_320") != std::string::npos; }, 20))
        << "MP3 was not picked:\n" << file_text(settings);

    // On along the row (Opus, Custom, Match source, Browse, Open, Clipboard watch) and the
    // preview's four options and Clip trim, past Dismiss to Add to queue.
    tabs(13);
    keys({"Return"});
    ASSERT_TRUE(wait_until(
        [&] {
            const std::string runs = file_text(log);
            return runs.find("--audio-format") != std::string::npos && runs.find("mp3") != std::string::npos;
        },
        60))
        << "no MP3 download ran:\n" << file_text(log);

    // The preview is gone with its Add button: Tab starts over, Shift+Tab from the end. Backwards
    // from the last control: the scale buttons, the console header, the card's Remove, its Log.
    const double before = screen_brightness(s, dir.path + "/before.png");
    tabs(1, true);
    tabs(4, true);
    keys({"Return"});
    double after = before;
    // The log modal dims the window behind it.
    const bool dimmed = wait_until(
        [&] {
            after = screen_brightness(s, dir.path + "/after.png");
            return after > 0 && after < before * 0.8;
        },
        10, 300);
    stop_program(vantle);
    EXPECT_TRUE(dimmed) << "brightness " << before << " -> " << after << "\n" << file_text(s.err);
}

}  // namespace
