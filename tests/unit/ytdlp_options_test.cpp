// The download options as arguments: each option alone (passed only when set, in its place before
// the "--"), cookies from a file or a browser profile, the compatibility sort for video presets
// only, shell splitting of the extra arguments and the switches they may not hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media_fixture.h"
#include "ytdlp.h"
#include "ytdlp_ops.h"
#include "ytdlp_options.h"

namespace vantle {
namespace {

using Args = std::vector<std::string>;

// What the options add to a download list: the part between --windows-filenames and the "--".
Args option_part(const Args& all) {
    auto from = std::find(all.begin(), all.end(), "--windows-filenames");
    auto to = std::find(all.begin(), all.end(), "--");
    if (from == all.end() || to == all.end() || to < from) return {"<malformed>"};
    return Args(from + 1, to);
}

Args download_options(const Download_Options& o, Quality_Preset preset = Best_1080p_MP4) {
    test::Temp_Dir dir("options");
    Queue_Item item;
    item.url = "http://127.0.0.1:9/v.mp4";
    item.output_dir = dir.path;
    item.preset = preset;
    item.options = o;
    return option_part(_build_download_args(item, "yt-dlp", "", Cookie_Browser::None, English, "2026.08.19"));
}

TEST(DownloadOptions, EachOptionIsPassedOnlyWhenSet) {
    struct Case {
        const char* name;
        void (*set)(Download_Options&);
        Args want;
    };
    const Case cases[] = {
        {"defaults add nothing", [](Download_Options&) {}, {}},
        {"rate limit", [](Download_Options& o) { o.rate_limit = " 2M "; }, {"--limit-rate", "2M"}},
        {"bad rate limit is left out", [](Download_Options& o) { o.rate_limit = "fast"; }, {}},
        {"proxy", [](Download_Options& o) { o.proxy = "socks5://127.0.0.1:1080"; },
         {"--proxy", "socks5://127.0.0.1:1080"}},
        {"sleeps", [](Download_Options& o) { o.sleep_requests = "1.5"; o.sleep_interval = "3"; },
         {"--sleep-requests", "1.5", "--sleep-interval", "3"}},
        {"retries", [](Download_Options& o) { o.retries = "infinite"; }, {"--retries", "infinite"}},
        {"ipv4", [](Download_Options& o) { o.force_ipv4 = true; }, {"--force-ipv4"}},
        {"compatible", [](Download_Options& o) { o.most_compatible = true; }, {"-S", "vcodec:h264,acodec:aac"}},
        {"extra arguments split as a shell would",
         [](Download_Options& o) { o.extra_args = R"(--referer "http://127.0.0.1/a b" --add-header 'X-A: 1')"; },
         {"--referer", "http://127.0.0.1/a b", "--add-header", "X-A: 1"}},
        {"refused extra arguments are all left out", [](Download_Options& o) { o.extra_args = "--geo-bypass -q"; }, {}},
        // Found by fuzzing: switches hidden after a "--" of the user's own got through.
        {"a user's -- refuses the line", [](Download_Options& o) { o.extra_args = "--geo-bypass -- -o x --print id"; },
         {}},
        {"unclosed quote leaves all out", [](Download_Options& o) { o.extra_args = "--referer 'x"; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Download_Options o;
        c.set(o);
        EXPECT_EQ(download_options(o), c.want);
    }
}

TEST(DownloadOptions, CompatibilitySortOnlyForVideoPresets) {
    Download_Options o;
    o.most_compatible = true;
    for (Quality_Preset p : {Best_1080p_MP4, Best_4K_Max, Compact_720p, Custom_Format})
        EXPECT_EQ(download_options(o, p), (Args{"-S", "vcodec:h264,acodec:aac"})) << p;
    for (Quality_Preset p : {Audio_MP3_320, Audio_Opus}) EXPECT_EQ(download_options(o, p), Args{}) << p;
}

TEST(DownloadOptions, CookiesFromAFileOrABrowserProfileAndSubtitles) {
    struct Case {
        const char* name;
        Cookie_Browser browser;
        const char* profile;
        const char* file;
        Args want;
    };
    const Case cases[] = {
        {"none", Cookie_Browser::None, "", "", {}},
        {"browser", Cookie_Browser::Whale, "", "", {"--cookies-from-browser", "whale"}},
        {"browser and profile", Cookie_Browser::Chromium, "Profile 2", "", {"--cookies-from-browser", "chromium:Profile 2"}},
        {"file wins over the browser", Cookie_Browser::Firefox, "x", "/home/me/cookies.txt", {"--cookies", "/home/me/cookies.txt"}},
        {"file alone", Cookie_Browser::None, "", "/c.txt", {"--cookies", "/c.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Download_Options o;
        o.cookie_profile = c.profile;
        o.cookies_file = c.file;
        Args args;
        _append_cookie_args(args, c.browser, o);
        EXPECT_EQ(args, c.want);
        // The inspection carries the same cookies and the network options.
        o.proxy = "http://127.0.0.1:3128";
        Args inspect = _build_inspect_args("yt-dlp", "http://127.0.0.1/v", false, c.browser, "", o);
        Args want = c.want;
        want.insert(want.end(), {"--proxy", "http://127.0.0.1:3128"});
        Args tail(inspect.end() - 2 - want.size(), inspect.end() - 2);
        EXPECT_EQ(tail, want);
    }
    Download_Options o;
    EXPECT_EQ(_subtitle_langs(o, English), "en.*,en");
    EXPECT_EQ(_subtitle_langs(o, Korean), "ko.*,ko,en.*,en");
    o.sub_langs = "ja,fr";
    EXPECT_EQ(_subtitle_langs(o, Korean), "ja,fr");
}

TEST(ExtraArgs, SplitLikeAShell) {
    struct Case {
        const char* line;
        bool ok;
        Args want;
    };
    const Case cases[] = {
        {"", true, {}},
        {"  a   b\tc ", true, {"a", "b", "c"}},
        {R"('single "kept"' "double \"escaped\" \$x" back\ slash)", true,
         {"single \"kept\"", "double \"escaped\" $x", "back slash"}},
        {R"(a""b ''c)", true, {"ab", "c"}},
        {R"("" '')", true, {"", ""}},
        {"'open", false, {}},
        {"\"open", false, {}},
        {"end\\", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Args out;
        std::string error;
        EXPECT_EQ(ytdlp_split_args(c.line, out, error), c.ok);
        if (c.ok) EXPECT_EQ(out, c.want);
        else EXPECT_FALSE(error.empty());
    }
}

TEST(ExtraArgs, RefusedSwitchesAreNamed) {
    struct Case {
        Args args;
        Args refused;
    };
    const Case cases[] = {
        {{"--geo-bypass", "--referer", "x", "-f", "best", "--progress", "--no-quiet"}, {}},
        {{"-o", "x.%(ext)s"}, {"-o"}},
        {{"--output=x", "--print", "id", "--print", "title"}, {"--output", "--print"}},
        {{"--progress-template", "x", "--newline", "--no-progress", "--exec", "rm", "-q"},
         {"--progress-template", "--newline", "--no-progress", "--exec", "-q"}},
        {{"--config-locations", "a", "--config-location", "b", "--quiet", "-j", "-J", "--simulate"},
         {"--config-locations", "--config-location", "--quiet", "-j", "-J", "--simulate"}},
        // yt-dlp takes unambiguous abbreviations; clustered short flags are each looked at.
        {{"--progress-temp", "x", "--newl", "--confi"}, {"--progress-temp", "--newl", "--confi"}},
        {{"-xq", "-wo", "x"}, {"-xq", "-wo"}},
        // What follows a short option's value letter is its value, not more flags.
        {{"-fbestvideo", "-Pq"}, {}},
        {{"--", "-o"}, {"--", "-o"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ytdlp_refused_args(c.args), c.refused) << testing::PrintToString(c.args);
    }
}

TEST(OptionChecks, RatesSecondsAndRetries) {
    for (const char* ok : {"", "2M", "500K", "1.5G", "100", "2MiB", "3mb", ".5M"}) EXPECT_TRUE(ytdlp_rate_limit_is_valid(ok)) << ok;
    for (const char* bad : {"fast", "2 M", "-1M", "M", "1.2.3K", "."}) EXPECT_FALSE(ytdlp_rate_limit_is_valid(bad)) << bad;
    for (const char* ok : {"", "0", "1.5", "30"}) EXPECT_TRUE(ytdlp_seconds_is_valid(ok)) << ok;
    for (const char* bad : {"-1", "1s", "abc"}) EXPECT_FALSE(ytdlp_seconds_is_valid(bad)) << bad;
    for (const char* ok : {"", "0", "10", "infinite", "Infinite"}) EXPECT_TRUE(ytdlp_retries_is_valid(ok)) << ok;
    for (const char* bad : {"-1", "1.5", "many"}) EXPECT_FALSE(ytdlp_retries_is_valid(bad)) << bad;
}

TEST(OptionSecrets, ProxyCredentialsAreLeftOut) {
    struct Case {
        const char* proxy;
        const char* want;
        bool had;
    };
    const Case cases[] = {
        {"", "", false},
        {"socks5://127.0.0.1:1080", "socks5://127.0.0.1:1080", false},
        {"http://user:s3cret@127.0.0.1:3128", "http://127.0.0.1:3128", true},
        {"http://token@127.0.0.1:3128/", "http://127.0.0.1:3128/", true},
        {"user:s3cret@127.0.0.1:3128", "127.0.0.1:3128", true},
        // Unescaped "/" and "@" in a password: everything up to the last "@" goes.
        {"socks5h://us@er:pa/ss@w@[::1]:1080", "socks5h://[::1]:1080", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proxy);
        bool had = !c.had;
        EXPECT_EQ(ytdlp_proxy_without_credentials(c.proxy, &had), c.want);
        EXPECT_EQ(had, c.had);
    }
}

TEST(OptionSecrets, ExtraArgumentsWithSecretsLoseThemAndKeepTheRest) {
    struct Case {
        const char* line;
        const char* want;  // the line as kept
        bool had;
    };
    const Case cases[] = {
        {"", "", false},
        // Without a secret the line stays exactly as typed, quoting and spacing included.
        {R"(--referer  "http://127.0.0.1/a b" --no-mtime)", R"(--referer  "http://127.0.0.1/a b" --no-mtime)", false},
        {"--proxy socks5://127.0.0.1:1080", "--proxy socks5://127.0.0.1:1080", false},
        {R"(--add-headers "Cookie: sid=s3cret" --no-mtime)", "--no-mtime", true},
        {"--add-header=Authorization:Bearer_s3cret -N 4", "-N 4", true},
        {"-u me -p s3cret --no-mtime", "-u me --no-mtime", true},
        {"-ps3cret --no-mtime", "--no-mtime", true},
        {"-xp s3cret", "-x", true},
        {"-2 123456 --video-password=s3cret --ap-password s3cret --passw s3cret", "", true},
        {"--client-certificate-password s3cret --geo-verification-proxy http://u:s3cret@127.0.0.1:1", "", true},
        {"--proxy=http://u:s3cret@127.0.0.1:1 --referer \"it's here\"", R"(--referer 'it'\''s here')", true},
        // -P (paths) and -f values are not passwords.
        {"-P /tmp/x -f 'best[height<=720]' -p s3cret", "-P /tmp/x -f best[height<=720]", true},
        {"--password", "", true},
        // Taking "-2 x" out leaves the proxy's own value beside it, which is a secret too.
        {"--proxy -2 x u:s3cret@127.0.0.1:1 --no-mtime", "--no-mtime", true},
        // A line that does not split reaches no run: nothing of it is kept.
        {"--add-headers 'Cookie: s3cret", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        bool had = !c.had;
        const std::string kept = ytdlp_extra_args_without_secrets(c.line, &had);
        EXPECT_EQ(kept, c.want);
        EXPECT_EQ(had, c.had);
        EXPECT_EQ(kept.find("s3cret"), std::string::npos);
        // What is kept splits again into the words that were not secret.
        std::vector<std::string> words;
        std::string error;
        EXPECT_TRUE(ytdlp_split_args(kept, words, error)) << error;
    }
}

TEST(OptionSecrets, QuotedWordsSplitBackUnchanged) {
    const std::string words[] = {"plain", "", "a b", "it's", R"(back\slash)", "\"dq\"", "tab\there", "new\nline",
                                 "한국어 제목", "$HOME `x`", "'", "''"};
    std::string line;
    for (const std::string& w : words) line += (line.empty() ? "" : " ") + ytdlp_quote_arg(w);
    std::vector<std::string> back;
    std::string error;
    ASSERT_TRUE(ytdlp_split_args(line, back, error)) << error;
    EXPECT_EQ(back, std::vector<std::string>(std::begin(words), std::end(words)));
}

}  // namespace
}  // namespace vantle
