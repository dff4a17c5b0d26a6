// Engine installs against real curl and tar: release files served as file:// addresses with
// their checksum lists, mirror fallback, failures, and cancellation against a slow loopback server.
#include <signal.h>

#include <algorithm>
#include <fstream>

#include "engine_fixture.h"
#include "http_server.h"
#include "media_fixture.h"

namespace vantle::test {
namespace {

// Runs whole engine jobs against release files made on the spot and checks the reported state and
// what is left on disk. SetUp serves a good yt-dlp, a primary FFmpeg archive and a mirror with
// another version, with checksums for them; a test may spoil one of these before it runs a job.
// Tests with a table of cases rebuild the tree for each case. The cancel, busy and shutdown tests
// instead hold a download open with a slow server, so that the engine is mid-job when they act.
bool is_curl_line(const std::string& status) {
    // True for texts such as "Downloading yt-dlp (42%)". The size test comes first because size()
    // - 2 would wrap around for a shorter text.
    return status.size() > 2 && status.compare(status.size() - 2, 2, "%)") == 0;
}

class Engine_Install_Test : public Engine_Test {
public:
    void SetUp() override {
        Engine_Test::SetUp();
        src = _engine_sources();
        // Release files: a yt-dlp that answers, an FFmpeg archive with nested, upper-case names.
        fake_ytdlp(srv, "2099.01.01");
        // fake_ytdlp can only write a file called yt-dlp; the served file needs the asset's name,
        // and digest_line below reads it under that name.
        rename((srv + "/yt-dlp").c_str(), (srv + "/" + src.ytdlp.asset_name).c_str());
        // The first entry belongs to another file and its digest does not fit, so a lookup that
        // just took the first line would reject the good download.
        write_text(srv + "/SHA2-256SUMS", std::string(64, '0') + "  yt-dlp.exe\n" + digest_line(src.ytdlp.asset_name));
        make_archive(src.ffmpeg.asset_name, "ffmpeg-master-latest/bin", "FFMPEG", "ffprobe");
        write_text(srv + "/checksums.sha256", digest_line(src.ffmpeg.asset_name));
        // The mirror's ffmpeg reports 8.8-mirror instead of 9.9-vantle, so the version alone tells
        // which archive was installed.
        make_archive(src.ffmpeg_mirror.asset_name, "ffmpeg-7.0-static", "ffmpeg", "ffprobe", "8.8-mirror");
        write_text(srv + "/" + src.ffmpeg_mirror.asset_name + ".md5",
                   platform_md5_file(srv + "/" + src.ffmpeg_mirror.asset_name) + "  ffmpeg-7.0-static.tar.xz\n");

        env.set("VANTLE_YTDLP_URL", url(src.ytdlp.asset_name));
        env.set("VANTLE_YTDLP_SUMS_URL", url("SHA2-256SUMS"));
        env.set("VANTLE_FFMPEG_URL", url(src.ffmpeg.asset_name));
        env.set("VANTLE_FFMPEG_SUMS_URL", url("checksums.sha256"));
        env.set("VANTLE_FFMPEG_MIRROR_URL", url(src.ffmpeg_mirror.asset_name));
        env.set("VANTLE_FFMPEG_MIRROR_SUMS_URL", url(src.ffmpeg_mirror.asset_name + ".md5"));
    }

    std::string digest_line(const std::string& asset) {
        // Hashes the file as it is now. After changing a served file, write the list again to get
        // a valid release, or leave the list as it was to provoke a mismatch.
        return platform_sha256_file(srv + "/" + asset) + "  " + asset + "\n";
    }

    void make_archive(const std::string& asset, const std::string& folder, const std::string& ffmpeg_name,
                      const std::string& ffprobe_name, const std::string& version = "9.9-vantle") {
        std::string stage = root + "/stage_" + asset;
        // A second call for the same asset must not inherit files from the first:
        // ExtractionAndPlacementFailures rebuilds the archive without ffmpeg, and a leftover
        // FFMPEG in the stage would be packed again.
        platform_delete_tree(stage);
        platform_create_dirs(stage + "/" + folder);
        platform_create_dirs(stage + "/doc");
        write_text(stage + "/doc/README.txt", "docs\n");
        if (!ffmpeg_name.empty()) {
            write_script(stage + "/" + folder + "/" + ffmpeg_name,
                         "echo 'ffmpeg version " + version + " Copyright (c) test'\n");
        }
        if (!ffprobe_name.empty()) write_script(stage + "/" + folder + "/" + ffprobe_name, "echo probe\n");
        ASSERT_EQ(sh("tar -C '" + stage + "' -cJf '" + srv + "/" + asset + "' ."), 0);
    }

