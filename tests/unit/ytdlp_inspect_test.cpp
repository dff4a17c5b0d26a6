// Metadata inspection: typed JSON reads, the decision and publishing rules on recorded and small
// synthetic metadata, and the worker against the fake yt-dlp (supersede, dismiss, missing tool).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "media_downloads.h"
#include "media_fixture.h"
#include "ytdlp_json.h"
#include "ytdlp_ops.h"

using namespace vantle;
using namespace vantle::test;

namespace {

// Replays a saved run through the evaluator without starting a process: the folder holds the exit
// code and the complete output as text. std::stoi throws when the exit code file is missing or not
// a number, which GoogleTest reports as a failure of the test.
Inspect_Outcome _eval_fixture(const std::string& name, const std::string& url, bool full = false) {
    std::string dir = ytdlp_fixture_dir(name);
    return _inspect_evaluate(std::stoi(file_text(dir + "/exit_code.txt")), file_text(dir + "/output.txt"), url,
                             full, 1);
}

// Evaluates hand-written metadata as if yt-dlp had exited with 0. The 7 passed last comes back in
// the fallback thumbnail keys, vid_7 and pl_7, which later tests look for.
Inspect_Outcome _eval_json(const std::string& json, const std::string& url = "http://127.0.0.1/x", bool full = false) {
    return _inspect_evaluate(0, json, url, full, 7);
}

// Keeps the parser next to the object on purpose: a simdjson DOM object points into memory owned
// by its parser and is only usable while that parser lives and parses nothing else.
struct Parsed {
    simdjson::dom::parser parser;
    simdjson::dom::object obj;
    explicit Parsed(const std::string& json) { EXPECT_EQ(parser.parse(json).get(obj), simdjson::SUCCESS); }
};

}  // namespace

TEST(YtdlpJson, AccessorsKeepTypesApart) {
    Parsed p(R"({"s":"text","e":"","n":null,"i":42,"neg":-7,"f":212.7,"nf":-3.9,"big":18446744073709551615,)"
             R"("huge":1e300,"b":true,"si":"5","fps":25,"o":{}})");
    // A string accessor gives the default for null, for a number and for an absent member alike,
    // with no conversion from number to text.
    EXPECT_EQ(_json_string(p.obj, "s", "d"), "text");
    EXPECT_EQ(_json_string(p.obj, "e", "d"), "");  // an empty string is still a string
    EXPECT_EQ(_json_string(p.obj, "n", "d"), "d");
    EXPECT_EQ(_json_string(p.obj, "i", "d"), "d");
    EXPECT_EQ(_json_string(p.obj, "absent", "d"), "d");
    EXPECT_TRUE(_json_is_string(p.obj, "e"));
    EXPECT_FALSE(_json_is_string(p.obj, "n"));

    // Fractions are cut towards zero, so 212.7 gives 212 and -3.9 gives -3, and values above the
    // range stop at INT64_MAX. A boolean, a number in quotes, null, an object and an absent member
    // all read as 0.
    struct Row {
        const char* name;
        int64_t want;
    } rows[] = {{"i", 42},          {"neg", -7}, {"f", 212},  {"nf", -3},  {"big", INT64_MAX},
                {"huge", INT64_MAX}, {"b", 0},    {"si", 0},   {"n", 0},    {"absent", 0}, {"o", 0}};
    for (const Row& r : rows) EXPECT_EQ(_json_int(p.obj, r.name), r.want) << r.name;
    EXPECT_FLOAT_EQ(_json_fps(p.obj), 25.0f);

    struct Fps {
        const char* json;
        float want;
    } fps[] = {{R"({"fps":29.97})", 29.97f}, {R"({"fps":null})", 0}, {R"({"fps":"30"})", 0}, {R"({})", 0}};
    // The frame rate accepts whole and fractional numbers, but a number written as text is
    // ignored, just as in _json_int.
    for (const Fps& f : fps) {
        Parsed q(f.json);
        EXPECT_FLOAT_EQ(_json_fps(q.obj), f.want) << f.json;
    }
}

TEST(YtdlpInspect, ErrorMessageCutsAtCharacterBoundary) {
    // 318 ASCII bytes, then three-byte characters: byte 320 falls inside the second one.
    std::string text = "ERROR:   " + std::string(318, 'a') + "\xED\x95\x9C\xED\x95\x9C\xED\x95\x9C tail\n";
    // The prefix and the spaces after it go first, so the limit of 320 bytes applies to what is
    // left. The first three-byte character would take bytes 318 to 320 and end one byte too late,
    // so the text stops after the 318 letters.
    std::string msg = _inspect_error_message(text, 1);
    EXPECT_LE(msg.size(), 320u);
    EXPECT_EQ(msg, std::string(318, 'a'));  // the split character is dropped whole

    // The counterpart that just fits: 317 letters and one three-byte character make exactly 320
    // bytes, so the character stays and only the zz is cut.
    std::string exact = "ERROR: " + std::string(317, 'b') + "\xED\x95\x9C" + "zz";
    EXPECT_EQ(_inspect_error_message(exact, 1), std::string(317, 'b') + "\xED\x95\x9C");

    // Output of nothing but white space counts as empty, and the exit code is then the only thing
    // left to report.
    EXPECT_EQ(_inspect_error_message(" \n\t", 1), "yt-dlp inspection failed (exit code 1)");
    EXPECT_EQ(_inspect_error_message("", 2), "yt-dlp inspection failed (exit code 2)");
    // yt-dlp's reason alone: no trailing "null" from stdout, no doubled prefix.
    EXPECT_EQ(_inspect_error_message("ERROR: gone\nnull\n", 1), "gone");
}

TEST(YtdlpInspect, FailuresFromExitCodeAndOutput) {
    struct Case {
        const char* name;
        int exit_code;
        const char* output;
        const char* error;
        // Whether the failure is also meant for the console. In this table it is false just for
        // the two cases where the run itself ended with 0 and its JSON could not be parsed.
        bool console;
    } cases[] = {
        {"exit 1 without output", 1, "", "yt-dlp inspection failed (exit code 1)", true},
        {"exit 0 without an object", 0, "null\n", "yt-dlp inspection failed (exit code 0)", true},
        {"non-zero exit with JSON", 1, "{\"id\":\"x\"}", "yt-dlp inspection failed (exit code 1)", true},
        {"last ERROR line of several", 1, "WARNING: w\nERROR: first\nnull\nERROR: ERROR: second\n", "second", true},
        {"usage line", 2, "Usage: yt-dlp [OPTIONS] URL [URL...]\n\nyt-dlp: error: no such option: --js-runtimes\n",
         "yt-dlp: error: no such option: --js-runtimes", true},
        {"traceback", 1,
         "Traceback (most recent call last):\n  File \"cookies.py\", line 3, in x\nsqlite3.OperationalError: database "
         "is locked\n",
         "sqlite3.OperationalError: database is locked", true},
        {"broken JSON", 0, "WARNING: x\n{\"id\": ", "Failed to parse yt-dlp JSON metadata", false},
        {"trailing text after JSON", 0, "{\"id\":\"x\"} trailing", "Failed to parse yt-dlp JSON metadata", false},
    };
    // The cases fix an order of choice: the last ERROR line wins, with a repeated prefix removed;
    // without one, the last line of the output is used, as for the usage text and the traceback;
    // without any usable line, the text with the exit code. JSON of a single video does not rescue
    // a run that exited with 1.
    for (const Case& c : cases) {
        Inspect_Outcome o = _inspect_evaluate(c.exit_code, c.output, "http://127.0.0.1/a", false, 1);
        EXPECT_TRUE(o.failed) << c.name;
        EXPECT_EQ(o.error, c.error) << c.name;
        EXPECT_EQ(o.console_error, c.console) << c.name;
    }
}

