// The error-hint table: against the failures real yt-dlp printed (the recordings), against lines
// written after the wording of yt-dlp, FFmpeg, Python, curl and Windows for every cause, and for
// silence on every line of the successful recordings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hint.h"
#include "media_downloads.h"
#include "ytdlp.h"

using namespace vantle;
using namespace vantle::test;

namespace {

// The hint a failed run gets: its last line that the table knows, as the worker looks from the
// error back through the log.
Hint _hint_of_output(const std::string& text) {
    const std::vector<std::string> lines = nonempty_lines(text);
    // Walks from the end because the last known line decides: an earlier warning that also matches
    // must not hide the error that ended the run.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        // For an error line this is the text behind the error mark, which is the form the table is
        // written for. It is empty for other lines, and those are then tried whole, so a failure
        // printed without the usual mark can still be recognised.
        const std::string_view reason = ytdlp_error_of_line(*it);
        const Hint h = hint_for(reason.empty() ? std::string_view(*it) : reason);
        // Lines the table does not know are passed over, not taken as the answer, so trailing
        // chatter after the error does no harm.
        if (h.found()) return h;
    }
    return {};
}

}  // namespace

// Each row names a recorded run, the key of the cause it must lead to and the action offered for
// it. Some causes were recorded with two yt-dlp builds, because the wording must be recognised in
// both. The whole output goes through the backward search above, so a row also fails when a later
// line of the recording matches a wrong rule.
TEST(Hints, RecordedFailuresOfRealYtdlp) {
    struct Case {
        const char* recording;
        const char* key;
        Hint_Action action;
    } cases[] = {
        {"upstream/f01_a_http404", "http_404", Hint_Action::Open_Log},
        {"upstream/j07_dump_http404", "http_404", Hint_Action::Open_Log},
        {"debian/j07_dump_http404", "http_404", Hint_Action::Open_Log},
        {"upstream/f02_a_conn_refused", "connection_refused", Hint_Action::Retry},
        {"upstream/f03_a_unsupported_page", "unsupported_url", Hint_Action::Update_Ytdlp},
        {"upstream/f04_b_no_ffmpeg_merge", "ffmpeg_missing", Hint_Action::Install_Ffmpeg},
        {"debian/x00_exact_argv_with_no_quiet", "old_ytdlp", Hint_Action::Update_Ytdlp},
        {"upstream/v03_update", "host_not_found", Hint_Action::Retry},
    };
    for (const Case& c : cases) {
        const std::string out = file_text(ytdlp_fixture_dir(c.recording) + "/output.txt");
        // Stops at once if the recording could not be read; otherwise the row would fail further
        // down with a misleading missing hint.
        ASSERT_FALSE(out.empty()) << c.recording;
        const Hint h = _hint_of_output(out);
        // Key and action are checked apart: several causes share an action, so a right action does
        // not prove that the right cause was found.
        EXPECT_EQ(h.key, c.key) << c.recording;
        EXPECT_EQ(h.action, c.action) << c.recording;
    }
}

// The "older than 90 days" warning, progress records, marker lines, ffmpeg's own chatter and the
// generic extractor's warnings are no failure: no line of a successful run may match a rule.
TEST(Hints, SuccessfulRecordingsMatchNoRule) {
    // The list covers direct, HLS and DASH downloads, merging, audio extraction, subtitles,
    // sections, playlists and a file that already exists, since each of them prints other lines. A
    // new rule with too loose a pattern shows up here first.
    for (const char* rec : {"upstream/d01_a_mp4_direct", "upstream/d03_a_hls", "upstream/d05_b_hls_merge",
                            "upstream/d06_b_dash_merge", "upstream/d09_d_mp3_mp4", "upstream/d11_e_opus_mp4",
                            "upstream/d13_a_embedthumb_html", "upstream/d15_a_sections_mp4", "upstream/d17_b_subs_hls",
                            "upstream/d19_a_sponsorblock_mp4", "upstream/d21_a_multi_playlist",
                            "upstream/d24_a_mp4_already_downloaded", "upstream/v01_version", "debian/d01_a_mp4_direct",
                            "debian/d05_b_hls_merge", "debian/d09_d_mp3_mp4", "debian/v01_version"}) {
        const std::string out = file_text(ytdlp_fixture_dir(rec) + "/output.txt");
        // Without this an unreadable recording would have no lines, the loop below would check
        // nothing and the test would pass.
        ASSERT_FALSE(out.empty()) << rec;
        // Every line is tried, not just the last known one, and in its raw form with any prefix
        // still on it. The message prints the line, which is what one needs to narrow the pattern
        // that caught it.
        for (const std::string& line : nonempty_lines(out)) EXPECT_FALSE(hint_for(line).found()) << rec << ": " << line;
    }
}