    // Every milestone status with its progress, leaving out curl's percentage lines.
    std::vector<std::pair<std::string, float>> milestones() {
        std::vector<std::pair<std::string, float>> out;
        for (const Status_Event& e : recorded()) {
            // How many percentage lines curl yields depends on timing, so only the rest can be
            // compared one by one.
            if (!is_curl_line(e.status)) out.push_back({e.status, e.progress});
        }
        return out;
    }

    void expect_milestones(const std::vector<std::pair<std::string, float>>& expected) {
        std::vector<std::pair<std::string, float>> got = milestones();
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, expected[i].first) << i;
            EXPECT_NEAR(got[i].second, expected[i].second, 1e-5) << i << " " << got[i].first;
        }
    }

    // Each curl line with `label` stays inside [base, base + span]; the 100% line reaches the end.
    void expect_curl_range(const std::string& label, float base, float span) {
        bool saw_full = false;
        int lines = 0;
        for (const Status_Event& e : recorded()) {
            // Matching the label plus " (" leaves out the milestone "Downloading yt-dlp...". The
            // label "Downloading ffmpeg" would also match the "Downloading ffmpeg (mirror)" lines,
            // so use it only for runs that stay with the primary.
            if (e.status.rfind(label + " (", 0) != 0 || !is_curl_line(e.status)) continue;
            ++lines;
            EXPECT_GE(e.progress, base - 1e-5) << e.status;
            EXPECT_LE(e.progress, base + span + 1e-5) << e.status;
            if (e.status == label + " (100%)") {
                saw_full = true;
                // For base 0.25 and span 0.58 the last line must stand at 0.83, which is where the
                // "Extracting ffmpeg..." milestone takes over.
                EXPECT_NEAR(e.progress, base + span, 1e-5);
            }
        }
        EXPECT_GT(lines, 0) << label;
        EXPECT_TRUE(saw_full) << label;
    }

    // Starts an install whose yt-dlp download never finishes (a large body trickling in from a
    // loopback server), and waits until curl is writing.
    long start_slow_install(Http_Server& server) {
        Http_Response slow;
        // 100,000,000 bytes at 25,600 bytes per second take about 3,900 seconds, so the download
        // cannot finish before the test acts.
        slow.generated_size = 100000000;
        slow.throttle_bytes_per_sec = 25600;
        EXPECT_TRUE(http_server_start(server, ""));
        http_server_add_route(server, "/" + src.ytdlp.asset_name, slow);
        env.set("VANTLE_YTDLP_URL", http_server_url(server, "/" + src.ytdlp.asset_name));
        _start_engine_job(engine, Engine_Job_Kind::Install, true, true);
        // The .part file shows that curl has started to write; acting earlier could hit the engine
        // before there is a process to kill.
        const std::string part = bin_dir + "/yt-dlp.part";
        EXPECT_TRUE(wait_until([&] { return platform_file_exists(part); }, 30000));
        // The process fields are shared with the running job, so they are read under the engine's
        // lock. The id is returned so that a test can check later that this very process is gone.
        std::lock_guard<std::mutex> g(engine.lock);
        EXPECT_TRUE(engine.process_active);
        return static_cast<long>(engine.process.process);
    }

    Engine_Sources src;
};