TEST(YtdlpInspect, RecordedHttp404FailsWithYtdlpsOwnMessage) {
    for (const char* name : {"upstream/j07_dump_http404", "debian/j07_dump_http404"}) {
        Inspect_Outcome o = _eval_fixture(name, "http://127.0.0.1:8765/missing.mp4");
        EXPECT_TRUE(o.failed) << name;
        // Position 0 shows that the ERROR prefix was removed, since the extractor's name in
        // brackets now comes first.
        EXPECT_EQ(o.error.rfind("[generic]", 0), 0u) << o.error;
        // The hint comes with a stable key, so this test does not depend on the wording shown to
        // the user.
        EXPECT_EQ(o.hint.key, "http_404");
        EXPECT_NE(o.error.find("HTTP Error 404"), std::string::npos);
        EXPECT_LE(o.error.size(), 320u);
    }
}

// Direct files report "vcodec": null and no acodec: the row stays, with unknown codecs.
TEST(YtdlpInspect, RecordedDirectMp4KeepsItsFormatWithUnknownCodecs) {
    Inspect_Outcome o = _eval_fixture("upstream/j01_dump_mp4", "http://127.0.0.1:8765/sample.mp4");
    ASSERT_FALSE(o.failed) << o.error;
    EXPECT_FALSE(o.is_playlist);
    EXPECT_EQ(o.video_id, "sample");
    EXPECT_EQ(o.title, "sample");
    // Without a list, the video's own id serves as thumbnail key.
    EXPECT_EQ(o.thumb_key, "sample");
    EXPECT_EQ(o.thumb_url, "");  // not YouTube and no thumbnail in the metadata
    ASSERT_EQ(o.formats.size(), 1u);
    const Format_Row& f = o.formats[0];
    EXPECT_EQ(f.format_id, "mp4");
    EXPECT_EQ(f.ext, "mp4");
    EXPECT_EQ(f.vcodec, "unknown");
    EXPECT_EQ(f.acodec, "unknown");
    // Unknown is not the same as none: only a video codec reported as "none" marks a row as audio,
    // so a direct file with missing codec data still counts as video.
    EXPECT_FALSE(f.audio_only);
    EXPECT_EQ(f.resolution, "unknown");
}

TEST(YtdlpInspect, RecordedHlsHasAudioRowAndBestFirst) {
    for (const char* name : {"upstream/j03_dump_hls", "debian/j03_dump_hls"}) {
        Inspect_Outcome o = _eval_fixture(name, "http://127.0.0.1:8765/hls/master.m3u8");
        ASSERT_FALSE(o.failed) << o.error;
        // Two rows are needed so that the first and the last are different formats in the checks
        // below.
        ASSERT_GE(o.formats.size(), 2u) << name;
        // yt-dlp lists the audio rendition first; reversed, it is last.
        const Format_Row& audio = o.formats.back();
        EXPECT_TRUE(audio.audio_only) << name;
        EXPECT_EQ(audio.vcodec, "none");
        EXPECT_EQ(audio.acodec, "unknown");  // no acodec member for the HLS audio rendition
        EXPECT_EQ(audio.resolution, "audio only");
        // The order of yt-dlp's list is turned round, which puts the format it listed last, its
        // best one, at index 0, where the preview's default selection points.
        EXPECT_FALSE(o.formats.front().audio_only);
    }
}

TEST(YtdlpInspect, RecordedDashAndFlatPlaylist) {
    Inspect_Outcome dash = _eval_fixture("upstream/j04_dump_dash", "http://127.0.0.1:8765/dash/manifest.mpd");
    ASSERT_FALSE(dash.failed);
    ASSERT_FALSE(dash.formats.empty());
    EXPECT_TRUE(dash.formats.back().audio_only);
    // Here the manifest names the audio codec, so it is passed on as it stands, unlike the HLS
    // recording, where it reads unknown.
    EXPECT_EQ(dash.formats.back().acodec, "mp4a.40.2");

    Inspect_Outcome multi = _eval_fixture("upstream/j05_flat_multi", "http://127.0.0.1:8765/multi.html", true);
    ASSERT_FALSE(multi.failed);
    EXPECT_TRUE(multi.is_playlist);
    EXPECT_EQ(multi.playlist_title, "Two videos on one page");
    EXPECT_EQ(multi.title, "Two videos on one page");
    ASSERT_EQ(multi.entries.size(), 2u);
    // Entries arrive unselected, with a complete address each, so that an entry can be queued
    // later without the list it came from.
    for (const Playlist_Entry& e : multi.entries) {
        EXPECT_FALSE(e.id.empty());
        EXPECT_FALSE(e.selected);
        EXPECT_EQ(e.url.rfind("http", 0), 0u) << e.url;
    }
    // Not YouTube: the metadata's own picture, not one built from the entry id.
    EXPECT_EQ(multi.thumb_url, "http://127.0.0.1:8765/thumb.jpg");
    // Key and address have different sources here: the picture belongs to the list, but it is
    // stored under the id of the first entry.
    EXPECT_EQ(multi.thumb_key, multi.entries[0].id);
}

TEST(YtdlpInspect, FormatFilteringResolutionAndSizes) {
    // Nine elements go in and five rows come out. The storyboards, the row with neither video nor
    // audio and the element that is not an object are dropped. sb1 names two codecs, so the rule
    // for rows without streams would not have removed it.
    Inspect_Outcome o = _eval_json(R"({"id":"v1","title":"T","formats":[
        {"format_id":"sb0","ext":"mhtml","format_note":"storyboard","vcodec":"none","acodec":"none"},
        {"format_id":"sb1","ext":"webp","format_note":"storyboard low","vcodec":"x","acodec":"y"},
        {"format_id":"nn","ext":"mp4","vcodec":"none","acodec":"none"},
        {"format_id":"a128","ext":"m4a","vcodec":"none","acodec":"mp4a","abr":128,"filesize_approx":5000},
        {"format_id":"a0","ext":"m4a","vcodec":"none","acodec":"opus","resolution":"audio only"},
        {"format_id":"v1080","ext":"mp4","vcodec":"avc1","acodec":"none","width":1920,"height":1080,"fps":30,
         "filesize":123456,"filesize_approx":1},
        {"format_id":"res","ext":"mp4","vcodec":"avc1","acodec":"mp4a","resolution":"640x360","fps":25.0},
        {"format_id":"bare","ext":"mp4","vcodec":"avc1","acodec":"mp4a","filesize":0},
        "not an object"
    ]})");
    ASSERT_FALSE(o.failed);
    // Expected rows in reversed input order. Size is taken from filesize, as for v1080, where the
    // approximate value of 1 is ignored, and from filesize_approx when the exact one is absent, as
    // for a128. Resolution prefers width and height, then the resolution text, then "unknown".
    struct Want {
        const char* id;
        const char* resolution;
        bool audio_only;
        int64_t filesize;
        float fps;
    } want[] = {
        {"bare", "unknown", false, 0, 0},         {"res", "640x360", false, 0, 25},
        {"v1080", "1920x1080", false, 123456, 30}, {"a0", "audio only", true, 0, 0},
        {"a128", "audio 128k", true, 5000, 0},
    };
    ASSERT_EQ(o.formats.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(o.formats[i].format_id, want[i].id) << i;
        EXPECT_EQ(o.formats[i].resolution, want[i].resolution) << want[i].id;
        EXPECT_EQ(o.formats[i].audio_only, want[i].audio_only) << want[i].id;
        EXPECT_EQ(o.formats[i].filesize, want[i].filesize) << want[i].id;
        EXPECT_FLOAT_EQ(o.formats[i].fps, want[i].fps) << want[i].id;
    }
}

