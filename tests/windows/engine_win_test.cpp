// The engine manager on Windows: installing yt-dlp.exe, ffmpeg.exe and ffprobe.exe into the bin
// folder through curl.exe and tar.exe found on the search path (stand-ins here: wine ships
// neither), checksum checks, the probe of the installed tools, and download failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine.h"
#include "platform_win.h"
#include "win_test_support.h"

namespace vantle {
namespace {

std::string file_url(const std::string& path) {
    std::string url = "file:///" + path;
    std::replace(url.begin(), url.end(), '\\', '/');
    return url;
}

// GoogleTest builds a new fixture for each test, so every test has its own temporary folder,
// environment overrides and Engine. SetUp fills srv as a local release server, and a test may then
// spoil one part of it before run_job starts the install.
class Win_Engine_Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp.path.empty());
        fakebin = platform_join(tmp.path, "fakebin");
        srv = platform_join(tmp.path, "srv");
        bin_dir = platform_join(platform_join(tmp.path, "data"), "bin");
        ASSERT_TRUE(platform_create_dirs(fakebin));
        ASSERT_TRUE(platform_create_dirs(srv));
        ASSERT_TRUE(platform_copy_file(test::win_helper("win_fake_curl"), platform_join(fakebin, "curl.exe")));
        ASSERT_TRUE(platform_copy_file(test::win_helper("win_fake_tar"), platform_join(fakebin, "tar.exe")));
        env.push_back(std::make_unique<test::Env_Override>("PATH", fakebin + ";" + test::win_env("PATH")));

