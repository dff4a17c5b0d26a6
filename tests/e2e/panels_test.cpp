// The panels in the real program: a private Xvfb, Debian's yt-dlp and ffmpeg, media made with
// ffmpeg and served on 127.0.0.1, driven with xdotool. Paste the address, inspect, choose the
// custom preset and its format row, Add, watch it reach Completed, open its log. What the program
// shows is read back through its own Copy buttons and the X clipboard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http_server.h"
#include "media_fixture.h"
#include "platform_win.h"
#include "xvfb_session.h"

namespace {

using namespace vantle;
using namespace vantle_test;

// Window-local positions at scale 1 in the 1340 x 960 window, with the console drawer open.
constexpr int paste_x = 890, paste_y = 88;           // "Paste" beside the URL bar
constexpr int custom_x = 685, custom_y = 128;        // the "Custom" preset pill
constexpr int format_row_x = 300, format_row_y = 381;  // first row of the format table
constexpr int add_x = 1237, add_y = 483;             // "Add to Queue" of the card with the table
constexpr int drawer_x = 300, drawer_y = 893;        // the closed drawer's header
constexpr int copy_x = 1186, copy_y = 733;           // the open drawer's Copy
constexpr int drawer_body_x = 1000, drawer_body_y = 880;  // inside the open drawer's body (its header when closed)
constexpr int log_x = 1250, log_y = 302;             // the first card's log button
constexpr int copy_log_x = 365, copy_log_y = 706;    // the log modal's Copy Log

TEST(PanelsE2E, PasteInspectCustomFormatAddDownloadAndOpenTheLog) {
    for (const char* tool : {"Xvfb", "xclip", "xdotool", "yt-dlp", "ffmpeg"})
        if (!have_program(tool)) GTEST_SKIP() << tool << " is not installed (tools/install-deps.sh)";
    Temp_Dir dir("panels_e2e");
    ASSERT_FALSE(dir.path.empty());
    X_Client s;
    s.dir = dir.path;
    s.err = s.dir + "/stderr.log";
    test::Media_Set media;
    ASSERT_TRUE(test::media_generate(media, s.dir + "/media")) << media.error;
    test::Http_Server server;
    ASSERT_TRUE(test::http_server_start(server, s.dir + "/media"));
    const std::string address = test::http_server_url(server, "/sample.mp4");

    Xvfb xvfb("1400x1000x24");
    ASSERT_FALSE(xvfb.display.empty());
    const std::string downloads = s.dir + "/downloads";
    s.env = private_home_env(xvfb.display, s.dir);

    const pid_t vantle = spawn_program(vantle_argv(), s.env, s.dir, s.err);
    ASSERT_GT(vantle, 0);
    auto finish = [&] {
        stop_program(vantle);
        test::http_server_stop(server);
    };
    if (s.find_window(main_window_title).empty()) {
        finish();
        FAIL() << "no Vantle window: " << file_text(s.err);
    }
    const std::string geometry = s.read_geometry();
    EXPECT_NE(geometry.find("1340x960"), std::string::npos) << "the positions below assume this size: " << geometry;

    // The closed drawer's header (#12151D) shows once the first frames are drawn; a click made
    // before that may be lost. Then open the drawer (its Copy reads the console back): its body
    // is #0E1015.
    EXPECT_TRUE(s.wait_pixel(drawer_body_x, drawer_body_y, "#12151D", 60)) << s.pixel(drawer_body_x, drawer_body_y);
    s.click(drawer_x, drawer_y);
    const bool drawer_open = s.wait_pixel(drawer_body_x, drawer_body_y, "#0E1015", 30);
    EXPECT_TRUE(drawer_open) << "drawer body pixel " << s.pixel(drawer_body_x, drawer_body_y);
    // SDL gives xclip a second to answer a paste and, when it is late on a loaded machine, takes
    // the clipboard over with an empty text; then copy the address and paste again.
    const bool ready = wait_until(
        [&] {
            EXPECT_EQ(s.set_clipboard(address), 0);
            s.click(paste_x, paste_y);
            return s.copy_until(copy_x, copy_y, "[inspect] Ready:", 40);
        },
        90, 0);
    EXPECT_TRUE(ready) << "console:\n" << s.clipboard();

    // The format table takes the place of the preset's summary once Custom is chosen; a click on
    // its row before it is drawn would land on what was there.
    const std::string before_table = s.pixel(format_row_x, format_row_y);
    s.click(custom_x, custom_y);
    EXPECT_TRUE(s.wait_pixel_change(format_row_x, format_row_y, before_table, 60)) << before_table;
    s.click(format_row_x, format_row_y);
    s.click(add_x, add_y);
    const bool completed = s.copy_until(copy_x, copy_y, "Completed:", 90);
    const std::string console = s.clipboard();
    EXPECT_TRUE(completed) << "console:\n" << console;
    EXPECT_NE(console.find("[#1] Completed:"), std::string::npos);

    // The download folder is the desktop's (HOME/Downloads, or XDG_DOWNLOAD_DIR) with "Vantle" added.
    bool file_found = false;
    for (const std::string& folder : {downloads + "/Vantle", s.dir + "/Downloads/Vantle"})
        for (const std::string& name : platform_list_dir(folder)) file_found |= name.find(".mp4") != std::string::npos;
    EXPECT_TRUE(file_found) << "no .mp4 in the download folder";

    s.click(log_x, log_y);
    const bool log_copied = s.copy_until(copy_log_x, copy_log_y, "VNFILE|", 20);
    EXPECT_TRUE(log_copied) << "log:\n" << s.clipboard();
    s.x({"import", "-window", "root", s.dir + "/log-modal.png"});
    s.x({"xdotool", "key", "Escape"});

    finish();
    EXPECT_TRUE(ready && completed && log_copied) << file_text(s.err);
}

}  // namespace
