// Preview pictures are fetched from whatever server a page names. The real program, real yt-dlp and
// a page on 127.0.0.1 whose video poster is each of the pictures that made our earlier decoder read
// and write out of bounds: every one is fetched, none ends the program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "http_server.h"
#include "media_fixture.h"
#include "platform_win.h"
#include "xvfb_session.h"

namespace {

using namespace vantle;
using namespace vantle_test;

bool still_running(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

std::string read_binary(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

TEST(HostilePictureE2E, EveryReproducerAsAPagesPreviewLeavesTheWindowRunning) {
    for (const char* tool : {"Xvfb", "xclip", "xdotool", "yt-dlp", "ffmpeg"})
        if (!have_program(tool)) GTEST_SKIP() << tool << " is not installed (tools/install-deps.sh)";
    Temp_Dir dir("hostile_e2e");
    ASSERT_FALSE(dir.path.empty());
    X_Client s;
    s.dir = dir.path;
    s.err = s.dir + "/stderr.log";
    test::Media_Set media;
    ASSERT_TRUE(test::media_generate(media, s.dir + "/media")) << media.error;
    test::Http_Server server;
    ASSERT_TRUE(test::http_server_start(server, s.dir + "/media"));

    // The last picture is a good one: it shows the fetch and decode path is the one exercised.
    const std::string hostile = std::string(VANTLE_SHARED_DIR) + "/fixtures/hostile/";
    const std::vector<std::string> pictures = {
        "thumb-pnm16-app-crash.ppm",          "thumb-jpeg-wild-read-app-crash.jpg", "thumb-jpeg-dht-2040-codes.jpg",
        "thumb-stb-pnm16-min.ppm",            "thumb-stb-jpeg-dht-min.jpg",         "thumb-stb-memcpy-null.bin",
        "good.jpg"};
    for (size_t i = 0; i < pictures.size(); i++) {
        test::Http_Response picture;
        picture.content_type = "image/jpeg";  // whatever the server says, the first bytes decide
        picture.body = read_binary(i + 1 < pictures.size() ? hostile + pictures[i] : media.jpeg);
        ASSERT_FALSE(picture.body.empty()) << pictures[i];
        test::http_server_add_route(server, "/poster/" + pictures[i], picture);
        test::Http_Response page;
        page.content_type = "text/html; charset=utf-8";
        page.body = "<!DOCTYPE html><html><head><title>Poster " + std::to_string(i) +
                    "</title></head><body><video src=\"/sample.mp4\" poster=\"" +
                    test::http_server_url(server, "/poster/" + pictures[i]) + "\" controls></video></body></html>";
        test::http_server_add_route(server, "/page" + std::to_string(i) + ".html", page);
    }

    Xvfb xvfb("1400x1000x24");
    ASSERT_FALSE(xvfb.display.empty());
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
    EXPECT_EQ(s.x({"xdotool", "windowfocus", "--sync", s.wid}), 0);
    EXPECT_EQ(s.x({"xdotool", "mousemove", "--window", s.wid, "400", "400"}), 0);

    for (size_t i = 0; i < pictures.size(); i++) {
        SCOPED_TRACE(pictures[i]);
        const std::string page = test::http_server_url(server, "/page" + std::to_string(i) + ".html");
        const std::string poster = "/poster/" + pictures[i];
        // Ctrl+Shift+V inspects the copied address; the first may come before the first tool probe
        // ended, and SDL may take the clipboard over when xclip answers late: copy and press again,
        // but only until yt-dlp asked for the page (a new press would restart a slow inspection).
        const std::string page_path = "/page" + std::to_string(i) + ".html";
        const bool asked = wait_until(
            [&] {
                s.set_clipboard(page);
                s.x({"xdotool", "key", "--clearmodifiers", "ctrl+shift+v"});
                return test::http_server_wait_requests(server, page_path, 1, 5000) || !still_running(vantle);
            },
            120, 0);
        EXPECT_TRUE(asked) << "yt-dlp never asked for the page";
        const bool fetched = test::http_server_wait_requests(server, poster, 1, 120000);
        EXPECT_TRUE(fetched) << "the preview picture was never asked for; page asked for "
                             << test::http_server_request_count(server, "/page" + std::to_string(i) + ".html")
                             << " times; clipboard: " << s.clipboard() << "\nstderr:\n" << file_text(s.err);
        if (!fetched) break;
        // Decoding and the upload follow the fetch within a few frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_TRUE(still_running(vantle)) << "the program ended on " << pictures[i] << ":\n" << file_text(s.err);
    }
    s.x({"import", "-window", "root", s.dir + "/after-hostile.png"});
    EXPECT_FALSE(s.find_window(main_window_title, 10).empty());
    EXPECT_TRUE(still_running(vantle));
    finish();
}

}  // namespace
