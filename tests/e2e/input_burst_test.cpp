// Input at full speed in the real window, as desktop automation (xdotool, password managers, text
// expanders) sends it: links each typed between Ctrl+A and Ctrl+Enter with no delay between the
// keys, and Paste + Quick Add clicked in one burst. A recording fake yt-dlp first on PATH writes
// each download run's link; one download at a time, so its runs follow the queue's order. Also a
// shortcut typed as a person does, its modifier held a moment before and after.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform_win.h"
#include "xvfb_session.h"

namespace {

using namespace vantle;
using namespace vantle_test;

// Window-local positions at scale 1 in the 1340 x 960 window (as the panels test).
constexpr int paste_x = 890, paste_y = 88;  // "Paste" beside the URL bar
constexpr int quick_x = 1251, quick_y = 88;  // "Quick Add" at the bar's end

// xdotool key names for the characters of our links.
std::string keysym(char c) {
    switch (c) {
        case '.': return "period";
        case '/': return "slash";
        case ':': return "colon";
        case '-': return "minus";
        case '?': return "question";
        case '=': return "equal";
        default: return std::string(1, c);
    }
}

struct Session {
    Temp_Dir dir{"input_e2e"};
    X_Client s;
    std::string log;
    pid_t vantle = -1;

    // Starts the program with a recording yt-dlp and one download at a time; false when no
    // window came.
    bool start(Xvfb& xvfb) {
        const std::string bin = dir.path + "/bin";
        log = dir.path + "/downloads.log";
        if (!platform_create_dirs(bin) || !platform_create_dirs(dir.path + "/data/Vantle")) return false;
        platform_write_file(bin + "/yt-dlp",
                            "#!/bin/sh\n"
                            "if [ \"$1\" = \"--version\" ]; then echo 2023.03.04; exit 0; fi\n"
                            "download=0\n"
                            "for a in \"$@\"; do [ \"$a\" = --newline ] && download=1; done\n"
                            "if [ $download = 1 ]; then for a in \"$@\"; do case \"$a\" in http*) printf '%s\\n' "
                            "\"$a\" >> '" + log + "';; esac; done; fi\n"
                            "echo 'ERROR: recording fake'\n"
                            "exit 1\n");
        platform_set_executable(bin + "/yt-dlp");
        platform_write_file(settings(), "[Vantle]\nmax_concurrent=1\n");
        s.dir = dir.path;
        s.err = dir.path + "/stderr.log";
        s.env = private_home_env(xvfb.display, dir.path, bin);
        vantle = spawn_program(vantle_argv(), s.env, dir.path, s.err);
        if (vantle <= 0 || s.find_window(main_window_title).empty()) return false;
        s.x({"xdotool", "windowfocus", "--sync", s.wid});
        return true;
    }
    ~Session() { stop_program(vantle); }

    std::vector<std::string> downloads() {
        std::vector<std::string> lines;
        std::istringstream in(file_text(log));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    bool wait_downloads(size_t count) {
        return wait_until([&] { return downloads().size() >= count; }, 60, 100);
    }
    std::string settings() const { return dir.path + "/data/Vantle/vantle.ini"; }
    // Waits for the settings file (saved after each change) to hold `line`.
    bool wait_setting(const std::string& line) {
        return wait_until([&] { return file_text(settings()).find(line) != std::string::npos; }, 60);
    }
};

std::vector<std::string> links(const char* stem, int count) {
    std::vector<std::string> out;
    for (int i = 1; i <= count; i++) out.push_back("http://127.0.0.1:9/media/" + std::string(stem) + "-" +
                                                   std::to_string(i) + ".mp4?t=" + std::to_string(i * 10));
    return out;
}

bool skip_without_tools() {
    for (const char* tool : {"Xvfb", "xdotool", "xclip"})
        if (!have_program(tool)) return true;
    return false;
}

// The keys that type `link` into the URL bar and Quick Add it (Ctrl+Enter).
void push_quick_add_keys(std::vector<std::string>& argv, const std::string& link) {
    for (char c : link) argv.push_back(keysym(c));
    argv.push_back("ctrl+Return");
}

// Each test's own X server and program, or a skip without the tools.
class InputE2E : public ::testing::Test {
  protected:
    void SetUp() override {
        if (skip_without_tools()) GTEST_SKIP() << "Xvfb, xdotool or xclip is not installed (tools/install-deps.sh)";
        xvfb = std::make_unique<Xvfb>();
        ASSERT_FALSE(xvfb->display.empty());
        ASSERT_TRUE(run.start(*xvfb)) << file_text(run.s.err);
    }

