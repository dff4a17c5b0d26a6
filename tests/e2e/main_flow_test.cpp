// The main flow in the real program, with real yt-dlp (Debian's 2023.03.04 and the current build)
// and ffmpeg against media served on 127.0.0.1, driven with xdotool under a private Xvfb: paste a
// link, inspect, add it with the 1080p MP4 preset, then inspect the same link again and add it as
// MP3 into the same folder. Both files must be there and be what they claim (ffprobe), and the
// audio run must leave the video as it was.
#include <gtest/gtest.h>

#include <functional>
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
constexpr int paste_x = 890, paste_y = 88;                // "Paste" beside the URL bar
constexpr int mp3_x = 446, mp3_y = 128;                   // the "MP3 320k" preset pill
constexpr int add_x = 1300;                               // the right part of the card's "Add to Queue"
constexpr int drawer_x = 300, drawer_y = 893;             // the closed drawer's header
constexpr int copy_x = 1186, copy_y = 733;                // the open drawer's Copy
constexpr int drawer_body_x = 1000, drawer_body_y = 880;  // inside the open drawer's body

struct Streams {
    int video = 0;  // video streams that are not an attached cover picture
    int audio = 0;
    std::string audio_codec;
};

Streams _probe(const std::string& path) {
    std::string out;
    test::media_run("ffprobe -v error -show_entries stream=codec_type,codec_name:stream_disposition=attached_pic "
                    "-of csv=p=0 " + test::media_shell_quote(path),
                    &out);
    Streams s;
    // One line per stream: codec_name,codec_type,attached_pic.
    for (const std::string& line : test::nonempty_lines(out)) {
        const size_t a = line.find(',');
        const size_t b = line.find(',', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        const std::string name = line.substr(0, a), type = line.substr(a + 1, b - a - 1);
        if (type == "video" && line.substr(b + 1) != "1") ++s.video;
        if (type == "audio") {
            ++s.audio;
            s.audio_codec = name;
        }
    }
    return s;
}

// The files of the download folder (the desktop's, or HOME/Downloads, with "Vantle" added).
std::vector<std::string> _downloads(const std::vector<std::string>& folders) {
    std::vector<std::string> paths;
    for (const std::string& folder : folders)
        for (const std::string& name : platform_list_dir(folder)) paths.push_back(folder + "/" + name);
    return paths;
}

std::string _with_ext(const std::vector<std::string>& paths, const std::string& ext) {
    for (const std::string& p : paths)
        if (p.size() > ext.size() && p.compare(p.size() - ext.size(), ext.size(), ext) == 0) return p;
    return {};
}

// The middle of the first button in the accent red below the URL bar at window column x: the
// preview's "Add to Queue", whose height depends on what the card shows (a warning line, for one).
// -1 when none is drawn.
int _accent_button_y(X_Client& s, int x) {
    const std::string shot = s.dir + "/find-add.png";
    Picture p;
    if (s.x({"import", "-window", "root", shot}) != 0 || !load_png(shot, p)) return -1;
    int run = 0;
    for (int y = 180; y < 760 && y + s.win_y < p.height; ++y) {
        const Rgb c = p.at(x + s.win_x, y + s.win_y);
        const bool accent = c.r >= 240 && c.g >= 40 && c.g <= 100 && c.b >= 60 && c.b <= 120;
        if (accent) ++run;
        else if (run >= 15) return y - run / 2;
        else run = 0;
    }
    return -1;
}

// Clicks the preview's Add to Queue once it is drawn.
bool _click_add(X_Client& s) {
    int y = -1;
    if (!wait_until([&] { return (y = _accent_button_y(s, add_x)) > 0; }, 30, 300)) return false;
    s.click(add_x, y);
    return true;
}

class MainFlowE2E : public ::testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(Builds, MainFlowE2E, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param == 0 ? "debian" : "current"; });

