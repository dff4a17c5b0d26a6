// The settings file: lenient reading row by row, clamps, the older location, the written form,
// and saves that never lose an existing good file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "config.h"
#include "platform_win.h"

namespace vantle {
namespace {

// Exercises the settings file in both directions: a Config is formatted and saved as text, and
// text is loaded back into a Config. Loading takes a primary path and an older one that is read
// when the primary is missing. Saving goes through a temporary file and a rename, and the later
// tests disturb each of those steps. Nearly all tests work in a Temp_Dir, which makes a folder
// when built and deletes it when it goes out of scope, so it must outlive the paths used inside
// it.
struct Temp_Dir {
    std::string path;
    Temp_Dir() {
        // mkdtemp writes the final name over the six X characters, so it needs a writable buffer
        // that ends with them, not a string literal.
        std::string tmpl = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                           "/vantle_config_XXXXXX";
        char* made = mkdtemp(tmpl.data());
        // mkdtemp returns null on failure, and a std::string cannot be built from a null pointer.
        path = made ? made : "";
    }
    ~Temp_Dir() { platform_delete_tree(path); }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

std::string read_text(const std::string& path) {
    std::string text;
    // The result of the read is not checked here, so a missing file shows up as a failed
    // comparison in the calling test.
    platform_read_file(path, text);
    return text;
}

// Every temporary file of a save left in the folder (earlier fixed name or our own).
std::vector<std::string> temp_files(const Temp_Dir& dir) {
    std::vector<std::string> out;
    // Looking for .tmp anywhere in the name finds both the fixed form vantle.ini.tmp and the form
    // with a suffix, such as vantle.ini.tmp-00000000deadbeef.
    for (const std::string& name : platform_list_dir(dir.path))
        if (name.find(".tmp") != std::string::npos) out.push_back(name);
    return out;
}

// Puts the text in a file of its own and loads it. The folder is gone on return, but the Config is
// returned by value and does not need it. The older path names a file that is not created, so the
// result can only come from the text and the defaults.
Config load_text(const std::string& text) {
    Temp_Dir dir;
    std::string path = dir.file("vantle.ini");
    // EXPECT instead of ASSERT, since the ASSERT macros return without a value and cannot be used
    // in a function that returns a Config.
    EXPECT_TRUE(platform_write_file(path, text));
    return config_load_from(path, dir.file("older/vantle.ini"));
}

struct Read_Case {
    const char* name;
    const char* text;
    // std::function instead of a plain function pointer, because some rows capture the defaults to
    // compare with.
    std::function<void(const Config&)> check;
};

TEST(ConfigLoad, ReadsEachRuleOfTheFile) {
    // Captured by reference in several rows, so it has to stay alive until the loop below has run
    // them.
    const Config defaults = config_default();
    // Bad input falls into two groups. Numbers outside a range are clamped: 0 becomes 1, and 9 or
    // an overflowing number becomes 4. Text that does not parse as a whole, such as "two" or "3x",
    // leaves the value as it was. Enumerations are not clamped: preset 6 and browser 10 keep the
    // default. Section headers do not limit keys, so the line under [Other] still counts.
    const Read_Case cases[] = {
        {"crlf_line_ends", "[Vantle]\r\nmax_concurrent=3\r\nembed_subtitles=true\r\nlanguage=Korean\r\n",
         [](const Config& c) {
             EXPECT_EQ(c.max_concurrent, 3);
             EXPECT_TRUE(c.embed_subtitles);
             EXPECT_EQ(c.language, Korean);
         }},
        {"concurrent_zero_clamps_to_1", "max_concurrent=0\n", [](const Config& c) { EXPECT_EQ(c.max_concurrent, 1); }},
        {"concurrent_nine_clamps_to_4", "max_concurrent=9\n", [](const Config& c) { EXPECT_EQ(c.max_concurrent, 4); }},
        {"concurrent_word_keeps_default", "max_concurrent=two\n",
         [](const Config& c) { EXPECT_EQ(c.max_concurrent, 2); }},
        {"concurrent_signs", "max_concurrent=+3\n", [](const Config& c) { EXPECT_EQ(c.max_concurrent, 3); }},
        {"concurrent_negative", "max_concurrent=-7\n", [](const Config& c) { EXPECT_EQ(c.max_concurrent, 1); }},
        {"concurrent_trailing_junk", "max_concurrent=3x\n", [](const Config& c) { EXPECT_EQ(c.max_concurrent, 2); }},
        {"concurrent_huge", "max_concurrent=99999999999999999999999\n",
         [](const Config& c) { EXPECT_EQ(c.max_concurrent, 4); }},
        {"scale_three_clamps_to_2", "user_scale=3\n", [](const Config& c) { EXPECT_FLOAT_EQ(c.user_scale, 2.0f); }},
        {"scale_half_clamps_to_075", "user_scale=0.5\n",
         [](const Config& c) { EXPECT_FLOAT_EQ(c.user_scale, 0.75f); }},
        {"scale_decimal", "user_scale=1.25\n", [](const Config& c) { EXPECT_FLOAT_EQ(c.user_scale, 1.25f); }},
        {"scale_nan_ignored", "user_scale=nan\n", [](const Config& c) { EXPECT_FLOAT_EQ(c.user_scale, 1.0f); }},
        {"scale_inf_ignored", "user_scale=inf\n", [](const Config& c) { EXPECT_FLOAT_EQ(c.user_scale, 1.0f); }},
        {"scale_word_ignored", "user_scale=big\n", [](const Config& c) { EXPECT_FLOAT_EQ(c.user_scale, 1.0f); }},
        {"preset_name_any_case", "default_preset=audio_opus\n",
         [](const Config& c) { EXPECT_EQ(c.default_preset, Audio_Opus); }},
        {"preset_number", "default_preset=4\n", [](const Config& c) { EXPECT_EQ(c.default_preset, Audio_Opus); }},
        {"preset_out_of_range", "default_preset=6\n",
         [](const Config& c) { EXPECT_EQ(c.default_preset, Best_1080p_MP4); }},
        {"preset_unknown_word", "default_preset=Best\n",
         [](const Config& c) { EXPECT_EQ(c.default_preset, Best_1080p_MP4); }},
        {"cookie_name", "cookie_browser=FIREFOX\n",
         [](const Config& c) { EXPECT_EQ(c.cookie_browser, Cookie_Browser::Firefox); }},
        {"cookie_number", "cookie_browser=4\n", [](const Config& c) { EXPECT_EQ(c.cookie_browser, Cookie_Browser::Brave); }},
        {"cookie_out_of_range", "cookie_browser=10\n",
         [](const Config& c) { EXPECT_EQ(c.cookie_browser, Cookie_Browser::None); }},
        {"language_KO", "language=KO\n", [](const Config& c) { EXPECT_EQ(c.language, Korean); }},
        {"language_korean_word", "language=\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4\n",
         [](const Config& c) { EXPECT_EQ(c.language, Korean); }},
        {"language_korean_word_with_name", "language=\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 (Korean)\n",
         [](const Config& c) { EXPECT_EQ(c.language, Korean); }},
        {"language_number", "language=1\n", [](const Config& c) { EXPECT_EQ(c.language, Korean); }},
        {"language_back_to_english", "language=ko\nlanguage=EN\n",
         [](const Config& c) { EXPECT_EQ(c.language, English); }},
        {"language_unknown", "language=fr\n", [](const Config& c) { EXPECT_EQ(c.language, English); }},
        {"bool_maybe_keeps", "embed_thumbnail=maybe\n", [](const Config& c) { EXPECT_TRUE(c.embed_thumbnail); }},
        {"bool_No_is_false", "embed_thumbnail=No\n", [](const Config& c) { EXPECT_FALSE(c.embed_thumbnail); }},
        {"bool_forms_true",
         "match_source_format=YES\nsponsorblock_skip=1\nclipboard_watch=True\nshow_console_drawer=yes\n",
         [](const Config& c) {
             // Each accepted spelling of true sits on a different field, so a failing line shows
             // which form was not understood.
             EXPECT_TRUE(c.match_source_format);
             EXPECT_TRUE(c.sponsorblock_skip);
             EXPECT_TRUE(c.clipboard_watch);
             EXPECT_TRUE(c.show_console_drawer);
         }},
        {"bool_forms_false", "embed_thumbnail=0\nembed_subtitles=FALSE\n",
         [](const Config& c) {
             // embed_thumbnail is true by default, as the row bool_maybe_keeps shows, so it proves
             // that 0 really switches a setting off.
             EXPECT_FALSE(c.embed_thumbnail);
             EXPECT_FALSE(c.embed_subtitles);
         }},
        {"empty_output_dir_keeps_default", "output_dir=\noutput_template=   \n",
         [&](const Config& c) {
             // A value that is empty or only spaces does not erase the setting, so the folder and
             // the template never become blank this way.
             EXPECT_EQ(c.output_dir, defaults.output_dir);
             EXPECT_EQ(c.output_template, defaults.output_template);
         }},
        {"keys_are_case_sensitive", "Output_Dir=/elsewhere\nMAX_CONCURRENT=4\n",
         [&](const Config& c) {
             // Keys in another case are unknown keys and are skipped, so max_concurrent stays at 2
             // instead of becoming 4. Names given as values, such as FIREFOX, are matched in any
             // case.
             EXPECT_EQ(c.output_dir, defaults.output_dir);
             EXPECT_EQ(c.max_concurrent, 2);
         }},
        {"comments_after_spaces", "   # max_concurrent=4\n\t; max_concurrent=3\n[Other]\nmax_concurrent=1\n",
         [](const Config& c) { EXPECT_EQ(c.max_concurrent, 1); }},
        {"equals_inside_value", "output_template=a=b\n", [](const Config& c) { EXPECT_EQ(c.output_template, "a=b"); }},
        {"spaces_around_key_and_value", "  output_dir =  /media/videos  \n",
         [](const Config& c) { EXPECT_EQ(c.output_dir, "/media/videos"); }},
        {"line_without_equals_skipped", "max_concurrent 4\nmax_concurrent=3\n",
         [](const Config& c) { EXPECT_EQ(c.max_concurrent, 3); }},
        {"later_line_wins", "max_concurrent=3\nmax_concurrent=4\n",
         [](const Config& c) { EXPECT_EQ(c.max_concurrent, 4); }},
        {"last_line_without_line_feed", "max_concurrent=1", [](const Config& c) { EXPECT_EQ(c.max_concurrent, 1); }},
        {"empty_file_gives_defaults", "", [&](const Config& c) { EXPECT_EQ(config_format(c), config_format(defaults)); }},
    };
    for (const Read_Case& row : cases) {
        // Adds the row's name to any failure inside the lambda, where the line number alone would
        // not identify the row.
        SCOPED_TRACE(row.name);
        row.check(load_text(row.text));
    }
}

// The download options' block: each key read back, an unknown notify value ignored, a typed line
// break never starting a key of its own, and the new browsers by name.
TEST(ConfigOptions, BlockReadsWritesAndKeepsOneLinePerValue) {
    Temp_Dir dir;
    Config cfg = config_default();
    // A reference into cfg, not a copy, so the values set below are part of what config_save
    // writes.
    Download_Options& o = cfg.options;
    o.rate_limit = "2M";
    o.proxy = "socks5://127.0.0.1:1080";
    o.sleep_requests = "1.5";
    o.sleep_interval = "3";
    o.retries = "infinite";
    o.force_ipv4 = true;
    o.cookie_profile = "Profile 1";
    o.cookies_file = "/home/me/cookies.txt";
    o.sub_langs = "en.*,ja";
    o.auto_subs = true;
    o.most_compatible = true;
    // The line break is deliberate. Written as it is, it would put max_concurrent=1 on a line of
    // its own, which the loader would read as a setting. The saved form has a space in its place.
    o.extra_args = "--geo-bypass \"--referer\" 'x y'\nmax_concurrent=1";
    o.notify = Notify_Mode::Never;
    cfg.cookie_browser = Cookie_Browser::Whale;
    const std::string path = dir.file("vantle.ini");
    config_save(cfg, path);
    const Config back = config_load_from(path, "");
    EXPECT_EQ(back.options.rate_limit, "2M");
    EXPECT_EQ(back.options.proxy, "socks5://127.0.0.1:1080");
    EXPECT_EQ(back.options.sleep_requests, "1.5");
    EXPECT_EQ(back.options.sleep_interval, "3");
    EXPECT_EQ(back.options.retries, "infinite");
    EXPECT_TRUE(back.options.force_ipv4);
    EXPECT_EQ(back.options.cookie_profile, "Profile 1");
    EXPECT_EQ(back.options.cookies_file, "/home/me/cookies.txt");
    EXPECT_EQ(back.options.sub_langs, "en.*,ja");
    EXPECT_TRUE(back.options.auto_subs);
    EXPECT_TRUE(back.options.most_compatible);
    EXPECT_EQ(back.options.extra_args, "--geo-bypass \"--referer\" 'x y' max_concurrent=1");
    EXPECT_EQ(back.max_concurrent, 2);  // the line break did not smuggle a key in
    EXPECT_EQ(back.options.notify, Notify_Mode::Never);
    EXPECT_EQ(back.cookie_browser, Cookie_Browser::Whale);

    // Two unusual values in one file: the unknown notify word keeps When_Unfocused, and the
    // browser name in lower case is still recognised.
    ASSERT_TRUE(platform_write_file(path, "notify=sometimes\ncookie_browser=vivaldi\n"));
    const Config odd = config_load_from(path, "");
    EXPECT_EQ(odd.options.notify, Notify_Mode::When_Unfocused);
    EXPECT_EQ(odd.cookie_browser, Cookie_Browser::Vivaldi);
    // An older file without the block keeps today's behaviour: nothing set.
    ASSERT_TRUE(platform_write_file(path, "[Vantle]\nmax_concurrent=3\n"));
    // An unset option is still written, as a key with nothing after the equals sign. The line feed
    // in the search text is what proves the value is empty.
    EXPECT_EQ(config_format(config_load_from(path, "")).find("extra_args=\n") != std::string::npos, true);
}

TEST(ConfigLoad, MissingFilesAndEmptyPathGiveDefaults) {
    Temp_Dir dir;
    // Comparing the formatted text covers all written settings at once, so a new setting is
    // included here as soon as config_format writes it.
    const std::string defaults = config_format(config_default());
    EXPECT_EQ(config_format(config_load_from("", dir.file("older.ini"))), defaults);
    EXPECT_EQ(config_format(config_load_from(dir.file("none.ini"), dir.file("older.ini"))), defaults);
    EXPECT_EQ(config_format(config_load_from(dir.file("none.ini"), "")), defaults);
}

// Each template yt-dlp (2026.08.19, -P FOLDER -o TEMPLATE) was seen to write outside FOLDER with,
// and forms that stay inside.
TEST(ConfigTemplate, RefusesTemplatesThatLeaveTheFolder) {
    // A path part is refused only when it is exactly two dots: "a/.." has such a part, "..x/" does
    // not. Backslashes count as separators too, and a drive letter, a leading slash, a tilde or a
    // type prefix such as "thumbnail:" does not hide the path behind it. Defaults and replacements
    // inside a field are checked as well, since they can end up in the path. "%%" is a literal
    // percent sign, so the text after it is not a field.
    const struct {
        const char* tpl;
        bool safe;
    } cases[] = {
        {"%(title)s [%(id)s].%(ext)s", true},
        {"", true},
        {"%(uploader)s/%(upload_date>%Y/%m)s/%(title)s.%(ext)s", true},
        {"..x/%(title)s..%(ext)s", true},  // dots inside a name are no parent folder
        {"x.../a", true},
        {"%(title|untitled)s.%(ext)s", true},
        {"%%(x|..)s/y", true},  // a literal "%(x|..)s" name
        {"../x-%(id)s.%(ext)s", false},
        {"../../x-%(id)s.%(ext)s", false},
        {"a/../../w-%(id)s.%(ext)s", false},
        {"a/..", false},
        {"..", false},
        {"a\\..\\b", false},
        {"/x/%(id)s.%(ext)s", false},
        {"\\\\server\\share\\x", false},
        {"C:\\x\\%(id)s", false},
        {"C:x", false},
        {"~/x-%(id)s.%(ext)s", false},
        {"%(nonexistent|..)s/z-%(id)s.%(ext)s", false},  // the default is written when the field is missing
        {"%(id&..|x)s/y", false},                        // the replacement is written when it is present
        {"%(nonexistent|/tmp)s/y", false},
        {"thumbnail:../t", false},
        {"subtitle:/x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(config_template_is_safe(c.tpl), c.safe) << c.tpl;
}

TEST(ConfigTemplate, UnsafeTemplateFromTheFileIsIgnored) {
    for (const char* line : {"output_template=../x-%(id)s.%(ext)s\n", "output_template=/x/%(id)s\n"}) {
        // The second key comes after the refused line, so it shows that reading goes on past it.
        Config cfg = load_text(std::string(line) + "max_concurrent=3\n");
        EXPECT_EQ(cfg.output_template, config_default_output_template) << line;
        // The template silently falls back to the default, so this flag is how a caller learns
        // that the user's own one was dropped.
        EXPECT_TRUE(cfg.output_template_ignored) << line;
        EXPECT_EQ(cfg.max_concurrent, 3);  // the rest of the file still counts
        // Formatting this Config writes the default template, so a later save does not carry the
        // refused one back into the file.
        EXPECT_EQ(config_format(cfg).find(".."), std::string::npos);
    }
    Config good = load_text("output_template=%(id)s.%(ext)s\n");
    EXPECT_EQ(good.output_template, "%(id)s.%(ext)s");
    EXPECT_FALSE(good.output_template_ignored);

    // The older file beside the program is read the same way.
    Temp_Dir dir;
    ASSERT_TRUE(platform_write_file(dir.file("vantle.ini"), "output_template=../../x-%(id)s.%(ext)s\n"));
    // data/vantle.ini does not exist, which makes the loader turn to the second path.
    Config older = config_load_from(dir.file("data/vantle.ini"), dir.file("vantle.ini"));
    EXPECT_EQ(older.output_template, config_default_output_template);
    EXPECT_TRUE(older.output_template_ignored);
}

TEST(ConfigLoad, OlderLocationIsReadAndNextSaveCreatesThePrimaryFile) {
    Temp_Dir dir;
    // Only the exe folder is made. data/Vantle is left missing so that the save has to create it.
    ASSERT_TRUE(platform_create_dirs(dir.file("exe")));
    const std::string older = dir.file("exe/vantle.ini");
    const std::string primary = dir.file("data/Vantle/vantle.ini");
    ASSERT_TRUE(platform_write_file(older, "max_concurrent=4\nlanguage=ko\n"));

    Config cfg = config_load_from(primary, older);
    EXPECT_EQ(cfg.max_concurrent, 4);
    EXPECT_EQ(cfg.language, Korean);
    // Loading from the older place does not write anything. The move to the primary path happens
    // at the next save.
    EXPECT_FALSE(platform_file_exists(primary));

    config_save(cfg, primary);
    EXPECT_TRUE(platform_file_exists(primary));
    // The older file is compared in full, because the save must neither delete nor rewrite it.
    EXPECT_EQ(read_text(older), "max_concurrent=4\nlanguage=ko\n");

    // The primary file now wins over the older one.
    ASSERT_TRUE(platform_write_file(older, "max_concurrent=1\n"));
    EXPECT_EQ(config_load_from(primary, older).max_concurrent, 4);
}

TEST(ConfigSave, WritesTheExactFormAndReadsItBack) {
    Temp_Dir dir;
    Config cfg = config_default();
    cfg.output_dir = "/home/me/Videos";
    cfg.output_template = "%(title)s.%(ext)s";
    cfg.default_preset = Audio_MP3_320;
    cfg.match_source_format = true;
    // Outside the range on purpose, like the scale of 3.0 below. The expected text holds 4 and
    // 2.00, so values are clamped on writing and not only on reading.
    cfg.max_concurrent = 7;
    cfg.embed_thumbnail = false;
    cfg.embed_subtitles = true;
    cfg.sponsorblock_skip = true;
    cfg.clipboard_watch = true;
    cfg.cookie_browser = Cookie_Browser::Edge;
    cfg.user_scale = 3.0f;
    cfg.show_console_drawer = true;
    cfg.language = Korean;
    cfg.ytdlp_nightly = true;
    cfg.ytdlp_check_updates = false;
    cfg.ytdlp_checked_on = "2026-12-20";
    cfg.ytdlp_latest = "2026.12.01";

    // Neither parent folder exists yet, so the save must create both levels.
    const std::string path = dir.file("nested/deeper/vantle.ini");
    config_save(cfg, path);
    // Compares the whole text, so the order of the keys, the two decimals of the scale and the
    // lines for empty values are all fixed. A new key that is always written has to be added here
    // in its place.
    EXPECT_EQ(read_text(path),
              "[Vantle]\n"
              "output_dir=/home/me/Videos\n"
              "output_template=%(title)s.%(ext)s\n"
              "default_preset=Audio_MP3_320\n"
              "match_source_format=true\n"
              "max_concurrent=4\n"
              "embed_thumbnail=false\n"
              "embed_subtitles=true\n"
              "sponsorblock_skip=true\n"
              "clipboard_watch=true\n"
              "cookie_browser=Edge\n"
              "user_scale=2.00\n"
              "show_console_drawer=true\n"
              "language=Korean\n"
              "ytdlp_channel=nightly\n"
              "ytdlp_check_updates=false\n"
              "ytdlp_checked_on=2026-12-20\n"
              "ytdlp_latest=2026.12.01\n"
              "rate_limit=\n"
              "proxy=\n"
              "sleep_requests=\n"
              "sleep_interval=\n"
              "retries=\n"
              "force_ipv4=false\n"
              "cookie_profile=\n"
              "cookies_file=\n"
              "sub_langs=\n"
              "auto_subs=false\n"
              "most_compatible=false\n"
              "extra_args=\n"
              "notify=When_Unfocused\n");
    EXPECT_FALSE(platform_file_exists(path + ".tmp"));

    Config back = config_load_from(path, "");
    EXPECT_EQ(back.max_concurrent, 4);
    EXPECT_FLOAT_EQ(back.user_scale, 2.0f);
    // Formatting the loaded Config gives the same bytes again, so repeated loads and saves do not
    // change the file.
    EXPECT_EQ(config_format(back), read_text(path));

    Config defaults = config_default();
    // Saved over the longer file from above. Any old text left behind would change what is read
    // back.
    config_save(defaults, path);
    EXPECT_EQ(config_format(config_load_from(path, "")), config_format(defaults));
}

TEST(ConfigSave, EmptyPathWritesNothing) {
    Temp_Dir dir;
    // With the temporary folder as the working directory, a file created from an empty or relative
    // name would land there and be seen by the listing.
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    config_save(config_default(), "");
    EXPECT_TRUE(platform_list_dir(dir.path).empty());
}

TEST(ConfigSave, CrashBetweenTemporaryWriteAndRenameKeepsTheOldFile) {
    Temp_Dir dir;
    const std::string path = dir.file("vantle.ini");
    Config cfg = config_default();
    cfg.max_concurrent = 3;
    config_save(cfg, path);
    // What a crash after the temporary write leaves behind: a half-written temporary file.
    ASSERT_TRUE(platform_write_file(path + ".tmp", "[Vantle]\nmax_conc"));
    // The loader looks only at the settings path, so the half-written text beside it has no
    // effect.
    EXPECT_EQ(config_load_from(path, "").max_concurrent, 3);
    // The next save replaces the leftover and the file.
    cfg.max_concurrent = 1;
    config_save(cfg, path);
    EXPECT_EQ(config_load_from(path, "").max_concurrent, 1);
    EXPECT_FALSE(platform_file_exists(path + ".tmp"));
}

TEST(ConfigSave, FailedTemporaryWriteLeavesAnExistingFileUntouched) {
    Temp_Dir dir;
    const std::string path = dir.file("vantle.ini");
    const std::string good = "[Vantle]\nmax_concurrent=3\n";
    ASSERT_TRUE(platform_write_file(path, good));
    // A folder in the temporary file's place makes its write fail, like a full disk would.
    ASSERT_TRUE(platform_create_dirs(path + ".tmp"));
    Config cfg = config_default();
    cfg.max_concurrent = 1;
    // The last argument supplies the temporary name. This lets the test point the write at the
    // folder made above, which config_save, choosing a name itself, would not hit.
    _config_save_named(cfg, path, [&] { return path + ".tmp"; });
    // After the failed temporary write the save must give up instead of writing over the settings
    // file directly, since an interrupted direct write could lose the good copy.
    EXPECT_EQ(read_text(path), good);
}

TEST(ConfigSave, FailedTemporaryWriteStillCreatesAFirstFile) {
    Temp_Dir dir;
    const std::string path = dir.file("vantle.ini");
    ASSERT_TRUE(platform_create_dirs(path + ".tmp"));
    Config cfg = config_default();
    cfg.max_concurrent = 1;
    // The same failure as in the test above, but no settings file exists yet. There is nothing to
    // lose, so here the save does write directly to the final path.
    _config_save_named(cfg, path, [&] { return path + ".tmp"; });
    EXPECT_EQ(config_load_from(path, "").max_concurrent, 1);
}

TEST(ConfigSave, FailedRenameLeavesNoTemporaryFile) {
    Temp_Dir dir;
    // A non-empty folder at the settings path refuses the rename.
    const std::string path = dir.file("vantle.ini");
    // Making a folder inside turns the settings path itself into a folder that is not empty, and a
    // file cannot be renamed over that. The temporary write still succeeds, so the rename is the
    // step that fails.
    ASSERT_TRUE(platform_create_dirs(path + "/inside"));
    config_save(config_default(), path);
    // The temporary file was complete at that point, so it is the save that must remove it after
    // the rename is refused.
    EXPECT_TRUE(temp_files(dir).empty());
    EXPECT_TRUE(platform_dir_exists(path + "/inside"));
}

// Two programs saving at the same moment through one fixed temporary name mixed their texts; each
// save now has a temporary file of its own, so the result is always one whole save.
TEST(ConfigSave, TwoSaversAtOnceNeverMix) {
    Temp_Dir dir;
    const std::string path = dir.file("vantle.ini");
    Config a = config_default(), b = config_default();
    // Different letters and very different lengths make a mixture visible: interleaved writes, or
    // a short text followed by the tail of the long one, would equal neither of the two expected
    // texts.
    a.output_dir = std::string(20000, 'a');
    b.output_dir = std::string(3000, 'b');
    b.language = Korean;
    const std::string text_a = config_format(a), text_b = config_format(b);
    int mixed = 0;
    // Whether the saves collide depends on timing, so one round proves little. The repetition
    // gives an overlap many chances to happen.
    for (int round = 0; round < 300; ++round) {
        std::atomic<int> ready{0};
        auto saver = [&](const Config& cfg) {
            // Each thread announces itself and then spins until both have arrived, so the two
            // saves start as close together as possible and not one after the other.
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            config_save(cfg, path);
        };
        // std::thread copies its arguments, so std::cref is needed to hand over the original
        // Configs. Both outlive the threads, which are joined in the same round.
        std::thread one(saver, std::cref(a)), two(saver, std::cref(b));
        one.join();
        two.join();
        const std::string text = read_text(path);
        // Either saver may finish last, so both texts are right. An empty or missing file equals
        // neither and is counted as well.
        if (text != text_a && text != text_b) ++mixed;
    }
    EXPECT_EQ(mixed, 0);
    EXPECT_TRUE(temp_files(dir).empty());
}

TEST(ConfigSave, StaleTemporaryFilesAreCleanedAndAnotherSaversFreshOneIsLeft) {
    Temp_Dir dir;
    const std::string path = dir.file("vantle.ini");
    // Both names have the form of another saver's temporary file and differ only in age once the
    // first one is backdated below.
    const std::string stale = path + ".tmp-00000000deadbeef", fresh = path + ".tmp-00000000cafef00d";
    ASSERT_TRUE(platform_write_file(stale, "[Vantle]\nmax_conc"));
    ASSERT_TRUE(platform_write_file(fresh, "[Vantle]\n"));
    ASSERT_TRUE(platform_write_file(path + ".tmp", "leftover of an earlier version"));
    // Belongs to another settings file in the same folder, so the clean-up must match the full
    // file name and not just the ending.
    ASSERT_TRUE(platform_write_file(dir.file("other.ini.tmp-00000000deadbeef"), "not ours"));
    // Age is what separates a leftover from a file in use: a recent one may belong to a saver that
    // has written it but not yet renamed it, and deleting it would break that save.
    std::filesystem::last_write_time(stale, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
    config_save(config_default(), path);
    EXPECT_FALSE(platform_file_exists(stale));
    // The fixed name goes regardless of age, although it was written only a moment ago.
    EXPECT_FALSE(platform_file_exists(path + ".tmp"));
    EXPECT_TRUE(platform_file_exists(fresh));
    EXPECT_TRUE(platform_file_exists(dir.file("other.ini.tmp-00000000deadbeef")));
}

TEST(ConfigPersistenceKeys, WindowAndHistoryKeysRoundTripAfterTheFourteen) {
    Temp_Dir dir;
    const std::string path = dir.file("vantle.ini");
    // Unset, they are not written: the file reads exactly as before.
    const std::string plain = config_format(config_default());
    EXPECT_EQ(plain.find("window_"), std::string::npos);
    EXPECT_EQ(plain.find("history_keep"), std::string::npos);

    Config cfg = config_default();
    // Negative, as on a display to the left of the main one. It has to be kept, so unset positions
    // need a marker of their own instead of 0 or -1.
    cfg.window_x = -1200;
    cfg.window_y = 40;
    cfg.window_width = 1500;
    cfg.window_height = 900;
    cfg.window_maximized = true;
    cfg.history_keep = History_Keep::Days_30;
    config_save(cfg, path);
    const std::string text = read_text(path);
    // One search string for all six lines also proves their order and that nothing stands between
    // them. The file says 30_days where the enumerator is Days_30, so this name is a mapping of
    // its own.
    EXPECT_NE(text.find("\nwindow_x=-1200\nwindow_y=40\nwindow_width=1500\nwindow_height=900\n"
                        "window_maximized=true\nhistory_keep=30_days\n"),
              std::string::npos)
        << text;
    Config back = config_load_from(path, "");
    EXPECT_EQ(back.window_x, -1200);
    EXPECT_EQ(back.window_y, 40);
    EXPECT_EQ(back.window_width, 1500);
    EXPECT_EQ(back.window_height, 900);
    EXPECT_TRUE(back.window_maximized);
    EXPECT_EQ(back.history_keep, History_Keep::Days_30);

    // Sizes of 0 or less are ignored and leave 0, which means unset. A position that is out of
    // range leaves config_window_unset, since 0 is a real coordinate. An unknown history_keep word
    // leaves Forever.
    const Read_Case cases[] = {
        {"size_zero_ignored", "window_width=0\nwindow_height=-5\n",
         [](const Config& c) { EXPECT_EQ(c.window_width, 0); EXPECT_EQ(c.window_height, 0); }},
        {"huge_position_ignored", "window_x=99999999999\n",
         [](const Config& c) { EXPECT_EQ(c.window_x, config_window_unset); }},
        {"keep_off_any_case", "history_keep=OFF\n",
         [](const Config& c) { EXPECT_EQ(c.history_keep, History_Keep::Off); }},
        {"keep_unknown", "history_keep=weekly\n",
         [](const Config& c) { EXPECT_EQ(c.history_keep, History_Keep::Forever); }},
    };
    for (const Read_Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(load_text(c.text));
    }
}

TEST(ConfigNames, EnumeratorNamesMatchTheFile) {
    // These names are part of the file format: changing one would make existing settings files
    // fall back to the default for that key. EXPECT_STREQ compares the characters, not the
    // pointers.
    EXPECT_STREQ(config_preset_name(Best_4K_Max), "Best_4K_Max");
    EXPECT_STREQ(config_preset_name(Custom_Format), "Custom_Format");
    EXPECT_STREQ(config_cookie_browser_name(Cookie_Browser::None), "None");
    EXPECT_STREQ(config_cookie_browser_name(Cookie_Browser::Chrome), "Chrome");
    EXPECT_STREQ(config_language_name(Korean), "Korean");
}

TEST(ConfigPath, DefaultPathIsInTheDataFolder) {
    // The data folder depends on the machine and the user, so the expected path is built from the
    // same platform calls and not written out.
    EXPECT_EQ(config_path_default(), platform_join(platform_app_data_dir(), "vantle.ini"));
}

}  // namespace
}  // namespace vantle
