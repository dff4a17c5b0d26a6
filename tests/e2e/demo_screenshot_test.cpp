// Demonstration and screenshot runs of the real program under a private Xvfb: the demo window in
// English and Korean and the settings modal on each tab are written at the window's size with the
// colours the layout fixes where it fixes them; demo runs leave the settings file as it was; the
// command line's edge forms; and the screenshot waits for the first tool probe.
#include <gtest/gtest.h>


#include <cstdlib>
#include <string>
#include <vector>

#include "config.h"
#include "platform_win.h"
#include "window.h"
#include "xvfb_session.h"

namespace {

using namespace vantle;
using namespace vantle_test;

// Colours fixed by the layout (0..1 floats times 255, or the packed draw-list values).
constexpr Rgb header_bg = {18, 21, 29};  // 0xff1d1512, also the status bar
constexpr Rgb body_bg = {14, 16, 21};    // (0.055, 0.063, 0.082)
constexpr Rgb modal_bg = {22, 25, 34};   // (0.086, 0.098, 0.133)
constexpr Rgb engine_card_bg = body_bg;  // engine cards use the body colour
constexpr Rgb accent_queued = {148, 163, 184};
constexpr Rgb accent_downloading = {56, 189, 248};
constexpr Rgb accent_merging = {251, 191, 36};
constexpr Rgb accent_completed = {52, 211, 153};
constexpr Rgb accent_failed = {255, 107, 121};
constexpr Rgb pill_ready = accent_completed;
constexpr Rgb pill_probing = accent_downloading;

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// std::string first: GCC 12 gives a false -Wrestrict warning for "(" + std::string once this is inlined.
std::string describe(Rgb c) {
    return std::string("(") + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

void expect_colour(const Picture& pic, double x, double y, Rgb want, const char* what) {
    const int px = int(x), py = int(y);
    ASSERT_TRUE(px >= 0 && py >= 0 && px < pic.width && py < pic.height) << what;
    expect_rgb_near(pic.at(px, py), want, 2, std::string(what) + " at " + std::to_string(px) + "," + std::to_string(py));
}

// Pixels of a rectangle within tolerance of a colour.
int count_colour(const Picture& pic, int x0, int y0, int x1, int y1, Rgb want, int tolerance) {
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, pic.height); y++)
        for (int x = std::max(x0, 0); x < std::min(x1, pic.width); x++)
            if (near(pic.at(x, y), want, tolerance)) n++;
    return n;
}

// The layout's positions at size unit s (no engine banner: the fake tools are found).
struct Main_Layout {
    double s;
    int width, height;
    double deck_bottom() const { return 62 * s + 126 * s; }
    double staging_top() const { return deck_bottom() + 10 * s; }
    double queue_top() const { return staging_top() + 194 * s + 10 * s; }  // a Ready preview, one video
    double list_top() const { return queue_top() + 56 * s; }
    double list_bottom() const {
        const double body_height = std::max(height - 92 * s, 260 * s);
        const double panel = std::max(body_height - (queue_top() - 52 * s) - 32 * s - 20 * s, 140 * s);
        return list_top() + std::max(panel - 66 * s, 96 * s);
    }
    double card_top(int k) const { return list_top() + 120 * s * k; }  // 98s card, 2s dummy, 2 x 10s spacing
    double card_left() const { return 12 * s + 14 * s; }
};

// The accent bar of card k runs from 6s to 92s below the card's top, 1 px to 4.5s from its left.
// Rounding of child positions moves it by a pixel, so a short row around its middle is searched.
bool accent_bar_found(const Picture& pic, const Main_Layout& m, int k, Rgb accent) {
    const int y = int(m.card_top(k) + 49 * m.s);
    const int x0 = int(m.card_left()) - 3, x1 = int(m.card_left() + 4.5 * m.s) + 3;
    return count_colour(pic, x0, y - 2, x1, y + 3, accent, 10) > 0;
}

class Demo_Run : public ::testing::Test {
protected:
    Temp_Dir home;
    std::string tools_dir;
    std::string ini_path;

    void SetUp() override {
        ASSERT_FALSE(home.path.empty());
        tools_dir = home.path + "/tools";
        ini_path = home.path + "/data/Vantle/vantle.ini";
        ASSERT_TRUE(platform_create_dirs(tools_dir));
        write_fake_tools(0);
    }