TEST_F(Engine_Install_Test, BothToolsInstallWithTheListedProgress) {
    Engine_Snapshot s = run_job(Engine_Job_Kind::Install, true, true);
    EXPECT_EQ(s.status, "Engine ready");
    EXPECT_EQ(s.last_error, "");
    EXPECT_FLOAT_EQ(s.progress, 1.0f);
    EXPECT_EQ(s.ytdlp_path, bin_dir + "/yt-dlp");
    EXPECT_EQ(s.ytdlp_version, "2099.01.01");
    EXPECT_EQ(s.ffmpeg_path, bin_dir + "/ffmpeg");
    EXPECT_EQ(s.ffmpeg_version, "9.9-vantle");
    // Nothing but the tools is left behind: no archive, ".part", checksum list or temp folder.
    EXPECT_EQ(bin_listing(), (std::vector<std::string>{"ffmpeg", "ffprobe", "yt-dlp"}));
    for (const char* t : {"/yt-dlp", "/ffmpeg", "/ffprobe"}) EXPECT_TRUE(is_executable(bin_dir + t)) << t;
    // yt-dlp gets the first quarter and the ffmpeg download the stretch from 0.25 to 0.83. "Engine
    // ready" is reported twice, first still at 0.97 and then at 1.0, and both count as milestones.
    expect_milestones({{"Starting engine installation...", 0.0f},
                       {"Downloading yt-dlp...", 0.02f},
                       {"Downloading ffmpeg package...", 0.25f},
                       {"Extracting ffmpeg...", 0.83f},
                       {"Installing ffmpeg binaries...", 0.92f},
                       {"Verifying installed tools...", 0.97f},
                       {"Engine ready", 0.97f},
                       {"Engine ready", 1.0f}});
    expect_curl_range("Downloading yt-dlp", 0.0f, 0.25f);
    expect_curl_range("Downloading ffmpeg", 0.25f, 0.58f);
}

TEST_F(Engine_Install_Test, FfmpegAloneUsesTheWholeRange) {
    // Puts a yt-dlp on PATH, so that the closing probe finds both tools and can report "Engine
    // ready".
    fake_ytdlp(fakebin);
    Engine_Snapshot s = run_job(Engine_Job_Kind::Install, false, true);
    EXPECT_EQ(s.status, "Engine ready");
    EXPECT_EQ(s.ffmpeg_path, bin_dir + "/ffmpeg");
    EXPECT_EQ(s.ytdlp_path, fakebin + "/yt-dlp");
    EXPECT_EQ(bin_listing(), (std::vector<std::string>{"ffmpeg", "ffprobe"}));
    // With no yt-dlp share before it, the ffmpeg download runs from 0.0 to 0.78; from "Installing
    // ffmpeg binaries..." on, the values match those for both tools.
    expect_milestones({{"Starting engine installation...", 0.0f},
                       {"Downloading ffmpeg package...", 0.0f},
                       {"Extracting ffmpeg...", 0.78f},
                       {"Installing ffmpeg binaries...", 0.92f},
                       {"Verifying installed tools...", 0.97f},
                       {"Engine ready", 0.97f},
                       {"Engine ready", 1.0f}});
    expect_curl_range("Downloading ffmpeg", 0.0f, 0.78f);
}

TEST_F(Engine_Install_Test, PrimaryProblemsFallBackToTheMirrorOnce) {
    struct Case {
        const char* name;
        void (*spoil)(Engine_Install_Test&);
    } cases[] = {
        {"corrupted archive rejected by its checksum",
         [](Engine_Install_Test& t) {
             // Appends 8 bytes after SetUp has hashed the archive, so the listed digest no longer
             // fits.
             std::ofstream(t.srv + "/" + t.src.ffmpeg.asset_name, std::ios::app) << "tampered";
         }},
        {"archive missing", [](Engine_Install_Test& t) { t.env.set("VANTLE_FFMPEG_URL", t.url("gone.tar.xz")); }},
        {"checksum list missing",
         [](Engine_Install_Test& t) { t.env.set("VANTLE_FFMPEG_SUMS_URL", t.url("gone.sha256")); }},
    };
    for (const Case& c : cases) {
        TearDown();  // a fresh tree per case
        // Also sets the addresses again, which undoes the env changes of the case before.
        SetUp();
        c.spoil(*this);
        Engine_Snapshot s = run_job(Engine_Job_Kind::Install, false, true);
        EXPECT_TRUE(s.ffmpeg_found) << c.name;
        EXPECT_EQ(s.ffmpeg_version, "8.8-mirror") << c.name;
        EXPECT_EQ(s.last_error, "") << c.name;
        std::vector<std::string> st = recorded_statuses();
        EXPECT_EQ(std::count(st.begin(), st.end(), "Trying fallback ffmpeg mirror..."), 1) << c.name;
        EXPECT_NE(std::find(st.begin(), st.end(), "Downloading ffmpeg (mirror) (100%)"), st.end()) << c.name;
        EXPECT_EQ(bin_listing(), (std::vector<std::string>{"ffmpeg", "ffprobe"})) << c.name;
    }
}