// The lines stand here as the lookup receives them, with the leading error mark already gone. One
// cause often has several wordings: a refused connection is [Errno 111] on Linux, [WinError 10061]
// on Windows and exit code 7 from curl, and all three must give the same key.
TEST(Hints, EveryCauseFromItsOwnWording) {
    using A = Hint_Action;
    // Many rows exist to keep neighbours apart. "Sign in" occurs in the bot check, the age check
    // and the private video, so it cannot decide alone; "Unable to download webpage" begins lines
    // of four different causes. A cookie file that may not be opened is folder_denied, not
    // cookies_unreadable. The bot check comes with a plain apostrophe and with the typographic
    // one, written as its three UTF-8 bytes. The traceback row has no message at all and must be
    // known by its file and function names.
    struct Case {
        const char* line;
        const char* key;
        // What the interface offers beside the text; None, as for a removed video, means that the
        // user can do nothing about it.
        A action;
    } cases[] = {
        {"[youtube] abc: HTTP Error 403: Forbidden", "http_403", A::Update_Ytdlp},
        {"unable to download video data: HTTP Error 403: Forbidden", "http_403", A::Update_Ytdlp},
        {"Got server HTTP error: 403 Forbidden", "http_403", A::Update_Ytdlp},
        {"[youtube] abc: Sign in to confirm you're not a bot. Use --cookies-from-browser or --cookies", "bot_check",
         A::Choose_Cookies},
        {"[youtube] abc: Sign in to confirm you\xE2\x80\x99re not a bot", "bot_check", A::Choose_Cookies},
        {"[youtube] abc: Sign in to confirm your age. This video may be inappropriate for some users.",
         "age_restricted", A::Choose_Cookies},
        {"[youtube] abc: This video is age-restricted and only available on YouTube", "age_restricted",
         A::Choose_Cookies},
        {"[youtube] abc: Private video. Sign in if you've been granted access to this video", "private_video",
         A::Choose_Cookies},
        {"[youtube] abc: Video unavailable. This video has been removed by the uploader", "removed_video", A::None},
        {"[youtube] abc: This video is no longer available because the YouTube account associated with this video "
         "has been terminated.",
         "removed_video", A::None},
        {"[youtube] abc: The uploader has not made this video available in your country", "geo_blocked",
         A::Open_Settings},
        {"[vimeo] 1: This video is not available in your country due to geo restriction", "geo_blocked",
         A::Open_Settings},
        {"[youtube] abc: HTTP Error 429: Too Many Requests", "rate_limited", A::Retry},
        {"[twitter] x: Rate-limit exceeded; falling back to syndication endpoint", "rate_limited", A::Retry},
        {"[youtube] abc: Requested format is not available. Use --list-formats for a list of available formats",
         "format_unavailable", A::Update_Ytdlp},
        {"[youtube] abc: No supported JavaScript runtime could be found. YouTube extraction without a JS runtime "
         "has been deprecated",
         "js_runtime", A::Install_Js_Runtime},
        {"[youtube] abc: n challenge solving failed: Some formats may be missing.", "js_runtime",
         A::Install_Js_Runtime},
        {"[youtube] abc: Signature solving failed: Some formats may be missing", "js_runtime", A::Install_Js_Runtime},
        {"[youtube] abc: nsig extraction failed: You may experience throttling for some formats", "js_runtime",
         A::Install_Js_Runtime},
        {"You have requested merging of multiple formats but ffmpeg is not installed. Aborting due to --abort-on-error",
         "ffmpeg_missing", A::Install_Ffmpeg},
        {"Postprocessing: ffprobe and ffmpeg not found. Please install or provide the path using --ffmpeg-location",
         "ffmpeg_missing", A::Install_Ffmpeg},
        {"FFmpeg is needed to merge video and audio, but it is not installed; the streams were left unmerged",
         "ffmpeg_missing", A::Install_Ffmpeg},
        {"Postprocessing: Conversion failed!", "ffmpeg_failed", A::Open_Log},
        {"ffmpeg exited with code 1", "ffmpeg_failed", A::Open_Log},
        {"Unsupported URL: https://example.invalid/page", "unsupported_url", A::Update_Ytdlp},
        {"yt-dlp: error: no such option: --js-runtimes", "old_ytdlp", A::Update_Ytdlp},
        {"yt-dlp.exe: error: no such option: --ignore-config", "old_ytdlp", A::Update_Ytdlp},
        {"Traceback (most recent call last):  File \"yt_dlp/cookies.py\", line 1000, in _open_database_copy",
         "cookies_unreadable", A::Choose_Cookies},
        {"could not find chrome cookies database in \"/home/u/.config/google-chrome\"", "cookies_unreadable",
         A::Choose_Cookies},
        {"Could not copy Chrome cookie database. See  https://github.com/yt-dlp/yt-dlp/issues/7271  for more info",
         "cookies_unreadable", A::Choose_Cookies},
        {"Failed to decrypt with DPAPI. See  https://github.com/yt-dlp/yt-dlp/issues/10927  for more info",
         "cookies_unreadable", A::Choose_Cookies},
        {"unable to open cookie file: Permission denied", "folder_denied", A::Open_Settings},
        {"unable to write data: [Errno 28] No space left on device", "disk_full", A::Open_Settings},
        {"unable to write data: [WinError 112] There is not enough space on the disk", "disk_full", A::Open_Settings},
        {"unable to open for writing: [Errno 13] Permission denied: '/srv/x.mp4.part'", "folder_denied",
         A::Open_Settings},
        {"unable to open for writing: [WinError 5] Access is denied: 'C:\\\\x.part'", "folder_denied",
         A::Open_Settings},
        {"[Errno 30] Read-only file system: '/media/cd/x.part'", "folder_denied", A::Open_Settings},
        {"Unable to download webpage: <urlopen error [Errno -2] Name or service not known>", "host_not_found",
         A::Retry},
        {"Unable to download webpage: [Errno 11001] getaddrinfo failed", "host_not_found", A::Retry},
        {"curl: (6) Could not resolve host: github.com", "host_not_found", A::Retry},
        {"Download failed (curl exit code 6)", "host_not_found", A::Retry},
        {"Unable to download webpage: [Errno 111] Connection refused", "connection_refused", A::Retry},
        {"[WinError 10061] No connection could be made because the target machine actively refused it",
         "connection_refused", A::Retry},
        {"Download failed (curl exit code 7)", "connection_refused", A::Retry},
        {"Unable to download webpage: The read operation timed out", "timed_out", A::Retry},
        {"Download failed (curl exit code 28)", "timed_out", A::Retry},
        {"curl: (28) Operation timed out after 30001 milliseconds", "timed_out", A::Retry},
        {"[generic] missing: Unable to download webpage: HTTP Error 404: Not Found", "http_404", A::Open_Log},
        {"HTTP ERROR 404: NOT FOUND", "http_404", A::Open_Log},  // any letter case
    };
    for (const Case& c : cases) {
        // Asks the table directly, so a failure here points at a rule or at the order of the
        // rules, not at the search through the log.
        const Hint h = hint_for(c.line);
        EXPECT_EQ(h.key, c.key) << c.line;
        EXPECT_EQ(h.action, c.action) << c.line;
    }
    // Causes the table does not know have no hint: the text is shown as it is.
    for (const char* line : {"", "Something unexpected happened", "Download failed (curl exit code 60)",
                             "yt-dlp exited with code 1", "[youtube] abc: Downloading webpage"})
        EXPECT_FALSE(hint_for(line).found()) << line;
}

