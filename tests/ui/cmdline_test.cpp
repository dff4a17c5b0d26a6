// Command-line reading as one table: both switch forms, a value switch as the last argument,
// empty screenshot values, letter-case rules and the last value winning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app.h"

namespace vantle {
namespace {

// One command line and everything that must be read from it. The fields after loaded_language are
// the expected results.
struct Cmdline_Case {
    const char* name;
    std::vector<std::string> args;  // after the program path
    // The language from the settings, which applies unless a known --lang value replaces it. Rows
    // that expect English from a switch start from Korean, so that the change can be seen.
    App_Language loaded_language;
    bool demo;
    // Kept apart from the path, because "--screenshot=" asks for a screenshot run with an empty
    // path, while a bare --screenshot at the end asks for nothing.
    bool screenshot;
    // Set only by --screenshot-settings, which also sets screenshot. A later plain --screenshot
    // replaces the path but does not clear it.
    bool screenshot_settings;
    const char* path;
    App_Language language;
    Settings_Tab tab;
};

TEST(CommandLine, ReadsEverySwitchForm) {
    // A value switch takes the next argument whatever it looks like. In {"--lang", "--demo"} the
    // second is eaten as an unknown language, so demo stays false; after --screenshot the same
    // word becomes the path. A switch name in the wrong case takes nothing, so in {"--LANG", "ko",
    // "--demo"} the last one still counts. Names are case-sensitive, while language and tab values
    // are not, and a path keeps its letters. An unknown value leaves what was there before, and
    // Engines is the tab when none is named.
    const Cmdline_Case cases[] = {
        {"nothing", {}, English, false, false, false, "", English, Engines},
        {"demo", {"--demo"}, English, true, false, false, "", English, Engines},
        {"demo_in_capitals_ignored", {"--DEMO"}, English, false, false, false, "", English, Engines},
        {"lang_two_args", {"--lang", "ko"}, English, false, false, false, "", Korean, Engines},
        {"lang_equals_capitals", {"--lang=EN"}, Korean, false, false, false, "", English, Engines},
        {"lang_word", {"--lang", "Korean"}, English, false, false, false, "", Korean, Engines},
        {"lang_english_word", {"--lang=english"}, Korean, false, false, false, "", English, Engines},
        {"lang_unknown_keeps_loaded", {"--lang", "fr"}, Korean, false, false, false, "", Korean, Engines},
        {"lang_unknown_still_consumed", {"--lang", "--demo"}, English, false, false, false, "", English, Engines},
        {"switch_name_in_capitals_and_its_value_ignored", {"--LANG", "ko", "--demo"}, English, true, false, false, "",
         English, Engines},
        {"screenshot_two_args", {"--screenshot", "out.png"}, English, false, true, false, "out.png", English, Engines},
        {"screenshot_equals", {"--screenshot=/tmp/a b/Shot.PNG"}, English, false, true, false, "/tmp/a b/Shot.PNG",
         English, Engines},
        {"screenshot_empty_value_still_runs", {"--screenshot="}, English, false, true, false, "", English, Engines},
        {"screenshot_last_argument_ignored", {"--demo", "--screenshot"}, English, true, false, false, "", English,
         Engines},
        {"screenshot_settings_default_tab", {"--screenshot-settings", "s.png"}, English, false, true, true, "s.png",
         English, Engines},
        {"settings_tab_then_screenshot", {"--settings-tab", "downloads", "--screenshot-settings=s.png"}, English, false,
         true, true, "s.png", English, Downloads},
        {"settings_tab_case", {"--settings-tab=GENERAL"}, English, false, false, false, "", English, General},
        {"settings_tab_unknown_keeps_previous", {"--settings-tab=general", "--settings-tab", "other"}, English, false,
         false, false, "", English, General},
        {"settings_tab_last_argument_ignored", {"--settings-tab"}, English, false, false, false, "", English, Engines},
        {"last_screenshot_wins", {"--screenshot", "a.png", "--screenshot=b.png"}, English, false, true, false, "b.png",
         English, Engines},
        {"last_lang_wins", {"--lang=ko", "--lang", "en"}, English, false, false, false, "", English, Engines},
        {"settings_switch_then_plain_keeps_settings", {"--screenshot-settings=a.png", "--screenshot", "b.png"}, English,
         false, true, true, "b.png", English, Engines},
        {"unknown_arguments_ignored", {"-psn_0_123", "--verbose", "file.txt"}, English, false, false, false, "",
         English, Engines},
        {"prefix_without_equals_ignored", {"--screenshotX.png", "--language=ko"}, English, false, false, false, "",
         English, Engines},
        {"value_may_look_like_a_switch", {"--screenshot", "--demo"}, English, false, true, false, "--demo", English,
         Engines},
    };
    for (const Cmdline_Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The program path takes the first place, as in a real argument list, so the rows need to
        // list only what follows it.
        std::vector<std::string> args = {"/usr/bin/vantle"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        App_Command_Line cl = app_read_command_line(args, row.loaded_language);
        EXPECT_EQ(cl.demo_mode, row.demo);
        EXPECT_EQ(cl.screenshot_mode, row.screenshot);
        EXPECT_EQ(cl.screenshot_settings, row.screenshot_settings);
        EXPECT_EQ(cl.screenshot_path, row.path);
        EXPECT_EQ(cl.language, row.language);
        EXPECT_EQ(cl.settings_tab, row.tab);
    }
}

TEST(CommandLine, ProgramPathIsNotASwitch) {
    // Even an exact switch name is skipped in the first place, because that entry is taken as the
    // program path.
    App_Command_Line cl = app_read_command_line({"--demo"}, English);
    EXPECT_FALSE(cl.demo_mode);
}

}  // namespace
}  // namespace vantle
