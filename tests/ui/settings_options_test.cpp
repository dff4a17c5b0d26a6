// The "Network & More" tab through the real settings modal: Save refuses extra arguments that
// would break the output reading (naming them, keeping the modal open and the file untouched),
// refuses malformed numbers, and stores good values in the settings file; Reset Defaults clears them.
// The notification choice on the General tab.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "platform_win.h"
#include "ui_modals.h"

namespace vantle::test {
namespace {

// Opens the modal on the Advanced page and runs three frames, so its items exist before a test
// clicks them. Call it before writing to the settings_options buffers, which the tests fill
// directly instead of typing.
void open_tab(App_Fixture& f) {
    _open_settings(*f.app, Advanced);
    app_frame(f, 3);
}

TEST(SettingsOptions, SaveRefusesBadFieldsAndStoresGoodOnes) {
    struct Case {
        const char* name;
        const char* extra;
        const char* rate;
        const char* retries;
        const char* notice;
    };
    // Each case spoils one field and leaves the others empty, so the notice can come from nowhere
    // else. In the first case the notice lists -o, --print and --newline in typed order and leaves
    // out the harmless --geo-bypass.
    const Case refused[] = {
        {"output switches", "--geo-bypass -o x --print id --newline", "", "",
         "Not allowed in extra arguments (Vantle reads yt-dlp's output through them): -o, --print, --newline"},
        {"unclosed quote", "--referer 'x", "", "", "Extra arguments: unclosed ' quote"},
        {"rate", "", "fast", "", "Rate limit: a number with K, M or G (e.g. 2M)"},
        {"retries", "", "", "many", "Retries: a whole number or infinite"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        App_Fixture f;
        app_fixture_init(f);
        open_tab(f);
        _copy_to_buffer(f.app->settings_options.extra_args, c.extra);
        _copy_to_buffer(f.app->settings_options.rate_limit, c.rate);
        _copy_to_buffer(f.app->settings_options.retries, c.retries);
        ASSERT_TRUE(app_click(f, "##SettingsSaveClose"));
        EXPECT_EQ(f.app->notice, c.notice);
        EXPECT_TRUE(f.app->settings_open);
        // This check only tells something in the two cases with extra arguments, as the other two
        // leave that field empty. The missing settings file is what proves the refusal in all
        // four.
        EXPECT_TRUE(f.app->config.options.extra_args.empty());
        EXPECT_FALSE(platform_file_exists(f.app->config_path));
    }

    App_Fixture f;
    app_fixture_init(f);
    open_tab(f);
    EXPECT_NE(harness_find_text(f.h, "Network"), nullptr);
    _copy_to_buffer(f.app->settings_options.extra_args, "--geo-bypass --add-header 'X-A: b'");
    // The surrounding spaces must be dropped on Save: " 2M " is stored as "2M".
    _copy_to_buffer(f.app->settings_options.rate_limit, " 2M ");
    _copy_to_buffer(f.app->settings_options.proxy, "http://127.0.0.1:3128");
    ASSERT_TRUE(app_click(f, "##SetForceIpv4"));
    ASSERT_TRUE(app_click(f, "##SettingsSaveClose"));
    EXPECT_FALSE(f.app->settings_open);
    EXPECT_EQ(f.app->config.options.rate_limit, "2M");
    EXPECT_TRUE(f.app->config.options.force_ipv4);
    const std::string text = file_text(f.app->config_path);
    // The newlines on both sides make each search match a whole line, so a longer value or a key
    // with a prefix would not pass. The quotes stay in the file as typed.
    EXPECT_NE(text.find("\nextra_args=--geo-bypass --add-header 'X-A: b'\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nproxy=http://127.0.0.1:3128\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nforce_ipv4=true\n"), std::string::npos) << text;

    open_tab(f);
    EXPECT_STREQ(f.app->settings_options.proxy, "http://127.0.0.1:3128");
    // Reset Defaults empties both the edit buffer and the live config, with no click on Save.
    ASSERT_TRUE(app_click(f, "##SettingsDefaults"));
    EXPECT_STREQ(f.app->settings_options.proxy, "");
    EXPECT_TRUE(f.app->config.options.proxy.empty());
}

TEST(SettingsOptions, TemplatePreviewShowsTheFileName) {
    App_Fixture f;
    app_fixture_init(f);
    _open_settings(*f.app, Downloads);
    // An unknown field such as nosuch comes out as NA, and the slash stays in the shown name.
    _copy_to_buffer(f.app->settings_output_template, "%(uploader)s/%(title)s - %(nosuch)s.%(ext)s");
    app_frame(f, 3);
    EXPECT_NE(harness_find_text(f.h, "File name: Sample Channel/Sample Video Title - NA.mp4"), nullptr);
    // Here %% gives one percent sign, and the text id passes through the numeric 05d format
    // unchanged.
    EXPECT_EQ(_settings_template_preview(*f.app, "100%% %(id)05d %(title|none)s"), "100% aBcD3fGh1jK Sample Video Title");
    // A template that would leave the folder says so in place of a name.
    _copy_to_buffer(f.app->settings_output_template, "../%(title)s.%(ext)s");
    app_frame(f, 2);
    EXPECT_NE(harness_find_text(f.h, "The template would leave the download folder (an absolute path or ..)"), nullptr);
    // An empty template falls back to title plus bracketed id, and the extension follows the
    // default preset: opus here, mp4 above.
    f.app->config.default_preset = Audio_Opus;
    EXPECT_EQ(_settings_template_preview(*f.app, ""), "Sample Video Title [aBcD3fGh1jK].opus");
}

TEST(SettingsOptions, NotificationChoiceIsOnTheGeneralTabAndSaved) {
    App_Fixture f;
    app_fixture_init(f, true);  // the built-in font has no Hangul
    f.app->config.language = Korean;
    _open_settings(*f.app, General);
    app_frame(f, 3);
    EXPECT_NE(harness_find_text(f.h, "데스크톱 알림:"), nullptr);
    EXPECT_NE(harness_find_text(f.h, "창이 활성 상태가 아닐 때만"), nullptr);  // the default
    // The language is changed while the modal stays open, so the labels must follow on the next
    // frames.
    f.app->config.language = English;
    app_frame(f, 2);
    EXPECT_NE(harness_find_text(f.h, "Desktop notifications:"), nullptr);
    ASSERT_TRUE(app_click(f, "##SetNotify"));
    app_frame(f);  // the popup is placed in its second frame
    EXPECT_NE(harness_find_text(f.h, "Always"), nullptr);
    ASSERT_TRUE(app_click(f, "##SetNotify2"));
    // Picking an entry changes the live config at once, before Save; only the file waits for the
    // click below.
    EXPECT_EQ(f.app->config.options.notify, Notify_Mode::Never);
    ASSERT_TRUE(app_click(f, "##SettingsSaveClose"));
    const std::string text = file_text(f.app->config_path);
    EXPECT_NE(text.find("\nnotify=Never\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace vantle::test
