// Several links at once in the real program under a private Xvfb: three addresses copied with
// xclip and pasted with Ctrl+Shift+V, and a link file picked through "Import links…" (a fake
// zenity first on PATH), each confirmed with Enter; a recording fake yt-dlp shows a download run
// of every link.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform_win.h"
#include "xvfb_session.h"

namespace {

using namespace vantle;
using namespace vantle_test;

bool has_all(const std::string& path, const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
        if (!has_line(path, l)) return false;
    return true;
}

// Window-local place of "Import links…" at scale 1 in the default 1340 x 960 window.
constexpr int import_x = 1009, import_y = 88;

struct Session {
    Temp_Dir dir{"links"};
    std::string bin, log;
    X_Client s;
};

void set_up(Session& k, const std::string& display) {
    k.bin = k.dir.path + "/bin";
    k.log = k.dir.path + "/ytdlp-args.log";
    ASSERT_TRUE(platform_create_dirs(k.bin));
    ASSERT_TRUE(write_recording_ytdlp(k.bin, k.log));
    k.s.dir = k.dir.path;
    k.s.err = k.dir.path + "/stderr.log";
    k.s.env = private_home_env(display, k.dir.path, k.bin);
}

TEST(LinksE2E, PastedTextAndALinkFileQueueEveryLinkAfterOneConfirmation) {
    for (const char* tool : {"Xvfb", "xclip", "xdotool"})
        if (!have_program(tool)) GTEST_SKIP() << tool << " is not installed (tools/install-deps.sh)";
    Xvfb xvfb;
    ASSERT_FALSE(xvfb.display.empty());
    Session k;
    ASSERT_FALSE(k.dir.path.empty());
    set_up(k, xvfb.display);
    if (HasFatalFailure()) return;

    const std::vector<std::string> pasted = {"http://127.0.0.1:8731/media/one.mp4",
                                             "http://127.0.0.1:8731/media/two.mp4",
                                             "http://127.0.0.1:8731/media/three.mp4"};
    const std::vector<std::string> listed = {"http://127.0.0.1:8731/media/four.mp4",
                                             "http://127.0.0.1:8731/media/five.mp4"};
    const std::string list = k.dir.path + "/links.txt";
    ASSERT_TRUE(platform_write_file(list, "# two more\n\n" + listed[0] + "\n" + listed[1] + "\n"));
    ASSERT_TRUE(platform_write_file(k.bin + "/zenity", "#!/bin/sh\necho '" + list + "'\n"));
    ASSERT_TRUE(platform_set_executable(k.bin + "/zenity"));

    const pid_t vantle = spawn_program(vantle_argv(), k.s.env, k.dir.path, k.s.err);
    ASSERT_GT(vantle, 0);
    if (k.s.find_window(main_window_title).empty()) {
        stop_program(vantle);
        FAIL() << "no Vantle window: " << file_text(k.s.err);
    }
    EXPECT_EQ(k.s.x({"xdotool", "windowfocus", "--sync", k.s.wid}), 0);
    EXPECT_EQ(k.s.x({"xdotool", "mousemove", "--window", k.s.wid, "400", "400"}), 0);

    const std::string text = pasted[0] + "\n" + pasted[1] + " " + pasted[2] + "\n";
    const bool pasted_seen = wait_until(
        [&] {
            k.s.set_clipboard(text);  // copied again on each try: SDL may have taken the clipboard over
            k.s.x({"xdotool", "key", "--clearmodifiers", "ctrl+shift+v"});
            wait_until([] { return false; }, 1);  // the confirmation shows in the next frames
            k.s.x({"xdotool", "key", "--clearmodifiers", "Return"});
            return wait_until([&] { return has_all(k.log, pasted); }, 3);
        },
        90, 0);
    EXPECT_TRUE(pasted_seen) << "yt-dlp runs:\n" << file_text(k.log) << "\nstderr:\n" << file_text(k.s.err);

    // "Import links…" beside Paste; the fake zenity answers with the list at once.
    const bool imported = wait_until(
        [&] {
            k.s.click(import_x, import_y);
            wait_until([] { return false; }, 1);
            k.s.x({"xdotool", "key", "--clearmodifiers", "Return"});
            return wait_until([&] { return has_all(k.log, listed); }, 3);
        },
        60, 0);
    EXPECT_TRUE(imported) << "yt-dlp runs:\n" << file_text(k.log) << "\nstderr:\n" << file_text(k.s.err);
    stop_program(vantle);
}

}  // namespace