    // Types `link` and Quick Adds it in one xdotool run at full speed: it must be the one download.
    void quick_add_typed(const std::string& link) {
        std::vector<std::string> argv = {"xdotool", "key", "--delay", "0"};
        push_quick_add_keys(argv, link);
        EXPECT_EQ(run.s.x(argv), 0);
        run.wait_downloads(1);
        EXPECT_EQ(run.downloads(), std::vector<std::string>{link}) << file_text(run.s.err);
    }

    std::unique_ptr<Xvfb> xvfb;
    Session run;  // ends before its X server
};

// Five links, each as Ctrl+A, its keys and Ctrl+Enter, in one xdotool run with no delay: all the
// keys reach the window before it draws again.
TEST_F(InputE2E, LinksTypedAtFullSpeedReachTheQueueWholeAndInOrder) {
    const std::vector<std::string> expected = links("typed", 5);
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "0"};
    for (const std::string& link : expected) {
        argv.push_back("ctrl+a");
        push_quick_add_keys(argv, link);
    }
    EXPECT_EQ(run.s.x(argv), 0);
    run.wait_downloads(expected.size());
    EXPECT_EQ(run.downloads(), expected) << file_text(run.s.err);
}

// The same with xdotool's own key, type and key commands run back to back, as a script does.
TEST_F(InputE2E, ChordsAroundTypedTextKeepTheirPlace) {
    const std::vector<std::string> expected = links("script", 4);
    std::string script;
    for (const std::string& link : expected)
        script += "xdotool key --delay 0 ctrl+a; xdotool type --delay 0 '" + link +
                  "'; xdotool key --delay 0 ctrl+Return; ";
    EXPECT_EQ(run.s.x({"sh", "-c", script}), 0);
    run.wait_downloads(expected.size());
    EXPECT_EQ(run.downloads(), expected) << file_text(run.s.err);
}

// Eight Ctrl+= in one xdotool run with no delay: eight scale steps, and no "=" in the URL bar (the
// link typed next is queued as typed). SDL takes a key pressed again within 2 ms for auto-repeat.
TEST_F(InputE2E, EveryCtrlEqualsCountsAndTypesNothing) {
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "0"};
    for (int i = 0; i < 8; i++) argv.push_back("ctrl+equal");
    EXPECT_EQ(run.s.x(argv), 0);
    EXPECT_TRUE(run.wait_setting("user_scale=1.80\n")) << file_text(run.settings());
    quick_add_typed(links("after-zoom", 1)[0]);
}

// A person holds Ctrl a moment before its key, and lets go of it a moment after. A modifier alone
// draws no frame: it waits in the queue for the key it prepares, and its release for the next one.
// Both presses count, and the link typed after the release is typed, not taken as shortcuts.
TEST_F(InputE2E, AModifierHeldAloneWaitsForItsKeyAndItsRelease) {
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); };
    EXPECT_EQ(run.s.x({"xdotool", "keydown", "ctrl"}), 0);
    pause();
    // A person's two taps, not automation's (a tap at full speed on the same key can be read as
    // the keyboard's repeat; the burst tests above cover that).
    EXPECT_EQ(run.s.x({"xdotool", "key", "--delay", "150", "equal", "equal"}), 0);
    pause();
    EXPECT_EQ(run.s.x({"xdotool", "keyup", "ctrl"}), 0);
    EXPECT_TRUE(run.wait_setting("user_scale=1.20\n")) << file_text(run.settings());
    pause();
    quick_add_typed(links("after-hold", 1)[0]);
}

// Paste then Quick Add, both clicks in one xdotool run: one item per pair.
TEST_F(InputE2E, RapidPasteAndQuickAddClicksAddOneItemPerPair) {
    const std::vector<std::string> expected = links("pair", 6);
    const std::string wid = run.s.wid;
    for (size_t i = 0; i < expected.size(); i++) {
        ASSERT_EQ(run.s.set_clipboard(expected[i]), 0);
        EXPECT_EQ(run.s.x({"xdotool", "mousemove", "--window", wid, std::to_string(paste_x), std::to_string(paste_y),
                           "click", "1", "mousemove", "--window", wid, std::to_string(quick_x),
                           std::to_string(quick_y), "click", "1"}),
                  0);
        // The next link goes to the clipboard only once this pair has been handled.
        if (!run.wait_downloads(i + 1)) break;
    }
    EXPECT_EQ(run.downloads(), expected) << file_text(run.s.err);
}

}  // namespace
