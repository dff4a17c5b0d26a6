// The real program under a private Xvfb: screenshot runs write the window's pixels at its pixel
// size in the background colour, honour the display size and Xft.dpi, and always exit with 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform_win.h"
#include "xvfb_session.h"

namespace {

using namespace vantle;
using namespace vantle_test;

// Google Test builds a new fixture for each test, so every test starts with its own empty home.
// Each test that needs a display creates its Xvfb as a local, so the server is stopped before the
// fixture removes home.
class Window_Run : public ::testing::Test {
protected:
    Temp_Dir home;

    std::vector<std::string> env_for(const Xvfb& x) {
        return private_home_env(x.display, home.path);
    }

    // An empty cwd means the home folder. A run still going after 120 seconds is killed with its
    // process group and comes back with finished false, which is why the tests assert finished
    // before they look at the exit code.
    Run_Result run_vantle(const Xvfb& x, const std::vector<std::string>& args, const std::string& cwd = "") {
        return run_program(vantle_argv(args), env_for(x), cwd.empty() ? home.path : cwd, 120);
    }
};

// The root window and the GL clear share this colour: (0.055, 0.063, 0.082) is (14, 16, 21).
void expect_background(const Picture& pic, int x, int y) {
    // Scaled by 255 the clear colour is 14.03, 16.07 and 20.91, so a tolerance of 1 accepts a blue
    // of 20 or 21, whichever way the driver rounds.
    expect_rgb_near(pic.at(x, y), {14, 16, 21}, 1, "at " + std::to_string(x) + "," + std::to_string(y));
}

TEST_F(Window_Run, ScreenshotHasTheWindowSizeAndBackgroundAndSavesNoSettings) {
    Xvfb x("1920x1080x24");
    // The display name stays empty when the server did not start or never reported its number;
    // stopping here avoids running the program without a display.
    ASSERT_FALSE(x.display.empty());
    // Neither folder exists in the fresh home, so the picture can only be read back if the run
    // created both.
    const std::string shot = home.path + "/new/folder/shot.png";
    Run_Result r = run_vantle(x, {"--screenshot", shot});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);
    Picture pic;
    // Loading also fails for a picture with an alpha channel, so this checks the format too.
    ASSERT_TRUE(load_png(shot, pic));
    EXPECT_EQ(pic.width, 1340);
    EXPECT_EQ(pic.height, 980);
    // Points of the workspace body that no panel covers (its padding); the header, the queue panel,
    // the console drawer and the status bar have colours of their own.
    for (auto [px, py] : {std::pair{4, 60}, {1335, 60}, {4, 930}, {1335, 930}}) {
        expect_background(pic, px, py);
    }
    EXPECT_FALSE(platform_file_exists(home.path + "/data/Vantle/vantle.ini"));
}

TEST_F(Window_Run, EmptyScreenshotValueExitsAfterSixFramesAndWritesNothing) {
    Xvfb x("1920x1080x24");
    ASSERT_FALSE(x.display.empty());
    // A folder apart from home, so that files the run keeps under its home do not count as output.
    Temp_Dir cwd;
    Run_Result r = run_vantle(x, {"--screenshot="}, cwd.path);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(platform_list_dir(cwd.path).empty());
}

TEST_F(Window_Run, SmallDisplayClampsTheWindowToItsUsableArea) {
    Xvfb x("1024x768x24");
    ASSERT_FALSE(x.display.empty());
    const std::string shot = home.path + "/small.png";
    Run_Result r = run_vantle(x, {"--screenshot=" + shot});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);
    Picture pic;
    ASSERT_TRUE(load_png(shot, pic));
    // The window gives up 40 pixels in each direction: 1340x980 does not fit, and 984x728 remains.
    EXPECT_EQ(pic.width, 1024 - 40);
    EXPECT_EQ(pic.height, 768 - 40);
}