    // yt-dlp and ffmpeg that only answer the version queries, the first after a delay.
    void write_fake_tools(double ytdlp_delay_s) {
        std::string ytdlp = "#!/bin/sh\n";
        if (ytdlp_delay_s > 0) ytdlp += "/bin/sleep " + std::to_string(ytdlp_delay_s) + "\n";
        ytdlp += "echo 2099.01.01\n";
        const std::string ffmpeg = "#!/bin/sh\necho 'ffmpeg version 9.9 Copyright (c) the FFmpeg developers'\n";
        ASSERT_TRUE(platform_write_file(tools_dir + "/yt-dlp", ytdlp));
        ASSERT_TRUE(platform_write_file(tools_dir + "/ffmpeg", ffmpeg));
        ASSERT_TRUE(platform_set_executable(tools_dir + "/yt-dlp"));
        ASSERT_TRUE(platform_set_executable(tools_dir + "/ffmpeg"));
    }

    void write_settings(App_Language language, float user_scale) {
        Config cfg = config_default();
        cfg.language = language;
        cfg.user_scale = user_scale;
        cfg.output_dir = home.path + "/Downloads/Vantle";
        config_save(cfg, ini_path);
        config_destroy(cfg);
    }

    std::string settings_bytes() {
        std::string text;
        EXPECT_TRUE(platform_read_file(ini_path, text)) << ini_path;
        return text;
    }

    std::vector<std::string> env_for(const Xvfb& x) {
        // Only the fake tools and the system's: no other yt-dlp on the test machine's PATH.
        std::vector<std::string> env = private_home_env(x.display, home.path);
        env.push_back("PATH=" + tools_dir + ":/usr/bin:/bin");
        return env;
    }

    Run_Result run_vantle(const Xvfb& x, const std::vector<std::string>& args, const std::string& cwd = "") {
        return run_program(vantle_argv(args), env_for(x), cwd.empty() ? home.path : cwd, 120);
    }

    // Runs one screenshot and loads it; the settings file must come out byte for byte as it went in.
    void shoot(const Xvfb& x, const std::vector<std::string>& args, const std::string& path, Picture& pic) {
        const std::string before = settings_bytes();
        Run_Result r = run_vantle(x, args);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exit_code, 0);
        ASSERT_TRUE(load_png(path, pic)) << path;
        EXPECT_EQ(settings_bytes(), before);
    }
};

const Window_Size window_size = window_initial_size(1.0f, true, 1920, 1080);

struct Demo_Case {
    const char* name;
    const char* lang;
    float user_scale;
};

TEST_F(Demo_Run, DemoWindowInBothLanguagesShowsTheLayoutsColours) {
    Xvfb x("1920x1080x24");
    ASSERT_FALSE(x.display.empty());
    const Demo_Case cases[] = {
        {"English at 0.75", "en", 0.75f},
        {"Korean at 0.75", "ko", 0.75f},
        {"Korean at 1.0", "korean", 1.0f},
    };
    for (const Demo_Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_settings(English, c.user_scale);
        const std::string shot = home.path + "/demo.png";
        Picture pic;
        shoot(x, {"--demo", "--lang", c.lang, "--screenshot", shot}, shot, pic);
        if (HasFatalFailure()) return;
        ASSERT_EQ(pic.width, window_size.width);
        ASSERT_EQ(pic.height, window_size.height);

        const Main_Layout m{std::max(double(c.user_scale), 0.5), pic.width, pic.height};
        const double s = m.s;
        expect_colour(pic, pic.width / 2.0, 6 * s, header_bg, "header background");
        expect_colour(pic, pic.width / 2.0, pic.height - 3, header_bg, "status bar background");
        expect_colour(pic, pic.width / 2.0, (m.deck_bottom() + m.staging_top()) / 2, body_bg,
                      "body between the deck and the preview");
        expect_colour(pic, 5 * s, m.list_top(), body_bg, "body left of the queue");

        // The cards whose accent bar's middle lies inside the list region; at 0.75 all five do.
        const Rgb accents[] = {accent_downloading, accent_merging, accent_queued, accent_completed, accent_failed};
        int checked = 0;
        for (int k = 0; k < 5; k++) {
            if (m.card_top(k) + 52 * s > m.list_bottom()) break;
            EXPECT_TRUE(accent_bar_found(pic, m, k, accents[k])) << "accent bar of card " << k;
            checked++;
        }
        EXPECT_GE(checked, 4);  // the Downloading and Completed cards are always in view
        if (c.user_scale < 1.0f) {
            EXPECT_EQ(checked, 5);
        }
        // The demo thumbnails are painted, not placeholders: their ring is the accent colour C.
        const int thumb_x = int(m.card_left() + (16 + 68) * s), thumb_y = int(m.card_top(0) + (11 + 38) * s);
        EXPECT_GT(count_colour(pic, thumb_x - int(30 * s), thumb_y - int(30 * s), thumb_x + int(30 * s),
                               thumb_y + int(30 * s), {0x38, 0xbd, 0xf8}, 16),
                  0)
            << "ring of the Downloading item's demo picture";
    }
}