TEST(YtdlpInspect, SingleVideoFieldsAndDefaults) {
    Inspect_Outcome o = _eval_json(
        R"({"id":"abc","uploader":null,"channel":"Chan","duration":212.7,"view_count":1234,"upload_date":"20240102"})");
    ASSERT_FALSE(o.failed);
    EXPECT_EQ(o.title, "Untitled Video");
    EXPECT_EQ(o.channel, "Chan");  // uploader is not text, so channel is used
    // The fraction is cut, not rounded: 212.7 seconds become 212.
    EXPECT_EQ(o.duration, 212);
    EXPECT_EQ(o.view_count, 1234);
    EXPECT_EQ(o.upload_date, "20240102");

    Inspect_Outcome up = _eval_json(R"({"id":"abc","uploader":"","channel":"Chan"})");
    EXPECT_EQ(up.channel, "");  // uploader present as text wins, even empty

    Inspect_Outcome noid = _eval_json(R"({"title":"x"})");
    // Without an id the key is built from the number passed to the evaluator, so the preview still
    // has a key for its picture while video_id stays empty.
    EXPECT_EQ(noid.thumb_key, "vid_7");
    EXPECT_EQ(noid.video_id, "");
}

// Python writes integers of any size and lone surrogate escapes for bytes it could not decode;
// simdjson refuses both. The preview stays: such numbers read as absent, such text gets U+FFFD.
TEST(YtdlpInspect, OversizedIntegersAndLoneSurrogatesKeepThePreview) {
    // Both defects appear at the top level, in a nested format and in an array, next to valid
    // values such as like_count, the largest unsigned 64-bit number. One bad value must not cost
    // the user the whole preview.
    Inspect_Outcome o = _eval_json(
        R"({"id":"abc","title":"caf\udcff \ud83c\udfac end\udc80","channel":"\ud800x","view_count":123456789012345678901234567890,)"
        R"("duration":-99999999999999999999,"like_count":18446744073709551615,"upload_date":"20240102",)"
        R"("formats":[{"format_id":"18","ext":"mp4","height":360,"vcodec":"avc1","acodec":"mp4a",)"
        R"("filesize":999999999999999999999999,"tbr":1.5e3,"extra":[1,-9223372036854775809,{"n":1e3}]}]})");
    ASSERT_FALSE(o.failed) << o.error;
    EXPECT_EQ(o.title, "caf\xEF\xBF\xBD \xF0\x9F\x8E\xAC end\xEF\xBF\xBD");  // a real pair stays the character it names
    EXPECT_EQ(o.channel, "\xEF\xBF\xBDx");
    // A number too large for the parser is turned into null first and so reads as 0. This differs
    // from 18446744073709551615, which still parses and is limited to INT64_MAX by _json_int.
    EXPECT_EQ(o.view_count, 0);
    EXPECT_EQ(o.duration, 0);
    EXPECT_EQ(o.upload_date, "20240102");
    ASSERT_EQ(o.formats.size(), 1u);
    EXPECT_EQ(o.formats[0].filesize, 0);

    // A list keeps its entries the same way.
    Inspect_Outcome pl = _eval_json(
        R"({"_type":"playlist","title":"L\udcff","entries":[{"id":"a","title":"A","view_count":1e2},)"
        R"({"id":"b","title":"B\udcfe","duration":340282366920938463463374607431768211456}]})");
    ASSERT_FALSE(pl.failed) << pl.error;
    EXPECT_EQ(pl.playlist_title, "L\xEF\xBF\xBD");
    ASSERT_EQ(pl.entries.size(), 2u);
    // Mending one entry must not drop it or shift the others, because entries are addressed by
    // their position.
    EXPECT_EQ(pl.entries[1].title, "B\xEF\xBF\xBD");

    // What is broken beyond those two still fails as before.
    EXPECT_TRUE(_eval_json(R"({"id":"abc","title":"x",})").failed);
    // A trailing comma and an unknown escape are not things Python's JSON writer produces, so the
    // lenient copy leaves them alone and the parse error stands.
    EXPECT_TRUE(_eval_json(R"({"id":"abc","title":"x\q"})").failed);
}

TEST(YtdlpJson, LenientCopyMendsOnlyWhatPythonWrites) {
    // The number limits are exact: 18446744073709551615 and -9223372036854775808 stay, one step
    // beyond either becomes null, and digits inside a string are left alone. An escape is replaced
    // unless a high surrogate is directly followed by a low one, so the swapped pair gives two
    // replacements.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {R"({"a":1,"b":-2,"c":1.5e10,"d":"x"})", R"({"a":1,"b":-2,"c":1.5e10,"d":"x"})"},
        {R"([18446744073709551615,18446744073709551616])", R"([18446744073709551615,null])"},
        {R"([-9223372036854775808,-9223372036854775809])", R"([-9223372036854775808,null])"},
        {R"(["123456789012345678901234567890"])", R"(["123456789012345678901234567890"])"},  // text stays
        {R"(["\udcff","\ud83c\udfac","\ud83c","\ud83cx","\udc00\ud800"])",
         R"(["\ufffd","\ud83c\udfac","\ufffd","\ufffdx","\ufffd\ufffd"])"},
        {R"(["\\udcff","\"\udcff"])", R"(["\\udcff","\"\ufffd"])"},  // an escaped backslash is no escape
        {"[\"a\xff\"]", "[\"a\xEF\xBF\xBD\"]"},
        {"[\"unterminated \\", "[\"unterminated \\"},
    };
    // The last case ends in the middle of an escape. It must come back unchanged, which means that
    // the copy may not look for a character behind the final backslash.
    for (const auto& c : cases) EXPECT_EQ(_json_lenient_copy(c.in), c.out) << c.in;
}

TEST(YtdlpInspect, ThumbnailAddressOnlyBuiltForYoutubeMedia) {
    // The expected address is built from the same host constant the program uses, so a change of
    // host needs no edit here.
    const std::string hq = std::string("https://") + thumbnail_image_host + "/vi/abc/hqdefault.jpg";
    struct Case {
        const char* name;
        const char* json;
        const char* url;
        std::string want;
    } cases[] = {
        {"youtube link", R"({"id":"abc","thumbnail":"https://x.example/t.jpg"})", "https://www.youtube.com/watch?v=abc",
         hq},
        {"youtube extractor", R"({"id":"abc","extractor_key":"Youtube"})", "https://example.org/v", hq},
        {"other site uses its metadata", R"({"id":"abc","thumbnail":"https://i.vimeocdn.com/p.jpg"})",
         "https://vimeo.com/123", "https://i.vimeocdn.com/p.jpg"},
        {"other site without picture", R"({"id":"abc"})", "http://127.0.0.1/a.mp4", ""},
    };
    // Either sign is enough to treat a video as YouTube's: the host of the address or the
    // extractor named in the metadata. The address is then built from the id even if the metadata
    // offers a picture; for other sites that picture is used, or none.
    for (const Case& c : cases) EXPECT_EQ(_eval_json(c.json, c.url).thumb_url, c.want) << c.name;
}

