// Engine manager: text helpers (curl percentages, version lines, checksum lists), tool lookup,
// probes of fake and real tools, yt-dlp's update job, job start rules and snapshots.
#include <algorithm>

#include "engine_fixture.h"

namespace vantle::test {
namespace {

// The last percentage on the line wins, and progress is the base plus the span times that share.
// With base 0.25 and span 0.5, 45.5% gives 0.25 + 0.5 * 0.455 = 0.4775, and the label rounds to
// 46%. Values above 100 are clamped, so 250% ends at 0.75.
TEST(EngineCurlProgress, LinesSetLabelledPercentAndScaledProgress) {
    struct Case {
        const char* line;
        bool applies;
        float progress;
        const char* status;
    } cases[] = {
        {"######                 45.5%", true, 0.25f + 0.5f * 0.455f, "Get (46%)"},
        {"##################### 100.0%", true, 0.75f, "Get (100%)"},
        {"0.0%", true, 0.25f, "Get (0%)"},
        {"12%", true, 0.25f + 0.5f * 0.12f, "Get (12%)"},
        {"10% then 30%", true, 0.25f + 0.5f * 0.30f, "Get (30%)"},
        {"250%", true, 0.75f, "Get (100%)"},
        {"no percent here", false, 0, ""},
        {"% at the start", false, 0, ""},
        {"abc%", false, 0, ""},
        {"1.2.3%", false, 0, ""},
        {"x .%", false, 0, ""},
    };
    for (const Case& c : cases) {
        Engine engine;
        // Neither start value can come from a parsed line, since the lowest progress here is 0.25.
        // Finding them unchanged therefore proves that a rejected line wrote nothing.
        engine.progress = 0.01f;
        _replace_str(engine.status, "before");
        Curl_Progress p{0.25f, 0.5f, "Get"};
        _curl_progress_line(engine, c.line, &p);
        if (c.applies) {
            EXPECT_NEAR(engine.progress, c.progress, 1e-5) << c.line;
            EXPECT_EQ(engine.status, c.status) << c.line;
        } else {
            EXPECT_FLOAT_EQ(engine.progress, 0.01f) << c.line;
            EXPECT_EQ(engine.status, "before") << c.line;
        }
    }
}

// The first line with visible text is taken and trimmed, and output of only blanks gives an empty
// string. The ffmpeg token needs the exact lower-case prefix; without it the whole line is
// returned. The token ends at the first space, so a second space right after the prefix leaves it
// empty.
TEST(EngineVersionText, FirstLineAndFfmpegToken) {
    struct Line_Case {
        const char* output;
        const char* first;
    } lines[] = {
        {"2023.03.04\n", "2023.03.04"},
        {"\n\r\n   \n  2099.01.01  \r\nnext\n", "2099.01.01"},
        {"no newline", "no newline"},
        {"", ""},
        {"\n \t \n", ""},
    };
    for (const Line_Case& c : lines) EXPECT_EQ(_first_output_line(c.output), c.first) << c.output;

    struct Token_Case {
        const char* line;
        const char* token;
    } tokens[] = {
        {"ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024", "5.1.6-0+deb12u1"},
        {"ffmpeg version N-112345-gabc", "N-112345-gabc"},
        {"avconv 12 build", "avconv 12 build"},
        {"FFmpeg version 1.0 x", "FFmpeg version 1.0 x"},
        {"ffmpeg version ", ""},
        {"ffmpeg version  2.0", ""},
    };
    for (const Token_Case& c : tokens) EXPECT_EQ(_ffmpeg_version_token(c.line), c.token) << c.line;
}

// A digest must have the length of its kind, 64 hex digits for SHA-256 and 32 for MD5, and comes
// back in lower case. A release list must name the asset exactly, while a source whose last field
// is true accepts a bare digest or one beside another file name.
TEST(EngineChecksums, ListsYieldTheDigestOfTheNamedAsset) {
    // The second digest is in upper case on purpose, so the rows that expect 64 times 'b' also
    // check the conversion to lower case.
    const std::string a(64, 'a'), b(64, 'B'), m(32, 'c');
    Engine_Download release{"u", "s", "yt-dlp_linux", Checksum_Kind::Sha256, false};
    Engine_Download single_md5{"u", "s", "pkg.tar.xz", Checksum_Kind::Md5, true};
    Engine_Download single_sha{"u", "s", "pkg.zip", Checksum_Kind::Sha256, true};
    struct Case {
        const char* name;
        std::string list;
        const Engine_Download* source;
        std::string expected;
    } cases[] = {
        {"named line among others", a + "  yt-dlp\n" + b + "  yt-dlp_linux\n", &release, std::string(64, 'b')},
        {"binary-mode marker", b + " *yt-dlp_linux\r\n", &release, std::string(64, 'b')},
        {"name must match exactly", a + "  yt-dlp_linux_aarch64\n", &release, ""},
        {"bare digest not enough for a release list", a + "\n", &release, ""},
        {"wrong digest length", std::string(40, 'a') + "  yt-dlp_linux\n", &release, ""},
        {"single md5 with other file name", m + "  ffmpeg-7.0-amd64-static.tar.xz\n", &single_md5, m},
        {"single sha256 digest only", a + "\n", &single_sha, a},
        {"single list with md5 length for sha", m + "\n", &single_sha, ""},
        {"empty list", "", &release, ""},
        {"html error page", "<html>Not Found</html>\n", &single_sha, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(_checksum_from_list(c.list, *c.source), c.expected) << c.name;
}

// Files are added from the last place searched to the first: fakebin, then exe_bin, then bin_dir.
// Each new file has to win over those already there, which proves the order without removing any.
// The second name is tried when the first is not found, and an empty one adds nothing.
TEST_F(Engine_Test, FindToolSearchOrder) {
    std::string exe_bin = root + "/exe_bin";
    platform_create_dirs(exe_bin);
    platform_create_dirs(bin_dir);
    write_script(fakebin + "/tool", "");
    write_script(fakebin + "/bare", "");
    EXPECT_EQ(_find_tool(bin_dir, exe_bin, "tool", "bare"), fakebin + "/tool");
    EXPECT_EQ(_find_tool(bin_dir, exe_bin, "missing", "bare"), fakebin + "/bare");
    EXPECT_EQ(_find_tool(bin_dir, exe_bin, "missing", ""), "");
    write_script(exe_bin + "/tool", "");
    EXPECT_EQ(_find_tool(bin_dir, exe_bin, "tool", "bare"), exe_bin + "/tool");
    write_script(bin_dir + "/tool", "");
    EXPECT_EQ(_find_tool(bin_dir, exe_bin, "tool", "bare"), bin_dir + "/tool");
    // An empty install folder is skipped, although bin_dir still holds a copy at this point.
    EXPECT_EQ(_find_tool("", exe_bin, "tool", "bare"), exe_bin + "/tool");
    platform_delete_file(bin_dir + "/tool");
    platform_create_dirs(bin_dir + "/tool");  // a folder is not a tool
    EXPECT_EQ(_find_tool(bin_dir, exe_bin, "tool", "bare"), exe_bin + "/tool");
}

// Names match without regard to case at any depth, and the copies are installed under their
// lower-case names and can be executed. Other files in the tree, such as the readme, stay behind.
TEST_F(Engine_Test, FfmpegBinariesAreFoundAnywhereInTheTree) {
    std::string tree = root + "/tree";
    platform_create_dirs(tree + "/pkg/a/b/bin");
    platform_create_dirs(tree + "/ffmpeg");  // a folder with the tool's name is skipped
    write_script(tree + "/pkg/a/b/bin/FFMPEG", "echo nested\n");
    write_script(tree + "/pkg/FfProbe", "echo probe\n");
    write_text(tree + "/pkg/a/readme.txt", "doc");
    platform_create_dirs(bin_dir);
    EXPECT_TRUE(_install_ffmpeg_binaries(tree, bin_dir));
    EXPECT_EQ(read_text(bin_dir + "/ffmpeg"), "#!/bin/sh\necho nested\n");
    EXPECT_TRUE(is_executable(bin_dir + "/ffmpeg"));
    EXPECT_TRUE(is_executable(bin_dir + "/ffprobe"));
    EXPECT_EQ(bin_listing(), (std::vector<std::string>{"ffmpeg", "ffprobe"}));

    std::string only_probe = root + "/probe_only";
    platform_create_dirs(only_probe + "/x");
    write_script(only_probe + "/x/ffprobe", "");
    // The ffmpeg installed above is removed first, so it cannot stand in for the one this tree
    // lacks. ffprobe alone is not enough for success.
    platform_delete_file(bin_dir + "/ffmpeg");
    EXPECT_FALSE(_install_ffmpeg_binaries(only_probe, bin_dir));
    EXPECT_FALSE(_install_ffmpeg_binaries(root + "/no_such_folder", bin_dir));
}

TEST_F(Engine_Test, ProbeStatusFollowsWhatAnswers) {
    struct Case {
        const char* name;
        bool ytdlp;
        bool ffmpeg;
        const char* status;
    } cases[] = {
        {"both", true, true, "Engine ready"},
        {"yt-dlp only", true, false, "ffmpeg not found (merging/audio limited)"},
        {"ffmpeg only", false, true, "yt-dlp not found"},
        {"neither", false, false, "yt-dlp and ffmpeg not found"},
    };
    for (const Case& c : cases) {
        // Both fakes go before each row, but the engine stays the same. The rows therefore also
        // check that a new probe drops old results: "ffmpeg only" follows "yt-dlp only" and must
        // find the yt-dlp path and version empty again.
        platform_delete_file(fakebin + "/yt-dlp");
        platform_delete_file(fakebin + "/ffmpeg");
        if (c.ytdlp) fake_ytdlp(fakebin);
        if (c.ffmpeg) fake_ffmpeg(fakebin);
        Engine_Snapshot s = run_job(Engine_Job_Kind::Probe);
        EXPECT_EQ(s.status, c.status) << c.name;
        EXPECT_EQ(s.ytdlp_found, c.ytdlp) << c.name;
        EXPECT_EQ(s.ffmpeg_found, c.ffmpeg) << c.name;
        EXPECT_EQ(s.ytdlp_path, c.ytdlp ? fakebin + "/yt-dlp" : "") << c.name;
        EXPECT_EQ(s.ytdlp_version, c.ytdlp ? "2099.01.01" : "") << c.name;
        EXPECT_EQ(s.ffmpeg_path, c.ffmpeg ? fakebin + "/ffmpeg" : "") << c.name;
        EXPECT_EQ(s.ffmpeg_version, c.ffmpeg ? "9.9-vantle" : "") << c.name;
        EXPECT_EQ(engine_tool_status(s, s.ytdlp_found), c.ytdlp ? Tool_Status::Ready : Tool_Status::Missing);
    }
}

// A tool counts as found only if it gives a usable version. yt-dlp is rejected for a non-zero exit
// even when it printed a date, and ffmpeg is rejected when the word after its prefix is empty.
TEST_F(Engine_Test, ToolsThatDoNotAnswerCountAsMissing) {
    struct Case {
        const char* name;
        std::string ytdlp_body;
        std::string ffmpeg_body;
        bool ytdlp_found;
        std::string ffmpeg_version;
    } cases[] = {
        {"non-zero exit on --version", "echo 2099.01.01; exit 2\n", "echo 'ffmpeg version 1.2 x'\n", false, "1.2"},
        {"no output; empty ffmpeg token", "exit 0\n", "echo 'ffmpeg version  9'\n", false, ""},
        {"line without prefix is the version", "printf '\\n\\n 2024.1 \\r\\n'\n", "echo 'custom build 7'\n", true,
         "custom build 7"},
    };
    for (const Case& c : cases) {
        write_script(fakebin + "/yt-dlp", c.ytdlp_body);
        write_script(fakebin + "/ffmpeg", c.ffmpeg_body);
        Engine_Snapshot s = run_job(Engine_Job_Kind::Probe);
        EXPECT_EQ(s.ytdlp_found, c.ytdlp_found) << c.name;
        EXPECT_EQ(s.ytdlp_path.empty(), !c.ytdlp_found) << c.name;
        EXPECT_EQ(s.ffmpeg_version, c.ffmpeg_version) << c.name;
        EXPECT_EQ(s.ffmpeg_found, !c.ffmpeg_version.empty()) << c.name;
    }
    // Still the result of the last row, with the blanks around the version trimmed off.
    Engine_Snapshot s = engine_get_snapshot(engine);
    EXPECT_EQ(s.ytdlp_version, "2024.1");
}

// Needs yt-dlp and ffmpeg installed in one of these three folders. The two asserts stop the test
// early when either is missing, since the checks after them would say nothing.
TEST_F(Engine_Test, ProbeFindsDebiansRealTools) {
    env.set("PATH", "/usr/local/bin:/usr/bin:/bin");
    Engine_Snapshot s = run_job(Engine_Job_Kind::Probe);
    ASSERT_TRUE(s.ytdlp_found);
    ASSERT_TRUE(s.ffmpeg_found);
    EXPECT_EQ(s.status, "Engine ready");
    EXPECT_EQ(s.ytdlp_path, platform_find_in_path("yt-dlp").path);
    EXPECT_EQ(s.ffmpeg_path, platform_find_in_path("ffmpeg").path);
    // yt-dlp prints a date version; ffmpeg's token is the word after "ffmpeg version ".
    EXPECT_TRUE(s.ytdlp_version.size() >= 10 && std::isdigit(static_cast<unsigned char>(s.ytdlp_version[0])))
        << s.ytdlp_version;
    EXPECT_EQ(s.ytdlp_version.find(' '), std::string::npos);
    EXPECT_FALSE(s.ffmpeg_version.empty());
    EXPECT_EQ(s.ffmpeg_version.find(' '), std::string::npos);
}

TEST_F(Engine_Test, InitSetsInstallFolderAndProbes) {
    env.set("XDG_DATA_HOME", root + "/xdg");
    fake_ytdlp(fakebin);
    // With the folder cleared, the path in the snapshot can only come from engine_init, which
    // builds it from XDG_DATA_HOME.
    engine.bin_dir.clear();
    engine_init(engine);
    Engine_Snapshot s = wait_idle();
    EXPECT_EQ(s.bin_dir, root + "/xdg/Vantle/bin");
    EXPECT_EQ(s.status, "ffmpeg not found (merging/audio limited)");
    std::vector<std::string> st = recorded_statuses();
    // The size is asserted first because the entries are read by index: the message from the
    // start, the one from the probe, and at least one for the outcome.
    ASSERT_GE(st.size(), 3u);
    EXPECT_EQ(st[0], "Checking tools...");
    EXPECT_EQ(st[1], "Checking yt-dlp and ffmpeg...");
}

// yt-dlp's own -U runs only on the tool folder's copy; the system's copy is never asked to change.
TEST_F(Engine_Test, UpdateSucceedsAndReprobes) {
    platform_create_dirs(bin_dir);
    fake_ytdlp(bin_dir);
    fake_ffmpeg(fakebin);
    // The probe tells the engine where the tool folder's copy is, which the update needs to choose
    // -U. Its events are then cleared, so that index 0 below is the first event of the update.
    run_job(Engine_Job_Kind::Probe);
    events.clear();
    Engine_Snapshot s = run_job(Engine_Job_Kind::Update);
    EXPECT_EQ(s.status, "Engine ready");
    EXPECT_FLOAT_EQ(s.progress, 1.0f);
    EXPECT_EQ(s.last_error, "");
    EXPECT_EQ(s.ytdlp_update_note, "");
    std::vector<Status_Event> ev = recorded();
    // The repeated texts are separate events: the first two differ in progress, 0 and then 0.25.
    // The comparison is an assert because the indexes below rely on exactly this sequence.
    std::vector<std::string> expected = {"Updating yt-dlp...", "Updating yt-dlp...", "Updating to version 2099.02.02 ...",
                                         "Updated yt-dlp",     "Verifying updated yt-dlp...", "Engine ready",
                                         "Engine ready"};
    ASSERT_EQ(recorded_statuses(), expected);
    EXPECT_FLOAT_EQ(ev[0].progress, 0.0f);
    EXPECT_FLOAT_EQ(ev[1].progress, 0.25f);
    EXPECT_FLOAT_EQ(ev[2].progress, 0.25f);  // -U lines leave the progress alone
    EXPECT_FLOAT_EQ(ev[4].progress, 0.9f);
    EXPECT_FLOAT_EQ(ev.back().progress, 1.0f);
    EXPECT_NE(calls().find("-U"), std::string::npos);
}

// When -U fails the update falls back to installing the release; with the release unreachable
// the job fails with the download's reason and keeps yt-dlp's own words.
TEST_F(Engine_Test, UpdateFailures) {
    platform_create_dirs(bin_dir);
    // The last argument makes -U exit with code 1. The fake still prints its success line, and the
    // note quotes that line after the exit code, so the code decides and not the text.
    fake_ytdlp(bin_dir, "2099.01.01", 1);
    run_job(Engine_Job_Kind::Probe);
    Engine_Snapshot s = run_job(Engine_Job_Kind::Update);
    EXPECT_EQ(s.status, "yt-dlp download failed");
    EXPECT_EQ(s.last_error, "Download failed (curl exit code 37)");
    EXPECT_EQ(s.ytdlp_update_note, "yt-dlp -U exited with code 1: Updated yt-dlp");
    EXPECT_FLOAT_EQ(s.progress, 0.0f);
    EXPECT_EQ(s.ytdlp_path, bin_dir + "/yt-dlp");  // the old copy is still in place

    // Found by the probe, gone before the update: the child cannot start.
    platform_delete_file(bin_dir + "/yt-dlp");
    s = run_job(Engine_Job_Kind::Update);
    EXPECT_EQ(s.status, "yt-dlp download failed");
    // No output was read from a child that never started, so the note ends after the code, without
    // a colon or text.
    EXPECT_EQ(s.ytdlp_update_note, "yt-dlp -U exited with code -1");

    // Nothing found: the update is an install.
    run_job(Engine_Job_Kind::Probe);
    s = run_job(Engine_Job_Kind::Update);
    EXPECT_EQ(s.status, "yt-dlp download failed");
    EXPECT_EQ(s.ytdlp_update_note, "");
}

TEST_F(Engine_Test, UpdateCanBeCancelled) {
    platform_create_dirs(bin_dir);
    // exec replaces the shell with sleep, so stopping the child stops the sleeper itself and
    // leaves no grandchild holding the output open. The sleep is far longer than the test should
    // take, so the job can only end in time through the cancel.
    write_script(bin_dir + "/yt-dlp", "case \"$1\" in\n"
                                      "  --version) echo 2099.01.01 ;;\n"
                                      "  -U) echo 'Checking for updates'; exec /bin/sleep 300 ;;\n"
                                      "esac\n");
    run_job(Engine_Job_Kind::Probe);
    _start_engine_job(engine, Engine_Job_Kind::Update, false, false);
    // Waiting for the line printed by -U makes sure that the cancel meets a running child, and not
    // a job that has yet to start one.
    wait_until([&] { return engine_get_snapshot(engine).status == "Checking for updates"; }, 30000);
    engine_cancel(engine);
    Engine_Snapshot s = wait_idle();
    EXPECT_EQ(s.status, "Update cancelled");
    EXPECT_FLOAT_EQ(s.progress, 0.0f);
    // A cancel is not reported as an error, unlike a failed download, though progress falls back
    // to 0 in both cases.
    EXPECT_EQ(s.last_error, "");
    EXPECT_TRUE(s.ytdlp_found);  // the state after a cancel is the disk's
    std::vector<std::string> st = recorded_statuses();
    // Searched for and not indexed, since the test does not fix how many events come before it.
    EXPECT_NE(std::find(st.begin(), st.end(), "Cancelling..."), st.end());
}

// No yt-dlp is present, so the update turns into an install and fails at the download. That leaves
// an error for the next job to clear.
TEST_F(Engine_Test, JobStartClearsLastErrorAndResetsProgress) {
    run_job(Engine_Job_Kind::Update);
    EXPECT_EQ(engine_get_snapshot(engine).last_error, "Download failed (curl exit code 37)");
    Engine_Snapshot s = run_job(Engine_Job_Kind::Probe);
    EXPECT_EQ(s.last_error, "");
}

TEST_F(Engine_Test, UnusableInstallFolderFails) {
    platform_create_dirs(root + "/data");
    // A plain file takes up the folder's path, so the folder cannot be created and the install
    // ends before any download.
    write_text(bin_dir, "a file where the folder should be");
    Engine_Snapshot s = run_job(Engine_Job_Kind::Install, true, true);
    EXPECT_EQ(s.status, "Install failed");
    EXPECT_EQ(s.last_error, "Failed to create local bin directory");
    EXPECT_FLOAT_EQ(s.progress, 0.0f);

    // An empty folder path must give the same error as one that cannot be created.
    engine.bin_dir.clear();
    s = run_job(Engine_Job_Kind::Install, true, false);
    EXPECT_EQ(s.last_error, "Failed to create local bin directory");
}

TEST_F(Engine_Test, SnapshotsWhileAJobRuns) {
    fake_ytdlp(fakebin);
    fake_ffmpeg(fakebin);
    _start_engine_job(engine, Engine_Job_Kind::Probe, false, false);
    // Taken right after the start with no wait, so the probing flag has to be set before
    // _start_engine_job returns. If the worker set it later, this check would depend on timing.
    Engine_Snapshot first = engine_get_snapshot(engine);
    EXPECT_TRUE(first.probing);
    EXPECT_EQ(engine_tool_status(first, first.ytdlp_found), Tool_Status::Probing);
    // Takes up to 200 snapshots, about a millisecond apart, while the worker is changing the same
    // state. Running out of rounds is no failure, because wait_idle below does the real waiting.
    for (int i = 0; i < 200; ++i) {
        Engine_Snapshot s = engine_get_snapshot(engine);
        if (!s.probing) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Engine_Snapshot s = wait_idle();
    EXPECT_EQ(s.bin_dir, bin_dir);
    EXPECT_EQ(s.status, "Engine ready");
}

// A snapshot can still be taken after shutdown and shows empty strings. The worker must be joined
// by then, because destroying a std::thread that is still joinable ends the program.
TEST_F(Engine_Test, ShutdownFreesStrings) {
    fake_ytdlp(fakebin);
    run_job(Engine_Job_Kind::Probe);
    engine_shutdown(engine);
    Engine_Snapshot s = engine_get_snapshot(engine);
    EXPECT_EQ(s.ytdlp_path, "");
    EXPECT_EQ(s.ytdlp_version, "");
    EXPECT_EQ(s.status, "");
    EXPECT_EQ(s.bin_dir, "");
    EXPECT_FALSE(engine.worker.joinable());
}

}  // namespace
}  // namespace vantle::test
