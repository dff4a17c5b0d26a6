// The minimal application record: the command line applied by app_init, the sixth-frame screenshot
// and quit, saves skipped in demonstration and screenshot runs, and the fixed-buffer copy.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "app.h"
#include "i18n.h"
#include "imgui.h"
#include "media_downloads.h"
#include "media_fixture.h"
#include "platform_win.h"

namespace vantle {
namespace {

// Gives each test a data folder of its own and a bare ImGui context, so app_init and app_update
// can run with no window and no renderer.
class App_Record : public ::testing::Test {
protected:
    std::string data_dir;
    ImGuiContext* ui = nullptr;

    void SetUp() override {
        data_dir = test::media_make_temp_dir("app");
        ASSERT_FALSE(data_dir.empty());
        // Set before any app_init, so that the settings file is looked for and written in the
        // temporary folder and not in the user's own data.
        setenv("XDG_DATA_HOME", data_dir.c_str(), 1);
        ui = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Without a file name ImGui does not write its window layout into the working directory.
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1340, 980);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Asking for the texture builds the font atlas. The pixels are not used, but NewFrame
        // asserts when the atlas has not been built.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }

    void TearDown() override {
        ImGui::DestroyContext(ui);
        platform_delete_tree(data_dir);
    }

    std::string settings_file() const { return data_dir + "/Vantle/vantle.ini"; }

    // One frame as the loop runs it, without a window.
    void frame(App& app) {
        ImGui::NewFrame();
        app_update(app, nullptr);
        ImGui::Render();
    }
};

TEST_F(App_Record, ScreenshotRunEndsAfterTheSixthFrameAndNeverSaves) {
    App app;
    app_init(app, nullptr, {"vantle", "--screenshot", "out.png"});
    EXPECT_TRUE(app.screenshot_mode);
    EXPECT_EQ(app.screenshot_path, "out.png");
    EXPECT_EQ(app.config_path, settings_file());
    // The frames are counted once the first tool probe has ended; let it end first.
    test::wait_until([&] { return !engine_get_snapshot(app.engine).probing; });
    // Frames 1 to 5 must request nothing, so that neither the picture nor the quit comes early.
    for (int i = 1; i <= 5; i++) {
        frame(app);
        EXPECT_FALSE(app.screenshot_pending) << "frame " << i;
        EXPECT_FALSE(app.quit_requested) << "frame " << i;
    }
    frame(app);
    EXPECT_EQ(app.frame_index, 6);
    EXPECT_TRUE(app.screenshot_pending);
    EXPECT_TRUE(app.quit_requested);
    // A direct save on top of whatever the shutdown does: the file must still be missing after
    // both.
    app_save_config(app);
    app_shutdown(app);
    EXPECT_FALSE(platform_file_exists(settings_file()));
    EXPECT_EQ(g_app.load(), nullptr);
}

TEST_F(App_Record, SettingsScreenshotOpensTheModalOnTheChosenTab) {
    App app;
    // Both switch forms are mixed on purpose, and the tab is named before the switch that opens
    // the settings window.
    app_init(app, nullptr, {"vantle", "--settings-tab", "downloads", "--screenshot-settings=s.png", "--lang=ko"});
    EXPECT_EQ(g_app.load(), &app);
    EXPECT_TRUE(app.screenshot_settings);
    EXPECT_TRUE(app.settings_open);
    // No frame has run yet, so the chosen tab is still waiting to be selected by the first drawing
    // of the window.
    EXPECT_TRUE(app.settings_tab_pending);
    EXPECT_EQ(app.settings_tab, Downloads);
    // The edit buffers must already hold the configuration's values when the window opens, or its
    // fields would start out different from the settings.
    EXPECT_EQ(std::string(app.settings_output_dir), app.config.output_dir);
    EXPECT_EQ(std::string(app.settings_output_template), app.config.output_template);
    EXPECT_EQ(app.config.language, Korean);
    app_shutdown(app);
}

TEST_F(App_Record, DemoRunNeverSavesButANormalRunDoes) {
    {
        // The three runs share one data folder and their order matters: the demonstration leaves
        // no file, the normal run writes one, and the last run reads it back.
        App app;
        app_init(app, nullptr, {"vantle", "--demo", "--lang", "ko"});
        EXPECT_TRUE(app.demo_mode);
        app_save_config(app);
        app_shutdown(app);
        EXPECT_FALSE(platform_file_exists(settings_file()));
    }
    {
        App app;
        app_init(app, nullptr, {"vantle", "--lang", "ko"});
        EXPECT_FALSE(app.screenshot_mode);
        frame(app);
        EXPECT_FALSE(app.quit_requested);
        app_shutdown(app);
        std::string text;
        ASSERT_TRUE(platform_read_file(settings_file(), text));
        // The line breaks on both sides make this match a whole line, not the end of a longer key
        // or the start of a longer value.
        EXPECT_NE(text.find("\nlanguage=Korean\n"), std::string::npos);
    }
    {
        App app;
        app_init(app, nullptr, {"vantle"});
        // Korean can only have come from the file, since this run gets no language switch.
        EXPECT_EQ(app.config.language, Korean);  // loaded back
        EXPECT_FLOAT_EQ(app.display_scale, 1.0f);
        EXPECT_FLOAT_EQ(app.ui_scale, app.config.user_scale);
        app_shutdown(app);
    }
}

TEST_F(App_Record, TemplateLeavingTheFolderIsIgnoredWithANotice) {
    ASSERT_TRUE(platform_create_dirs(data_dir + "/Vantle"));
    // The leading ../ would put downloads outside the chosen folder. The file has this one line
    // only, so the notice is expected in English.
    ASSERT_TRUE(platform_write_file(settings_file(), "output_template=../x-%(id)s.%(ext)s\n"));
    App app;
    app_init(app, nullptr, {"vantle"});
    EXPECT_EQ(app.config.output_template, config_default_output_template);
    EXPECT_EQ(app.notice, i18n_text(English, Notice_Template_Ignored));
    app_shutdown(app);
}

TEST(App_Buffers, CopyTruncatesToTheBufferAndTerminates) {
    char small[8];
    // No size is passed, so it has to come from the array's type. Of 12 letters, 7 fit in 8 bytes
    // beside the terminator.
    _copy_to_buffer(small, std::string("abcdefghijkl"));
    EXPECT_STREQ(small, "abcdefg");
    _copy_to_buffer(small, std::string("xy"));
    // The longer text is still in the buffer from the copy before, so this also checks that a
    // terminator follows the new, shorter text.
    EXPECT_STREQ(small, "xy");
    char exact[4];
    // The edge case: three letters and the terminator fill four bytes exactly, and nothing may be
    // cut.
    _copy_to_buffer(exact, std::string("abc"));
    EXPECT_STREQ(exact, "abc");
}

}  // namespace
}  // namespace vantle
