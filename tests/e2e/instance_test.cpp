// The single-instance hand-over in the real program under a private Xvfb: a second `vantle URL…`
// and a `vantle vantle://…` start hand their links to the running window and end at once (no
// second window), the links are queued there (a recording fake yt-dlp shows their download runs),
// and a start without links only raises the window.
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

TEST(InstanceE2E, LaterStartsHandTheirLinksToTheRunningWindowAndEnd) {
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!have_program(tool)) GTEST_SKIP() << tool << " is not installed (tools/install-deps.sh)";
    Temp_Dir dir("instance");
    ASSERT_FALSE(dir.path.empty());
    const std::string bin = dir.path + "/bin", log = dir.path + "/ytdlp-args.log", runtime = dir.path + "/run";
    ASSERT_TRUE(platform_create_dirs(bin));
    ASSERT_TRUE(platform_create_dirs(runtime));
    ASSERT_TRUE(write_recording_ytdlp(bin, log));
    Xvfb xvfb;
    ASSERT_FALSE(xvfb.display.empty());
    X_Client s;
    s.dir = dir.path;
    s.err = dir.path + "/stderr.log";
    s.env = private_home_env(xvfb.display, dir.path, bin);
    s.env.push_back("XDG_RUNTIME_DIR=" + runtime);

    const std::string first = "http://127.0.0.1:8731/media/started-with.mp4";
    const pid_t vantle = spawn_program(vantle_argv({first}), s.env, dir.path, s.err);
    ASSERT_GT(vantle, 0);
    if (s.find_window(main_window_title).empty()) {
        stop_program(vantle);
        FAIL() << "no Vantle window: " << file_text(s.err);
    }
    // The command line's own link is queued.
    EXPECT_TRUE(wait_until([&] { return has_line(log, first); }, 60)) << file_text(log);

    const std::vector<std::string> links = {"http://127.0.0.1:8731/media/second-a.mp4",
                                            "http://127.0.0.1:8731/media/second-b.mp4"};
    // Ending on its own (the bound only guards a hang) with no window of its own: see the count below.
    const Run_Result second = run_program(vantle_argv(links), s.env, dir.path, 30, s.err, "/dev/null");
    EXPECT_TRUE(second.finished && second.exit_code == 0) << file_text(s.err);
    EXPECT_TRUE(wait_until([&] { return has_line(log, links[0]) && has_line(log, links[1]); }, 60))
        << file_text(log);

    const std::string encoded = "vantle://http%3A%2F%2F127.0.0.1%3A8731%2Fmedia%2Fvia-scheme.mp4";
    const Run_Result third = run_program(vantle_argv({encoded}), s.env, dir.path, 30, s.err, "/dev/null");
    EXPECT_TRUE(third.finished && third.exit_code == 0);
    EXPECT_TRUE(wait_until([&] { return has_line(log, "http://127.0.0.1:8731/media/via-scheme.mp4"); }, 60))
        << file_text(log);

    const Run_Result raise = run_program(vantle_argv(), s.env, dir.path, 30, s.err, "/dev/null");
    EXPECT_TRUE(raise.finished && raise.exit_code == 0);
    // Still exactly one Vantle window.
    const std::string windows =
        s.out({"sh", "-c", "xdotool search --onlyvisible --name '" + std::string(main_window_title) + "' | wc -l"});
    EXPECT_EQ(windows, "1");
    stop_program(vantle);
    // The endpoint goes with the program.
    EXPECT_TRUE(wait_until(
        [&] {
            std::string left;
            for (const std::string& e : platform_list_dir(runtime)) left += e;
            return left.empty();
        },
        20));
}

}  // namespace
