// The real program in a private Xvfb with the real clipboard: xclip owns a local media address,
// xdotool presses Ctrl+Shift+V, and a recording fake yt-dlp first on PATH shows that an inspection
// of exactly that address was started.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform_win.h"
#include "xvfb_session.h"

namespace {

using namespace vantle;
using namespace vantle_test;

// True when the log holds a line that is exactly `line`.
bool has_line(const std::string& path, const std::string& line) {
    std::istringstream in(file_text(path));
    for (std::string l; std::getline(in, l);)
        if (l == line) return true;
    return false;
}

TEST(ClipboardE2E, CtrlShiftVInspectsTheCopiedAddress) {
    for (const char* tool : {"Xvfb", "xclip", "xdotool"})
        if (!have_program(tool)) GTEST_SKIP() << tool << " is not installed (tools/install-deps.sh)";
    Temp_Dir dir("clip");
    ASSERT_FALSE(dir.path.empty());
    const std::string bin = dir.path + "/bin", log = dir.path + "/ytdlp-args.log";
    ASSERT_TRUE(platform_create_dirs(bin));
    ASSERT_TRUE(write_recording_ytdlp(bin, log));

    Xvfb xvfb;
    ASSERT_FALSE(xvfb.display.empty());
    const char* path = std::getenv("PATH");
    X_Client s;
    s.dir = dir.path;
    s.err = dir.path + "/stderr.log";
    s.env = {"DISPLAY=" + xvfb.display,
             "HOME=" + dir.path,
             "XDG_CONFIG_HOME=" + dir.path + "/config",
             "XDG_DATA_HOME=" + dir.path + "/data",
             "XDG_DOWNLOAD_DIR=" + dir.path + "/downloads",
             "SDL_VIDEODRIVER=x11",
             "PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin")};

    const pid_t vantle = spawn_program(vantle_argv(), s.env, dir.path, s.err);
    ASSERT_GT(vantle, 0);
    // The window exists once xdotool finds it; then focus it for the keys.
    if (s.find_window(main_window_title).empty()) {
        stop_program(vantle);
        FAIL() << "no Vantle window: " << file_text(s.err);
    }

    const std::string address = "http://127.0.0.1:8731/media/clip-e2e.mp4";
    EXPECT_EQ(s.set_clipboard(address), 0);
    EXPECT_EQ(s.x({"xdotool", "windowfocus", "--sync", s.wid}), 0);
    EXPECT_EQ(s.x({"xdotool", "mousemove", "--window", s.wid, "400", "400"}), 0);

    // The inspection may start only after the first tool probe; press again until it shows.
    bool first = true;
    const bool seen = wait_until(
        [&] {
            // SDL gives xclip a second to answer and, when it is late on a loaded machine, takes
            // the clipboard over with an empty text; copy the address again for each retry.
            if (!first) s.set_clipboard(address);
            first = false;
            // No delay between the events: press and release land in one frame, the case ImGui 1.86 loses.
            s.x({"xdotool", "key", "--clearmodifiers", "--delay", "0", "ctrl+shift+v"});
            return wait_until([&] { return has_line(log, address); }, 2);
        },
        90, 0);
    const std::string recorded = file_text(log);
    stop_program(vantle);
    EXPECT_TRUE(seen) << "yt-dlp runs:\n" << recorded << "\nstderr:\n" << file_text(s.err);
    EXPECT_NE(recorded.find("--dump-single-json"), std::string::npos);
}

}  // namespace