TEST_F(Window_Run, XftDpiScalesTheOpeningWindow) {
    // Large enough that the scaled 2010x1470 window is not clamped to the display.
    Xvfb x("2560x1600x24");
    ASSERT_FALSE(x.display.empty());
    const std::string resources = home.path + "/resources";
    ASSERT_TRUE(platform_write_file(resources, "Xft.dpi: 144\n"));
    // The resource has to be on the server before the program starts. With -nocpp, xrdb does not
    // need a C preprocessor.
    Run_Result xrdb = run_program({"xrdb", "-nocpp", "-merge", resources}, env_for(x), home.path, 60);
    ASSERT_TRUE(xrdb.finished);
    ASSERT_EQ(xrdb.exit_code, 0);
    const std::string shot = home.path + "/scaled.png";
    Run_Result r = run_vantle(x, {"--lang=ko", "--screenshot", shot});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);
    Picture pic;
    ASSERT_TRUE(load_png(shot, pic));
    EXPECT_EQ(pic.width, 2010);  // 1340 x 1.5
    EXPECT_EQ(pic.height, 1470);  // 980 x 1.5
}

TEST_F(Window_Run, NormalRunShowsItsTitleAndSavesTheCommandLineLanguageOnQuit) {
    Xvfb x("1920x1080x24");
    ASSERT_FALSE(x.display.empty());
    // Spawned rather than run to its end, because without a screenshot argument the program stays
    // open and the test needs its pid to make it quit.
    pid_t vantle = spawn_program(vantle_argv({"--lang", "KO"}), env_for(x), home.path);
    ASSERT_GT(vantle, 0);
    const Quit_Result r = quit_once_window_shows(vantle, env_for(x), home.path);
    EXPECT_TRUE(r.found.finished);
    EXPECT_EQ(r.found.exit_code, 0);
    // The settings are read only after the program has ended, since the save belongs to its
    // shutdown.
    ASSERT_TRUE(r.ended.finished);
    EXPECT_EQ(r.ended.exit_code, 0);
    std::string saved;
    ASSERT_TRUE(platform_read_file(home.path + "/data/Vantle/vantle.ini", saved));
    // The line breaks on both sides make this match a whole line, so a longer key or value does
    // not pass. The upper-case KO must have been accepted as Korean.
    EXPECT_NE(saved.find("\nlanguage=Korean\n"), std::string::npos) << saved;
    EXPECT_FALSE(platform_file_exists(home.path + "/data/Vantle/vantle.ini.tmp"));
}

TEST_F(Window_Run, GlContextFailureIsReportedAndExitsWithZero) {
    Xvfb x("1024x768x24");
    ASSERT_FALSE(x.display.empty());
    // Mesa then offers no 3.3 core context.
    std::vector<std::string> env = env_for(x);
    env.push_back("MESA_GL_VERSION_OVERRIDE=3.1");
    Temp_Dir cwd;
    const std::string err = home.path + "/stderr.txt";
    // The relative name resolves against cwd, so a picture written despite the failure would show
    // up in the folder checked below.
    Run_Result r = run_program(vantle_argv({"--screenshot=shot.png"}), env, cwd.path, 120, err);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(platform_list_dir(cwd.path).empty());
    std::string text;
    ASSERT_TRUE(platform_read_file(err, text));
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test: any driver output ahead of the message fails it.
    EXPECT_EQ(text.rfind("Failed to create OpenGL context: ", 0), 0u) << text;
}

TEST_F(Window_Run, NoDisplayReportsTheFailureOnStandardErrorAndExitsWithZero) {
    // A display nobody serves: SDL cannot start its video subsystem.
    Temp_Dir cwd;
    // Kept in home, because the captured output would otherwise make cwd non-empty.
    const std::string err = home.path + "/stderr.txt";
    Run_Result r = run_program(vantle_argv({"--screenshot=x.png"}), private_home_env(":65000", home.path),
                               cwd.path, 120, err);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(platform_list_dir(cwd.path).empty());
    std::string text;
    ASSERT_TRUE(platform_read_file(err, text));
    EXPECT_EQ(text.rfind("Failed to initialize SDL3: ", 0), 0u) << text;
    EXPECT_EQ(text.back(), '\n');
}

}  // namespace