TEST_F(Engine_Install_Test, DownloadFailuresEndTheJobCleanly) {
    struct Case {
        const char* name;
        bool ytdlp, ffmpeg;
        // Pairs of an address variable and a file name in srv. The "gone" names do not exist, and
        // checksums.sha256 exists but lists only the primary ffmpeg archive, so looking up another
        // asset in it fails.
        std::vector<std::pair<std::string, std::string>> env;
        const char* status;
        std::string error;
    } cases[] = {
        {"primary and mirror missing", false, true,
         {{"VANTLE_FFMPEG_URL", "gone1"}, {"VANTLE_FFMPEG_MIRROR_URL", "gone2"}}, "ffmpeg download failed",
         "Download failed (curl exit code 37)"},
        {"mirror's checksum list unusable", false, true,
         {{"VANTLE_FFMPEG_URL", "gone1"}, {"VANTLE_FFMPEG_MIRROR_SUMS_URL", "checksums.sha256"}},
         "ffmpeg download failed", "Checksum not available for " + _engine_sources().ffmpeg_mirror.asset_name},
        {"yt-dlp without checksum list", true, true, {{"VANTLE_YTDLP_SUMS_URL", "gone"}}, "yt-dlp download failed",
         "Checksum not available for " + _engine_sources().ytdlp.asset_name},
        {"yt-dlp absent from the checksum list", true, false, {{"VANTLE_YTDLP_SUMS_URL", "checksums.sha256"}},
         "yt-dlp download failed", "Checksum not available for " + _engine_sources().ytdlp.asset_name},
        {"yt-dlp missing", true, false, {{"VANTLE_YTDLP_URL", "gone"}}, "yt-dlp download failed",
         "Download failed (curl exit code 37)"},
    };
    for (const Case& c : cases) {
        TearDown();  // a fresh tree per case
        SetUp();
        for (auto& [name, file] : c.env) env.set(name, url(file));
        Engine_Snapshot s = run_job(Engine_Job_Kind::Install, c.ytdlp, c.ffmpeg);
        EXPECT_EQ(s.status, c.status) << c.name;
        EXPECT_EQ(s.last_error, c.error) << c.name;
        EXPECT_FLOAT_EQ(s.progress, 0.0f) << c.name;
        EXPECT_FALSE(s.ffmpeg_found) << c.name;
        EXPECT_FALSE(s.ytdlp_found) << c.name;  // the wrap-up probe found nothing on disk
        EXPECT_EQ(bin_listing(), std::vector<std::string>{}) << c.name;
    }
}

TEST_F(Engine_Install_Test, ChecksumMismatchNamesTheAsset) {
    // A well-formed digest under the right name, so the entry is found and the comparison itself
    // fails, unlike the "Checksum not available" cases above.
    write_text(srv + "/SHA2-256SUMS", std::string(64, 'f') + "  " + src.ytdlp.asset_name + "\n");
    Engine_Snapshot s = run_job(Engine_Job_Kind::Install, true, false);
    EXPECT_EQ(s.status, "yt-dlp download failed");
    EXPECT_EQ(s.last_error, "Checksum mismatch for " + src.ytdlp.asset_name);
    EXPECT_EQ(bin_listing(), std::vector<std::string>{});
    EXPECT_EQ(calls(), "");  // the rejected download never ran
}

TEST_F(Engine_Install_Test, ExtractionAndPlacementFailures) {
    struct Case {
        const char* name;
        bool archive_is_garbage;
        const char* status;
        const char* error;
        // What stays in the tool folder. An archive with FFPROBE but no ffmpeg leaves ffprobe
        // there: the failed install does not take back what it has already placed.
        std::vector<std::string> left;
    } cases[] = {
        {"tar cannot read the archive", true, "ffmpeg extract failed",
         "tar failed to extract the ffmpeg archive (code 2)", {}},
        {"archive without ffmpeg", false, "ffmpeg install failed", "ffmpeg was not found inside the extracted archive",
         {"ffprobe"}},
    };
    for (const Case& c : cases) {
        TearDown();  // a fresh tree per case
        SetUp();
        if (c.archive_is_garbage) {
            write_text(srv + "/" + src.ffmpeg.asset_name, "this is not an archive\n");
        } else {
            platform_delete_file(srv + "/" + src.ffmpeg.asset_name);
            make_archive(src.ffmpeg.asset_name, "pkg/bin", "", "FFPROBE");
        }
        // The new archive needs a matching digest; with the old list it would be refused as a
        // mismatch and the job would turn to the mirror, never reaching the extraction under test.
        write_text(srv + "/checksums.sha256", digest_line(src.ffmpeg.asset_name));
        Engine_Snapshot s = run_job(Engine_Job_Kind::Install, false, true);
        // The mirror is intact in both cases, yet the job ends here: failures after a download
        // that passed its checksum do not lead to the fallback.
        EXPECT_EQ(s.status, c.status) << c.name;
        EXPECT_EQ(s.last_error, c.error) << c.name;
        EXPECT_FLOAT_EQ(s.progress, 0.0f) << c.name;
        EXPECT_FALSE(s.ffmpeg_found) << c.name;
        EXPECT_EQ(bin_listing(), c.left) << c.name;
    }
}