TEST(YtdlpInspect, PlaylistDecisionAndEntries) {
    const char* entries_json = R"({"title":"L","uploader":"U","entries":[
        {"id":"e1","title":"One","url":"https://www.youtube.com/watch?v=e1","duration":61.9,"channel":"C1"},
        {"id":"e2","url":"e2"},
        {"id":"e3"},
        {"title":"no id","webpage_url":"https://example.org/p"},
        7]})";
    struct Decide {
        const char* name;
        const char* url;
        bool full;
        bool playlist;
    } decide[] = {
        {"watch link with list", "https://www.youtube.com/watch?v=a&list=PL1", false, false},
        {"full playlist asked", "https://www.youtube.com/watch?v=a&list=PL1", true, true},
        {"playlist address", "https://www.youtube.com/playlist?list=PL1", false, true},
    };
    // All three cases use the same metadata, so only the address and the flag decide. A list
    // parameter on a watch link is not enough: the user gets the single video unless the full
    // playlist was asked for.
    for (const Decide& c : decide) EXPECT_EQ(_eval_json(entries_json, c.url, c.full).is_playlist, c.playlist) << c.name;

    EXPECT_TRUE(_eval_json(R"({"_type":"playlist","entries":[]})").is_playlist);
    // An address that looks like a playlist does not help when the entry list is empty and the
    // metadata does not call itself one; the line above shows that the _type member alone does
    // suffice.
    EXPECT_FALSE(_eval_json(R"({"entries":[]})", "https://www.youtube.com/playlist?list=x").is_playlist);

    Inspect_Outcome o = _eval_json(entries_json, "https://www.youtube.com/playlist?list=PL1");
    ASSERT_EQ(o.entries.size(), 5u);  // what is not an object keeps its place, unavailable
    EXPECT_EQ(o.channel, "U");
    EXPECT_EQ(o.entries[0].title, "One");
    EXPECT_EQ(o.entries[0].duration, 61);
    EXPECT_EQ(o.entries[0].channel, "C1");
    EXPECT_EQ(o.entries[1].title, "e2");  // title defaults to the id
    // The metadata gives just "e2" as address, and e3 has none at all. In both cases a watch
    // address is built from the id, since a bare id could not be downloaded.
    EXPECT_EQ(o.entries[1].url, "https://www.youtube.com/watch?v=e2");
    EXPECT_EQ(o.entries[2].url, "https://www.youtube.com/watch?v=e3");
    // With no id to build from, the entry falls back to its webpage_url.
    EXPECT_EQ(o.entries[3].url, "https://example.org/p");
    EXPECT_EQ(o.entries[4].availability, Entry_Availability::Unavailable);
    EXPECT_TRUE(o.entries[4].url.empty());
    EXPECT_EQ(o.thumb_key, "e1");
    // The list has no picture of its own, and its address is YouTube's, so the picture is derived
    // from the id of the first entry.
    EXPECT_EQ(o.thumb_url, std::string("https://") + thumbnail_image_host + "/vi/e1/hqdefault.jpg");

    Inspect_Outcome empty = _eval_json(R"({"_type":"playlist"})");
    EXPECT_EQ(empty.title, "Playlist");
    // A list without entries has no first id to use as key, so the number 7 from _eval_json is
    // used, with the prefix pl_ instead of vid_.
    EXPECT_EQ(empty.thumb_key, "pl_7");
    EXPECT_EQ(empty.thumb_url, "");
}