// Checks the table against itself, so a rule added without its texts, its label or a reachable
// place fails here without needing a sample line.
TEST(Hints, EveryRuleHasBothTextsAndEveryActionALabel) {
    const Hint_Rules rules = hint_rules();
    // An empty table would make the loop below pass without checking anything.
    ASSERT_GT(rules.count, 0u);
    for (size_t i = 0; i < rules.count; ++i) {
        const Hint_Rule& r = rules.rules[i];
        // The index is printed because an empty pattern leaves nothing else to find the row by.
        EXPECT_FALSE(r.pattern.empty()) << i;
        // These macros compare characters, not addresses. A key without a text yields an empty
        // string, as the last lines of this test show, so "not empty" means that the key was
        // found.
        EXPECT_STRNE(hint_text(r.key, English), "") << r.key;
        EXPECT_STRNE(hint_text(r.key, Korean), "") << r.key;
        // Equal texts would mean that one language still holds the other's wording.
        EXPECT_STRNE(hint_text(r.key, English), hint_text(r.key, Korean)) << r.key;
        // None offers nothing to press, so it needs no label.
        if (r.action != Hint_Action::None) {
            EXPECT_STRNE(hint_action_label(r.action, English), "") << r.key;
            EXPECT_STRNE(hint_action_label(r.action, Korean), "") << r.key;
        }
        // A rule the earlier ones already cover never fires: that would be a dead row.
        const Hint first = hint_for(r.pattern);
        // The pattern is used as its own sample line, and rules are tried from the top. If a rule
        // for "HTTP Error 4" stood above one for "HTTP Error 403", the first would answer and this
        // would fail; the narrower rule has to come first. Keys are compared, not rows, so two
        // patterns of the same cause may overlap.
        EXPECT_EQ(first.key, r.key) << "pattern \"" << r.pattern << "\" is caught by an earlier rule for " << first.key;
    }
    // An unknown key must give an empty string and not null, which this macro tells apart; callers
    // can then print the result unchecked.
    EXPECT_STREQ(hint_text("no_such_key", English), "");
    // The name is a fixed identifier, separate from the translated label, so it takes no language.
    EXPECT_STREQ(hint_action_name(Hint_Action::Install_Ffmpeg), "install_ffmpeg");
}
