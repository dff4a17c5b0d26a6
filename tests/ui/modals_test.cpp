// The settings and item-log modals through the headless harness: engine actions by what is
// missing, the scale slider, Reset Defaults, Save & Close, concurrency, Escape, log colours.
#include <gtest/gtest.h>

#include <SDL_scancode.h>

#include "panels_fixture.h"
#include "platform_win.h"
#include "libs/imgui/imgui_layer.h"
#include "ui_modals.h"
#include "ytdlp_ops.h"

namespace vantle::test {
namespace {

// Adds the two modals to the panels fixture. They are drawn from the app's own state
// (settings_open, log_item_id), so a test opens one by setting that state and can tell it has
// closed when the state is cleared.
struct Modal_Panels : Panels {
    int main_clicks = 0;
    explicit Modal_Panels(bool real_fonts = false) : Panels(real_fonts) {
        // The lambda keeps this, so a copied Modal_Panels would go on counting clicks in the
        // object it was copied from. Build each one in place.
        body = [this] {
            if (imgui_button("Behind##MainBehind")) ++main_clicks;
        };
    }
    // Returns the frame as a closure that reads the flags anew each time it runs, so a modal
    // closed in one frame is left out of the next. The modals get scale 1.0 whatever ui_scale
    // says, so a test that changes the scale does not change the scale they are drawn at.
    Harness_Draw draw() {
        return [this] {
            panels_host(app(), body);
            if (app().settings_open) render_settings_modal(app(), 1.0f);
            if (app().log_item_id != 0) render_item_log_modal(app(), 1.0f);
        };
    }
    void frame(int n = 1) { harness_frames(f.h, n, draw()); }
    // The click is given the draw function because it has to run frames itself for the press to
    // reach a widget. Callers can therefore check the effect on the state right afterwards.
    bool click(const char* id) { return harness_click(f.h, id, draw()); }
    // The frames drawn here let a caller look up the modal's controls at once. Tests fill the edit
    // buffers after this call, in place of a user typing.
    void open_settings(Settings_Tab tab) {
        _open_settings(app(), tab);
        frame(2);
    }
    // Sets the engine state as the modal will read it. The version, last_error and the two notes
    // are left alone, so tests set those themselves. Called again in mid-test, it shows only after
    // another frame().
    void set_engine(bool yt, bool ff, bool busy, bool probing) {
        // A plain mutex that must not be taken twice by one thread: never call set_engine while
        // holding engine.lock. The tests that take it themselves do so in a small block that ends
        // before the next frame.
        std::lock_guard<std::mutex> hold(app().engine.lock);
        app().engine.ytdlp_found = yt;
        app().engine.ffmpeg_found = ff;
        app().engine.busy = busy;
        app().engine.probing = probing;
        app().engine.progress = 0.0f;
        app().engine.status = busy ? "Downloading yt-dlp..." : "";
        app().engine.bin_dir = f.dir + "/tools/bin";
    }
};

const ImVec4 primary_bg = {1.0f, 0.231f, 0.306f, 1.0f};
const ImVec4 neutral_bg = {0.114f, 0.129f, 0.176f, 1.0f};
const ImVec4 selected_bg = {0.22f, 0.078f, 0.106f, 1.0f};

TEST(SettingsModal, InstallButtonByWhatIsMissing) {
    struct Case {
        const char* name;
        bool yt, ff, busy, probing;
        Str_Key label;
        // primary follows what is missing, and enabled also needs an idle engine. So the busy and
        // probing rows keep the primary colour although the button is disabled.
        bool primary, enabled;
        // The two digits say whether to install yt-dlp and FFmpeg, the reverse of yt and ff: with
        // only FFmpeg missing the job is "Install 0 1". An empty string means the click must start
        // nothing.
        const char* job;
    };
    const Case cases[] = {
        {"both_missing", false, false, false, false, Btn_Install_Both, true, true, "Install 1 1"},
        {"only_ffmpeg_missing", true, false, false, false, Btn_Install_Ffmpeg, true, true, "Install 0 1"},
        {"only_ytdlp_missing", false, true, false, false, Btn_Install_Ytdlp, true, true, "Install 1 0"},
        {"nothing_missing", true, true, false, false, Btn_Engines_Installed, false, false, ""},
        {"busy", false, false, true, false, Btn_Install_Both, true, false, ""},
        {"probing", false, true, false, true, Btn_Install_Ytdlp, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each case starts with an empty job list, so the count of one below
        // can come only from this case's click.
        Modal_Panels p;
        p.set_engine(c.yt, c.ff, c.busy, c.probing);
        p.open_settings(Engines);
        EXPECT_EQ(p.app().settings_tab, Engines);
        const Harness_Item* b = p.item("##SetInstallEngines");
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(p.has_part(p.text(c.label)));
        EXPECT_EQ(b->enabled, c.enabled);
        ImVec4 bg = c.primary ? primary_bg : neutral_bg;
        if (!c.enabled) bg.w = 0.5f;  // a disabled button is drawn at half alpha
        EXPECT_TRUE(panels_has_color(p.f.h, b, bg));
        const bool idle = !c.busy && !c.probing;
        // While probing, Re-probe (to start over) and Cancel stay possible.
        EXPECT_EQ(p.item("##SetReprobe")->enabled, !c.busy);
        // Update needs an idle engine and a yt-dlp that was found. With yt false it stays disabled
        // even when nothing is running.
        EXPECT_EQ(p.item("##SetUpdateYtdlp")->enabled, idle && c.yt);
        EXPECT_EQ(p.item("##SetCancelEngine") != nullptr, c.busy || c.probing);
        if (c.busy) {
            EXPECT_TRUE(p.has_text("Downloading yt-dlp..."));
        }
        // The result is not asserted, because three of the six cases have a disabled button. The
        // job list decides whether the click did anything.
        p.click("##SetInstallEngines");
        if (*c.job) {
            ASSERT_EQ(p.f.engine_jobs.size(), 1u);
            EXPECT_EQ(p.f.engine_jobs[0], c.job);
        } else {
            EXPECT_TRUE(p.f.engine_jobs.empty());
        }
    }
}

TEST(SettingsModal, EngineCardPillsAndErrors) {
    Modal_Panels p;
    p.set_engine(true, false, false, false);
    {
        std::lock_guard<std::mutex> hold(p.app().engine.lock);
        p.app().engine.ytdlp_version = "2023.03.04";
        p.app().engine.last_error = "checksum mismatch";
    }
    p.open_settings(Engines);
    char ready[128];
    // The expected pill is built from the same text table the modal uses, so rewording the format
    // does not break the test.
    std::snprintf(ready, sizeof ready, p.text(Eng_Pill_Ready_Ver_Fmt), "2023.03.04");
    EXPECT_TRUE(p.has_part(ready));
    EXPECT_TRUE(p.has_part(p.text(Eng_Pill_Missing)));
    EXPECT_TRUE(p.has_part("checksum mismatch"));
    // The missing tool's install folder is in its Missing colour (amber for FFmpeg), also while probing.
    const Harness_Text* target = harness_find_text_containing(p.f.h, "tools/bin");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->color, harness_rgba(0.984f, 0.749f, 0.141f));
    // The found flags swap: yt-dlp is now the missing tool, so the same folder text must take
    // yt-dlp's colour instead of FFmpeg's amber, with a probe under way.
    p.set_engine(false, true, false, true);
    p.frame();
    // Looked up again after the frame, since the earlier pointer describes text from the frame
    // before.
    target = harness_find_text_containing(p.f.h, "tools/bin");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->color, harness_rgba(1.0f, 0.42f, 0.475f));
    EXPECT_TRUE(p.has_part(p.text(Eng_Pill_Probing)));
    p.set_engine(true, false, false, false);
    p.frame();
    ASSERT_TRUE(p.click("##SetReprobe"));
    ASSERT_EQ(p.f.engine_jobs.size(), 1u);
    EXPECT_EQ(p.f.engine_jobs[0], "Probe 0 0");
    // Opening the folder must leave it existing on disk as well as hand its path to xdg-open.
    ASSERT_TRUE(p.click("##SetOpenBin"));
    EXPECT_TRUE(platform_dir_exists(p.f.dir + "/tools/bin"));
    EXPECT_TRUE(p.wait_opened("xdg-open " + p.f.dir + "/tools/bin"));
}

// An engine failure shows what it means and its action, as a failed download does: the job's
// error first, then a failed -U's words, then a probe note; an unknown text shows no hint.
TEST(SettingsModal, EngineFailureShowsItsHint) {
    struct Case {
        const char* name;
        const char* last_error;
        const char* update_note;
        const char* probe_note;
        std::string_view key;  // "" for no hint
        Hint_Action action;    // Retry and None show no button: the job's own buttons are above
    };
    // Order matters in error_wins_over_note: the note's 403 would give http_403 on its own, but
    // last_error holds curl code 28, so timed_out is expected.
    const Case cases[] = {
        {"install_offline", "Download failed (curl exit code 6)", "", "", "host_not_found", Hint_Action::Retry},
        {"update_forbidden", "", "yt-dlp -U exited with code 1: ERROR: HTTP Error 403: Forbidden", "", "http_403",
         Hint_Action::Update_Ytdlp},
        {"probe_denied", "", "", "yt-dlp: Permission denied", "folder_denied", Hint_Action::Open_Settings},
        {"error_wins_over_note", "Download failed (curl exit code 28)", "ERROR: HTTP Error 403", "", "timed_out",
         Hint_Action::Retry},
        {"unknown", "checksum mismatch", "", "", "", Hint_Action::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Modal_Panels p;
        // Both tools are found and the engine is idle, so a hint can come only from the three
        // texts set below.
        p.set_engine(true, true, false, false);
        {
            std::lock_guard<std::mutex> hold(p.app().engine.lock);
            p.app().engine.last_error = c.last_error;
            p.app().engine.ytdlp_update_note = c.update_note;
            p.app().engine.probe_note = c.probe_note;
        }
        p.open_settings(Engines);
        // Goes through the whole rule table, so a wrong extra hint fails as surely as a missing
        // one. Only the first 30 bytes are compared, which means two rules must not begin with the
        // same 30. For the unknown case the key is empty and no rule's text may appear.
        for (const Hint_Rule* r = hint_rules().rules; r != hint_rules().rules + hint_rules().count; ++r)
            EXPECT_EQ(p.has_part(std::string(hint_text(r->key, English)).substr(0, 30)), r->key == c.key) << r->key;
        const bool button = c.action != Hint_Action::None && c.action != Hint_Action::Retry;
        ASSERT_EQ(p.item("##EngineHintAction") != nullptr, button);
        if (!button) continue;
        EXPECT_TRUE(p.has_part(hint_action_label(c.action, English)));
        ASSERT_TRUE(p.click("##EngineHintAction"));
        // Of the two actions that get here, Update_Ytdlp queues a job and Open_Settings moves from
        // the Engines tab to Downloads.
        if (c.action == Hint_Action::Update_Ytdlp) {
            ASSERT_EQ(p.f.engine_jobs.size(), 1u);
            EXPECT_EQ(p.f.engine_jobs[0], "Update 0 0");
        } else {
            EXPECT_EQ(p.app().settings_tab, Downloads);
        }
    }
}

// A drag of the scale slider applies its value once, on release: nothing is applied (and no font
// rebuild asked for) while the button is held, however far it moves.
TEST(SettingsModal, ScaleSliderAppliesOnRelease) {
    Modal_Panels p;
    p.open_settings(General);
    const Harness_Item* slider = p.item("##SetUiScale");
    ASSERT_NE(slider, nullptr);
    const ImVec2 from(slider->min.x + 0.1f * slider->size().x, slider->center().y);
    const ImVec2 to(slider->min.x + 0.9f * slider->size().x, slider->center().y);
    // Cleared first, so that a true value at the end can come only from the release.
    p.app().fonts_dirty = false;
    harness_mouse_move(p.f.h, from);
    p.frame();
    harness_mouse_button(p.f.h, 0, true);
    // Six equal steps from 10% to 90% of the slider's width: i = 3 puts the pointer at 50%, i = 6
    // at the end. The checks run after each step, with the button still down.
    for (int i = 1; i <= 6; ++i) {
        harness_mouse_move(p.f.h, ImVec2(from.x + (to.x - from.x) * i / 6.0f, from.y));
        p.frame();
        EXPECT_FLOAT_EQ(p.app().config.user_scale, 1.0f) << i;
        EXPECT_FALSE(p.app().fonts_dirty) << i;
    }
    EXPECT_GT(p.app().scale_slider_value, 1.5f);  // the slider shows where the drag is
    harness_mouse_button(p.f.h, 0, false);
    p.frame(2);
    EXPECT_GT(p.app().config.user_scale, 1.5f);
    EXPECT_FLOAT_EQ(p.app().ui_scale, p.app().config.user_scale * p.app().display_scale);
    EXPECT_TRUE(p.app().fonts_dirty);
}

TEST(SettingsModal, ScaleSliderAndReset) {
    Modal_Panels p;
    // A display scale other than 1 keeps user_scale and ui_scale apart, so mixing them up would
    // fail. ui_scale is set by hand to match: 1.0 * 1.25.
    p.app().display_scale = 1.25f;
    p.app().ui_scale = 1.25f;
    p.open_settings(General);
    ASSERT_NE(p.item("##SetUiScale"), nullptr);
    EXPECT_FALSE(p.item("##SetScaleReset")->enabled);
    // Ctrl+click turns the slider into a text field; type the value and press Enter.
    harness_mods(p.f.h, true, false);
    harness_click(p.f.h, "##SetUiScale", p.draw());
    harness_mods(p.f.h, false, false);
    p.frame();
    harness_key_tap(p.f.h, SDL_SCANCODE_A, p.draw());
    harness_type(p.f.h, "1.5");
    p.frame();
    harness_key_tap(p.f.h, SDL_SCANCODE_RETURN, p.draw());
    p.frame();
    EXPECT_FLOAT_EQ(p.app().config.user_scale, 1.5f);
    // 1.5 * 1.25 = 1.875. The modal shows it as a whole percentage, 187.5 rounded to 188, beside
    // the display's own 125.
    EXPECT_FLOAT_EQ(p.app().ui_scale, 1.875f);
    EXPECT_TRUE(p.app().fonts_dirty);
    EXPECT_TRUE(p.has_part("125"));
    EXPECT_TRUE(p.has_part("188"));
    EXPECT_TRUE(p.item("##SetScaleReset")->enabled);
    // Cleared so that the reset has to ask for the font rebuild itself.
    p.app().fonts_dirty = false;
    ASSERT_TRUE(p.click("##SetScaleReset"));
    EXPECT_FLOAT_EQ(p.app().config.user_scale, 1.0f);
    EXPECT_FLOAT_EQ(p.app().ui_scale, 1.25f);
    EXPECT_TRUE(p.app().fonts_dirty);
}

TEST(SettingsModal, ResetDefaultsSwitchesToEnglish) {
    Modal_Panels p(true);
    p.app().config.language = Korean;
    p.app().config.show_console_drawer = true;
    p.app().config.clipboard_watch = true;
    p.app().config.user_scale = 1.5f;
    p.open_settings(General);
    EXPECT_TRUE(p.has_part(i18n_text(Korean, Set_Language)));
    ASSERT_TRUE(p.click("##SettingsDefaults"));
    EXPECT_EQ(p.app().config.language, English);
    EXPECT_FALSE(p.app().config.show_console_drawer);
    EXPECT_FALSE(p.app().config.clipboard_watch);
    EXPECT_FLOAT_EQ(p.app().config.user_scale, 1.0f);
    // The notice is expected in English although the click was made in Korean, so the language
    // must be reset before the notice is written.
    EXPECT_EQ(p.app().notice, i18n_text(English, Notice_Defaults_Restored));
    EXPECT_TRUE(p.app().settings_open);
    // Reset Defaults writes the config file at once, without waiting for Save & Close.
    EXPECT_TRUE(platform_file_exists(p.app().config_path));
    p.frame();
    EXPECT_TRUE(p.has_part(i18n_text(English, Set_Language)));
}

TEST(SettingsModal, SaveAndCloseTrimsTheFolderAndKeepsOldValuesForEmptyFields) {
    Modal_Panels p;
    const std::string old_dir = p.app().config.output_dir;
    p.open_settings(General);
    // Spaces at both ends are to be trimmed, while the one inside "new dir" belongs to the name
    // and must stay.
    std::snprintf(p.app().settings_output_dir, sizeof p.app().settings_output_dir, "  %s/new dir  ",
                  p.f.dir.c_str());
    ASSERT_TRUE(p.click("##SettingsSaveClose"));
    EXPECT_EQ(p.app().config.output_dir, p.f.dir + "/new dir");
    EXPECT_FALSE(p.app().settings_open);
    EXPECT_EQ(p.app().notice, p.text(Notice_Settings_Saved));
    EXPECT_NE(file_text(p.app().config_path).find("new dir"), std::string::npos);

    p.open_settings(Downloads);
    // A folder of nothing but spaces counts as empty, like the template of zero length. Each must
    // leave the stored value in place.
    std::snprintf(p.app().settings_output_dir, sizeof p.app().settings_output_dir, "   ");
    p.app().settings_output_template[0] = 0;
    const std::string old_tpl = p.app().config.output_template;
    ASSERT_TRUE(p.click("##SettingsSaveClose"));
    EXPECT_EQ(p.app().config.output_dir, p.f.dir + "/new dir");
    EXPECT_EQ(p.app().config.output_template, old_tpl);
    (void)old_dir;
}

TEST(SettingsModal, SaveRefusesATemplateThatLeavesTheFolder) {
    Modal_Panels p;
    const std::string old_tpl = p.app().config.output_template;
    // One template climbs out through a parent folder, the other is an absolute path. A plain
    // subfolder, tried last, is accepted.
    for (const char* tpl : {"../x-%(id)s.%(ext)s", "/x/%(id)s.%(ext)s"}) {
        p.open_settings(Downloads);
        std::snprintf(p.app().settings_output_template, sizeof p.app().settings_output_template, "%s", tpl);
        ASSERT_TRUE(p.click("##SettingsSaveClose"));
        EXPECT_TRUE(p.app().settings_open) << tpl;  // still open, for the user to mend
        EXPECT_EQ(p.app().notice, p.text(Notice_Template_Refused));
        EXPECT_EQ(p.app().config.output_template, old_tpl);
        // A refusal holds back the whole save: no config file is written.
        EXPECT_FALSE(platform_file_exists(p.app().config_path));
    }
    // The modal is still open from the last refusal, so the buffer can be mended without opening
    // it again.
    std::snprintf(p.app().settings_output_template, sizeof p.app().settings_output_template, "%s", "sub/%(id)s.%(ext)s");
    ASSERT_TRUE(p.click("##SettingsSaveClose"));
    EXPECT_FALSE(p.app().settings_open);
    EXPECT_EQ(p.app().config.output_template, "sub/%(id)s.%(ext)s");
}

TEST(SettingsModal, StoredConcurrencyAboveFourSelectsFour) {
    Modal_Panels p;
    // Set directly, beyond the button for four, as a config file could hold it.
    p.app().config.max_concurrent = 7;
    p.open_settings(Downloads);
    ASSERT_NE(p.item("##SetConcBtn_4"), nullptr);
    EXPECT_TRUE(panels_has_color(p.f.h, p.item("##SetConcBtn_4"), selected_bg));
    EXPECT_FALSE(panels_has_color(p.f.h, p.item("##SetConcBtn_2"), selected_bg));
    ASSERT_TRUE(p.click("##SetConcBtn_2"));
    EXPECT_EQ(p.app().config.max_concurrent, 2);
    // Checked in the edit buffer, which reaches the config on Save & Close.
    ASSERT_TRUE(p.click("##SetResetTpl"));
    EXPECT_STREQ(p.app().settings_output_template, ytdlp_default_output_template);
}

TEST(SettingsModal, EscapeClosesWithoutSavingAndTheWindowTakesClicksAgain) {
    Modal_Panels p;
    p.open_settings(General);
    EXPECT_FALSE(p.click("##MainBehind"));  // the modal blocks the window behind it
    ASSERT_TRUE(p.click("##SetShowConsole"));
    EXPECT_TRUE(p.app().config.show_console_drawer);  // in memory at once
    harness_key_tap(p.f.h, SDL_SCANCODE_ESCAPE, p.draw());
    EXPECT_FALSE(p.app().settings_open);
    // The toggle survives in memory, but Escape writes no file, unlike Reset Defaults or a
    // language change.
    EXPECT_FALSE(platform_file_exists(p.app().config_path));
    p.frame(2);
    EXPECT_EQ(p.item("##SettingsSaveClose"), nullptr);
    EXPECT_TRUE(p.click("##MainBehind"));
}

TEST(SettingsModal, LanguageComboSwitchesAndSaves) {
    Modal_Panels p(true);
    p.open_settings(General);
    ASSERT_TRUE(p.click("##SetLanguage"));
    // The popup's entries must be drawn once before one of them can be clicked.
    p.frame();
    ASSERT_TRUE(p.click("##SetLang1"));
    EXPECT_EQ(p.app().config.language, Korean);
    EXPECT_TRUE(platform_file_exists(p.app().config_path));
    p.frame(2);
    EXPECT_TRUE(p.has_part(i18n_text(Korean, Tab_General)));
    EXPECT_EQ(p.app().settings_tab, General);  // the tab keeps its identity across languages
}

// ---- Item log modal ---------------------------------------------------------------------------

TEST(ItemLogModal, LinesColouredByTheRules) {
    const ImVec4 red = {1.0f, 0.42f, 0.475f, 1.0f}, green = {0.204f, 0.827f, 0.6f, 1.0f},
                 sky = {0.22f, 0.741f, 0.973f, 1.0f}, grey = {0.58f, 0.639f, 0.722f, 1.0f};
    struct Case {
        const char* line;
        ImVec4 color;
    };
    // Both the text and its place count: "ERROR:" opening a line gives red, but later in a line it
    // stays grey, while "HTTP Error 403" is red even after [download].
    const Case cases[] = {
        {"ERROR: unable to download", red},   {"[download] got HTTP Error 403", red},
        {"File: /tmp/a.mp4", green},           {"[EmbedThumbnail] done", green},
        {"[Merger] Merging formats", sky},     {"[info] abc: Downloading", sky},
        {"[download] 50.0% of 1MiB", grey},    {"note: ERROR: later in the line", grey},
    };
    Modal_Panels p;
    const int64_t id = panels_add_item(p.app(), {Item_Status::Failed, "Log me", "c", 0, "/tmp/out.mp4"});
    {
        std::lock_guard<std::mutex> hold(p.app().downloader.lock);
        // The _locked function expects downloader.lock to be held by its caller. The item is
        // queue[0] because it is the only one added.
        for (const Case& c : cases) _append_item_log_locked(*p.app().downloader.queue[0], c.line);
    }
    p.app().log_item_id = id;
    p.frame(2);
    EXPECT_TRUE(p.has_text("Log me"));
    char out[256];
    std::snprintf(out, sizeof out, p.text(Log_Output_Fmt), "/tmp/out.mp4");
    EXPECT_TRUE(p.has_text(out));
    for (const Case& c : cases) {
        // Checked twice: the rule's own answer first, then the colour of the drawn text. Alpha is
        // not compared here.
        const ImVec4 got = _log_line_color(c.line);
        EXPECT_TRUE(got.x == c.color.x && got.y == c.color.y && got.z == c.color.z) << c.line;
        const Harness_Text* t = harness_find_text(p.f.h, c.line);
        ASSERT_NE(t, nullptr) << c.line;
        EXPECT_EQ(t->color, harness_rgba(c.color.x, c.color.y, c.color.z)) << c.line;
    }
    ASSERT_TRUE(p.click("##ItemLogCopy"));
    // The first 25 characters are exactly the first case's line, so the copy starts with the
    // oldest line.
    EXPECT_EQ(p.f.h.clipboard.substr(0, 25), "ERROR: unable to download");
    ASSERT_TRUE(platform_create_dirs(p.app().config.output_dir));  // a folder that is gone gives a notice instead
    ASSERT_TRUE(p.click("##ItemLogOpenFolder"));
    EXPECT_TRUE(p.wait_opened("xdg-open " + p.app().config.output_dir));
    ASSERT_TRUE(p.click("##ItemLogClose"));
    EXPECT_EQ(p.app().log_item_id, 0);
}

TEST(ItemLogModal, ClosesWhenItsItemIsRemoved) {
    Modal_Panels p;
    const int64_t id = panels_add_item(p.app(), {Item_Status::Completed});
    p.app().log_item_id = id;
    p.frame(2);
    ASSERT_NE(p.item("##ItemLogClose"), nullptr);
    EXPECT_FALSE(p.item("##ItemLogCopy")->enabled);  // no lines
    EXPECT_TRUE(p.has_text(p.text(Log_Empty)));
    // Removed behind the modal's back. The next frame must notice that the id no longer has an
    // item, set log_item_id to 0 and draw none of the modal's controls.
    ytdlp_remove(p.app().downloader, id);
    p.frame();
    EXPECT_EQ(p.app().log_item_id, 0);
    EXPECT_EQ(p.item("##ItemLogClose"), nullptr);
    EXPECT_TRUE(p.click("##MainBehind"));  // nothing modal is left behind
}

TEST(ItemLogModal, EscapeCloses) {
    Modal_Panels p;
    p.app().log_item_id = panels_add_item(p.app(), {Item_Status::Completed});
    p.frame(2);
    harness_key_tap(p.f.h, SDL_SCANCODE_ESCAPE, p.draw());
    EXPECT_EQ(p.app().log_item_id, 0);
}

}  // namespace
}  // namespace vantle::test