struct Modal_Box {
    double left, top, width, height;
};

Modal_Box settings_modal_box(const Picture& pic, double s) {
    const double w = std::min(700 * s, std::max(pic.width - 24.0, 320.0));
    const double h = std::min(636 * s, std::max(pic.height - 24.0, 260.0));
    return {(pic.width - w) / 2, (pic.height - h) / 2, w, h};
}

// The modal's body: from below its header to above its buttons, inside the padding.
int body_difference(const Picture& a, const Picture& b, const Modal_Box& box, double s) {
    int n = 0;
    for (int y = int(box.top + 120 * s); y < int(box.top + box.height - 70 * s); y++)
        for (int x = int(box.left + 20 * s); x < int(box.left + box.width - 30 * s); x++)
            if (!near(a.at(x, y), b.at(x, y), 8)) n++;
    return n;
}

TEST_F(Demo_Run, SettingsModalOnEachTab) {
    Xvfb x("1920x1080x24");
    ASSERT_FALSE(x.display.empty());
    write_settings(English, 1.0f);
    const char* tabs[] = {"general", "Downloads", "ENGINES"};
    Picture pics[3];
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(tabs[i]);
        const std::string shot = home.path + "/settings-" + std::to_string(i) + ".png";
        shoot(x, {"--demo", "--settings-tab", tabs[i], "--screenshot-settings", shot}, shot, pics[i]);
        if (HasFatalFailure()) return;
        const Picture& pic = pics[i];
        ASSERT_EQ(pic.width, window_size.width);
        ASSERT_EQ(pic.height, window_size.height);
        const Modal_Box box = settings_modal_box(pic, 1.0);
        // Inside the modal's left padding, top to bottom, the modal's own background.
        for (double f : {0.3, 0.5, 0.7})
            expect_colour(pic, box.left + 8, box.top + f * box.height, modal_bg, "modal background");
        // Behind the modal the window is dimmed: the header is darker than its own colour.
        const Rgb dimmed = pic.at(pic.width / 2, 6);
        EXPECT_LT(dimmed.r + dimmed.g + dimmed.b, header_bg.r + header_bg.g + header_bg.b - 12) << describe(dimmed);
        // Only the Engines tab holds the two tool cards, large areas of the card colour.
        const int card_pixels = count_colour(pic, int(box.left + 20), int(box.top + 100), int(box.left + box.width - 30),
                                             int(box.top + box.height - 70), engine_card_bg, 1);
        if (i == 2) {
            EXPECT_GT(card_pixels, 2 * 60 * 500) << "engine cards";
            EXPECT_GT(count_colour(pic, int(box.left), int(box.top), int(box.left + box.width),
                                   int(box.top + box.height), pill_ready, 10),
                      0)
                << "Ready pills of the engine cards";
        } else {
            EXPECT_LT(card_pixels, 20000) << "engine cards on another tab";
        }
    }
    const Modal_Box box = settings_modal_box(pics[0], 1.0);
    EXPECT_GT(body_difference(pics[0], pics[1], box, 1.0), 2000);
    EXPECT_GT(body_difference(pics[1], pics[2], box, 1.0), 2000);
    EXPECT_GT(body_difference(pics[0], pics[2], box, 1.0), 2000);

    // Without a tab (and without the demo) the modal opens on Engines, in Korean too.
    const std::string plain = home.path + "/settings-plain.png";
    Picture plain_pic;
    shoot(x, {"--screenshot-settings=" + plain}, plain, plain_pic);
    if (HasFatalFailure()) return;
    ASSERT_EQ(plain_pic.width, window_size.width);
    EXPECT_LT(body_difference(plain_pic, pics[2], box, 1.0), 200);
    const std::string korean = home.path + "/settings-ko.png";
    Picture korean_pic;
    shoot(x, {"--lang=KO", "--demo", "--screenshot-settings", korean}, korean, korean_pic);
    if (HasFatalFailure()) return;
    ASSERT_EQ(korean_pic.width, window_size.width);
    expect_colour(korean_pic, box.left + 8, box.top + box.height / 2, modal_bg, "Korean modal background");
    EXPECT_GT(body_difference(korean_pic, pics[2], box, 1.0), 500);  // same cards, other texts
}

