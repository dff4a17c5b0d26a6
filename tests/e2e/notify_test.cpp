// The real program under Xvfb, with Debian's yt-dlp against a server on 127.0.0.1 and the stand-in
// notification service on a private session bus: a link given on the command line downloads, the
// service records "Download complete" with the title and the actions, and clicking Open File opens
// the downloaded file through xdg-open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http_server.h"
#include "notify_bus.h"
#include "platform_win.h"
#include "xvfb_session.h"

namespace {

using namespace vantle;
using namespace vantle_test;

TEST(NotifyE2E, ALinkTheProgramDownloadsNotifiesAndItsActionOpensTheFile) {
    ASSERT_TRUE(have_program("yt-dlp") && have_program("ffmpeg") && have_program("Xvfb") &&
                have_program("dbus-daemon"));
    Temp_Dir home, media;
    ASSERT_EQ(test::media_run("ffmpeg -v error -f lavfi -i testsrc=size=320x180:rate=25 -t 2 -c:v libx264 "
                              "-preset ultrafast -pix_fmt yuv420p -y " +
                              test::media_shell_quote(media.path + "/clip.mp4")),
              0);
    test::Http_Server server;
    ASSERT_TRUE(test::http_server_start(server, media.path));
    test::Notify_Bus bus;
    ASSERT_TRUE(test::notify_bus_start(bus));

    const std::string data = home.path + "/data/Vantle", out = home.path + "/out", bin = home.path + "/bin";
    ASSERT_TRUE(platform_create_dirs(data) && platform_create_dirs(bin));
    // Always: a window under Xvfb without a window manager may or may not hold the focus.
    ASSERT_TRUE(platform_write_file(data + "/vantle.ini", "output_dir=" + out + "\nnotify=Always\n"));
    const std::string opened = home.path + "/opened.log";
    ASSERT_TRUE(platform_write_file(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n"));
    ASSERT_TRUE(platform_set_executable(bin + "/xdg-open"));

    Xvfb x;
    ASSERT_FALSE(x.display.empty());
    const char* path = std::getenv("PATH");
    const std::vector<std::string> env = {"DISPLAY=" + x.display,
                                          "HOME=" + home.path,
                                          "XDG_DATA_HOME=" + home.path + "/data",
                                          "DBUS_SESSION_BUS_ADDRESS=" + bus.address,
                                          "PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin"),
                                          "SDL_VIDEODRIVER=x11",
                                          no_leak_check};
    const pid_t program = spawn_program(vantle_argv({test::http_server_url(server, "/clip.mp4")}), env, home.path,
                                        home.path + "/stderr.log");
    ASSERT_GT(program, 0);

    ASSERT_TRUE(test::notify_bus_wait_records(bus, 1)) << file_text(home.path + "/stderr.log");
    const test::Notify_Record r = test::notify_bus_records(bus).at(0);
    EXPECT_EQ(r.summary, "Download complete");
    EXPECT_EQ(r.body, "clip");
    EXPECT_EQ(r.app, "Vantle");
    EXPECT_EQ(r.actions, (std::vector<std::string>{"default", "Open File", "open", "Open File", "folder", "Open Folder"}));

    test::notify_bus_invoke(bus, r.id, "open");
    ASSERT_TRUE(wait_until([&] { return !test::nonempty_lines(file_text(opened)).empty(); }, 60));
    const std::string file = test::nonempty_lines(file_text(opened)).at(0);
    EXPECT_EQ(file.rfind(out + "/clip", 0), 0u) << file;
    EXPECT_TRUE(platform_file_exists(file)) << file;
    EXPECT_EQ(file_text(file), file_text(media.path + "/clip.mp4"));

    stop_program(program);
    test::notify_bus_stop(bus);
    test::http_server_stop(server);
}

}  // namespace
