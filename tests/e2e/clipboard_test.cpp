// The real program in a private Xvfb with the real clipboard: xclip owns a local media address,
// xdotool presses Ctrl+Shift+V (or Ctrl+V in the URL bar), and a recording fake yt-dlp first on
// PATH shows that an inspection (or a download) of exactly that address was started.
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

// The URL bar, window-local at scale 1 in the 1340 x 960 window (as the panels test).
constexpr int bar_x = 300, bar_y = 88;

// The program in a private home with the recording yt-dlp first on PATH.
struct Clip_Session {
    Temp_Dir dir{"clip"};
    std::string log = dir.path + "/ytdlp-args.log";
    Xvfb xvfb;
    X_Client s;
    pid_t vantle = -1;

    // False (with the reason in `why`) when no window came.
    bool start(std::string& why) {
        const std::string bin = dir.path + "/bin";
        if (dir.path.empty() || !platform_create_dirs(bin) || !write_recording_ytdlp(bin, log) || xvfb.display.empty()) {
            why = "no folder, fake yt-dlp or X server";
            return false;
        }
        s.dir = dir.path;
        s.err = dir.path + "/stderr.log";
        s.env = private_home_env(xvfb.display, dir.path, bin);
        vantle = spawn_program(vantle_argv(), s.env, dir.path, s.err);
        // The window exists once xdotool finds it; then focus it for the keys.
        if (vantle <= 0 || s.find_window(main_window_title).empty()) {
            why = "no Vantle window: " + file_text(s.err);
            return false;
        }
        return true;
    }
    ~Clip_Session() {
        if (vantle > 0) stop_program(vantle);
    }
    // Copies text, then sends keys until the log holds `line` `count` times: the first runs may
    // wait for the tool probe, and SDL may take the clipboard over with an empty text when xclip
    // answers late on a loaded machine, so each retry copies again.
    bool keys_until(const std::string& text, const std::vector<std::string>& keys, const std::string& line, int count) {
        return wait_until(
            [&] {
                s.set_clipboard(text);
                std::vector<std::string> argv = {"xdotool", "key", "--clearmodifiers"};
                argv.insert(argv.end(), keys.begin(), keys.end());
                s.x(argv);
                return wait_until([&] { return count_lines(log, line) >= count; }, 2);
            },
            90, 0);
    }
};

bool skip_without_tools() {
    for (const char* tool : {"Xvfb", "xclip", "xdotool"})
        if (!have_program(tool)) return true;
    return false;
}

TEST(ClipboardE2E, CtrlShiftVInspectsTheCopiedAddress) {
    if (skip_without_tools()) GTEST_SKIP() << "Xvfb, xclip or xdotool is not installed (tools/install-deps.sh)";
    Clip_Session run;
    std::string why;
    ASSERT_TRUE(run.start(why)) << why;
    X_Client& s = run.s;
    const std::string& log = run.log;
    const pid_t vantle = run.vantle;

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
    run.vantle = -1;
    EXPECT_TRUE(seen) << "yt-dlp runs:\n" << recorded << "\nstderr:\n" << file_text(s.err);
    EXPECT_NE(recorded.find("--dump-single-json"), std::string::npos);
}

// A 6 KB link pasted with Ctrl+V into the URL bar: Enter inspects it and Ctrl+Enter queues it,
// each time the whole link (the bar kept 511 bytes, so the paste did nothing).
TEST(ClipboardE2E, CtrlVInTheBarTakesALongLinkWhole) {
    if (skip_without_tools()) GTEST_SKIP() << "Xvfb, xclip or xdotool is not installed (tools/install-deps.sh)";
    Clip_Session run;
    std::string why;
    ASSERT_TRUE(run.start(why)) << why;
    std::string address = "http://127.0.0.1:8731/media/long-e2e.mp4?sig=";
    for (size_t i = 0; address.size() < 6144; ++i) address.push_back(char('a' + i % 26));

    EXPECT_EQ(run.s.x({"xdotool", "windowfocus", "--sync", run.s.wid}), 0);
    // The bar holds the keyboard from the start; a click on it makes sure after any retry.
    const std::vector<std::string> into_bar = {"ctrl+a", "BackSpace", "ctrl+v"};
    std::vector<std::string> inspect = into_bar, quick_add = into_bar;
    inspect.push_back("Return");
    quick_add.push_back("ctrl+Return");
    run.s.click(bar_x, bar_y);
    const bool inspected = run.keys_until(address, inspect, address, 1);
    EXPECT_TRUE(inspected) << "stderr:\n" << file_text(run.s.err);
    EXPECT_NE(file_text(run.log).find("--dump-single-json"), std::string::npos);
    run.s.click(bar_x, bar_y);
    EXPECT_TRUE(run.keys_until(address, quick_add, address, 2)) << "stderr:\n" << file_text(run.s.err);
    // The download run's list ends with "--" and the link.
    EXPECT_NE(file_text(run.log).find("--newline\n"), std::string::npos);
    EXPECT_NE(file_text(run.log).find("\n--\n" + address + "\n"), std::string::npos);
}

}  // namespace