// Flat entries as yt-dlp lists them: YouTube's list pages (placeholder titles for deleted and
// hidden videos, yt-dlp's availability and live_status fields, entries without a title), a feed
// (url_transparent entries without an id, as yt-dlp 2023.03.04 and 2026.08.19 print them), and
// the null yt-dlp leaves for an entry it could not read, with that entry's ERROR line as the reason.
TEST(YtdlpInspect, FlatEntriesSayWhatCannotBeDownloaded) {
    // The warnings and errors stand in front of the document, as they do when both output streams
    // are read together. The ERROR line for e9 must be matched to the null further down, which
    // carries no id itself.
    const std::string output = std::string(
        "WARNING: [youtube:tab] YouTube said: INFO - 2 unavailable videos are hidden\n"
        "ERROR: [youtube] e9: Video unavailable. This video has been removed by the uploader\n"
        R"({"_type":"playlist","id":"PL1","title":"Mixed","webpage_url":"https://www.youtube.com/playlist?list=PL1","entries":[)"
        R"({"_type":"url","ie_key":"Youtube","id":"e1","url":"https://www.youtube.com/watch?v=e1","title":"Fine","duration":61,"availability":null,"live_status":null},)"
        R"({"_type":"url","ie_key":"Youtube","id":"e2","url":"https://www.youtube.com/watch?v=e2","title":"[Deleted video]","duration":null},)"
        R"({"_type":"url","ie_key":"Youtube","id":"e3","url":"https://www.youtube.com/watch?v=e3","title":"[Private video]","duration":null},)"
        R"({"_type":"url","ie_key":"Youtube","id":"e4","url":"https://www.youtube.com/watch?v=e4","title":"Members","availability":"subscriber_only"},)"
        R"({"_type":"url","ie_key":"Youtube","id":"e5","url":"https://www.youtube.com/watch?v=e5","title":"Premiere","live_status":"is_upcoming"},)"
        R"({"_type":"url","ie_key":"Youtube","id":"e6","url":"https://www.youtube.com/shorts/e6","title":null},)"
        R"({"_type":"url_transparent","url":"http://127.0.0.1:8765/a.mp4#__youtubedl_smuggle=%7B%22force_videoid%22%3A+%22ep1%22%7D","title":"Episode 1","duration":null},)"
        R"({"_type":"url_transparent","url":null,"title":"No address"},)"
        R"(null,)"
        R"({"_type":"url","ie_key":"Youtube","id":"e10","url":"https://www.youtube.com/watch?v=e10","title":"Unlisted","availability":"unlisted"}]})");
    // One row per entry, in order, with the null ninth. A null or "unlisted" availability counts
    // as available, and a null title falls back to the id, as for e6. The long fragment behind the
    // # has to survive unchanged, because yt-dlp reads its own data from it.
    struct Want {
        const char* title;
        Entry_Availability availability;
        const char* url;
        const char* reason;
    } want[] = {
        {"Fine", Entry_Availability::Available, "https://www.youtube.com/watch?v=e1", ""},
        {"[Deleted video]", Entry_Availability::Deleted, "https://www.youtube.com/watch?v=e2", ""},
        {"[Private video]", Entry_Availability::Private, "https://www.youtube.com/watch?v=e3", ""},
        {"Members", Entry_Availability::Restricted, "https://www.youtube.com/watch?v=e4", ""},
        {"Premiere", Entry_Availability::Upcoming, "https://www.youtube.com/watch?v=e5", ""},
        {"e6", Entry_Availability::Available, "https://www.youtube.com/shorts/e6", ""},
        {"Episode 1", Entry_Availability::Available,
         "http://127.0.0.1:8765/a.mp4#__youtubedl_smuggle=%7B%22force_videoid%22%3A+%22ep1%22%7D", ""},
        {"No address", Entry_Availability::Unavailable, "", ""},
        {"", Entry_Availability::Unavailable, "", "[youtube] e9: Video unavailable. This video has been removed by the uploader"},
        {"Unlisted", Entry_Availability::Available, "https://www.youtube.com/watch?v=e10", ""},
    };
    // yt-dlp exits 1 under --ignore-errors when it could not read an entry; the list still stands.
    for (int exit_code : {0, 1}) {
        SCOPED_TRACE(exit_code);
        // Exit code 0 and 1 must give the same list. Treating 1 as failure would throw away a
        // whole playlist because of one unreadable entry.
        Inspect_Outcome o = _inspect_evaluate(exit_code, output, "https://www.youtube.com/playlist?list=PL1", false, 1);
        ASSERT_FALSE(o.failed) << o.error;
        ASSERT_TRUE(o.is_playlist);
        ASSERT_EQ(o.entries.size(), std::size(want));
        for (size_t i = 0; i < std::size(want); ++i) {
            SCOPED_TRACE(i);
            const Playlist_Entry& e = o.entries[i];
            EXPECT_EQ(e.title, want[i].title);
            EXPECT_EQ(e.availability, want[i].availability);
            EXPECT_EQ(e.url, want[i].url);
            EXPECT_EQ(e.reason, want[i].reason);
            // Restricted entries may still be chosen, while deleted, private, upcoming and
            // unavailable ones may not. The label and the permission to select are therefore two
            // different questions.
            const bool selectable = want[i].availability == Entry_Availability::Available ||
                                    want[i].availability == Entry_Availability::Restricted;
            EXPECT_EQ(ytdlp_entry_selectable(e), selectable);
        }
    }

    // Only a list is kept from a failed run: a single video's document with exit 1 is a failure.
    Inspect_Outcome single = _inspect_evaluate(1, "ERROR: [generic] x: gone\n{\"id\":\"x\",\"title\":\"T\"}",
                                               "http://127.0.0.1/x", false, 1);
    // The JSON here is complete and valid, and the exit code alone makes it a failure.
    EXPECT_TRUE(single.failed);
    EXPECT_EQ(single.error, "[generic] x: gone");
    Inspect_Outcome broken = _inspect_evaluate(1, "ERROR: [generic] x: cut\n{\"_type\":\"playl", "http://127.0.0.1/x",
                                               false, 1);
    EXPECT_TRUE(broken.failed);
    // A list that was cut off cannot be kept either. With exit code 1 the message is yt-dlp's own
    // reason, not the general text about JSON that could not be parsed.
    EXPECT_EQ(broken.error, "[generic] x: cut");
}

// A channel's page with videos, shorts and live tabs comes as a list of the tabs, each a list of
// its own (yt-dlp resolves them even flat): their entries make one list, in order. A list of
// lists nested deeper than that is not opened further.
TEST(YtdlpInspect, ChannelTabsAreOpenedIntoOneList) {
    // Three levels are needed to reach the limit: "deep" stands for a tab and is opened, "deeper"
    // inside it is opened as well, and "too deep" is not.
    const std::string json =
        R"({"_type":"playlist","id":"UC1","title":"Chan","webpage_url":"https://www.youtube.com/@chan","entries":[)"
        R"({"_type":"playlist","id":"UC1","title":"Chan - Videos","webpage_url":"https://www.youtube.com/@chan/videos","entries":[)"
        R"({"_type":"url","ie_key":"Youtube","id":"v1","url":"https://www.youtube.com/watch?v=v1","title":"V1"},)"
        R"({"_type":"url","ie_key":"Youtube","id":"v2","url":"https://www.youtube.com/watch?v=v2","title":"[Deleted video]"}]},)"
        R"({"_type":"playlist","id":"UC1","title":"Chan - Shorts","entries":[)"
        R"({"_type":"url","ie_key":"Youtube","id":"s1","url":"https://www.youtube.com/shorts/s1","title":"S1"}]},)"
        R"({"_type":"playlist","title":"deep","entries":[{"_type":"playlist","title":"deeper","webpage_url":"https://x.example/l",)"
        R"("entries":[{"_type":"playlist","title":"too deep","webpage_url":"https://x.example/d","entries":[{"id":"z"}]}]}]}]})";
    Inspect_Outcome o = _eval_json(json, "https://www.youtube.com/@chan");
    ASSERT_TRUE(o.is_playlist);
    std::vector<std::string> titles;
    for (const Playlist_Entry& e : o.entries) titles.push_back(e.title);
    // The tabs' own titles are gone and their entries follow each other. "too deep" remains as a
    // single entry under its own title, so the video z inside it does not appear.
    EXPECT_EQ(titles, (std::vector<std::string>{"V1", "[Deleted video]", "S1", "too deep"}));
    ASSERT_EQ(o.entries.size(), 4u);
    EXPECT_EQ(o.entries[1].availability, Entry_Availability::Deleted);
    EXPECT_EQ(o.entries[2].url, "https://www.youtube.com/shorts/s1");
    // An unopened list keeps its page address, so it can still be inspected on its own.
    EXPECT_EQ(o.entries[3].url, "https://x.example/d");
    // The picture's key comes from the first video found inside the tabs and not from the channel
    // id UC1.
    EXPECT_EQ(o.thumb_key, "v1");
}

// The console line counts the entries the list says are unavailable, and the enqueue passes over
// them even when one is marked selected.
TEST(YtdlpInspect, UnavailableEntriesAreCountedAndNeverQueued) {
    Downloader d;
    Temp_Dir dir("inspect_gone");
    const Config cfg = test_config(dir.path);
    {
        std::lock_guard<std::mutex> hold(d.lock);
        Inspect_Outcome o;
        o.is_playlist = true;
        o.playlist_title = o.title = "L";
        const Entry_Availability kinds[] = {Entry_Availability::Available, Entry_Availability::Deleted,
                                            Entry_Availability::Restricted, Entry_Availability::Upcoming};
        // The number in each address is its position in the list, so e0 is available, e1 deleted,
        // e2 restricted and e3 upcoming. The queue check further down relies on this.
        for (Entry_Availability a : kinds) {
            Playlist_Entry e;
            e.url = "http://127.0.0.1/e" + std::to_string(o.entries.size());
            e.availability = a;
            o.entries.push_back(e);
        }
        _inspect_publish_locked(d, o);
        EXPECT_EQ(d.console.back(), "[inspect] Playlist ready: L (4 entries, 2 unavailable)");
        // Marks all four directly in the preview, without going through any selection rule, so the
        // enqueue has to apply the rule itself.
        for (Playlist_Entry& e : d.staging.entries) e.selected = true;
    }
    // Called after the block above has released d.lock. The result is the number of items added:
    // e0 and e2, with the deleted and the upcoming entry passed over.
    EXPECT_EQ(ytdlp_enqueue_from_staging(d, cfg, nullptr), 2);
    {
        std::lock_guard<std::mutex> hold(d.lock);
        ASSERT_EQ(d.queue.size(), 2u);
        EXPECT_EQ(d.queue[0]->url, "http://127.0.0.1/e0");
        EXPECT_EQ(d.queue[1]->url, "http://127.0.0.1/e2");
    }
    ytdlp_shutdown(d);
}

TEST(YtdlpInspect, PublishWritesPreviewAndConsole) {
    Downloader d;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        d.staging.url = "http://127.0.0.1:8765/sample.mp4";
        // A leftover selection from an earlier preview. The recording has a single format, so
        // index 3 would point outside the new list if publishing did not reset it to 0.
        d.staging.selected_format = 3;
        _inspect_publish_locked(d, _eval_fixture("upstream/j01_dump_mp4", d.staging.url));
        EXPECT_EQ(d.staging.state, Staging_State::Ready);
        EXPECT_EQ(d.staging.selected_format, 0);
        // Publishing fills in the result but keeps the address the user entered.
        EXPECT_EQ(d.staging.url, "http://127.0.0.1:8765/sample.mp4");
        ASSERT_EQ(d.console.size(), 1u);
        EXPECT_EQ(d.console.back(), "[inspect] Ready: sample (1 formats)");

        _inspect_publish_locked(d, _eval_fixture("upstream/j05_flat_multi", d.staging.url, true));
        EXPECT_TRUE(d.staging.is_playlist);
        // The part about unavailable entries is left out when there are none.
        EXPECT_EQ(d.console.back(), "[inspect] Playlist ready: Two videos on one page (2 entries)");

        // Three results are published into the same preview one after another, so this also shows
        // that a failure replaces a ready playlist.
        _inspect_publish_locked(d, _inspect_evaluate(1, "", d.staging.url, false, 1));
        EXPECT_EQ(d.staging.state, Staging_State::Failed);
        EXPECT_EQ(d.console.back(), "[inspect] ERROR: yt-dlp inspection failed (exit code 1)");
    }
    ytdlp_shutdown(d);
}

