// Output parsing: field parsers, side files, marker lines, progress records (fractions, stream
// switches, the video-then-audio split, speed sampling), post-processor and error lines, the
// easing of the displayed progress, and whole recorded yt-dlp runs.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "media_downloads.h"
#include "platform_win.h"
#include "ytdlp.h"

namespace vantle {
namespace {

// Nanoseconds in one millisecond. ytdlp_parse_progress_line_at takes its time in nanoseconds, so
// the tests write times as N * kMs: 5250 * kMs is 5.25 s.
constexpr int64_t kMs = 1'000'000;

// A progress record from its twelve fields.
std::string prog(const std::string& pct, const std::string& done, const std::string& total, const std::string& est,
                 const std::string& speed, const std::string& eta, const std::string& status, const std::string& fi,
                 const std::string& fc, const std::string& vc, const std::string& ac, const std::string& file) {
    // Values go in unescaped and untrimmed, so a test can pass " 10.0%", "NA" or a padded name
    // just as it should reach the parser. The file name has to stay last: a bar inside it then
    // only adds pieces at the end of the record, where they can be joined back.
    return "VNPROG|" + pct + "|" + done + "|" + total + "|" + est + "|" + speed + "|" + eta + "|" + status + "|" + fi +
           "|" + fc + "|" + vc + "|" + ac + "|" + file;
}

// Hands the lines to the parser in order with a made-up clock, so speed sampling doesn't depend on
// how fast the test runs. Each call starts again at start_ns: two calls on one item with the
// default both begin at 1000 ms, and the second steps back in time.
void feed(Queue_Item& item, const std::vector<std::string>& lines, int64_t start_ns = 1000 * kMs) {
    int64_t t = start_ns;
    for (const std::string& line : lines) {
        ytdlp_parse_progress_line_at(item, line, t);
        // 250 ms is the shortest gap at which a new speed sample is taken, so each fed line is far
        // enough from the one before to be sampled.
        t += 250 * kMs;
    }
}

// Whole numbers are read directly; decimals and exponents are accepted too and cut toward zero, so
// "212.7" gives 212 and "-2.9" gives -2, not -3.
TEST(YtdlpProgressFields, IntField) {
    struct Case {
        const char* text;
        int64_t value;
        bool ok;
    };
    // "1e300" is a valid double but fits no int64_t, so it fails instead of being cast. INT64_MAX
    // has to be read as an integer: as a double it rounds up to 2^63 and would be out of range.
    const Case cases[] = {
        {"42", 42, true},       {" 42 ", 42, true},   {"-7", -7, true},       {"+7", 7, true},
        {"212.7", 212, true},   {"-2.9", -2, true},   {"6959760.0", 6959760, true},
        {"3.4060809706050326", 3, true},              {"1e3", 1000, true},    {"", 0, false},
        {"  ", 0, false},       {"NA", 0, false},     {"None", 0, false},     {"N/A", 0, false},
        {"abc", 0, false},      {"12abc", 0, false},  {"inf", 0, false},      {"nan", 0, false},
        {"1e300", 0, false},    {"+-1", 0, false},    {"--1", 0, false},      {"0x10", 0, false},
        {"9223372036854775807", INT64_MAX, true},
    };
    for (const Case& c : cases) {
        const Int_Field f = _parse_int_field(c.text);
        EXPECT_EQ(f.ok, c.ok) << c.text;
        // Checked for failures too: the value must be 0 then, not the part read before the bad
        // character, such as 12 from "12abc".
        EXPECT_EQ(f.value, c.value) << c.text;
    }
}

TEST(YtdlpProgressFields, FloatField) {
    struct Case {
        const char* text;
        double value;
        bool ok;
    };
    // " 0 " and "" both give the value 0, and only ok tells a real zero from a missing one.
    // "1e999" fails because it is beyond the range of a double.
    const Case cases[] = {
        {"12.5", 12.5, true}, {" 0 ", 0.0, true},    {"2827496.5740618827", 2827496.5740618827, true},
        {"-1.5", -1.5, true}, {"+3", 3.0, true},     {"1e2", 100.0, true},
        {"", 0, false},       {"NA", 0, false},      {"None", 0, false}, {"N/A", 0, false},
        {"inf", 0, false},    {"nan", 0, false},     {"1e999", 0, false}, {"1.5x", 0, false},
        {"x", 0, false},
    };
    for (const Case& c : cases) {
        const Float_Field f = _parse_float_field(c.text);
        EXPECT_EQ(f.ok, c.ok) << c.text;
        // EXPECT_DOUBLE_EQ lets the last few bits differ; the next test is the one that compares
        // bits.
        EXPECT_DOUBLE_EQ(f.value, c.value) << c.text;
    }
}

// The number fields give what from_chars gives, bit for bit: the plain decimal shortcut must never
// change a value. Generated strings of digits, signs, points and exponents, against from_chars.
TEST(YtdlpProgressFields, NumbersMatchFromCharsExactly) {
    // from_chars refuses a leading plus, so one is removed first. It stays when another sign
    // follows, or "+-1" would turn into a valid "-1". A lone "+" stays as well and fails.
    auto ref_float = [](std::string_view s) -> Float_Field {
        if (s.size() > 1 && s[0] == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
        double v = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        // The whole string must be used up, which turns away "1.5x", and the result must be
        // finite, since from_chars itself accepts "inf" and "nan".
        if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return {};
        return {v, true};
    };
    // Tries an exact integer first and goes through a double only when that fails. "123.9" stops
    // at the point as an integer, is read again as 123.9 and cut to 123. The second try gets s,
    // not d, because ref_float strips the plus itself.
    auto ref_int = [&](std::string_view s) -> Int_Field {
        std::string_view d = s;
        if (d.size() > 1 && d[0] == '+' && d[1] != '-' && d[1] != '+') d.remove_prefix(1);
        int64_t v = 0;
        auto [p, ec] = std::from_chars(d.data(), d.data() + d.size(), v);
        if (ec == std::errc() && p == d.data() + d.size()) return {v, true};
        const Float_Field f = ref_float(s);
        // The limit lies just under 2^63 (about 9.223e18), so the cast below is defined. A run of
        // 20 nines overflows the integer read, comes back as 1e20 and is refused here.
        if (!f.ok || !(std::fabs(f.value) < 9.2e18)) return {};
        return {static_cast<int64_t>(std::trunc(f.value)), true};
    };
    // A fixed seed gives the same strings on each run, so a failure can be repeated. It must not
    // be zero: the xor and shift steps below would then return zero for good.
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    // Digits fill 40 of the 45 places, so many strings are real numbers, while points, signs and
    // exponents still turn up in odd spots. The draw uses sizeof minus one to leave out the
    // closing null.
    const char alphabet[] = "0123456789012345678901234567890123456789..-+e";
    // Picked to sit on both sides of what a double holds exactly: 999999999999999 is below 2^53
    // (9007199254740992) and 9999999999999999 is above it, where a shortcut through a double could
    // round differently.
    std::vector<std::string> cases = {"0", "-0", "1.", "0.1", "6959760.0", "1495610.9345019448", "999999999999999",
                                      "9999999999999999", "123456789012345678", "1234567890123456789", "-1.5",
                                      "0.000000000000000000001", "1e5", "+7", "--1", "."};
    for (int i = 0; i < 200000; ++i) {
        std::string t;
        // Lengths run from 1 to 24. An int64_t has at most 19 digits, so the longer strings also
        // reach overflow.
        const size_t len = 1 + next() % 24;
        for (size_t k = 0; k < len; ++k) t += alphabet[next() % (sizeof alphabet - 1)];
        cases.push_back(t);
    }
    for (const std::string& c : cases) {
        const Float_Field f = _parse_float_field(c), rf = ref_float(c);
        ASSERT_EQ(f.ok, rf.ok) << c;
        if (f.ok) {
            // Compares bytes because == holds -0.0 and 0.0 equal and would hide a lost sign in the
            // "-0" case.
            ASSERT_EQ(std::memcmp(&f.value, &rf.value, sizeof f.value), 0) << c;
        }
        const Int_Field n = _parse_int_field(c), rn = ref_int(c);
        ASSERT_EQ(n.ok, rn.ok) << c;
        if (n.ok) {
            ASSERT_EQ(n.value, rn.value) << c;
        }
    }
}

TEST(YtdlpProgressFields, SideFiles) {
    struct Case {
        const char* path;
        bool side;
    };
    // The .part and .ytdl endings come off first, repeatedly and in either order, and then the
    // extension is compared without regard to case: "v.vtt.part.ytdl" becomes "v.vtt". The dot
    // matters, so "/o/vtt" is no side file, and "x.part" leaves a bare "x".
    const Case cases[] = {
        {"/o/v.en.vtt", true},        {"/o/v.srt", true},          {"/o/v.ass", true},
        {"/o/v.lrc", true},           {"/o/v.ttml", true},         {"/o/v.jpg", true},
        {"/o/v.jpeg", true},          {"/o/v.png", true},          {"/o/v.webp", true},
        {"/o/v.info.json", true},     {"/o/v.description", true},  {"/o/v.webp.part", true},
        {"/o/V.WEBP.PART", true},     {"/o/v.vtt.part.ytdl", true}, {"/o/v.jpg.ytdl", true},
        {"/o/v.mp4", false},          {"/o/v.mp4.part", false},    {"/o/v.f3440.mp4", false},
        {"/o/v.m4a", false},          {"/o/vtt", false},           {".part", false},
        {"x.part", false},            {"", false},
        {"a.json.part.part", true},
    };
    for (const Case& c : cases) EXPECT_EQ(_is_side_file(c.path), c.side) << c.path;
}

// Each marker has its own rule for repeats: a later title or duration replaces the earlier one,
// while the first id stays.
TEST(YtdlpProgressMarkers, TitleUploaderDurationIdFile) {
    Queue_Item item;
    item.title = "Video abc";
    // yt-dlp prints NA for a field it doesn't know. Such a placeholder must not wipe the title the
    // item already has, nor become the channel name.
    feed(item, {"VNTITLE:NA", "VNUPLOADER:None"});
    EXPECT_EQ(item.title, "Video abc");
    EXPECT_TRUE(item.channel.empty());
    feed(item, {"VNTITLE:   Real Name  ", "VNUPLOADER: Channel "});
    EXPECT_EQ(item.title, "Real Name");
    EXPECT_EQ(item.channel, "Channel");
    feed(item, {"VNTITLE:", "VNTITLE:   "});
    EXPECT_EQ(item.title, "Real Name");

    feed(item, {"VNDUR:212.7"});
    EXPECT_EQ(item.duration, 212);
    // Only a readable duration above zero replaces the stored one, so these four leave 212 in
    // place.
    feed(item, {"VNDUR:0", "VNDUR:NA", "VNDUR:-5", "VNDUR:x"});
    EXPECT_EQ(item.duration, 212);

    feed(item, {"VNID:NA", "VNID:None", "VNID:  "});
    EXPECT_TRUE(item.video_id.empty());
    // The first id holds, so output that covers several videos can't change the item's id halfway.
    feed(item, {"VNID: first ", "VNID:second"});
    EXPECT_EQ(item.video_id, "first");

    // Spaces around the path are trimmed but the one inside the name is kept, and a blank path
    // leaves the earlier one alone.
    feed(item, {"VNFILE|  /o/final file.mp4  ", "VNFILE|   "});
    EXPECT_EQ(item.output_path, "/o/final file.mp4");
    // The feeds add up as 2 + 2 + 2 + 1 + 4 + 3 + 2 + 2 = 18; lines whose value was turned down
    // are logged as well.
    EXPECT_EQ(item.log.size(), 18u);  // every non-empty line is logged, markers included
    EXPECT_EQ(item.status, Item_Status::Queued);
}

TEST(YtdlpProgressMarkers, PrefixesAreCaseSensitive) {
    Queue_Item item;
    // The merge line here has a well-formed target, so an empty output_path shows that the
    // lowercase tag alone was enough to pass it over.
    feed(item, {"vntitle:lower", "error: lower", "[merger] Merging formats into \"/x.mp4\""});
    EXPECT_TRUE(item.title.empty());
    EXPECT_TRUE(item.error.empty());
    EXPECT_TRUE(item.output_path.empty());
    EXPECT_EQ(item.status, Item_Status::Queued);
}

TEST(YtdlpProgressLines, EmptyLinesAreIgnoredEntirely) {
    Queue_Item item;
    // Lines are trimmed before the test for emptiness, so tabs and carriage returns count as blank
    // too.
    feed(item, {"", "   ", "\t\r"});
    EXPECT_TRUE(item.log.empty());
}

TEST(YtdlpProgressLines, OutputPathFollowsDestinationMergeAndFinalFile) {
    Queue_Item item;
    feed(item, {"[download] Destination: /o/a.mp4"});
    EXPECT_EQ(item.output_path, "/o/a.mp4");
    feed(item, {"[download] Destination: /o/second.m4a"});
    EXPECT_EQ(item.output_path, "/o/a.mp4");  // only the first destination counts
    // Each later source is closer to the final file and replaces the path: the first destination,
    // then the merge target, then the path from VNFILE.
    feed(item, {"[Merger] Merging formats into \"/o/b.mkv\""});
    EXPECT_EQ(item.output_path, "/o/b.mkv");
    EXPECT_EQ(item.status, Item_Status::Merging);
    feed(item, {"VNFILE|/o/c.mkv"});
    EXPECT_EQ(item.output_path, "/o/c.mkv");
}

TEST(YtdlpProgressLines, MergeAndExtractTargets) {
    struct Case {
        const char* name;
        std::string line;
        std::string path;
    };
    // The merge target runs from the opening quote to the line's last one, so quotes and spaces
    // inside it survive. A lone opening quote must not serve as its own closing quote. The
    // [ExtractAudio] path has no quotes and is trimmed instead.
    const Case cases[] = {
        {"merge target kept untrimmed", "[Merger] Merging formats into \" /o/x.mp4 \"", " /o/x.mp4 "},
        {"merge without closing quote", "[Merger] Merging formats into \"/o/x.mp4", ""},
        {"merge with empty target", "[Merger] Merging formats into \"\"", ""},
        {"merge with only the opening quote", "[Merger] Merging formats into \"", ""},
        {"quotes inside the merge target", "[Merger] Merging formats into \"/o/\"q\".mp4\"", "/o/\"q\".mp4"},
        {"extract audio", "[ExtractAudio] Destination:   /o/a.mp3 ", "/o/a.mp3"},
        {"extract audio, empty", "[ExtractAudio] Destination:    ", ""},
    };
    for (const Case& c : cases) {
        Queue_Item item;
        feed(item, {c.line});
        EXPECT_EQ(item.output_path, c.path) << c.name;
        // The status changes even when no path could be read: the tag alone says that
        // post-processing has begun.
        EXPECT_EQ(item.status, Item_Status::Merging) << c.name;
    }
}

TEST(YtdlpProgressLines, PostProcessorLinesSwitchToMerging) {
    // Only the tag at the start of the line counts. The two Fixup lines stand for a family of tags
    // that share a prefix.
    const char* lines[] = {
        "[Merger] Merging formats into \"/o/x.mp4\"",  "[ExtractAudio] Destination: /o/x.mp3",
        "[EmbedThumbnail] mutagen: Adding thumbnail",  "[EmbedSubtitle] Embedding subtitles",
        "[ModifyChapters] SponsorBlock information is unavailable",
        "[VideoRemuxer] Remuxing",                     "[FixupM3u8] Fixing",
        "[FixupM4a] Correcting container",
    };
    const Item_Status from[] = {Item_Status::Queued, Item_Status::Downloading, Item_Status::Merging};
    for (const char* line : lines)
        for (Item_Status s : from) {
            Queue_Item item;
            item.status = s;
            // Starting at 0.3, with display_progress still 0, shows that both values jump to
            // exactly 1 with no easing in between.
            item.progress = 0.3f;
            feed(item, {line});
            EXPECT_EQ(item.status, Item_Status::Merging) << line;
            EXPECT_EQ(item.progress, 1.0f) << line;
            EXPECT_EQ(item.display_progress, 1.0f) << line;
        }
    // Finished items keep their status.
    for (Item_Status s : {Item_Status::Completed, Item_Status::Failed, Item_Status::Cancelled}) {
        Queue_Item item;
        item.status = s;
        // Output can still arrive after an item has finished, for example after a cancel. It must
        // not bring the item back to Merging or fill its bar.
        feed(item, {"[FixupM4a] Correcting container", "[Merger] Merging formats into \"/o/y.mp4\""});
        EXPECT_EQ(item.status, s);
        EXPECT_EQ(item.progress, 0.0f);
        EXPECT_EQ(item.output_path, "/o/y.mp4");  // the path is still tracked
    }
    Queue_Item other;
    // The readable "[download] 100%" line is not a source of progress or status; it takes a VNPROG
    // record to move a queued item to Downloading. Tags outside the post-processor set, such as
    // [info], change no status either.
    feed(other, {"[download] 100% of 1.34MiB", "[info] sample: Downloading 1 format(s): mp4", "[libx264 @ 0x1] kb/s"});
    EXPECT_EQ(other.status, Item_Status::Queued);
}

TEST(YtdlpProgressLines, ErrorLinesKeepTheLastText) {
    Queue_Item item;
    feed(item, {"ERROR:   first failure  "});
    EXPECT_EQ(item.error, "first failure");
    // An ERROR line without text keeps the earlier message, so the user still sees a reason.
    feed(item, {"ERROR:    "});
    EXPECT_EQ(item.error, "first failure");
    feed(item, {"ERROR: [generic] second"});
    EXPECT_EQ(item.error, "[generic] second");
    feed(item, {"WARNING: not an error"});
    EXPECT_EQ(item.error, "[generic] second");
}

// Sources are tried in a fixed order: bytes over total, fragments, percent, then bytes over the
// estimate. The first case offers 250/1000, 3/10 and 10% together and must give 0.25.
TEST(YtdlpProgressRecords, FractionSources) {
    struct Case {
        const char* name;
        std::string line;
        float progress;
    };
    // In the second case the total is NA, so 3 of 10 fragments gives 0.3, ahead of 10% and of
    // 250/2000 = 0.125. With a single fragment the count says nothing about how far along it is,
    // so the percent is used.
    const Case cases[] = {
        {"bytes over total", prog(" 10.0%", "250", "1000", "NA", "NA", "NA", "downloading", "3", "10", "", "", "/f"),
         0.25f},
        {"fragments when total is missing", prog(" 10.0%", "250", "NA", "2000", "NA", "NA", "downloading", "3", "10",
                                                 "", "", "/f"), 0.3f},
        {"a single fragment is not a fraction",
         prog(" 40.0%", "250", "NA", "2000", "NA", "NA", "downloading", "0", "1", "", "", "/f"), 0.4f},
        {"percent", prog(" 45.8%", "NA", "NA", "NA", "NA", "NA", "downloading", "NA", "NA", "", "", "/f"), 0.458f},
        {"tilde percent", prog("~ 12.5%", "NA", "NA", "NA", "NA", "NA", "downloading", "NA", "NA", "", "", "/f"),
         0.125f},
        {"estimate", prog("NA", "500", "NA", "2000", "NA", "NA", "downloading", "NA", "NA", "", "", "/f"), 0.25f},
        {"finished with missing bytes", prog("NA", "NA", "NA", "NA", "NA", "NA", "finished", "NA", "NA", "", "", "/f"),
         1.0f},
        {"clamped above one", prog("NA", "3000", "1000", "NA", "NA", "NA", "downloading", "NA", "NA", "", "", "/f"),
         1.0f},
        {"nothing readable", prog("NA", "NA", "NA", "NA", "NA", "NA", "downloading", "NA", "NA", "", "", "/f"), 0.0f},
        {"negative downloaded is unreadable",
         prog("NA", "-5", "1000", "NA", "NA", "NA", "downloading", "NA", "NA", "", "", "/f"), 0.0f},
        {"percent alone", "VNPROG| 33.0%", 0.33f},
        {"marker alone", "VNPROG|", 0.0f},
    };
    for (const Case& c : cases) {
        Queue_Item item;
        feed(item, {c.line});
        EXPECT_NEAR(item.progress, c.progress, 1e-6) << c.name;
        // Even a record with nothing readable in it moves a queued item to Downloading, since its
        // arrival shows that the transfer has started.
        EXPECT_EQ(item.status, Item_Status::Downloading) << c.name;
    }
}

TEST(YtdlpProgressRecords, VideoOnlyFirstStreamSplitsEightyEightTwelve) {
    Queue_Item item;
    // A video codec with audio "none" means an audio file will follow, so this stream fills only
    // the first 0.88 of the bar: 0.88 * 0.5 = 0.44.
    feed(item, {prog(" 50.0%", "500", "1000", "NA", "100", "5", "downloading", "NA", "NA", "avc1.640028", "none",
                     "/o/v.f1.mp4")});
    EXPECT_TRUE(item.video_only_first);
    EXPECT_NEAR(item.progress, 0.44f, 1e-6);
    EXPECT_EQ(item.stream_index, 0);
    feed(item, {prog("100.0%", "1000", "1000", "NA", "100", "0", "finished", "NA", "NA", "avc1.640028", "none",
                     "/o/v.f1.mp4")});
    EXPECT_NEAR(item.progress, 0.88f, 1e-6);
    // The new file name opens the second stream, which fills the last 0.12: 0.88 + 0.12 * 0.5 =
    // 0.94. The first stream's 1000 bytes move to done_bytes, giving 1000 + 50 downloaded out of
    // 1000 + 100.
    feed(item, {prog(" 50.0%", "50", "100", "NA", "100", "1", "downloading", "NA", "NA", "none", "mp4a.40.2",
                     "/o/v.f2.m4a")});
    EXPECT_EQ(item.stream_index, 1);
    EXPECT_EQ(item.done_bytes, 1000);
    EXPECT_EQ(item.stream_bytes, 50);
    EXPECT_EQ(item.stream_total, 100);
    EXPECT_EQ(item.downloaded_bytes, 1050);
    EXPECT_EQ(item.total_bytes, 1100);
    EXPECT_NEAR(item.progress, 0.94f, 1e-6);
    EXPECT_EQ(item.current_file, "/o/v.f2.m4a");
}

TEST(YtdlpProgressRecords, VideoOnlyNeedsCodecsOnTheFirstStream) {
    struct Case {
        const char* name;
        std::string vcodec, acodec;
        bool video_only;
    };
    // The audio codec must say "none" outright, and the video codec must be a real name; NA means
    // unknown and isn't enough. A wrong yes would stop a complete file at 0.88 with no second
    // stream to fill the rest.
    const Case cases[] = {
        {"video without audio", "avc1", "none", true}, {"both streams", "avc1", "mp4a", false},
        {"unknown audio", "avc1", "NA", false},        {"no video", "none", "none", false},
        {"unknown video", "NA", "none", false},        {"None video", "None", "none", false},
        {"empty video", "", "none", false},            {"padded none", " avc1 ", " none ", true},
    };
    for (const Case& c : cases) {
        Queue_Item item;
        feed(item, {prog("NA", "1", "10", "NA", "NA", "NA", "downloading", "NA", "NA", c.vcodec, c.acodec, "/o/a")});
        EXPECT_EQ(item.video_only_first, c.video_only) << c.name;
    }
    // A later stream never sets it.
    Queue_Item item;
    // The second record has the right codecs but another file name, so it belongs to stream 1,
    // where the flag is no longer decided.
    feed(item, {prog("NA", "1", "10", "NA", "NA", "NA", "downloading", "NA", "NA", "avc1", "mp4a", "/o/a"),
                prog("NA", "1", "10", "NA", "NA", "NA", "downloading", "NA", "NA", "avc1", "none", "/o/b")});
    EXPECT_FALSE(item.video_only_first);
}

TEST(YtdlpProgressRecords, StreamSwitchCountsTheLargerOfBytesAndTotal) {
    Queue_Item item;
    // With no total the estimate takes its place, and it may shrink from one record to the next;
    // the larger 800 is kept.
    feed(item, {prog("NA", "300", "NA", "800", "NA", "NA", "downloading", "NA", "NA", "", "", "/o/a"),
                prog("NA", "400", "NA", "600", "NA", "NA", "downloading", "NA", "NA", "", "", "/o/a")});
    EXPECT_EQ(item.stream_total, 800);  // the estimate only grows
    // The switch adds max(400, 800) = 800 to done_bytes. The new stream has no total yet, so its
    // 10 bytes count as its size and total_bytes is 800 + 10, never less than what was downloaded.
    feed(item, {prog("NA", "10", "NA", "NA", "NA", "NA", "downloading", "NA", "NA", "", "", "/o/b")});
    EXPECT_EQ(item.done_bytes, 800);
    EXPECT_EQ(item.stream_index, 1);
    EXPECT_EQ(item.stream_bytes, 10);
    EXPECT_EQ(item.stream_total, 0);
    EXPECT_EQ(item.total_bytes, 810);
    // Missing-value file names do not start a stream.
    feed(item, {prog("NA", "20", "NA", "NA", "NA", "NA", "downloading", "NA", "NA", "", "", "NA"),
                prog("NA", "30", "NA", "NA", "NA", "NA", "downloading", "NA", "NA", "", "", "  ")});
    EXPECT_EQ(item.stream_index, 1);
    // The bytes of those two records still count toward the current stream; only the file name was
    // ignored.
    EXPECT_EQ(item.stream_bytes, 30);
}

TEST(YtdlpProgressRecords, HugeSizesSaturateInsteadOfOverflowing) {
    const std::string max = "9223372036854775807";
    Queue_Item item;
    // Each switch adds another INT64_MAX to done_bytes. Signed overflow is undefined behaviour in
    // C++, so the sums have to stop at the maximum instead of wrapping to a negative size.
    feed(item, {prog("NA", max, max, "NA", "NA", "NA", "downloading", "NA", "NA", "", "", "/o/a"),
                prog("NA", max, max, "NA", "NA", "NA", "downloading", "NA", "NA", "", "", "/o/b"),
                prog("NA", max, max, "NA", "NA", "NA", "downloading", "NA", "NA", "", "", "/o/c")});
    EXPECT_EQ(item.done_bytes, INT64_MAX);
    EXPECT_EQ(item.downloaded_bytes, INT64_MAX);
    EXPECT_EQ(item.total_bytes, INT64_MAX);
    EXPECT_EQ(item.stream_index, 2);
}

TEST(YtdlpProgressRecords, FinishedRaisesTheStreamTotalToTheBytes) {
    Queue_Item item;
    // Neither total nor estimate is given, but a finished stream is as large as the bytes it got,
    // so the total becomes 500 and the fraction 500/500.
    feed(item, {prog("NA", "500", "NA", "NA", "NA", "NA", "finished", "NA", "NA", "", "", "/o/a")});
    EXPECT_EQ(item.stream_total, 500);
    EXPECT_EQ(item.total_bytes, 500);
    EXPECT_EQ(item.progress, 1.0f);
}

TEST(YtdlpProgressRecords, FileNameWithBarsIsRejoined) {
    Queue_Item item;
    // Splitting on bars breaks this name into three pieces. All from the twelfth field on are
    // joined with bars again, and then the space at the end is trimmed.
    feed(item, {prog("NA", "5", "10", "NA", "NA", "NA", "downloading", "NA", "NA", "", "", "/o/a|b|c.mp4 ")});
    EXPECT_EQ(item.current_file, "/o/a|b|c.mp4");
}

TEST(YtdlpProgressRecords, SideFileRecordsChangeOnlyTheLatestRecord) {
    for (const char* file : {"/o/v.en.vtt", "/o/v.webp.part"}) {
        Queue_Item item;
        // The record carries a fraction, a speed, "finished" and video-only codecs, so treating it
        // as media would show up in nearly all the checks below. Counting a subtitle or thumbnail
        // as a stream would also spoil the byte sums and the video and audio split.
        const std::string record = prog(" 50.0%", "500", "1000", "NA", "100", "5", "finished", "NA", "NA", "avc1", "none", file);
        feed(item, {record});
        EXPECT_TRUE(item.log.empty()) << file;  // records are not log lines
        EXPECT_EQ(item.progress_record, std::string(_ytdlp_trim(record))) << file;
        EXPECT_EQ(item.progress, 0.0f) << file;
        EXPECT_EQ(item.status, Item_Status::Queued) << file;
        EXPECT_TRUE(item.current_file.empty()) << file;
        EXPECT_FALSE(item.video_only_first) << file;
        EXPECT_EQ(item.speed, 0.0) << file;
        EXPECT_EQ(item.speed_history_count, 0) << file;
        EXPECT_EQ(item.stream_bytes, 0) << file;
    }
}

TEST(YtdlpProgressRecords, ProgressNeverGoesDown) {
    Queue_Item item;
    // The three records give 0.6 and 0.2 from fragments, then 0.05 from the percent. Fractions
    // from different sources need not agree, so the item keeps the highest one seen.
    feed(item, {prog(" 60.0%", "NA", "NA", "NA", "NA", "NA", "downloading", "6", "10", "", "", "/o/a"),
                prog(" 20.0%", "NA", "NA", "NA", "NA", "NA", "downloading", "2", "10", "", "", "/o/a"),
                prog("  5.0%", "NA", "NA", "NA", "NA", "NA", "downloading", "NA", "NA", "", "", "/o/a")});
    EXPECT_NEAR(item.progress, 0.6f, 1e-6);
    feed(item, {prog("NA", "100", "NA", "NA", "NA", "NA", "downloading", "NA", "NA", "", "", "/o/a"),
                prog("NA", "40", "NA", "NA", "NA", "NA", "downloading", "NA", "NA", "", "", "/o/a")});
    EXPECT_EQ(item.stream_bytes, 100);  // bytes of a stream never go down either
}

TEST(YtdlpProgressRecords, EtaAndStatus) {
    Queue_Item item;
    feed(item, {prog("NA", "1", "10", "NA", "NA", "42", "downloading", "NA", "NA", "", "", "/o/a")});
    EXPECT_EQ(item.eta, 42);
    // "3.9" is cut to 3; the missing and the negative values after it leave that in place.
    feed(item, {prog("NA", "1", "10", "NA", "NA", "3.9", "downloading", "NA", "NA", "", "", "/o/a"),
                prog("NA", "1", "10", "NA", "NA", "NA", "downloading", "NA", "NA", "", "", "/o/a"),
                prog("NA", "1", "10", "NA", "NA", "-4", "downloading", "NA", "NA", "", "", "/o/a")});
    EXPECT_EQ(item.eta, 3);
    EXPECT_EQ(item.status, Item_Status::Downloading);
    // A late record must not pull an item that is already merging back to Downloading.
    item.status = Item_Status::Merging;
    feed(item, {prog("NA", "1", "10", "NA", "NA", "NA", "downloading", "NA", "NA", "", "", "/o/a")});
    EXPECT_EQ(item.status, Item_Status::Merging);
}

// File and byte counts stay fixed, so records made here differ only in speed and open no new
// stream.
std::string speed_record(const std::string& speed) {
    return prog("NA", "1", "10", "NA", speed, "NA", "downloading", "NA", "NA", "", "", "/o/a");
}

TEST(YtdlpProgressSpeed, SmoothingAndUnreadableSpeeds) {
    Queue_Item item;
    ytdlp_parse_progress_line_at(item, speed_record("1048576"), 1000 * kMs);
    EXPECT_DOUBLE_EQ(item.speed, 1048576.0);
    // "0" is a readable speed, unlike "NA", and goes into the average: 72% of the old value
    // remains, 754974.72. The first reading had nothing to be averaged with and was taken as it
    // stood.
    ytdlp_parse_progress_line_at(item, speed_record("0"), 2000 * kMs);
    EXPECT_DOUBLE_EQ(item.speed, 0.72 * 1048576.0);
    for (const char* bad : {"NA", "None", "-5", "fast", "inf"}) {
        const double before = item.speed;
        const int64_t count = item.speed_history_count;
        // The last sample was at 2000 ms, so by time a new one is due at 9000 ms. The unchanged
        // count therefore shows that the unreadable speed held it back, not the interval.
        ytdlp_parse_progress_line_at(item, speed_record(bad), 9000 * kMs);
        EXPECT_EQ(item.speed, before) << bad;
        EXPECT_EQ(item.speed_history_count, count) << bad;
    }
    // A record too short to carry a speed changes nothing either.
    ytdlp_parse_progress_line_at(item, "VNPROG| 1.0%|1|10", 20000 * kMs);
    EXPECT_EQ(item.speed_history_count, 2);
}

TEST(YtdlpProgressSpeed, SamplingEveryQuarterSecondIntoSixtySlots) {
    Queue_Item item;
    ytdlp_parse_progress_line_at(item, speed_record("1048576"), 5000 * kMs);
    EXPECT_EQ(item.speed_history_count, 1);  // the first sample at once
    // The history holds MiB per second, so 1048576 bytes per second is stored as 1.
    EXPECT_FLOAT_EQ(item.speed_history[0], 1.0f);
    EXPECT_EQ(item.last_sample_time, 5000 * kMs);
    ytdlp_parse_progress_line_at(item, speed_record("1048576"), 5100 * kMs);
    ytdlp_parse_progress_line_at(item, speed_record("1048576"), 5200 * kMs);
    EXPECT_EQ(item.speed_history_count, 1);  // 100 ms apart: only the first
    // The gap is measured from the last stored sample at 5000 ms, not from the last record at 5200
    // ms. Exactly 250 ms is enough.
    ytdlp_parse_progress_line_at(item, speed_record("1048576"), 5250 * kMs);
    EXPECT_EQ(item.speed_history_count, 2);
    // The head is the slot the next sample goes into, not the newest one.
    EXPECT_EQ(item.speed_history_head, 2);

    Queue_Item ring;
    for (int i = 0; i < 61; ++i)
        ytdlp_parse_progress_line_at(ring, speed_record(std::to_string((i + 1) * 1048576)), (1 + i) * 1000 * kMs);
    // The count stops at the 60 slots while the head wraps: after 61 writes it is 61 mod 60 = 1.
    // Speeds rise with each step, so the newest sample, in slot 0, is above the 60th in slot 59.
    EXPECT_EQ(ring.speed_history_count, 60);
    EXPECT_EQ(ring.speed_history_head, 1);
    // Slot 0 held the first sample and now holds the 61st (smoothed) one.
    EXPECT_GT(ring.speed_history[0], ring.speed_history[59]);
    // The history stores the smoothed speed, the same value as item.speed, not the raw number from
    // the record.
    EXPECT_FLOAT_EQ(ring.speed_history[0], static_cast<float>(ring.speed / 1048576.0));
}

TEST(YtdlpProgressSpeed, ClockSetBackStillSamples) {
    Queue_Item item;
    ytdlp_parse_progress_line_at(item, speed_record("10"), 9000 * kMs);
    // The elapsed time is now -8 s. With a plain test for at least 250 ms, no sample would be
    // taken until the clock had caught up again.
    ytdlp_parse_progress_line_at(item, speed_record("10"), 1000 * kMs);
    EXPECT_EQ(item.speed_history_count, 2);
}

TEST(YtdlpProgressSpeed, PushClampsNegativeSamples) {
    Queue_Item item;
    _push_speed_sample(item, -3.0f);
    // A negative sample is stored as 0 instead of dropped, so it still takes a slot and counts.
    EXPECT_EQ(item.speed_history[0], 0.0f);
    EXPECT_EQ(item.speed_history_count, 1);
}

TEST(YtdlpProgressSpeed, WallClockVersionSamplesToo) {
    Queue_Item item;
    ytdlp_parse_progress_line(item, speed_record("2097152"));
    EXPECT_EQ(item.speed_history_count, 1);
    EXPECT_FLOAT_EQ(item.speed_history[0], 2.0f);
    // The bound is 1.6 billion seconds in nanoseconds, so last_sample_time must be wall time since
    // the Unix epoch and not a count from process start.
    EXPECT_GT(item.last_sample_time, 1'600'000'000LL * 1'000'000'000LL);
}

TEST(YtdlpSmoothProgress, EasesByStatus) {
    Downloader d;
    // The queue and the local variables below hold the same raw pointers, so the test can read
    // each item after a smoothing step. All those reads come before ytdlp_shutdown.
    auto add = [&](Item_Status s, float progress, float shown) {
        auto* it = new Queue_Item();
        it->status = s;
        it->progress = progress;
        it->display_progress = shown;
        d.queue.push_back(it);
        return it;
    };
    Queue_Item* downloading = add(Item_Status::Downloading, 1.0f, 0.0f);
    Queue_Item* almost = add(Item_Status::Downloading, 0.5f, 0.4995f);
    Queue_Item* ahead = add(Item_Status::Downloading, 0.2f, 0.6f);
    Queue_Item* merging = add(Item_Status::Merging, 0.3f, 0.3f);
    Queue_Item* completed = add(Item_Status::Completed, 0.3f, 0.3f);
    Queue_Item* queued = add(Item_Status::Queued, 0.5f, 0.5f);
    Queue_Item* failed = add(Item_Status::Failed, 0.5f, 0.25f);
    Queue_Item* cancelled = add(Item_Status::Cancelled, 0.5f, 0.25f);

    ytdlp_smooth_progress(d, 0.05);
    // Easing covers 1 - exp(-10 * dt) of the remaining gap. For 0.05 s that is 1 - exp(-0.5),
    // about 0.393, here of a gap of 1. Using the frame time this way keeps the speed of the bar
    // the same at different frame rates.
    const float a = static_cast<float>(1.0 - std::exp(-0.5));
    EXPECT_NEAR(downloading->display_progress, a, 1e-6);
    // Easing by a share of the gap would only creep toward the target, so a small gap, here
    // 0.0005, is closed in one step.
    EXPECT_EQ(almost->display_progress, 0.5f);  // within 0.001: snaps
    EXPECT_EQ(ahead->display_progress, 0.6f);   // never eases backwards
    EXPECT_EQ(merging->display_progress, 1.0f);
    EXPECT_EQ(completed->display_progress, 1.0f);
    // A queued item shows an empty bar whatever its progress says, while the failed and cancelled
    // ones below stay where they stopped.
    EXPECT_EQ(queued->display_progress, 0.0f);
    EXPECT_EQ(failed->display_progress, 0.25f);
    EXPECT_EQ(cancelled->display_progress, 0.25f);

    // Frame times are clamped to 0.001..0.1 s; nonsense counts as the shortest.
    downloading->display_progress = 0.0f;
    // 5 s is cut to 0.1 s, which gives 1 - exp(-1), about 0.632. Without the limit, one long pause
    // would send the bar almost to its target in a single frame.
    ytdlp_smooth_progress(d, 5.0);
    EXPECT_NEAR(downloading->display_progress, 1.0 - std::exp(-1.0), 1e-6);
    downloading->display_progress = 0.0f;
    // NaN compares false with both limits, so a plain clamp would let it through and
    // display_progress would become NaN too. As 0.001 s it gives about 0.00995.
    ytdlp_smooth_progress(d, NAN);
    EXPECT_NEAR(downloading->display_progress, 1.0 - std::exp(-0.01), 1e-6);
    ytdlp_shutdown(d);
}

// ---------------------------------------------------------------------------------------------
// Recorded runs
// ---------------------------------------------------------------------------------------------

struct Recording {
    // The group and directory, such as "upstream/d01_a_mp4_direct"; the tests below find a
    // recording by this text.
    std::string name;
    std::vector<std::string> lines;
    int exit_code = 0;
};

std::vector<Recording> download_recordings() {
    std::vector<Recording> out;
    for (const std::string group : {"upstream", "debian"}) {
        for (const std::string& name : platform_list_dir(test::ytdlp_fixture_dir(group))) {
            // Only directories whose names start with d, f or x hold runs for these tests; other
            // fixtures in the same groups are passed over.
            if (name.empty() || (name[0] != 'd' && name[0] != 'f' && name[0] != 'x')) continue;
            Recording r;
            r.name = group + "/" + name;
            const std::string dir = test::ytdlp_fixture_dir(r.name);
            std::string text, code;
            if (!platform_read_file(dir + "/output.txt", text)) continue;
            platform_read_file(dir + "/exit_code.txt", code);
            // atoi stops at the line break after the number and gives 0 for text without one, so a
            // recording with an empty exit code counts as a success.
            r.exit_code = std::atoi(code.c_str());
            r.lines = test::nonempty_lines(text);
            out.push_back(std::move(r));
        }
    }
    return out;
}

// Replays a recording the way the worker does: claimed item, lines in order, lock held.
Queue_Item replay(const Recording& r) {
    Downloader d;
    Queue_Item item;
    // Set before the first line, as a claimed item would have it. A run without post-processing
    // must therefore end as Downloading, not Queued.
    item.status = Item_Status::Downloading;
    std::lock_guard<std::mutex> hold(d.lock);
    feed(item, r.lines);
    return item;
}

TEST(YtdlpRecordings, EveryRecordedRunGivesAPlausibleItem) {
    const std::vector<Recording> recs = download_recordings();
    // Without this, an empty or misplaced fixture directory would make the loop below check
    // nothing and pass.
    ASSERT_GE(recs.size(), 20u);
    for (const Recording& r : recs) {
        SCOPED_TRACE(r.name);
        const Queue_Item item = replay(r);
        // What the recording itself says, read plainly.
        std::string last_file, first_id, last_title, last_error;
        bool post_processed = false;
        size_t records = 0;
        std::string last_record;
        for (const std::string& line : r.lines) {
            if (line.starts_with("VNPROG|")) last_record = std::string(_ytdlp_trim(line));
            if (line.starts_with("VNFILE|")) last_file = line.substr(7);
            // The first id is kept but the last title and file, matching the rules the parser has
            // for repeated markers.
            if (line.starts_with("VNID:") && first_id.empty()) first_id = line.substr(5);
            if (line.starts_with("VNTITLE:")) last_title = line.substr(8);
            if (line.starts_with("ERROR:")) last_error = std::string(_ytdlp_trim(line.substr(6)));
            // Usage errors come from the option parser without the ERROR: prefix and are kept as
            // the whole line, while for ERROR: only the text after it is kept.
            if (line.starts_with("yt-dlp: error: ")) last_error = line;
            if (line.starts_with("VNPROG|")) ++records;
            // "[Fixup" has no closing bracket on purpose, so that it matches [FixupM3u8],
            // [FixupM4a] and the like.
            for (const char* p : {"[Merger]", "[ExtractAudio]", "[EmbedThumbnail]", "[EmbedSubtitle]",
                                  "[ModifyChapters]", "[VideoRemuxer]", "[Fixup"})
                if (line.starts_with(p)) post_processed = true;
        }
        // Every line but the progress records is in the log; of those only the latest is kept.
        EXPECT_EQ(item.log.size(), std::min<size_t>(r.lines.size() - records, 500));
        EXPECT_EQ(item.progress_record, last_record);
        EXPECT_EQ(item.title, last_title);
        EXPECT_EQ(item.video_id, first_id);
        EXPECT_EQ(item.error, last_error);
        EXPECT_EQ(item.status, post_processed ? Item_Status::Merging : Item_Status::Downloading);
        if (!last_file.empty()) {
            EXPECT_EQ(item.output_path, last_file);
        }
        // A run that ended well and named its final file must show a full bar, whichever source
        // its fractions came from.
        if (r.exit_code == 0 && !last_file.empty()) {
            EXPECT_FLOAT_EQ(item.progress, 1.0f);
        }
        EXPECT_GE(item.progress, 0.0f);
        EXPECT_LE(item.progress, 1.0f);
        EXPECT_LE(item.downloaded_bytes, item.total_bytes);
        // Bytes of finished streams plus those of the current one; a switch between streams must
        // not lose or double any.
        EXPECT_EQ(item.downloaded_bytes, item.done_bytes + item.stream_bytes);
        if (records > 1) {
            EXPECT_GT(item.speed_history_count, 0);
        }
        // Failed runs stopped before any transfer began. The exception, 137, is 128 + 9, the way a
        // shell reports a process ended by SIGKILL, which can strike in the middle of a download.
        if (r.exit_code != 0 && r.exit_code != 137) {
            EXPECT_EQ(records, 0u);
        }
        if (r.name.starts_with("upstream/f0") && r.exit_code == 1) {
            EXPECT_FALSE(item.error.empty());
        }
    }
}

struct Expected_Run {
    // Must equal Recording::name exactly, group included.
    const char* name;
    Item_Status status;
    float progress;
    int64_t downloaded, total, done, stream_index;
    bool video_only_first;
    int64_t duration;
    // Only the end of the path is compared, so the expectation doesn't depend on the directory a
    // run was recorded in.
    const char* output_suffix;
};

TEST(YtdlpRecordings, SelectedRunsInDetail) {
    // In the merge runs the first stream's 7639380 bytes plus 359080 of the second make 7998460.
    // The playlist run adds two videos the same way, 1402975 + 415231, with no video-only flag.
    // The already downloaded file reaches 1.0 with 0 bytes fetched, and the killed run stops near
    // 0.166.
    const Expected_Run runs[] = {
        {"upstream/d01_a_mp4_direct", Item_Status::Downloading, 1.0f, 1402975, 1402975, 0, 0, false, 0,
         "/sample [sample].mp4"},
        {"upstream/d05_b_hls_merge", Item_Status::Merging, 1.0f, 7998460, 7998460, 7639380, 1, true, 20,
         "/master [master].mp4"},
        {"upstream/d09_d_mp3_mp4", Item_Status::Merging, 1.0f, 1402975, 1402975, 0, 0, false, 0,
         "/sample [sample].mp3"},
        {"upstream/d17_b_subs_hls", Item_Status::Merging, 1.0f, 7998460, 7998460, 7639380, 1, true, 20,
         "/master [master].mp4"},
        {"upstream/d21_a_multi_playlist", Item_Status::Downloading, 1.0f, 1818206, 1818206, 1402975, 1, false, 0,
         "/Two videos on one page (2) [multi-2].mp4"},
        {"upstream/d24_a_mp4_already_downloaded", Item_Status::Downloading, 1.0f, 0, 1402975, 0, 0, false, 0,
         "/sample [sample].mp4"},
        {"upstream/f04_b_no_ffmpeg_merge", Item_Status::Downloading, 1.0f, 7998460, 7998460, 7639380, 1, true, 20,
         "/master [master].mp4"},
        {"upstream/f06_a_killed_mp4", Item_Status::Downloading, 232396.0f / 1402975.0f, 232396, 1402975, 0, 0, false,
         0, "/sample [sample].mp4"},
        {"debian/d05_b_hls_merge", Item_Status::Downloading, 1.0f, 7998460, 7998460, 7639380, 1, true, 0,
         "/master [master].mp4"},
    };
    const std::vector<Recording> recs = download_recordings();
    for (const Expected_Run& e : runs) {
        SCOPED_TRACE(e.name);
        auto it = std::find_if(recs.begin(), recs.end(), [&](const Recording& r) { return r.name == e.name; });
        // ASSERT instead of EXPECT: going on would dereference the end iterator in the next line.
        ASSERT_NE(it, recs.end());
        const Queue_Item item = replay(*it);
        EXPECT_EQ(item.status, e.status);
        EXPECT_NEAR(item.progress, e.progress, 1e-6);
        EXPECT_EQ(item.downloaded_bytes, e.downloaded);
        EXPECT_EQ(item.total_bytes, e.total);
        EXPECT_EQ(item.done_bytes, e.done);
        EXPECT_EQ(item.stream_index, e.stream_index);
        EXPECT_EQ(item.video_only_first, e.video_only_first);
        EXPECT_EQ(item.duration, e.duration);
        const std::string suffix = e.output_suffix;
        // Has to come before the substr below: the sizes are unsigned, so a shorter path would
        // wrap the subtraction to a huge offset and substr would throw.
        ASSERT_GE(item.output_path.size(), suffix.size());
        EXPECT_EQ(item.output_path.substr(item.output_path.size() - suffix.size()), suffix);
        EXPECT_TRUE(item.channel.empty());  // the generic extractor reports no uploader
    }
}

TEST(YtdlpRecordings, FailuresCarryTheErrorText) {
    const std::vector<Recording> recs = download_recordings();
    struct Case {
        const char* name;
        const char* error;
    };
    // The expected text shows where each message is cut: "ERROR: " is gone, but the extractor's
    // own "[generic]" tag remains.
    const Case cases[] = {
        {"upstream/f01_a_http404",
         "[generic] missing: Unable to download webpage: HTTP Error 404: File not found (caused by <HTTPError 404: "
         "File not found>)"},
        {"upstream/f03_a_unsupported_page", "Unsupported URL: http://127.0.0.1:8765/plain.html"},
        {"debian/x00_exact_argv_with_no_quiet", "yt-dlp: error: no such option: --no-quiet"},  // a usage line
    };
    for (const Case& c : cases) {
        auto it = std::find_if(recs.begin(), recs.end(), [&](const Recording& r) { return r.name == c.name; });
        ASSERT_NE(it, recs.end()) << c.name;
        const Queue_Item item = replay(*it);
        EXPECT_EQ(item.error, c.error) << c.name;
        // These runs failed before any media was fetched, so nothing may have moved the bar.
        EXPECT_EQ(item.progress, 0.0f) << c.name;
    }
}

// Cut, spliced and byte-flipped versions of real lines: nothing may crash (the sanitizer builds
// run this too) and the item's invariants hold throughout.
TEST(YtdlpRecordings, MangledLinesKeepTheItemConsistent) {
    std::vector<std::string> pool;
    for (const Recording& r : download_recordings())
        for (const std::string& l : r.lines) pool.push_back(l);
    ASSERT_FALSE(pool.empty());
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&]() {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    // One item takes all 20000 lines, so damage from one bad line would carry over and be caught
    // by the checks after later ones.
    Queue_Item item;
    item.status = Item_Status::Downloading;
    float last_progress = 0.0f;
    int64_t t = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string line = pool[next() % pool.size()];
        switch (next() % 5) {
            // The + 1 allows a cut of any length from nothing to the whole line, and keeps the
            // divisor above zero when the line is empty.
            case 0: line = line.substr(0, next() % (line.size() + 1)); break;
            case 1: line = line.substr(next() % (line.size() + 1)); break;
            case 2:
                // The check for an empty line is needed because a remainder by zero is undefined.
                if (!line.empty()) line[next() % line.size()] = static_cast<char>(next() & 0xFF);
                break;
            // Joining with a bar adds further fields to a progress record, so text from a second
            // line lands in places meant for numbers or file names.
            case 3: line += "|" + pool[next() % pool.size()]; break;
            default: break;
        }
        // Time moves on 100 ms per line, so some speeds arrive too early to be sampled and others
        // don't, and both paths get mangled input.
        ytdlp_parse_progress_line_at(item, line, t += 100 * kMs);
        ASSERT_GE(item.progress, last_progress) << line;
        ASSERT_LE(item.progress, 1.0f) << line;
        ASSERT_LE(item.downloaded_bytes, item.total_bytes) << line;
        ASSERT_LE(item.speed_history_count, 60);
        // The head is used as an index for the next write, so it must stay below 60, while the
        // count may reach 60.
        ASSERT_LT(item.speed_history_head, 60);
        ASSERT_LE(item.log.size(), 500u);
        // The speed is averaged with its previous value, so one infinity or NaN would stay in it
        // from then on.
        ASSERT_TRUE(std::isfinite(item.speed)) << line;
        last_progress = item.progress;
    }
}

}  // namespace
}  // namespace vantle
