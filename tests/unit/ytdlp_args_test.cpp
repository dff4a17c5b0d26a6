// The download argument list: fixed prefix, presets with and without match-source, options,
// sections, cookies, FFmpeg folder, output folder creation, the address after "--", and the
// --no-quiet rule for yt-dlp builds that predate it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform_win.h"
#include "ytdlp.h"
#include "ytdlp_ops.h"

namespace vantle {
namespace {

using Args = std::vector<std::string>;

// Checks the yt-dlp argument list built from a queue item, and the reading of clip times and
// ranges. build() supplies a fixed program path and plain defaults; middle() cuts its result down
// to what presets and options add, so the case tables spell out just that part. One test compares
// a whole list, another compares with lists recorded from real runs. Building a list also creates
// the output folder, so the tests that build one work in a temporary folder that goes away with
// its scope. The version here is one that knows --no-quiet.
const std::string kNewVersion = "2026.08.19";

// Owns a fresh folder under /tmp for one scope, with an empty path if it could not be made. It
// must not be copied, as both copies would delete the same folder.
struct Temp_Dir {
    std::string path;
    Temp_Dir() {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/vantle_args_XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made ? made : "";
    }
    ~Temp_Dir() {
        // Keeps an empty path from ever reaching a call that deletes a whole tree.
        if (!path.empty()) platform_delete_tree(path);
    }
};

// The default request: its preset adds nothing to the file name and its template equals the
// builder's own default. Tests change just the fields they are about, so a difference in the
// result comes from those.
Queue_Item base_item(const std::string& dir) {
    Queue_Item item;
    item.url = "https://www.youtube.com/watch?v=abc";
    item.output_dir = dir;
    item.output_template = "%(title)s [%(id)s].%(ext)s";
    item.preset = Best_1080p_MP4;
    return item;
}

Args build(const Queue_Item& item, Cookie_Browser cookies = Cookie_Browser::None, App_Language lang = English,
           const std::string& ffmpeg = "", const std::string& version = kNewVersion) {
    // With an empty ffmpeg the list has no --ffmpeg-location, which keeps the default list at 37
    // arguments.
    return _build_download_args(item, "/opt/yt-dlp", ffmpeg, cookies, lang, version);
}

// The arguments between the fixed prefix (path, switches, template, prints, item scope) and "-P".
Args middle(const Args& args) {
    auto p = std::find(args.begin(), args.end(), "-P");
    // The fixed part is 26 arguments, from the program path to the "1" after --playlist-items.
    // Without this check begin() + 26 could point past the end of a short list. A new fixed
    // argument means changing the 26 here as well as the 37 in the exact-list test.
    if (args.size() < 26 || p == args.end()) return {};
    return Args(args.begin() + 26, p);
}

bool contains(const Args& args, const std::string& a) { return std::find(args.begin(), args.end(), a) != args.end(); }

TEST(YtdlpArgs, Plain1080pItemGivesTheExactList) {
    Temp_Dir tmp;
    // The order counts as well as the content: 26 fixed arguments, 4 for the preset, 2 each for
    // folder and template, --windows-filenames, and last "--" with the address, 37 in all.
    const Args expected = {
        "/opt/yt-dlp",
        "--ignore-config",
        "--newline",
        "--no-quiet",
        "--progress",
        "--progress-template",
        "download:VNPROG|%(progress._percent_str)s|%(progress.downloaded_bytes)s|%(progress.total_bytes)s|"
        "%(progress.total_bytes_estimate)s|%(progress.speed)s|%(progress.eta)s|%(progress.status)s|"
        "%(progress.fragment_index)s|%(progress.fragment_count)s|%(info.vcodec)s|%(info.acodec)s|"
        "%(progress.filename)s",
        "--print",
        "video:VNNAME|%(filename)s",
        "--print",
        "video:%(id)262144s",
        "--print",
        "before_dl:VNTITLE:%(title)s",
        "--print",
        "before_dl:VNUPLOADER:%(uploader)s",
        "--print",
        "before_dl:VNDUR:%(duration)s",
        "--print",
        "before_dl:VNID:%(id)s",
        "--print",
        "after_move:VNFILE|%(filepath)s",
        "--encoding",
        "utf-8",
        "--no-playlist",
        "--playlist-items",
        "1",
        "-f",
        "bv*[height<=1080][ext=mp4]+ba[ext=m4a]/b[height<=1080][ext=mp4]/bv*[height<=1080]+ba/b[height<=1080]/best",
        "--merge-output-format",
        "mp4",
        "-P",
        tmp.path,
        "-o",
        "%(title)s [%(id)s].%(ext)s",
        "--windows-filenames",
        "--",
        "https://www.youtube.com/watch?v=abc",
    };
    const Args got = build(base_item(tmp.path));
    // Checked apart from the content, so a lost or added argument shows up as a plain number
    // beside the long list difference.
    EXPECT_EQ(got.size(), 37u);
    EXPECT_EQ(got, expected);
}

Args read_recorded_args(const std::string& group) {
    std::string recorded;
    platform_read_file(std::string(VANTLE_SHARED_DIR) + "/fixtures/ytdlp/" + group + "/d01_a_mp4_direct/args.txt",
                       recorded);
    Args lines;
    size_t start = 0;
    // One argument per line. Blank lines are kept as empty arguments, so "a\n\nb" gives three,
    // while a newline at the very end adds none. An empty recording gives an empty list, which the
    // caller refuses.
    while (start < recorded.size()) {
        size_t nl = recorded.find('\n', start);
        // A last line without a newline runs to the end of the text; start then becomes size + 1
        // and the loop stops.
        if (nl == std::string::npos) nl = recorded.size();
        lines.push_back(recorded.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

TEST(YtdlpArgs, MatchesTheRecordedArgumentLists) {
    // The lists real yt-dlp runs were recorded with (current and Debian 12 builds), apart from the folder.
    struct Case {
        const char* group;
        const char* version;
    };
    // The two versions lie on either side of the --no-quiet rule, so both forms of the list are
    // compared with a real recording.
    for (const Case& c : {Case{"upstream", "2026.08.19"}, Case{"debian", "2023.03.04"}}) {
        const Args recorded = read_recorded_args(c.group);
        ASSERT_FALSE(recorded.empty()) << c.group;
        Temp_Dir tmp;
        Queue_Item item = base_item(tmp.path);
        item.url = "http://127.0.0.1:8765/sample.mp4";
        Args got = _build_download_args(item, "yt-dlp", "/usr/bin", Cookie_Browser::None, English, c.version);
        auto p = std::find(got.begin(), got.end(), "-P");
        // The folder after "-P" differs from run to run, so it is replaced by the recorded one.
        // The iterator has to be valid before p + 1 is written.
        ASSERT_NE(p, got.end());
        *(p + 1) = "/home/tester/vnfix/out/d01_a_mp4_direct";
        // The recordings predate the item-scope switches, the name prints and --ignore-config; both
        // builds know them.
        const Args scope = {"--encoding", "utf-8", "--no-playlist", "--playlist-items", "1"};
        const Args names = {"--print", ytdlp_name_print, "--print", ytdlp_name_hold_print};
        // Each group is cut out as one unbroken run, so its inner order is checked too. The search
        // starts afresh for each group because erase invalidates earlier iterators. With the
        // FFmpeg folder the list has 39 arguments; taking out 5 and then 4 leaves 30.
        for (const Args& later : {scope, names}) {
            auto s = std::search(got.begin(), got.end(), later.begin(), later.end());
            ASSERT_NE(s, got.end()) << c.group;
            got.erase(s, s + static_cast<std::ptrdiff_t>(later.size()));
        }
        Args expected = recorded;
        // Goes right behind the program path, the place it has in the built list.
        expected.insert(expected.begin() + 1, "--ignore-config");
        // Builds without --no-quiet show their own lines beside the prints with --verbose.
        if (!_ytdlp_version_has_no_quiet(c.version))
            expected.insert(std::find(expected.begin(), expected.end(), "--newline") + 1, "--verbose");
        EXPECT_EQ(got, expected) << c.group;
    }
}

// An 8 KB link is the list's last argument, whole, after the "--".
TEST(YtdlpArgs, LongLinkGoesWhole) {
    Temp_Dir tmp;
    Queue_Item item = base_item(tmp.path);
    // 32 characters of address and 8,192 of signature make 8,224, all of which must arrive in one
    // argument.
    item.url = "http://127.0.0.1:8765/v.mp4?sig=" + std::string(8192, 's');
    const Args got = _build_download_args(item, "yt-dlp", "", Cookie_Browser::None, English, "2026.08.19");
    // size() is unsigned, so with fewer than two arguments the index size() - 2 would wrap around
    // to a huge number.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[got.size() - 2], "--");
    EXPECT_EQ(got.back(), item.url);
}

// One preset with and without match_source_format. format_id has an effect in the custom rows, and
// expected is what middle() returns, without the fixed part.
struct Preset_Case {
    const char* name;
    Quality_Preset preset;
    bool match;
    std::string format_id;
    Args expected;
};

TEST(YtdlpArgs, PresetArguments) {
    // yt-dlp tries the choices between slashes from left to right: an MP4 video with M4A audio,
    // one MP4 file, any video with any audio, any single file, each up to 1080 lines. The final
    // "best" has no height limit, so a source without a fitting format still downloads.
    const std::string p1080 =
        "bv*[height<=1080][ext=mp4]+ba[ext=m4a]/b[height<=1080][ext=mp4]/bv*[height<=1080]+ba/b[height<=1080]/best";
    const std::string p720 =
        "bv*[height<=720][ext=mp4]+ba[ext=m4a]/b[height<=720][ext=mp4]/bv*[height<=720]+ba/b[height<=720]/best";
    // Quality 0 is the best on yt-dlp's scale for audio. The match flag changes nothing for audio
    // presets, so both rows of a kind share one list.
    const Args mp3 = {"-x", "--audio-format", "mp3", "--audio-quality", "0"};
    const Args opus = {"-x", "--audio-format", "opus", "--audio-quality", "0"};
    // Matching the source drops the MP4 and M4A filters and --merge-output-format, so the
    // container is left to yt-dlp. The 4K rows carry no height limit at all. A custom preset
    // without an id and a preset value outside the known ones add no arguments, which leaves the
    // choice of format to yt-dlp.
    const Preset_Case cases[] = {
        {"1080p", Best_1080p_MP4, false, "", {"-f", p1080, "--merge-output-format", "mp4"}},
        {"1080p match", Best_1080p_MP4, true, "", {"-f", "bv*[height<=1080]+ba/b[height<=1080]/best"}},
        {"4K", Best_4K_Max, false, "", {"-f", "bv*+ba/b", "--merge-output-format", "mp4"}},
        {"4K match", Best_4K_Max, true, "", {"-f", "bv*+ba/b"}},
        {"720p", Compact_720p, false, "", {"-f", p720, "--merge-output-format", "mp4"}},
        {"720p match", Compact_720p, true, "", {"-f", "bv*[height<=720]+ba/b[height<=720]/best"}},
        {"mp3", Audio_MP3_320, false, "", mp3},
        {"mp3 match", Audio_MP3_320, true, "", mp3},
        {"opus", Audio_Opus, false, "", opus},
        {"opus match", Audio_Opus, true, "", opus},
        {"custom", Custom_Format, false, "137+ba/137", {"-f", "137+ba/137"}},
        {"custom match", Custom_Format, true, "22", {"-f", "22"}},
        {"custom without id", Custom_Format, false, "", {}},
        {"custom without id, match", Custom_Format, true, "", {}},
        {"unknown preset", static_cast<Quality_Preset>(17), false, "", {}},
    };
    Temp_Dir tmp;
    for (const Preset_Case& c : cases) {
        // A new item for each row, so nothing set by an earlier case carries over.
        Queue_Item item = base_item(tmp.path);
        item.preset = c.preset;
        item.match_source_format = c.match;
        item.format_id = c.format_id;
        EXPECT_EQ(middle(build(item)), c.expected) << c.name;
    }
}

// One combination of options on top of the 1080p preset. The two lists are kept apart because the
// FFmpeg folder goes in front of the preset arguments and the other options go behind them.
struct Option_Case {
    const char* name;
    bool thumb, subs, sponsor;
    std::string from, to;
    Cookie_Browser cookies;
    App_Language lang;
    std::string ffmpeg;
    Args expected;  // after the preset arguments (1080p MP4), before "-P"
    Args before_preset;  // between the prefix and the preset (FFmpeg folder)
};

TEST(YtdlpArgs, OptionArguments) {
    using CB = Cookie_Browser;
    // Clip ends become seconds: "0:30" to "1:45" is *30-105, and "1:02:03.5" is 3600 + 120 + 3.5 =
    // 3723.5. An empty start becomes 0 and an empty end becomes inf. If an end is no time at all,
    // as with "abc", both are passed as typed. The "*" tells yt-dlp that a time range follows and
    // not a chapter name. Korean asks for Korean subtitles first and English after them.
    const Option_Case cases[] = {
        {"none", false, false, false, "", "", CB::None, English, "", {}, {}},
        {"thumbnail", true, false, false, "", "", CB::None, English, "", {"--embed-thumbnail"}, {}},
        {"subtitles English", false, true, false, "", "", CB::None, English, "",
         {"--write-subs", "--embed-subs", "--sub-langs", "en.*,en"}, {}},
        {"subtitles Korean", false, true, false, "", "", CB::None, Korean, "",
         {"--write-subs", "--embed-subs", "--sub-langs", "ko.*,ko,en.*,en"}, {}},
        {"sponsorblock", false, false, true, "", "", CB::None, English, "", {"--sponsorblock-remove", "sponsor"}, {}},
        {"trim both", false, false, false, "0:30", "1:45", CB::None, English, "",
         {"--download-sections", "*30-105", "--force-keyframes-at-cuts"}, {}},
        {"trim only to", false, false, false, "", "2:15", CB::None, English, "",
         {"--download-sections", "*0-135", "--force-keyframes-at-cuts"}, {}},
        {"trim only from", false, false, false, "1:00", "", CB::None, English, "",
         {"--download-sections", "*60-inf", "--force-keyframes-at-cuts"}, {}},
        {"trim with hours and fractions", false, false, false, "1:02:03.5", "01:02:04", CB::None, English, "",
         {"--download-sections", "*3723.5-3724", "--force-keyframes-at-cuts"}, {}},
        {"trim passed as typed", false, false, false, "abc", "1:2:3", CB::None, English, "",
         {"--download-sections", "*abc-1:2:3", "--force-keyframes-at-cuts"}, {}},
        {"chrome", false, false, false, "", "", CB::Chrome, English, "", {"--cookies-from-browser", "chrome"}, {}},
        {"edge", false, false, false, "", "", CB::Edge, English, "", {"--cookies-from-browser", "edge"}, {}},
        {"firefox", false, false, false, "", "", CB::Firefox, English, "", {"--cookies-from-browser", "firefox"}, {}},
        {"brave", false, false, false, "", "", CB::Brave, English, "", {"--cookies-from-browser", "brave"}, {}},
        {"ffmpeg folder", false, false, false, "", "", CB::None, English, "/opt/ffmpeg/bin", {},
         {"--ffmpeg-location", "/opt/ffmpeg/bin"}},
        {"all, in order", true, true, true, "0:10", "0:20", CB::Firefox, Korean, "/ff",
         {"--embed-thumbnail", "--write-subs", "--embed-subs", "--sub-langs", "ko.*,ko,en.*,en", "--sponsorblock-remove",
          "sponsor", "--download-sections", "*10-20", "--force-keyframes-at-cuts", "--cookies-from-browser",
          "firefox"},
         {"--ffmpeg-location", "/ff"}},
    };
    Temp_Dir tmp;
    for (const Option_Case& c : cases) {
        Queue_Item item = base_item(tmp.path);
        item.embed_thumbnail = c.thumb;
        item.embed_subtitles = c.subs;
        item.sponsorblock_skip = c.sponsor;
        item.trim_from = c.from;
        item.trim_to = c.to;
        Args m = middle(build(item, c.cookies, c.lang, c.ffmpeg));
        // Put together in the order the builder must keep: FFmpeg folder, preset, then options.
        // The comparison fails if two options change places, even with the same content.
        Args expected = c.before_preset;
        for (const char* a : {"-f",
                              "bv*[height<=1080][ext=mp4]+ba[ext=m4a]/b[height<=1080][ext=mp4]/bv*[height<=1080]+ba/"
                              "b[height<=1080]/best",
                              "--merge-output-format", "mp4"})
            expected.push_back(a);
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(m, expected) << c.name;
    }
}

TEST(YtdlpArgs, AddressIsCleanedAndComesAfterDoubleDash) {
    struct Case {
        const char* name;
        std::string url;
        std::string expected;
    };
    // Outer white space is trimmed and line breaks inside are removed, joining the parts:
    // "you\r\ntube" becomes "youtube". A leading dash or an inner space is kept, since the address
    // is one argument behind "--" and yt-dlp reads no options there.
    const Case cases[] = {
        {"surrounding space", "  https://youtu.be/abc \n", "https://youtu.be/abc"},
        {"embedded line breaks", "https://www.you\r\ntube.com/watch?v=a\nb", "https://www.youtube.com/watch?v=ab"},
        {"leading dash", "-https://evil --exec rm", "-https://evil --exec rm"},
        {"option-like address", "--exec=calc", "--exec=calc"},
    };
    Temp_Dir tmp;
    for (const Case& c : cases) {
        Queue_Item item = base_item(tmp.path);
        item.url = c.url;
        const Args args = build(item);
        ASSERT_GE(args.size(), 2u) << c.name;
        EXPECT_EQ(args[args.size() - 2], "--") << c.name;
        EXPECT_EQ(args.back(), c.expected) << c.name;
        // Nothing of the address leaks into the options.
        EXPECT_EQ(std::count(args.begin(), args.end(), "--"), 1) << c.name;
    }
}

TEST(YtdlpArgs, EmptyTemplateGetsTheDefault) {
    Temp_Dir tmp;
    Queue_Item item = base_item(tmp.path);
    item.output_template.clear();
    const Args args = build(item);
    auto o = std::find(args.begin(), args.end(), "-o");
    // The end of the list must not be dereferenced, so the switch has to be found before the value
    // behind it is read.
    ASSERT_NE(o, args.end());
    EXPECT_EQ(*(o + 1), "%(title)s [%(id)s].%(ext)s");
}

TEST(YtdlpArgs, MissingOutputFolderIsCreatedWithParents) {
    Temp_Dir tmp;
    const std::string folder = tmp.path + "/a/b/c";
    // The folder must be absent beforehand, or the check after build() would prove nothing.
    // Building the list is what creates it, with all three levels.
    ASSERT_FALSE(platform_dir_exists(folder));
    Queue_Item item = base_item(folder);
    const Args args = build(item);
    EXPECT_TRUE(platform_dir_exists(folder));
    auto p = std::find(args.begin(), args.end(), "-P");
    ASSERT_NE(p, args.end());
    EXPECT_EQ(*(p + 1), folder);
}

TEST(YtdlpArgs, UncreatableFolderIsPassedUnchanged) {
    Temp_Dir tmp;
    // A plain file stands where a parent folder would be needed, so the folder cannot be created.
    // The builder still returns a list with the path as given instead of falling back to the
    // default folder.
    const std::string file = tmp.path + "/plain_file";
    ASSERT_TRUE(platform_write_file(file, "x"));
    Queue_Item item = base_item(file + "/sub");
    const Args args = build(item);
    auto p = std::find(args.begin(), args.end(), "-P");
    ASSERT_NE(p, args.end());
    EXPECT_EQ(*(p + 1), file + "/sub");
}

TEST(YtdlpArgs, EmptyFolderUsesTheDefaultDownloadsFolder) {
    Temp_Dir tmp;
    // The default folder lives under HOME; point HOME at a scratch folder for this process.
    setenv("HOME", tmp.path.c_str(), 1);
    // Set beside HOME so that a download folder from the user's own environment cannot decide the
    // result.
    setenv("XDG_DOWNLOAD_DIR", (tmp.path + "/Downloads").c_str(), 1);
    // Asked for after both variables are set; earlier it would name the real user's folder.
    const std::string expected = platform_default_downloads_dir();
    // rfind with position 0 tests whether the text starts with the scratch path. It stops the test
    // before build() could create a folder outside of it.
    ASSERT_EQ(expected.rfind(tmp.path, 0), 0u) << expected;
    Queue_Item item = base_item("");
    const Args args = build(item);
    auto p = std::find(args.begin(), args.end(), "-P");
    ASSERT_NE(p, args.end());
    EXPECT_EQ(*(p + 1), expected);
    EXPECT_TRUE(platform_dir_exists(expected));
}

TEST(YtdlpArgs, NoQuietFollowsTheProbedVersion) {
    struct Case {
        const char* version;
        bool has_no_quiet;
    };
    // The switch counts as known from 2023.06.21 on, so 2023.06.20 is the last date without it.
    // White space around the text, single digits and a suffix after "." or "-" do not hinder the
    // reading of the date. Text that is not such a date, including month 13, a three-digit day or
    // an empty string, is treated as a new version and keeps --no-quiet.
    const Case cases[] = {
        {"2023.03.04", false},         // Debian 12
        {"2023.06.20", false},
        {"2022.11.11", false},
        {"2023.3.4", false},
        {" 2023.03.04\r\n", false},
        {"2023.03.04.123456", false},  // nightly-style suffix
        {"2023.03.04-dev", false},
        {"2023.06.21", true},
        {"2023.06.22.post1", true},
        {"2026.08.19", true},
        {"2024.01.01", true},
        {"", true},
        {"unknown", true},
        {"yt-dlp 2023.03.04", true},  // not a bare version text: keep the full list
        {"2023.03", true},
        {"2023.13.40", true},
        {"2023.03.045", true},
    };
    Temp_Dir tmp;
    const Queue_Item item = base_item(tmp.path);
    const Args full = build(item, Cookie_Browser::None, English, "", "2026.08.19");
    for (const Case& c : cases) {
        EXPECT_EQ(_ytdlp_version_has_no_quiet(c.version), c.has_no_quiet) << c.version;
        Args args = build(item, Cookie_Browser::None, English, "", c.version);
        EXPECT_EQ(contains(args, "--no-quiet"), c.has_no_quiet) << c.version;
        EXPECT_EQ(contains(args, "--verbose"), !c.has_no_quiet) << c.version;
        // --verbose in its place changes nothing else: yt-dlp's own lines show with either.
        Args expected = full;
        // --verbose takes the very position of --no-quiet, so the list keeps its length and its
        // order. find succeeds because full was built for a version that has the switch.
        if (!c.has_no_quiet) *std::find(expected.begin(), expected.end(), "--no-quiet") = "--verbose";
        EXPECT_EQ(args, expected) << c.version;
    }
}

// Each distinct request has a file name of its own, so a later request never takes (or deletes,
// or post-processes) the file of an earlier, different one; the default request keeps the
// names files already have.
TEST(YtdlpArgs, EachRequestHasItsOwnFileName) {
    // One request and the output template it must lead to. Fields follow the queue item, and
    // name_suffix has a default so that rows without one can leave it out.
    struct Case {
        const char* name;
        Quality_Preset preset;
        bool match, sponsor;
        std::string format_id, from, to, output_template;
        std::string expected;
        std::string name_suffix = "";  // another item had the name
    };
    const std::string def = "%(title)s [%(id)s].%(ext)s";
    // Tags go in front of ".%(ext)s", or at the end if the template lacks it, in the order preset,
    // sponsors, clip, number. A custom format is cut at the first slash, so "137+ba/137" gives
    // "137+ba", and ":" or "\" becomes "_". Clip times use h, m and s because a colon is not
    // allowed in Windows file names: "1:00:05" gives 1h00m05s. An open end reads "end" and an
    // empty start 0m00s.
    const Case cases[] = {
        {"default request", Best_1080p_MP4, false, false, "", "", "", def, def},
        {"1080p from the source", Best_1080p_MP4, true, false, "", "", "", def, "%(title)s [%(id)s] (1080p source).%(ext)s"},
        {"max", Best_4K_Max, false, false, "", "", "", def, "%(title)s [%(id)s] (max).%(ext)s"},
        {"720p", Compact_720p, false, false, "", "", "", def, "%(title)s [%(id)s] (720p).%(ext)s"},
        {"mp3", Audio_MP3_320, false, false, "", "", "", def, "%(title)s [%(id)s] (mp3).%(ext)s"},
        {"opus", Audio_Opus, true, false, "", "", "", def, "%(title)s [%(id)s] (opus).%(ext)s"},
        {"custom format", Custom_Format, false, false, "137+ba/137", "", "", def,
         "%(title)s [%(id)s] (format 137+ba).%(ext)s"},
        {"custom format, odd characters", Custom_Format, false, false, "hls-1080p:x\\y", "", "", def,
         "%(title)s [%(id)s] (format hls-1080p_x_y).%(ext)s"},
        {"clip", Best_1080p_MP4, false, false, "", "0:30", "2:15", def, "%(title)s [%(id)s] (0m30s-2m15s).%(ext)s"},
        {"clip to the end", Best_1080p_MP4, false, false, "", "1:00:05", "", def,
         "%(title)s [%(id)s] (1h00m05s-end).%(ext)s"},
        {"clip from the start, fraction", Best_1080p_MP4, false, false, "", "", "7.25", def,
         "%(title)s [%(id)s] (0m00s-0m07.25s).%(ext)s"},
        {"mp3 clip without sponsors", Audio_MP3_320, false, true, "", "5", "10", def,
         "%(title)s [%(id)s] (mp3) (no sponsors) (0m05s-0m10s).%(ext)s"},
        {"own template", Compact_720p, false, false, "", "", "", "%(uploader)s/%(title)s.%(ext)s",
         "%(uploader)s/%(title)s (720p).%(ext)s"},
        {"own template without ext", Compact_720p, false, false, "", "", "", "%(title)s", "%(title)s (720p)"},
        {"empty template", Audio_Opus, false, false, "", "", "", "", "%(title)s [%(id)s] (opus).%(ext)s"},
        {"name of its own", Best_1080p_MP4, false, false, "", "", "", def, "%(title)s [%(id)s] (2).%(ext)s", " (2)"},
        {"720p of its own", Compact_720p, false, false, "", "", "", def, "%(title)s [%(id)s] (720p) (3).%(ext)s",
         " (3)"},
        {"own template without ext, of its own", Best_1080p_MP4, false, false, "", "", "", "%(title)s", "%(title)s (2)",
         " (2)"},
    };
    Temp_Dir tmp;
    for (const Case& c : cases) {
        Queue_Item item = base_item(tmp.path);
        item.preset = c.preset;
        item.match_source_format = c.match;
        item.sponsorblock_skip = c.sponsor;
        item.format_id = c.format_id;
        item.trim_from = c.from;
        item.trim_to = c.to;
        item.output_template = c.output_template;
        item.name_suffix = c.name_suffix;
        const Args args = build(item);
        auto o = std::find(args.begin(), args.end(), "-o");
        ASSERT_NE(o, args.end()) << c.name;
        EXPECT_EQ(*(o + 1), c.expected) << c.name;
        // The request stays what it was: a rename does not make it another one.
        const std::string run_template = _run_output_template(item);
        item.name_suffix.clear();
        // Without the suffix both functions must agree. The suffix is thus the whole difference
        // between what was asked for and the name the run was given.
        EXPECT_EQ(_request_output_template(item), _run_output_template(item)) << c.name;
        EXPECT_EQ(run_template, c.expected) << c.name;
    }
}

// The line after the file's name is what holds yt-dlp until the worker has checked the name: longer
// than a pipe holds (64 KiB) with a read on top, and longer than the worker keeps of a line, so
// it never reaches the log.
TEST(YtdlpArgs, NameIsHeldLongerThanThePipeHolds) {
    // The print is "video:%(id)262144s": the number is a field width, so yt-dlp pads the id with
    // spaces to 262,144 characters. The child cannot finish writing such a line until the worker
    // reads on.
    const std::string hold = ytdlp_name_hold_print;
    const std::string head = "video:%(id)";
    ASSERT_EQ(hold.rfind(head, 0), 0u) << hold;
    ASSERT_TRUE(hold.ends_with("s")) << hold;
    // stoul stops at the closing "s", so "262144s" reads as 262144. This ties the text of the
    // print to the constant, which must be changed together.
    EXPECT_EQ(std::stoul(hold.substr(head.size())), ytdlp_name_hold_bytes);
    // A pipe of 64 KiB takes 65,536 bytes and one read can free more room, so the line has to
    // exceed the sum of both.
    EXPECT_GT(ytdlp_name_hold_bytes, (64u << 10) + ytdlp_download_read_size);
    EXPECT_GT(ytdlp_name_hold_bytes, ytdlp_output_line_max);
    EXPECT_EQ(std::string(ytdlp_name_print).rfind("video:VNNAME|", 0), 0u);
}

// A single request never fetches a whole list; an entry of a page with several media is picked by
// its position.
TEST(YtdlpArgs, ItemScopeKeepsOneRunToOneMedia) {
    Temp_Dir tmp;
    Queue_Item item = base_item(tmp.path);
    Args args = build(item);
    const Args single = {"--encoding", "utf-8", "--no-playlist", "--playlist-items", "1"};
    // Searched as one unbroken run, because --playlist-items is worth nothing without its number
    // right behind it.
    EXPECT_NE(std::search(args.begin(), args.end(), single.begin(), single.end()), args.end());
    // Without an index the item is a single request and takes position 1. An index turns the
    // playlist on and picks that one entry, so the two playlist switches must not appear together.
    item.playlist_index = 4;
    args = build(item);
    const Args entry = {"--encoding", "utf-8", "--yes-playlist", "--playlist-items", "4"};
    EXPECT_NE(std::search(args.begin(), args.end(), entry.begin(), entry.end()), args.end());
    EXPECT_FALSE(contains(args, "--no-playlist"));
}

TEST(YtdlpClip, TimesAndRangeChecks) {
    // ok and empty are separate because a blank field is valid and means no limit. In rows that
    // are not ok the seconds are a filler and are not compared.
    struct Time_Case {
        const char* text;
        bool ok, empty;
        double seconds;
    };
    // The first part may be above 59, so "75:00" is 75 * 60 = 4500, but later parts must stay
    // below 60, which refuses "1:60". There are at most three parts, none of them empty. A
    // fraction is allowed in the last part and needs digits after the dot. Signs and exponents are
    // refused.
    const Time_Case times[] = {
        {"", true, true, 0},       {"  ", true, true, 0},      {"90", true, false, 90},   {"1:30", true, false, 90},
        {"01:02:03", true, false, 3723}, {"0:07.5", true, false, 7.5}, {"75:00", true, false, 4500},
        {"1:60", false, false, 0}, {"1:2:3:4", false, false, 0}, {"abc", false, false, 0}, {"-5", false, false, 0},
        {"1:", false, false, 0},   {":30", false, false, 0},   {"1.5:00", false, false, 0}, {"3.", false, false, 0},
        {"1e3", false, false, 0},
    };
    for (const Time_Case& c : times) {
        const Clip_Time t = ytdlp_parse_clip_time(c.text);
        EXPECT_EQ(t.ok, c.ok) << c.text;
        EXPECT_EQ(t.empty, c.empty) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(t.seconds, c.seconds) << c.text;
        }
    }
    // The duration is in seconds, and 0 means that it is not known.
    struct Range_Case {
        const char* from;
        const char* to;
        int64_t duration;
        Clip_Check expected;
    };
    // The start must lie before the end, so equal times are refused, and an empty start counts as
    // 0, which makes "" to "0" unordered. With 100 seconds an end of 1:40 = 100 still fits and
    // 1:41 = 101 does not. A start at 1:40 is refused even with an open end, as nothing would be
    // left to download.
    const Range_Case ranges[] = {
        {"", "", 100, Clip_Check::None},          {"0:10", "0:20", 100, Clip_Check::Ok},
        {"0:10", "", 100, Clip_Check::Ok},        {"", "0:20", 0, Clip_Check::Ok},
        {"x", "0:20", 100, Clip_Check::Bad_From}, {"0:10", "2:", 100, Clip_Check::Bad_To},
        {"0:20", "0:10", 100, Clip_Check::Not_Ordered}, {"0:10", "0:10", 100, Clip_Check::Not_Ordered},
        {"", "0", 100, Clip_Check::Not_Ordered},  {"0:10", "1:41", 100, Clip_Check::Past_End},
        {"1:40", "", 100, Clip_Check::Past_End},  {"0:10", "1:40", 100, Clip_Check::Ok},
        {"0:10", "9:00:00", 0, Clip_Check::Ok},  // unknown duration: no end check
    };
    for (const Range_Case& c : ranges)
        EXPECT_EQ(ytdlp_check_clip(c.from, c.to, c.duration), c.expected) << c.from << "-" << c.to;
}

}  // namespace
}  // namespace vantle