// Every run ignores the user's yt-dlp configuration, keeps yt-dlp's warnings and lists flat; only
// an address that is not a list keeps --no-playlist; the runtime is passed only when given.
TEST(YtdlpInspect, ArgumentLists) {
    using V = std::vector<std::string>;
    // The address is trimmed before use. It comes last, behind "--", so that yt-dlp cannot take it
    // for an option even if it begins with a dash. The list parameter stays in the address, and
    // --no-playlist is what limits the run to one video.
    EXPECT_EQ(_build_inspect_args("/y", " https://www.youtube.com/watch?v=a&list=L \n", false, Cookie_Browser::None),
              (V{"/y", "--ignore-config", "--dump-single-json", "--flat-playlist", "--ignore-errors", "--no-playlist",
                 "--", "https://www.youtube.com/watch?v=a&list=L"}));
    // Asking for the full playlist drops --no-playlist. The runtime goes near the front and the
    // cookie browser just before the address; the comparison covers the exact order.
    EXPECT_EQ(_build_inspect_args("/y", "https://www.youtube.com/watch?v=a&list=L", true, Cookie_Browser::Firefox,
                                  "deno:/opt/deno"),
              (V{"/y", "--ignore-config", "--js-runtimes", "deno:/opt/deno", "--dump-single-json", "--flat-playlist",
                 "--ignore-errors", "--cookies-from-browser", "firefox", "--",
                 "https://www.youtube.com/watch?v=a&list=L"}));
    // Here the address itself is a playlist, so --no-playlist is left out although the flag is
    // false.
    EXPECT_EQ(_build_inspect_args("/y", "https://www.youtube.com/playlist?list=L", false, Cookie_Browser::None),
              (V{"/y", "--ignore-config", "--dump-single-json", "--flat-playlist", "--ignore-errors", "--",
                 "https://www.youtube.com/playlist?list=L"}));
}

