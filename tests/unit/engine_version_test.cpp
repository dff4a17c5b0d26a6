// Judging the tools' versions: yt-dlp's date versions and their age, Deno's version against the
// oldest yt-dlp accepts, the release tag in a redirect, the latest-release check against a
// loopback server, and a probe that does not answer.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "http_server.h"

namespace vantle::test {
namespace {

// A stamp is the date packed as year, month, day in one number, so stamps compare like dates; 0
// means the text is no date version. Surrounding blanks and a further part after a dot or a dash
// are dropped, but a letter glued to the day ("19x"), a month 13, a missing day or a year too big
// for the number all give 0.
TEST(EngineVersion, YtdlpDateVersions) {
    struct Case {
        const char* text;
        int stamp;
    } cases[] = {{"2026.08.19", 20260819},    {"2026.08.19.233102", 20260819}, {" 2023.03.04\n", 20230304},
                 {"2025.11.12-dev", 20251112}, {"2026.13.01", 0},              {"2026.08", 0},
                 {"20260819", 0},             {"2026.08.19x", 0},             {"", 0},
                 {"1999.01.01", 0},           {"99999999999.01.01", 0}};
    for (const Case& c : cases) EXPECT_EQ(engine_version_stamp(c.text), c.stamp) << c.text;
}

// The token is the bare version cut from the first output line, or empty when the line has another
// shape. The limit lies between 2.2.15 and 2.3.0, and 10.0.0 has to pass: compared as text, "10"
// would sort before "2" and be refused.
TEST(EngineVersion, DenoVersionsAndTheOldestYtdlpAccepts) {
    struct Case {
        const char* first_line;
        const char* token;
        bool ready;
    } cases[] = {
        {"deno 2.9.6 (stable, release, x86_64-unknown-linux-gnu)", "2.9.6", true},
        {"deno 2.3.0 (stable, release, aarch64-unknown-linux-gnu)", "2.3.0", true},
        {"deno 2.2.15 (stable, release, x86_64-unknown-linux-gnu)", "2.2.15", false},
        {"deno 10.0.0", "10.0.0", true},
        {"deno 1.46.3 (stable, release, x86_64-pc-windows-msvc)", "1.46.3", false},
        {"node v20.0.0", "", false},
        {"deno two", "", false},
        {"deno -252229.9.9", "", false},  // a minus sign is no version (its number overflowed)
        {"deno 2.-1.0", "", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first_line);
        EXPECT_EQ(engine_deno_version_token(c.first_line), c.token);
        // The snapshot is filled by hand, so readiness is judged from these three fields alone and
        // no Deno has to be installed.
        Engine_Snapshot s;
        s.deno_found = !std::string(c.token).empty();
        s.deno_path = "/x/deno";
        s.deno_version = c.token;
        EXPECT_EQ(engine_deno_ready(s), c.ready);
    }
}

// Three sources are asked in a fixed order. A known latest release decides alone, so an old
// version equal to it is still current. Without one, the day of installation counts in place of
// the version's own date, and the version's date comes last. More than 90 days is outdated: from
// 2026.09.22 to 2026.12.21 is 8 + 31 + 30 + 21 = 90 days and passes, one day earlier fails.
TEST(EngineVersion, YtdlpAge) {
    // A fixed day keeps the 90 and 91 day rows exact, whenever the test runs.
    const int today = 20261221;
    struct Case {
        const char* name;
        const char* version;
        const char* latest;
        const char* installed_on;
        bool outdated;
    } cases[] = {
        {"newer release known", "2026.08.19", "2026.12.01", "", true},
        {"latest known and equal, though old", "2023.03.04", "2023.03.04", "", false},
        {"nightly of the latest day", "2026.12.01.101010", "2026.12.01", "", false},
        {"unknown latest, 90 days old", "2026.09.22", "", "", false},
        {"unknown latest, 91 days old", "2026.09.21", "", "", true},
        {"Debian's", "2023.03.04", "", "", true},
        {"old version installed by Vantle this week", "2026.08.19", "", "2026-12-18", false},
        {"installed by Vantle 91 days ago", "2026.08.19", "", "2026-09-21", true},
        {"a newer release beats a fresh install", "2026.08.19", "2026.12.01", "2026-12-20", true},
        {"not a date", "unknown", "", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine_ytdlp_outdated(c.version, c.latest, c.installed_on, today), c.outdated) << c.name;
    // Both arguments are stamps, not day counts; plain subtraction would give 10000 here.
    EXPECT_EQ(engine_days_between(20260101, 20270101), 365);
    EXPECT_EQ(engine_days_between(20240228, 20240301), 2);  // a leap year
    const int now = engine_today_stamp();
    EXPECT_GE(now, 20260101);
    // Takes the stamp apart again, 20261221 into 2026, 12 and 21. No zeros are padded, so 5
    // January 2027 becomes "2027.1.5" and the parser has to accept one-digit months and days.
    EXPECT_NE(engine_version_stamp(std::to_string(now / 10000) + "." + std::to_string(now / 100 % 100) + "." +
                                   std::to_string(now % 100)),
              0);
}

// The header name is found in any letter case, and the tag is the last path segment after a
// trailing slash and a query are dropped. That segment has to be a date version: "latest" gives
// nothing, nor does a tag with more path behind it.
TEST(EngineVersion, TagFromTheRedirect) {
    struct Case {
        const char* response;
        const char* tag;
    } cases[] = {
        {"HTTP/2 302\r\nlocation: https://github.com/yt-dlp/yt-dlp/releases/tag/2026.08.19\r\n\r\n", "2026.08.19"},
        {"HTTP/1.1 302 Found\r\nLocation: https://github.com/yt-dlp/yt-dlp-nightly-builds/releases/tag/"
         "2026.08.19.233102\r\n\r\n",
         "2026.08.19.233102"},
        {"HTTP/1.1 302 Found\r\nLOCATION: /yt-dlp/yt-dlp/releases/tag/2026.08.19/?x=1\r\n", "2026.08.19"},
        {"HTTP/1.1 200 OK\r\ncontent-type: text/html\r\n\r\n", ""},
        {"HTTP/1.1 302 Found\r\nlocation: https://github.com/yt-dlp/yt-dlp/releases\r\n", ""},
        {"HTTP/1.1 302 Found\r\nlocation: https://github.com/yt-dlp/yt-dlp/releases/tag/latest\r\n", ""},
        {"HTTP/1.1 302 Found\r\nlocation: https://x/releases/tag/2026.08.19/evil/path\r\n", ""},
        {"", ""},
    };
    // Two steps in a row: a response without a location header passes an empty result on, which
    // must end as an empty tag.
    for (const Case& c : cases)
        EXPECT_EQ(engine_tag_from_redirect(engine_location_header(c.response)), c.tag) << c.response;
}

// Works on the location itself, without the header step. A leading "v" is optional and is removed,
// so the result compares directly with the token of the installed Deno; all three numbers are
// required, as "v2.9" shows.
TEST(EngineVersion, DenoVersionFromTheRedirect) {
    struct Case {
        const char* location;
        const char* version;
    } cases[] = {
        {"https://github.com/denoland/deno/releases/tag/v2.9.6", "2.9.6"},
        {"https://github.com/denoland/deno/releases/tag/v10.0.12/", "10.0.12"},
        {"https://github.com/denoland/deno/releases/tag/2.9.6", "2.9.6"},
        {"https://github.com/denoland/deno/releases/tag/v2.9", ""},
        {"https://github.com/denoland/deno/releases/tag/latest", ""},
        {"https://github.com/denoland/deno/releases/tag/v", ""},
        {"https://github.com/denoland/deno/releases/tag/v2.9.6/evil", ""},
        {"https://github.com/denoland/deno/releases", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(engine_deno_tag_from_redirect(c.location), c.version) << c.location;
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class Engine_Latest_Test : public Engine_Test {};

TEST_F(Engine_Latest_Test, CheckLearnsTheTagOrSaysWhy) {
    Http_Server server;
    ASSERT_TRUE(http_server_start(server, ""));
    Http_Response redirect;
    redirect.status = 302;
    redirect.headers = {{"Location", "https://github.com/yt-dlp/yt-dlp/releases/tag/2026.12.01"}};
    http_server_add_route(server, "/releases/latest", redirect);
    struct Case {
        const char* name;
        std::string url;
        const char* tag;
        const char* error_start;
    } cases[] = {
        {"answered", http_server_url(server, "/releases/latest"), "2026.12.01", ""},
        {"no redirect", http_server_url(server, "/missing"), "", "the release server named no latest release"},
        {"unreachable", "http://127.0.0.1:9/releases/latest", "", "the release server could not be reached (curl exit code 7)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the check starts, so that this row's address is the one it asks.
        env.set("VANTLE_YTDLP_LATEST_URL", c.url);
        // A new engine for each row keeps the result of one check from passing as the result of
        // the next.
        Engine e;
        engine_check_latest_async(e);
        // The check runs in the background, so the fields below mean something only once this flag
        // is set.
        ASSERT_TRUE(wait_until([&] { return engine_get_snapshot(e).latest_checked; }, 60000));
        const Engine_Snapshot s = engine_get_snapshot(e);
        EXPECT_EQ(s.ytdlp_latest, c.tag);
        // Searching at position 0 only makes this a prefix test; what follows the expected
        // beginning may vary.
        EXPECT_EQ(s.latest_error.rfind(c.error_start, 0), 0u) << s.latest_error;
        EXPECT_FALSE(s.latest_checking);
        engine_shutdown(e);
    }
    // One HEAD request per check, nothing fetched beyond it.
    const std::vector<Http_Request_Record> requests = http_server_requests(server);
    // Three checks but two requests: the unreachable row goes to another port and never arrives at
    // this server.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "HEAD");
}

// A tool that hangs on its version query is killed after the timeout and named; the other tools
// are still probed.
TEST_F(Engine_Latest_Test, ProbeThatDoesNotAnswerIsReported) {
    // With exec the sleep takes the place of the shell, so killing the started process ends the
    // sleep too and leaves no child behind.
    write_script(fakebin + "/yt-dlp", "exec /bin/sleep 300\n");
    fake_ffmpeg(fakebin);
    // Short, to keep the test quick; the note below reports this 300 ms as 1 s, not as 0.
    engine.probe_timeout_ms = 300;
    Engine_Snapshot s = run_job(Engine_Job_Kind::Probe);
    EXPECT_FALSE(s.ytdlp_found);
    EXPECT_TRUE(s.ffmpeg_found);
    EXPECT_EQ(s.status, "A tool did not answer");
    EXPECT_EQ(s.probe_note, fakebin + "/yt-dlp did not answer within 1 s");
}

// Re-probe during a hanging probe starts it over at once instead of waiting for the timeout.
TEST_F(Engine_Latest_Test, ReprobeRestartsAHangingProbe) {
    // The arguments are written down before the hang, which lets the test see that the probe has
    // really started.
    write_script(fakebin + "/yt-dlp", "echo \"$@\" >> '" + root + "/calls'\nexec /bin/sleep 300\n");
    // Far longer than the wait for the first call, so the hanging probe cannot have ended by its
    // own timeout when it is replaced.
    engine.probe_timeout_ms = 120000;
    _start_engine_job(engine, Engine_Job_Kind::Probe, false, false);
    // Asking again before the script runs would not test the restart of a hanging probe.
    ASSERT_TRUE(wait_until([&] { return calls() == "--version\n"; }, 30000));
    // Now fix the tool and ask again: the running probe is killed and a new one finds it.
    fake_ytdlp(fakebin);
    // The working tool has to be in place before this call, or the new probe would hang as well.
    // The hanging script prints no version, so the one found below comes from the second run.
    engine_reprobe(engine);
    Engine_Snapshot s = wait_idle();
    EXPECT_TRUE(s.ytdlp_found);
    EXPECT_EQ(s.ytdlp_version, "2099.01.01");
}

}  // namespace
}  // namespace vantle::test
