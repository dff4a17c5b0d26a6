// The vantle-ytdlp-replay tool: its field listing for recorded runs (from a file, standard
// input, CR-separated text) and its argument-list mode.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "media_fixture.h"
#include "platform_win.h"
#include "process_win.h"
#include "ytdlp.h"

namespace vantle {
namespace {

// Both paths are built from macros, so they are fixed at compile time. Most tests below first
// assert that the tool exists, which separates a tool that was not built from one that misbehaves.
const std::string kTool = std::string(VANTLE_BINARY_DIR) + "/vantle-ytdlp-replay";
const std::string kFixtures = std::string(VANTLE_SHARED_DIR) + "/fixtures/ytdlp";

struct Run_Result {
    bool started = false;
    std::string output;
    // Stays -1 when the process could not be started, a value no test expects, so a comparison
    // with 0, 1 or 2 fails even where started is not checked.
    int exit_code = -1;
};

// Starts args as a child process and gathers its output in a polling loop of at most 60 seconds.
// Only then does it fetch the exit code and close the process.
Run_Result run(const std::vector<std::string>& args) {
    Run_Result res;
    Tracked_Process p;
    res.started = win_process_start(args, "", p);
    if (!res.started) return res;
    char buf[4096];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        Process_Read_Result r = win_process_read(p, buf, sizeof buf);
        // Appending comes before the check of done, so bytes delivered together with the end of
        // the output are kept.
        res.output.append(buf, r.bytes);
        if (r.done) break;
        // Sleeps only after an empty read, so waiting output is drained without a delay.
        if (r.bytes == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    res.exit_code = win_process_wait(p);
    win_process_close(p);
    return res;
}

using test::Temp_Dir;

// Compared as one string, so field order, number format and the final line break all count. The
// byte figures agree with each other: done_bytes 7639380 plus stream_bytes 359080 gives 7998460,
// shown as 7.99846e+06.
const char* kHlsMerge =
    "status=Merging\n"
    "progress=1\n"
    "downloaded_bytes=7.99846e+06\n"
    "total_bytes=7.99846e+06\n"
    "done_bytes=7.63938e+06\n"
    "stream_bytes=359080\n"
    "stream_total=359080\n"
    "stream_index=1\n"
    "video_only_first=1\n"
    "speed=1.24556e+06\n"
    "eta=1\n"
    "title=master\n"
    "channel=\n"
    "duration=20\n"
    "video_id=master\n"
    "output_path=/home/tester/vnfix/out/d05_b_hls_merge/master [master].mp4\n"
    "current_file=/home/tester/vnfix/out/d05_b_hls_merge/master [master].fgroup_aud-audio_3.mp4\n"
    "error=\n"
    "log_lines=23\n"
    "speed_history_count=60\n";

TEST(YtdlpReplayTool, RecordedMergeRunFromAFile) {
    ASSERT_TRUE(platform_file_exists(kTool)) << "build the tool first: " << kTool;
    const Run_Result r = run({kTool, kFixtures + "/upstream/d05_b_hls_merge/output.txt"});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, kHlsMerge);
}

TEST(YtdlpReplayTool, StandardInputAndCarriageReturnsGiveTheSameResult) {
    ASSERT_TRUE(platform_file_exists(kTool));
    const std::string fixture = kFixtures + "/upstream/d05_b_hls_merge/output.txt";
    // With sh -c the first word after the script becomes $0 and the next $1, so the shell runs the
    // tool on the fixture without any argument. The quotes keep paths with spaces whole, and exec
    // puts the tool in the shell's place.
    const Run_Result piped = run({"/bin/sh", "-c", "exec \"$0\" < \"$1\"", kTool, fixture});
    EXPECT_EQ(piped.exit_code, 0);
    EXPECT_EQ(piped.output, kHlsMerge);
    // The same input again, with "-" naming standard input explicitly.
    const Run_Result dash = run({"/bin/sh", "-c", "exec \"$0\" - < \"$1\"", kTool, fixture});
    EXPECT_EQ(dash.output, kHlsMerge);

    // CR-only and CR LF line ends, no final line break: the worker's splitting rule.
    std::string text;
    ASSERT_TRUE(platform_read_file(fixture, text));
    Temp_Dir tmp;
    std::string cr = text, crlf;
    for (char& c : cr)
        if (c == '\n') c = '\r';
    for (char c : text) {
        // Two line ends for each one also put an empty line between any two lines, which must not
        // change the result.
        if (c == '\n') crlf += "\r\n\r\n";
        else crlf += c;
    }
    // Cuts the four characters added for the last line break: "a\nb\n" became "a\r\n\r\nb\r\n\r\n"
    // and ends as "a\r\n\r\nb". This needs a fixture that ends with a line break, or real text
    // would be cut.
    crlf.resize(crlf.size() - 4);
    ASSERT_TRUE(platform_write_file(tmp.path + "/cr.txt", cr));
    ASSERT_TRUE(platform_write_file(tmp.path + "/crlf.txt", crlf));
    EXPECT_EQ(run({kTool, tmp.path + "/cr.txt"}).output, kHlsMerge);
    EXPECT_EQ(run({kTool, tmp.path + "/crlf.txt"}).output, kHlsMerge);
}

TEST(YtdlpReplayTool, FailedRunShowsTheError) {
    ASSERT_TRUE(platform_file_exists(kTool));
    const Run_Result r = run({kTool, kFixtures + "/upstream/f03_a_unsupported_page/output.txt"});
    // The exit code tells whether the tool could do its work. A recorded failure is a valid result
    // and appears in the error field, while status stays at Downloading.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.output.find("\nerror=Unsupported URL: http://127.0.0.1:8765/plain.html\n"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("status=Downloading\nprogress=0\n"), std::string::npos) << r.output;
}

TEST(YtdlpReplayTool, MissingFileIsAnError) {
    ASSERT_TRUE(platform_file_exists(kTool));
    const Run_Result r = run({kTool, "/nonexistent/recording.txt"});
    EXPECT_EQ(r.exit_code, 1);
}

// Splits at line feeds and keeps empty lines in between, but a final line break adds no empty
// element: "a\n\nb" and "a\n\nb\n" both give "a", "", "b".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

TEST(YtdlpReplayTool, ArgumentModeMatchesTheBuilder) {
    ASSERT_TRUE(platform_file_exists(kTool));
    Temp_Dir tmp;
    // Not created here, so the check at the end needs the tool or the builder to have made it.
    const std::string out = tmp.path + "/out";
    const Run_Result r = run({kTool, "--args", "--preset", "Compact_720p", "--match-source", "--embed-thumbnail",
                              "--embed-subtitles", "--sponsorblock", "--trim-from", "0:05", "--cookies", "Firefox",
                              "--language", "Korean", "--ytdlp-path", "/opt/yt-dlp", "--ytdlp-version", "2023.03.04",
                              "--ffmpeg-dir", "/opt/ff", "--output-dir", out, "--template", "%(id)s.%(ext)s", "--url",
                              " https://youtu.be/abc\n"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    Queue_Item item;
    item.preset = Compact_720p;
    item.match_source_format = item.embed_thumbnail = item.embed_subtitles = item.sponsorblock_skip = true;
    item.trim_from = "0:05";
    item.output_dir = out;
    item.output_template = "%(id)s.%(ext)s";
    // No element of lines_of can hold a line feed, so the lists match only if the builder drops
    // the one at the end of this address.
    item.url = " https://youtu.be/abc\n";
    const std::vector<std::string> expected =
        _build_download_args(item, "/opt/yt-dlp", "/opt/ff", Cookie_Browser::Firefox, Korean, "2023.03.04");
    EXPECT_EQ(lines_of(r.output), expected);
    EXPECT_TRUE(platform_dir_exists(out));
}

TEST(YtdlpReplayTool, ArgumentModeCustomFormatAndDefaults) {
    ASSERT_TRUE(platform_file_exists(kTool));
    Temp_Dir tmp;
    const Run_Result r = run({kTool, "--args", "--preset", "Custom_Format", "--format-id", "137+ba/137", "--output-dir",
                              tmp.path, "--url", "-dash-first"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const std::vector<std::string> got = lines_of(r.output);
    // The checks below go by position, so an argument added or dropped before them shifts the
    // indexes and this count.
    ASSERT_EQ(got.size(), 35u);
    EXPECT_EQ(got[0], "yt-dlp");
    EXPECT_EQ(got[1], "--ignore-config");
    EXPECT_EQ(got[3], "--no-quiet");
    EXPECT_EQ(got[26], "-f");
    EXPECT_EQ(got[27], "137+ba/137");
    // The file name takes only the part of the selector before the slash, which would otherwise
    // act as a folder separator.
    EXPECT_EQ(got[31], "%(title)s [%(id)s] (format 137+ba).%(ext)s");
    // The "--" ends the options, so an address that starts with a dash is not read as one.
    EXPECT_EQ(got[33], "--");
    EXPECT_EQ(got[34], "-dash-first");
}

TEST(YtdlpReplayTool, ArgumentModeRejectsBadFlags) {
    ASSERT_TRUE(platform_file_exists(kTool));
    // Three unknown values, one unknown flag and one flag without its value. Each list has at
    // least three elements, as the failure message reads args[2].
    const std::vector<std::vector<std::string>> bad = {
        {kTool, "--args", "--preset", "Best_8K"},
        {kTool, "--args", "--cookies", "Opera"},
        {kTool, "--args", "--language", "French"},
        {kTool, "--args", "--bogus"},
        {kTool, "--args", "--url"},
    };
    for (const auto& args : bad) EXPECT_EQ(run(args).exit_code, 2) << args[2];
}

}  // namespace
}  // namespace vantle
