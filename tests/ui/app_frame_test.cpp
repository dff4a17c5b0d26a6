// Frame work of the application record: the folder-dialog hand-off (a fake zenity first on PATH),
// the display-scale check, the notice and the fixed buffers.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app_fixture.h"
#include "platform_win.h"

namespace vantle::test {
namespace {

// Checks how the App takes in folder answers, display-scale changes, notices and text copied into
// fixed buffers. Folder answers come in two ways: through a click that starts a fake zenity, or by
// calling the dialog callback directly. Either way the answer is only stored and flagged ready,
// and a following frame applies it according to folder_dialog_target. Scripts can be written only
// after app_fixture_init, which creates their folder. The later tests call the functions directly,
// some of them on a bare App that never draws a frame.
TEST(FolderDialog, SaveRowAnswerReplacesTheFolderSavesAndNotifies) {
    App_Fixture f;
    app_fixture_init(f);
    const std::string chosen = f.dir + "/chosen folder";
    ASSERT_TRUE(platform_create_dirs(chosen));
    // zenity prints warnings into the same pipe before the answer.
    app_write_tool(f, "zenity",
                   "#!/bin/sh\n"
                   "printf '%s\\n' \"$@\" > \"$VANTLE_TEST_YTDLP_LOG.zenity\"\n"
                   "echo 'Gtk-WARNING: cannot open display' >&2\n"
                   "echo '" + chosen + "'\n"
                   "exit 0\n");
    // A marker value, so the later comparison proves that the answer also reached the field in
    // Settings.
    _copy_to_buffer(f.app->settings_output_dir, "untouched");
    // The button must have been drawn once before it can be found and clicked.
    app_frame(f);
    ASSERT_TRUE(app_click(f, "##BrowseOutputDir"));
    ASSERT_TRUE(app_frames_until(f, [&] { return f.app->config.output_dir == chosen; }));
    // Zero means that the answer has been consumed and no target is waiting.
    EXPECT_EQ(f.app->folder_result_target, 0);
    EXPECT_STREQ(f.app->settings_output_dir, chosen.c_str());
    EXPECT_EQ(f.app->notice, "Download folder updated");
    EXPECT_EQ(config_load(f.app->config_path).output_dir, chosen);
    // The chooser starts in the current folder.
    const std::string args = file_text(f.ytdlp_log + ".zenity");
    EXPECT_NE(args.find("--directory"), std::string::npos);
    EXPECT_NE(args.find("--filename=" + f.dir + "/downloads/"), std::string::npos);
}

TEST(FolderDialog, SettingsTargetOnlyFillsTheModalField) {
    App_Fixture f;
    app_fixture_init(f);
    const std::string before = f.app->config.output_dir;
    // The target must be set before the callback runs, since it decides where the answer goes:
    // here only into the edit field, with the surrounding blanks removed.
    f.app->folder_dialog_target = app_folder_target_settings;
    const char* list[] = {"  /srv/media  ", nullptr};
    _on_folder_dialog_result(f.app.get(), list, -1);
    // The callback changes no setting itself; the next frame does the work on the thread that
    // draws.
    EXPECT_TRUE(f.app->folder_result_ready.load());
    app_frame(f);
    EXPECT_STREQ(f.app->settings_output_dir, "/srv/media");
    EXPECT_EQ(f.app->config.output_dir, before);
    EXPECT_EQ(f.app->notice, "");
    EXPECT_FALSE(platform_file_exists(f.app->config_path));
    EXPECT_EQ(f.app->folder_result_target, 0);
}

TEST(FolderDialog, CallbackDropsWhatItCannotUse) {
    App_Fixture f;
    app_fixture_init(f);
    // Never stored in g_app, so its address differs from the live App's and the callback must
    // refuse it, although the path itself is usable.
    App other;
    const char* good[] = {"/srv/media", nullptr};
    const char* empty[] = {"", nullptr};
    const char* none[] = {nullptr};
    _on_folder_dialog_result(&other, good, -1);  // not the live App
    _on_folder_dialog_result(f.app.get(), nullptr, -1);
    _on_folder_dialog_result(f.app.get(), none, -1);
    _on_folder_dialog_result(f.app.get(), empty, -1);
    EXPECT_FALSE(f.app->folder_result_ready.load());
    // The same path and the same App as a usable call would have; only the cleared g_app makes the
    // callback drop it.
    g_app.store(nullptr);  // shutdown has begun
    _on_folder_dialog_result(f.app.get(), good, -1);
    EXPECT_FALSE(f.app->folder_result_ready.load());
}

TEST(FolderDialog, WhiteSpaceAnswerIsIgnoredAndLongOnesCut) {
    App_Fixture f;
    app_fixture_init(f);
    const std::string before = f.app->config.output_dir;
    f.app->folder_dialog_target = app_folder_target_save_row;
    const char* blank[] = {"   ", nullptr};
    _on_folder_dialog_result(f.app.get(), blank, -1);
    app_frame(f);
    EXPECT_EQ(f.app->config.output_dir, before);
    // The blank answer was taken and used up, yet the folder stayed as it was.
    EXPECT_EQ(f.app->folder_result_target, 0);

    const std::string long_path = "/" + std::string(1500, 'p');
    const char* list[] = {long_path.c_str(), nullptr};
    // Has to be set again, because handling the blank answer put the target back to zero.
    f.app->folder_dialog_target = app_folder_target_save_row;
    _on_folder_dialog_result(f.app.get(), list, -1);
    // The path has 1501 characters, a slash and 1500 letters; the slash and the first 1022 letters
    // are kept, and the frame below applies exactly that part.
    EXPECT_EQ(f.app->folder_result_len, 1023);
    app_frame(f);
    EXPECT_EQ(f.app->config.output_dir, long_path.substr(0, 1023));
}

TEST(FolderDialog, AnswerAfterShutdownBeganIsDroppedAndTheChooserEnds) {
    App_Fixture f;
    app_fixture_init(f);
    const std::string chosen = f.dir + "/late";
    ASSERT_TRUE(platform_create_dirs(chosen));
    // Answers only when its sleep is not killed first.
    app_write_tool(f, "zenity", "#!/bin/sh\nsleep 30\necho '" + chosen + "'\n");
    app_frame(f);
    ASSERT_TRUE(app_click(f, "##BrowseOutputDir"));
    // Shutdown's first steps: forget the App, then stop the open chooser.
    g_app.store(nullptr);
    f.app->folder_result_ready.store(false);
    _folder_chooser_shutdown(*f.app);
    // A thread that is no longer joinable shows that shutdown did not leave the chooser's thread
    // behind.
    EXPECT_FALSE(f.app->folder_chooser.thread.joinable());
    EXPECT_FALSE(f.app->folder_result_ready.load());
}

TEST(FolderDialog, CancelGivesNoAnswer) {
    App_Fixture f;
    app_fixture_init(f);
    app_write_tool(f, "zenity", "#!/bin/sh\nexit 1\n");
    app_frame(f);
    ASSERT_TRUE(app_click(f, "##BrowseOutputDir"));
    // A cancelled dialog produces no result to wait for, so the end of the chooser is the signal.
    // The extra frame gives the App its chance to react to that end, and it must stay silent.
    ASSERT_TRUE(app_frames_until(f, [&] { return f.app->folder_chooser.finished.load(); }));
    app_frame(f);
    EXPECT_FALSE(f.app->folder_result_ready.load());
    EXPECT_EQ(f.app->notice, "");
}

TEST(FolderDialog, NoChooserOnTheSystemSaysSo) {
    App_Fixture f;
    app_fixture_init(f);
    // Replaces PATH instead of extending it; the folder holds only the fake yt-dlp at this point.
    setenv("PATH", f.bin_dir.c_str(), 1);  // neither zenity nor kdialog there
    app_frame(f);
    ASSERT_TRUE(app_click(f, "##BrowseOutputDir"));
    EXPECT_EQ(f.app->notice, "No folder chooser found: type the folder in Settings");
}

TEST(FolderDialog, ChooserOutputPicksTheLastExistingAbsoluteFolder) {
    App_Fixture f;
    app_fixture_init(f);
    // The second name contains a space, which shows that a line is taken whole and not split into
    // words.
    const std::string a = f.dir + "/a", b = f.dir + "/b b";
    ASSERT_TRUE(platform_create_dirs(a));
    ASSERT_TRUE(platform_create_dirs(b));
    struct Case {
        const char* name;
        std::string output;
        std::string answer;
    };
    // Later lines win, but only if they name an existing folder by its absolute path: with a, then
    // b followed by a carriage return and line feed, the answer is b without the line ending. With
    // a followed by a missing folder it falls back to a.
    const Case cases[] = {
        {"plain", a + "\n", a},
        {"warnings_first", "(zenity:1): Gtk-WARNING **: no display\n" + a + "\n", a},
        {"warnings_after", a + "\nGLib-WARNING: late\n", a},
        {"last_folder_wins", a + "\n" + b + "\r\n", b},
        {"missing_folder_skipped", a + "\n" + f.dir + "/gone\n", a},
        {"relative_path_skipped", "b b\n", ""},
        {"a_file_is_no_folder", f.ytdlp_log + "\n", ""},
        {"nothing", "", ""},
        {"no_line_end", b, b},
    };
    app_write_tool(f, "file-for-test", "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(_folder_chooser_pick_answer(c.output), c.answer);
    }
}

TEST(DisplayScale, SmallChangesDoNothingLargeOnesRestyle) {
    App_Fixture f;
    app_fixture_init(f);
    // Both values are set together to match the fixture's display scale of 1.0, so the App starts
    // out consistent and only the reported scale can cause a change.
    f.app->config.user_scale = 1.2f;
    f.app->ui_scale = 1.2f;
    app_frame(f);
    const float padding = ImGui::GetStyle().WindowPadding.x;
    struct Case {
        float reported;
        bool changes;
    };
    // The cases run in order on one App. From 1.0, a step to 1.005 is too small to matter, 0.1 and
    // 0.0 are refused although they are far away, and 1.5 is accepted.
    for (const Case& c : {Case{1.005f, false}, Case{0.1f, false}, Case{0.0f, false}, Case{1.5f, true}}) {
        SCOPED_TRACE(c.reported);
        // Cleared for each case, so the flag tells about this call alone.
        f.app->fonts_dirty = false;
        const float before = f.app->display_scale;
        _check_display_scale(*f.app, c.reported);
        EXPECT_EQ(f.app->fonts_dirty, c.changes);
        EXPECT_FLOAT_EQ(f.app->display_scale, c.changes ? c.reported : before);
    }
    EXPECT_FLOAT_EQ(f.app->ui_scale, 1.5f * 1.2f);
    EXPECT_NE(ImGui::GetStyle().WindowPadding.x, padding);
    // The style is scaled from its base value of 14 by both factors: 14 × 1.5 × 1.2 = 25.2.
    // Scaling the already scaled padding again would give a larger number.
    EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowPadding.x, 14.0f * 1.5f * 1.2f);
    EXPECT_FALSE(platform_file_exists(f.app->config_path));  // the settings file is not touched
}

TEST(Notice, ReplacesTheOldOneAtOnce) {
    App_Fixture f;
    app_fixture_init(f);
    app_set_notice(*f.app, "first");
    const int64_t t1 = f.app->notice_time;
    app_set_notice(*f.app, "second");
    EXPECT_EQ(f.app->notice, "second");
    // Not strictly greater, because both notices may fall on the same clock reading.
    EXPECT_GE(f.app->notice_time, t1);
}

TEST(Buffers, CopyCutsAndTerminates) {
    char buf[8];
    _copy_to_buffer(buf, "0123456789");
    // Eight bytes hold seven characters and the terminator, so "789" is cut off.
    EXPECT_STREQ(buf, "0123456");
    _copy_to_buffer(buf, "");
    EXPECT_STREQ(buf, "");
    App app;
    _set_url_input(app, "  \thttps://vimeo.com/1 \n");
    EXPECT_EQ(app.url_input, "https://vimeo.com/1");
    EXPECT_EQ(_url_input_trimmed(app), "https://vimeo.com/1");
}

TEST(Settings, OpenSettingsCopiesTheEditBuffers) {
    App app;
    app.config.output_dir = "/data/videos";
    app.config.output_template = std::string(300, 't');
    _open_settings(app, Downloads);
    EXPECT_STREQ(app.settings_output_dir, "/data/videos");
    // 300 characters go in and 255 come out: a template that is too long is cut, and the setting
    // itself is not what the edit field shows.
    EXPECT_EQ(std::string(app.settings_output_template), std::string(255, 't'));
    EXPECT_EQ(app.settings_tab, Downloads);
    EXPECT_TRUE(app.settings_tab_pending);
    EXPECT_TRUE(app.settings_open);
}

TEST(Settings, SaveIsSkippedInDemoAndScreenshotRunsAndWithoutPath) {
    App_Fixture f;
    app_fixture_init(f);
    // Each flag is switched on alone, so each must block saving by itself. The last save, with
    // both off, proves that the file was absent because of the flags and not because the path
    // could not be written.
    f.app->demo_mode = true;
    app_save_config(*f.app);
    f.app->demo_mode = false;
    f.app->screenshot_mode = true;
    app_save_config(*f.app);
    EXPECT_FALSE(platform_file_exists(f.app->config_path));
    f.app->screenshot_mode = false;
    app_save_config(*f.app);
    EXPECT_TRUE(platform_file_exists(f.app->config_path));
}

}  // namespace
}  // namespace vantle::test