TEST_P(MainFlowE2E, VideoThenMp3OfTheSameLinkKeepsBothFiles) {
    for (const char* tool : {"Xvfb", "xclip", "xdotool", "yt-dlp", "ffmpeg", "ffprobe", "python3"})
        if (!have_program(tool)) GTEST_SKIP() << tool << " is not installed (tools/install-deps.sh)";
    Temp_Dir dir("main_flow_e2e");
    ASSERT_FALSE(dir.path.empty());
    X_Client s;
    s.dir = dir.path;
    s.err = s.dir + "/stderr.log";
    test::Media_Set media;
    ASSERT_TRUE(test::media_generate(media, s.dir + "/media")) << media.error;
    test::Http_Server server;
    ASSERT_TRUE(test::http_server_start(server, s.dir + "/media"));
    const std::string address = test::http_server_url(server, "/sample.mp4");

    // The program finds yt-dlp on the search path: Debian's, or the current build put first.
    std::string bin;
    if (GetParam() == 1) {
        bin = s.dir + "/bin";
        const std::string current = std::string(VANTLE_SHARED_DIR) + "/fixtures/ytdlp/bin/yt-dlp-2026.08.19";
        ASSERT_TRUE(platform_create_dirs(bin));
        ASSERT_TRUE(platform_write_file(bin + "/yt-dlp", "#!/bin/sh\nexec python3 '" + current + "' \"$@\"\n"));
        ASSERT_TRUE(platform_set_executable(bin + "/yt-dlp"));
    }

    Xvfb xvfb("1400x1000x24");
    ASSERT_FALSE(xvfb.display.empty());
    s.env = private_home_env(xvfb.display, s.dir, bin);
    const std::vector<std::string> folders = {s.dir + "/downloads/Vantle", s.dir + "/Downloads/Vantle"};

    const pid_t vantle = spawn_program(vantle_argv(), s.env, s.dir, s.err);
    ASSERT_GT(vantle, 0);
    // The program is stopped however the test ends (an ASSERT returns early).
    bool stopped = false;
    auto finish = [&] {
        if (stopped) return;
        stopped = true;
        stop_program(vantle);
        test::http_server_stop(server);
    };
    struct At_End {
        std::function<void()> f;
        ~At_End() { f(); }
    } at_end{finish};
    if (s.find_window(main_window_title).empty()) FAIL() << "no Vantle window: " << file_text(s.err);
    const std::string geometry = s.read_geometry();
    EXPECT_NE(geometry.find("1340x960"), std::string::npos) << "the positions below assume this size: " << geometry;

    // The console is read back through the drawer's Copy; the drawer opens once frames are drawn.
    EXPECT_TRUE(s.wait_pixel(drawer_body_x, drawer_body_y, "#12151D", 60)) << s.pixel(drawer_body_x, drawer_body_y);
    s.click(drawer_x, drawer_y);
    EXPECT_TRUE(s.wait_pixel(drawer_body_x, drawer_body_y, "#0E1015", 30)) << s.pixel(drawer_body_x, drawer_body_y);

    // Paste inspects; a paste SDL gave up on (xclip late on a loaded machine) is made again.
    // `ready_count` is how many "[inspect] Ready:" lines the console must hold.
    auto inspect = [&](int ready_count) {
        return wait_until(
            [&] {
                EXPECT_EQ(s.set_clipboard(address), 0);
                s.click(paste_x, paste_y);
                return wait_until(
                    [&] {
                        s.click(copy_x, copy_y);
                        const std::string console = s.clipboard();
                        int n = 0;
                        for (size_t at = console.find("[inspect] Ready:"); at != std::string::npos;
                             at = console.find("[inspect] Ready:", at + 1))
                            ++n;
                        return n >= ready_count;
                    },
                    40, 300);
            },
            120, 0);
    };

    ASSERT_TRUE(inspect(1)) << "console:\n" << s.clipboard();
    ASSERT_TRUE(_click_add(s)) << "no Add to Queue button";
    const bool video_done = s.copy_until(copy_x, copy_y, "[#1] Completed:", 120);
    EXPECT_TRUE(video_done) << "console:\n" << s.clipboard();
    const std::string video = _with_ext(_downloads(folders), ".mp4");
    ASSERT_FALSE(video.empty()) << "no .mp4 in the download folder";
    const std::string video_bytes = file_text(video);

    ASSERT_TRUE(inspect(2)) << "console:\n" << s.clipboard();
    s.click(mp3_x, mp3_y);
    ASSERT_TRUE(_click_add(s)) << "no Add to Queue button";
    const bool audio_done = s.copy_until(copy_x, copy_y, "[#2] Completed:", 120);
    const std::string console = s.clipboard();
    EXPECT_TRUE(audio_done) << "console:\n" << console;
    s.x({"import", "-window", "root", s.dir + "/both-done.png"});
    finish();

    const std::vector<std::string> files = _downloads(folders);
    EXPECT_EQ(files.size(), 2u) << ::testing::PrintToString(files);
    const std::string audio = _with_ext(files, ".mp3");
    ASSERT_FALSE(audio.empty()) << ::testing::PrintToString(files);
    EXPECT_NE(console.find("[#2] Completed: " + audio), std::string::npos) << console;

    const Streams v = _probe(video);
    EXPECT_EQ(v.video, 1) << video;
    EXPECT_EQ(v.audio, 1) << video;
    const Streams a = _probe(audio);
    EXPECT_EQ(a.video, 0) << audio;
    EXPECT_EQ(a.audio, 1) << audio;
    EXPECT_EQ(a.audio_codec, "mp3") << audio;
    EXPECT_TRUE(file_text(video) == video_bytes) << "the MP3 run changed or deleted the video";
    EXPECT_TRUE(video_done && audio_done) << file_text(s.err);
}

}  // namespace