TEST(YtdlpInspect, FirstWarningBecomesThePreviewHint) {
    const char* json = "{\"id\":\"x\",\"title\":\"T\"}";
    struct Case {
        const char* name;
        std::string output;
        const char* warning;
    } cases[] = {
        {"none", json, ""},
        {"first of two, continuation lines left out",
         std::string("WARNING: [youtube] No supported JavaScript runtime could be found.\n"
                     "         Only deno is enabled by default {see the wiki}\n"
                     "WARNING: [youtube] x: Signature solving failed\n") + json,
         "[youtube] No supported JavaScript runtime could be found."},
        {"CRLF lines", std::string("WARNING: slow server\r\n") + json, "slow server"},
        {"a brace inside the warning does not start the document", std::string("WARNING: got {odd}\n") + json,
         "got {odd}"},
    };
    // Each case also checks the title, because finding the warning is only half of it: the
    // evaluator must still find where the document begins, past braces that belong to warning
    // text. Only the first line of the first warning becomes the hint, without its prefix and
    // without a carriage return.
    for (const Case& c : cases) {
        Inspect_Outcome o = _inspect_evaluate(0, c.output, "http://127.0.0.1/a", false, 1);
        EXPECT_FALSE(o.failed) << c.name << ": " << o.error;
        EXPECT_EQ(o.title, "T") << c.name;
        EXPECT_EQ(o.warning, c.warning) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// The worker against the fake yt-dlp
// ---------------------------------------------------------------------------------------------

class InspectWorker : public ::testing::Test {
protected:
    // The folder comes first because the configuration is built from it. An ASSERT that fails here
    // keeps the test body from running. Picture requests are only recorded, so a test can read
    // them as a list and nothing is fetched.
    void SetUp() override {
        dir = media_make_temp_dir("inspect");
        ASSERT_FALSE(dir.empty());
        engine_set_tools(engine, fake_ytdlp_path());
        thumbs_record_only(thumbs);
        cfg = test_config(dir);
    }
    // The order matters: a worker that is still running may use the thumbnail cache and write into
    // the folder, so the downloader is shut down before either goes away.
    void TearDown() override {
        ytdlp_shutdown(d);
        thumbnail_cache_shutdown(thumbs);
        media_remove_tree(dir);
    }
    // Locks for the time of one read. A caller that already holds d.lock would block itself, so
    // the tests call this, and settled below, only outside their locked blocks.
    Staging_State state() {
        std::lock_guard<std::mutex> hold(d.lock);
        return d.staging.state;
    }
    // True for either final state. An inspection that was dismissed goes back to Idle and never
    // counts as settled, so such a test has to wait for the join instead.
    bool settled() {
        Staging_State s = state();
        return s == Staging_State::Ready || s == Staging_State::Failed;
    }
    // Tests that interrupt a run wait for this first. Without it they could act before the child
    // exists and would pass without having stopped anything.
    bool wait_child_running() {
        return wait_until([&] {
            std::lock_guard<std::mutex> hold(d.lock);
            return d.inspect_running;
        });
    }
    // The finished worker is joined by the pump.
    bool pump_until_joined() {
        // Waiting for the state is not enough to know that the thread is gone: the worker
        // publishes its result first, and the thread stays joinable until the pump joins it.
        return pump_until(d, engine, nullptr, 2, [&] {
            std::lock_guard<std::mutex> hold(d.lock);
            return !d.inspect_thread.joinable();
        });
    }
    Downloader d;
    Engine engine;
    Thumbnail_Cache thumbs;
    Config cfg;
    std::string dir;
};

TEST_F(InspectWorker, ReadyFromRecordingAndArgumentsPassed) {
    std::string argv_file = dir + "/argv.txt";
    // The address names the recording to replay, and the option behind it makes the fake write
    // down the arguments it received.
    ytdlp_start_inspect(d, engine, cfg, &thumbs, fake_address("upstream/j05_flat_multi", "argv_out=" + argv_file), true);
    ASSERT_TRUE(wait_until([&] { return settled(); }));
    {
        std::lock_guard<std::mutex> hold(d.lock);
        EXPECT_EQ(d.staging.state, Staging_State::Ready) << d.staging.error;
        EXPECT_TRUE(d.staging.is_playlist);
        EXPECT_EQ(d.staging.entries.size(), 2u);
        // By the time the result can be seen, the child process is already marked as finished.
        EXPECT_FALSE(d.inspect_running);
    }
    std::string argv = file_text(argv_file);
    // The arguments are recorded one per line. Searching for the unbroken sequence also proves
    // that no --no-playlist slipped in between, as the full playlist was asked for.
    EXPECT_NE(argv.find("--ignore-config\n--dump-single-json\n--flat-playlist\n--ignore-errors\n--\n"), std::string::npos)
        << argv;
    // The playlist's picture is requested under the first entry's id, from the metadata address.
    ASSERT_TRUE(wait_until([&] { return thumbs_jobs(thumbs).size() == 1; }));
    // The request may reach the list a moment after the preview is published, hence the wait above
    // for exactly one job.
    EXPECT_EQ(thumbs_jobs(thumbs)[0].url, "http://127.0.0.1:8765/thumb.jpg");
    ASSERT_TRUE(pump_until_joined());
}

TEST_F(InspectWorker, FailedRunShowsYtdlpOutput) {
    ytdlp_start_inspect(d, engine, cfg, nullptr, fake_address("debian/j07_dump_http404"), false);
    ASSERT_TRUE(wait_until([&] { return settled(); }));
    std::lock_guard<std::mutex> hold(d.lock);
    EXPECT_EQ(d.staging.state, Staging_State::Failed);
    EXPECT_EQ(d.staging.error.rfind("[generic]", 0), 0u) << d.staging.error;
    EXPECT_EQ(d.staging.hint.key, "http_404");
    // The console holds the error one line per line of it, the last lines last, the prefix once.
    const std::string shown = "[inspect] ERROR: " + d.staging.error;
    // An error of n line breaks takes n + 1 console lines, so a message with one break is looked
    // for in the last two.
    const size_t lines = static_cast<size_t>(std::count(shown.begin(), shown.end(), '\n')) + 1;
    // Protects the subtraction in the loop below: with unsigned sizes, a console that is too short
    // would give a huge start index.
    ASSERT_GE(d.console.size(), lines);
    std::string tail;
    // Joins the last lines with line breaks again and compares the whole, which catches a wrong
    // order, a missing line and a repeated prefix at once.
    for (size_t i = d.console.size() - lines; i < d.console.size(); ++i) tail += (tail.empty() ? "" : "\n") + d.console[i];
    EXPECT_EQ(tail, shown);
}

TEST_F(InspectWorker, NewInspectionSupersedesRunningOne) {
    // With hang_after=0 the fake stays alive instead of finishing, so the second start is sure to
    // meet a running inspection.
    ytdlp_start_inspect(d, engine, cfg, nullptr, fake_address("upstream/j05_flat_multi", "hang_after=0"), true);
    ASSERT_TRUE(wait_child_running());
    int64_t old_group;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        // Read under the lock and before the second start, which replaces the process stored in d.
        old_group = media_group_of(static_cast<int64_t>(d.inspect_process.process));
    }
    ytdlp_start_inspect(d, engine, cfg, nullptr, fake_address("upstream/j01_dump_mp4"), false);
    // The old child's whole group is gone once the start returned (it joined the old worker).
    EXPECT_TRUE(wait_until([&] { return media_pids_in_group(static_cast<int>(old_group)).empty(); }, 60000));
    ASSERT_TRUE(wait_until([&] { return settled(); }));
    std::lock_guard<std::mutex> hold(d.lock);
    EXPECT_EQ(d.staging.state, Staging_State::Ready);
    EXPECT_FALSE(d.staging.is_playlist);
    // The first run was for a playlist, so a single video titled "sample" proves that its result
    // did not overwrite the newer one.
    EXPECT_EQ(d.staging.title, "sample");
    // Each start raises the generation by one, and two starts make 2.
    EXPECT_EQ(d.inspect_generation, 2);
}

TEST_F(InspectWorker, DismissDuringInspectionStaysIdle) {
    ytdlp_start_inspect(d, engine, cfg, nullptr, fake_address("upstream/j01_dump_mp4", "hang_after=0"), false);
    ASSERT_TRUE(wait_child_running());
    ytdlp_clear_staging(d);
    // The preview is idle as soon as the call returns, without waiting for the worker to end.
    EXPECT_EQ(state(), Staging_State::Idle);
    // Only after the join can no late result arrive any more, so the checks that follow are final.
    ASSERT_TRUE(pump_until_joined());
    std::lock_guard<std::mutex> hold(d.lock);
    EXPECT_EQ(d.staging.state, Staging_State::Idle);
    EXPECT_TRUE(d.staging.url.empty());
}

TEST_F(InspectWorker, MissingToolFailsAtOnceWithoutThread) {
    // An empty path stands for an engine that is not installed.
    engine_set_tools(engine, "");
    ytdlp_start_inspect(d, engine, cfg, &thumbs, "https://www.youtube.com/watch?v=abcdefghijk", false);
    // There is no wait before this check, because the failure has to be there when the start
    // returns.
    std::lock_guard<std::mutex> hold(d.lock);
    EXPECT_EQ(d.staging.state, Staging_State::Failed);
    // The file name is taken from the engine's own table, so the expected message follows whatever
    // name is in use there.
    EXPECT_EQ(d.staging.error, _engine_sources().ytdlp_file + " is not installed. Click Install Engine above to download it.");
    EXPECT_FALSE(d.inspect_thread.joinable());
    EXPECT_TRUE(d.console.empty());
    // Even a YouTube address, whose picture could be requested from the id alone, causes no
    // request when nothing can be inspected.
    EXPECT_TRUE(thumbs.jobs.empty());
}

TEST_F(InspectWorker, StartFillsPreviewFromLinkAndSettings) {
    // Both settings are given definite values, so that the checks below show them being copied
    // into the preview at the start.
    cfg.default_preset = Audio_Opus;
    cfg.embed_subtitles = true;
    ytdlp_start_inspect(d, engine, cfg, &thumbs, "  https://www.youtube.com/watch?v=abcdefghijk&list=PL9 \n", false);
    {
        std::lock_guard<std::mutex> hold(d.lock);
        EXPECT_EQ(d.staging.url, "https://www.youtube.com/watch?v=abcdefghijk&list=PL9");
        EXPECT_EQ(d.staging.video_id, "abcdefghijk");
        // The link names a list but the full playlist was not asked for, and this flag keeps that
        // fact for the preview.
        EXPECT_TRUE(d.staging.playlist_hint);
        EXPECT_EQ(d.staging.preset, Audio_Opus);
        EXPECT_TRUE(d.staging.embed_subtitles);
        EXPECT_EQ(d.staging.thumb_key, "abcdefghijk");
        // The first console line holds the cleaned address, without the spaces and the line break.
        EXPECT_EQ(d.console.front(), "[inspect] Inspecting https://www.youtube.com/watch?v=abcdefghijk&list=PL9");
    }
    // The YouTube picture is asked for before the metadata arrives (the fake fails this address).
    std::vector<Thumb_Job> jobs = thumbs_jobs(thumbs);
    // At least one, not exactly one, since the worker runs at the same time and may add to the
    // list.
    ASSERT_GE(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].url, std::string("https://") + thumbnail_image_host + "/vi/abcdefghijk/hqdefault.jpg");
    ASSERT_TRUE(wait_until([&] { return settled(); }));
    EXPECT_EQ(state(), Staging_State::Failed);

    // An empty address after cleaning changes nothing.
    int64_t gen;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        gen = d.inspect_generation;
    }
    ytdlp_start_inspect(d, engine, cfg, nullptr, " \r\n ", false);
    std::lock_guard<std::mutex> hold(d.lock);
    // White space alone is no address: the call neither counts as a new inspection nor clears the
    // failed preview of the previous one.
    EXPECT_EQ(d.inspect_generation, gen);
    EXPECT_EQ(d.staging.state, Staging_State::Failed);
}