        src = _engine_sources();
        EXPECT_EQ(src.ytdlp_file, "yt-dlp.exe");
        EXPECT_EQ(src.ffmpeg_file, "ffmpeg.exe");
        // Release files: a yt-dlp.exe that answers, and an FFmpeg "archive" for the stand-in tar.
        const std::string tool = test::win_helper("win_fake_tool");
        ASSERT_TRUE(platform_copy_file(tool, platform_join(srv, src.ytdlp.asset_name)));
        ASSERT_TRUE(platform_copy_file(tool, platform_join(srv, "ffmpeg.exe")));
        ASSERT_TRUE(platform_copy_file(tool, platform_join(srv, "ffprobe.exe")));
        const std::string inner = "ffmpeg-master-latest-win64-gpl\\bin\\";
        // The "archive" is plain text with one line per member: the path inside the archive, a
        // tab, then the file on disk that supplies its content.
        ASSERT_TRUE(platform_write_file(platform_join(srv, src.ffmpeg.asset_name),
                                        inner + "ffmpeg.exe\t" + platform_join(srv, "ffmpeg.exe") + "\n" + inner +
                                            "ffprobe.exe\t" + platform_join(srv, "ffprobe.exe") + "\n"));
        // Digests are taken from the files as they now stand in srv, so both lists must be written
        // after the assets. The FFmpeg digest covers the text listing, not the executables it
        // names.
        ASSERT_TRUE(platform_write_file(platform_join(srv, "SHA2-256SUMS"), digest_line(src.ytdlp.asset_name)));
        ASSERT_TRUE(platform_write_file(platform_join(srv, "checksums.sha256"), digest_line(src.ffmpeg.asset_name)));
        set_url("VANTLE_YTDLP_URL", src.ytdlp.asset_name);
        set_url("VANTLE_YTDLP_SUMS_URL", "SHA2-256SUMS");
        set_url("VANTLE_FFMPEG_URL", src.ffmpeg.asset_name);
        set_url("VANTLE_FFMPEG_SUMS_URL", "checksums.sha256");
        // Nothing in srv has the two mirror names, so a mirror download cannot succeed or reach
        // the network.
        set_url("VANTLE_FFMPEG_MIRROR_URL", "absent-mirror.zip");
        set_url("VANTLE_FFMPEG_MIRROR_SUMS_URL", "absent-mirror.zip.sha256");
        engine.bin_dir = bin_dir;
    }

    // The engine is shut down while the overrides still hold. A variable may be overridden twice,
    // as VANTLE_YTDLP_URL is in the missing download test: the first pop brings back the SetUp
    // value, the second the original.
    void TearDown() override {
        engine_shutdown(engine);
        while (!env.empty()) env.pop_back();  // newest first, so each old value comes back
    }

    std::string digest_line(const std::string& asset) {
        return platform_sha256_file(platform_join(srv, asset)) + "  " + asset + "\n";
    }

    void set_url(const char* variable, const std::string& file) {
        env.push_back(std::make_unique<test::Env_Override>(variable, file_url(platform_join(srv, file))));
    }

    // Polls every 10 ms, 6000 times, so it gives up after about a minute. Both flags must be
    // clear, because the paths and versions are checked after the probe. A timeout records a
    // non-fatal failure and still returns the last snapshot, so the caller's checks show where the
    // job stuck.
    Engine_Snapshot run_job(Engine_Job_Kind kind, bool ytdlp, bool ffmpeg) {
        _start_engine_job(engine, kind, ytdlp, ffmpeg);
        for (int i = 0; i < 6000; ++i) {
            Engine_Snapshot s = engine_get_snapshot(engine);
            if (!s.busy && !s.probing) return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "engine job did not end";
        return engine_get_snapshot(engine);
    }

    std::vector<std::string> bin_listing() {
        std::vector<std::string> names = platform_list_dir(bin_dir);
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared first and so destroyed last, after the engine and overrides that use paths inside
    // it.
    test::Win_Temp_Dir tmp;
    std::vector<std::unique_ptr<test::Env_Override>> env;
    std::string fakebin, srv, bin_dir;
    Engine_Sources src;
    Engine engine;
};

TEST_F(Win_Engine_Test, InstallsBothToolsIntoTheBinFolder) {
    Engine_Snapshot s = run_job(Engine_Job_Kind::Install, true, true);
    EXPECT_EQ(s.status, "Engine ready");
    EXPECT_EQ(s.last_error, "");
    EXPECT_EQ(s.ytdlp_path, bin_dir + "\\yt-dlp.exe");
    EXPECT_EQ(s.ytdlp_version, "2099.01.01");
    EXPECT_EQ(s.ffmpeg_path, bin_dir + "\\ffmpeg.exe");
    EXPECT_EQ(s.ffmpeg_version, "9.9-vantle");
    // Only the tools remain: no archive, ".part", checksum list or extraction folder.
    EXPECT_EQ(bin_listing(), (std::vector<std::string>{"ffmpeg.exe", "ffprobe.exe", "yt-dlp.exe"}));
}

TEST_F(Win_Engine_Test, ChecksumMismatchLeavesNoTool) {
    // Replaces the good list with a well-formed line, 64 hex digits and the right asset name, so
    // only the digest differs.
    ASSERT_TRUE(platform_write_file(platform_join(srv, "SHA2-256SUMS"),
                                    std::string(64, '0') + "  " + src.ytdlp.asset_name + "\n"));
    Engine_Snapshot s = run_job(Engine_Job_Kind::Install, true, false);
    EXPECT_NE(s.last_error, "");
    EXPECT_NE(s.last_error.find(src.ytdlp.asset_name), std::string::npos) << s.last_error;
    EXPECT_FALSE(platform_file_exists(bin_dir + "\\yt-dlp.exe"));
}

TEST_F(Win_Engine_Test, MissingDownloadReportsCurlsExitCode) {
    set_url("VANTLE_YTDLP_URL", "no-such-file.exe");
    Engine_Snapshot s = run_job(Engine_Job_Kind::Install, true, false);
    EXPECT_EQ(s.last_error, "Download failed (curl exit code 37)");
    EXPECT_FALSE(platform_file_exists(bin_dir + "\\yt-dlp.exe"));
    EXPECT_FALSE(platform_file_exists(bin_dir + "\\yt-dlp.part"));
}

}  // namespace
}  // namespace vantle