TEST_F(Engine_Install_Test, CancelDuringDownloadKillsCurlAndLeavesNothing) {
    fake_ytdlp(fakebin);
    Http_Server server;
    long curl = start_slow_install(server);
    ASSERT_GT(curl, 0);
    engine_cancel(engine);
    Engine_Snapshot s = wait_idle();
    EXPECT_EQ(s.status, "Installation cancelled");
    EXPECT_FLOAT_EQ(s.progress, 0.0f);
    EXPECT_EQ(s.last_error, "");
    EXPECT_TRUE(media_process_gone(curl));
    EXPECT_EQ(bin_listing(), std::vector<std::string>{});
    std::vector<std::string> st = recorded_statuses();
    EXPECT_NE(std::find(st.begin(), st.end(), "Cancelling..."), st.end());
    // ffmpeg was requested too, but the cancellation ends the whole job, not just the current
    // download.
    EXPECT_EQ(std::find(st.begin(), st.end(), "Downloading ffmpeg package..."), st.end());
    // A cancellation re-probes, so what the engine reports is what is on disk.
    EXPECT_EQ(calls(), "--version\n");
    EXPECT_TRUE(s.ytdlp_found);
    // The next job starts normally.
    s = run_job(Engine_Job_Kind::Probe);
    // Not a leftover of the cancellation: yt-dlp is found in fakebin, and there is no ffmpeg on
    // PATH.
    EXPECT_EQ(s.status, "ffmpeg not found (merging/audio limited)");
}

TEST_F(Engine_Install_Test, SecondRequestWhileBusyIsDropped) {
    Http_Server server;
    start_slow_install(server);
    // These three requests come while the slow download holds the first job, and are dropped, not
    // queued: the counts below show one start and no probe, and the final status is still that of
    // the cancelled install.
    _start_engine_job(engine, Engine_Job_Kind::Install, true, true);
    _start_engine_job(engine, Engine_Job_Kind::Probe, false, false);
    _start_engine_job(engine, Engine_Job_Kind::Update, false, false);
    Engine_Snapshot s = engine_get_snapshot(engine);
    EXPECT_TRUE(s.busy);
    EXPECT_FALSE(s.probing);
    std::vector<std::string> st = recorded_statuses();
    EXPECT_EQ(std::count(st.begin(), st.end(), "Starting engine installation..."), 1);
    EXPECT_EQ(std::count(st.begin(), st.end(), "Checking yt-dlp and ffmpeg..."), 0);
    engine_cancel(engine);
    EXPECT_EQ(wait_idle().status, "Installation cancelled");
}

TEST_F(Engine_Install_Test, ShutdownDuringInstallLeavesNoProcessOrThread) {
    Http_Server server;
    long curl = start_slow_install(server);
    ASSERT_GT(curl, 0);
    // TearDown calls this a second time, so it has to cope with an engine that is already shut
    // down.
    engine_shutdown(engine);
    EXPECT_FALSE(engine.worker.joinable());
    EXPECT_TRUE(media_process_gone(curl));
    // Read without the lock: the worker is no longer running, so it cannot change the flag
    // meanwhile.
    EXPECT_FALSE(engine.process_active);
    Engine_Snapshot s = engine_get_snapshot(engine);
    // After a shutdown these texts are empty, unlike after a cancellation, where a new probe fills
    // the snapshot with what is on disk.
    for (const std::string* t : {&s.ytdlp_path, &s.ffmpeg_path, &s.ytdlp_version, &s.ffmpeg_version, &s.status,
                                 &s.last_error, &s.bin_dir}) {
        EXPECT_EQ(*t, "");
    }
    EXPECT_EQ(bin_listing(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vantle::test