TEST_F(Demo_Run, DemoRunClosedByTheUserLeavesTheSettingsFileAsItWas) {
    Xvfb x("1920x1080x24");
    ASSERT_FALSE(x.display.empty());
    write_settings(English, 1.0f);
    const std::string before = settings_bytes();
    pid_t vantle = spawn_program(vantle_argv({"--demo", "--lang", "ko"}), env_for(x), home.path);
    ASSERT_GT(vantle, 0);
    const Quit_Result r = quit_once_window_shows(vantle, env_for(x), home.path);
    EXPECT_TRUE(r.found.finished);
    EXPECT_EQ(r.found.exit_code, 0);
    ASSERT_TRUE(r.ended.finished);
    EXPECT_EQ(r.ended.exit_code, 0);
    EXPECT_EQ(settings_bytes(), before);
    EXPECT_FALSE(platform_file_exists(ini_path + ".tmp"));
}

TEST_F(Demo_Run, BareFinalScreenshotSwitchRunsNormally) {
    Xvfb x("1920x1080x24");
    ASSERT_FALSE(x.display.empty());
    write_settings(English, 1.0f);
    Temp_Dir cwd;
    pid_t vantle = spawn_program(vantle_argv({"--lang", "ko", "--screenshot"}), env_for(x), cwd.path);
    ASSERT_GT(vantle, 0);
    const Quit_Result r = quit_once_window_shows(vantle, env_for(x), home.path);
    EXPECT_TRUE(r.found.finished);
    ASSERT_TRUE(r.ended.finished);
    EXPECT_EQ(r.ended.exit_code, 0);
    // A normal run saves at shutdown (a screenshot run never does), and no picture was written.
    EXPECT_NE(settings_bytes().find("\nlanguage=Korean\n"), std::string::npos);
    EXPECT_TRUE(platform_list_dir(cwd.path).empty());
}

TEST_F(Demo_Run, EmptyScreenshotValueExitsAfterItsFramesAndWritesNothing) {
    Xvfb x("1920x1080x24");
    ASSERT_FALSE(x.display.empty());
    write_settings(English, 1.0f);
    const std::string before = settings_bytes();
    for (const char* demo : {"--demo", "--lang=en"}) {
        SCOPED_TRACE(demo);
        Temp_Dir cwd;
        Run_Result r = run_vantle(x, {demo, "--screenshot="}, cwd.path);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_TRUE(platform_list_dir(cwd.path).empty());
        EXPECT_EQ(settings_bytes(), before);
    }
}

// A probe slower than six frames: the picture still shows the probe's outcome, not its progress.
TEST_F(Demo_Run, ScreenshotWaitsForTheFirstToolProbe) {
    Xvfb x("1920x1080x24");
    ASSERT_FALSE(x.display.empty());
    write_settings(English, 1.0f);
    write_fake_tools(1.5);
    const std::string shot = home.path + "/probed.png";
    Picture pic;
    shoot(x, {"--demo", "--screenshot", shot}, shot, pic);
    if (HasFatalFailure()) return;
    // The two tool pills sit in the header's band between the title and the buttons.
    const int ready = count_colour(pic, 60, 12, 700, 40, pill_ready, 6);
    const int probing = count_colour(pic, 60, 12, 700, 40, pill_probing, 6);
    EXPECT_GT(ready, 10) << "ready pills";
    EXPECT_EQ(probing, 0) << "probing pills";
}

}  // namespace