// The replay tool prints the preview the worker would publish for a recording.
TEST(YtdlpInspectReplay, PrintsPreviewOfRecordings) {
    const std::string tool = std::string(VANTLE_BINARY_DIR) + "/vantle-ytdlp-replay";
    struct Case {
        const char* name;
        const char* flags;
        std::vector<std::string> lines;
    } cases[] = {
        {"upstream/j01_dump_mp4", "--url http://127.0.0.1:8765/sample.mp4",
         {"state=Ready", "is_playlist=0", "title=sample", "video_id=sample", "thumb_url=", "selected_format=0",
          "format.0.format_id=mp4", "format.0.vcodec=unknown", "format.0.audio_only=0"}},
        {"debian/j03_dump_hls", "--url http://127.0.0.1:8765/hls/master.m3u8",
         {"state=Ready", "format.3.audio_only=1", "format.3.resolution=audio only", "format.0.resolution=1920x1080"}},
        {"upstream/j05_flat_multi", "--url http://127.0.0.1:8765/multi.html --full-playlist",
         {"state=Ready", "is_playlist=1", "playlist_title=Two videos on one page", "entry.1.id=multi-2",
          "entry.0.selected=0", "thumb_url=http://127.0.0.1:8765/thumb.jpg"}},
        {"upstream/j07_dump_http404", "--exit-code 1", {"state=Failed", "is_playlist=0"}},
        {"upstream/j01_dump_mp4", "--url https://www.youtube.com/watch?v=abc&list=PL1",
         {"playlist_hint=1", "is_playlist=0"}},
    };
    for (const Case& c : cases) {
        std::string out;
        std::string cmd = media_shell_quote(tool) + " --inspect " +
                          media_shell_quote(ytdlp_fixture_dir(c.name) + "/output.txt") + " ";
        // Flags are split on spaces; the one address with "&" is quoted.
        std::istringstream flags(c.flags);
        std::string f;
        while (flags >> f) cmd += media_shell_quote(f) + " ";
        // The tool must exit with 0 in every case, including the one whose preview is Failed,
        // because a failed inspection is a result it prints and not an error of the tool.
        ASSERT_EQ(media_run(cmd, &out), 0) << cmd;
        std::vector<std::string> got = nonempty_lines(out);
        // The wanted lines are a selection, but each has to match a whole output line. That is why
        // "thumb_url=" passes only if the address is empty.
        for (const std::string& want : c.lines)
            EXPECT_NE(std::find(got.begin(), got.end(), want), got.end()) << c.name << ": " << want << "\n" << out;
    }
}

// Cut and corrupted metadata either fails with one of the known texts or publishes rows; it never
// reads out of bounds (run under the ASan/UBSan build).
TEST(YtdlpInspect, TruncatedAndCorruptedRecordingsAreHandled) {
    for (const char* name : {"upstream/j01_dump_mp4", "upstream/j03_dump_hls", "upstream/j05_flat_multi"}) {
        std::string out = file_text(ytdlp_fixture_dir(name) + "/output.txt");
        ASSERT_FALSE(out.empty());
        // The step spreads roughly a hundred cuts or fewer over a file of any size: 9700 bytes
        // give a step of 101 and 97 cuts. The first cut leaves an empty output, which has to fail
        // as well.
        for (size_t cut = 0; cut < out.size(); cut += 1 + out.size() / 97) {
            Inspect_Outcome o = _inspect_evaluate(0, out.substr(0, cut), "http://127.0.0.1/x", false, 1);
            EXPECT_TRUE(o.failed) << name << " cut at " << cut;
        }
        // The fixed start value makes each run damage the same bytes, so a failure can be
        // repeated. It is set again for each recording but carries on through the rounds.
        uint32_t seed = 1;
        for (int round = 0; round < 200; ++round) {
            std::string bad = out;
            for (int k = 0; k < 4; ++k) {
                // A simple generator whose unsigned overflow is well defined. The first value is
                // 1103527590; it selects the position modulo the length, and its top eight bits
                // give the new byte, 65.
                seed = seed * 1103515245u + 12345u;
                bad[seed % bad.size()] = static_cast<char>(seed >> 24);
            }
            // The playlist flag alternates between rounds, so damaged data runs through both ways
            // of deciding.
            Inspect_Outcome o = _inspect_evaluate(0, bad, "http://127.0.0.1/x", round % 2 == 0, 1);
            // Either outcome is accepted, since a changed byte inside a title still leaves valid
            // JSON. A failure must only come with a text to show.
            if (o.failed) {
                EXPECT_FALSE(o.error.empty());
            }
        }
    }
}

TEST(YtdlpInspect, YoutubeAddressIsJudgedByItsHostOnly) {
    struct Case {
        const char* address;
        bool youtube;
    };
    // The host is compared without regard to case, with an optional final dot, and after removing
    // user name and port; the scheme may be missing. A longer host must end in youtube.com after a
    // dot, so notyoutube.com fails, and the name does not count inside a path, a query or a file
    // address.
    const Case cases[] = {
        {"https://www.youtube.com/watch?v=abc", true},
        {"https://youtube.com/shorts/abc", true},
        {"http://m.youtube.com/watch?v=abc", true},
        {"https://music.youtube.com/watch?v=abc", true},
        {"https://youtu.be/abc", true},
        {"youtu.be/abc", true},
        {"https://WWW.YouTube.com./watch?v=abc", true},
        {"https://user@www.youtube.com:443/watch?v=abc", true},
        {"https://vimeo.com/1?ref=youtube.com/", false},
        {"https://notyoutube.com/watch?v=abc", false},
        {"https://youtube.com.evil.example/watch", false},
        {"http://127.0.0.1:8000/youtu.be/clip.mp4", false},
        {"file:///home/u/youtube.com/x", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ytdlp_is_youtube_address(c.address), c.youtube) << c.address;
}
