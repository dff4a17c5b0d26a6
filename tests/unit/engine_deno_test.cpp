// Installing the real tools from 127.0.0.1: Deno 2.9.6 from the npm registry served as Deno's own
// release zip with its .sha256sum, and the current yt-dlp with its SHA2-256SUMS. The installed
// yt-dlp then sees the installed Deno as its JavaScript runtime. Spoilt downloads (wrong checksum,
// truncated archive, a server that never answers) leave the old tools in place and say why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "deno_fixture.h"
#include "engine_fixture.h"
#include "http_server.h"
#include "ytdlp.h"

namespace vantle::test {
namespace {

const std::string kCurrentYtdlp = std::string(VANTLE_SHARED_DIR) + "/fixtures/ytdlp/bin/yt-dlp-2026.08.19";

class Engine_Deno_Test : public Engine_Test {
public:
    // Before any test narrows PATH: npm, tar and python3 make the zip.
    static void SetUpTestSuite() { have_zip = !deno_release_zip().empty(); }

    void SetUp() override {
        Engine_Test::SetUp();
        ASSERT_TRUE(have_zip) << "npm pack @deno/linux-x64-glibc@2.9.6 failed";
        src = _engine_sources();
        // yt-dlp's zip executable starts with /usr/bin/python3; Deno needs nothing else.
        ASSERT_TRUE(platform_copy_file(deno_release_zip(), srv + "/" + src.deno.asset_name));
        write_text(srv + "/" + src.deno.asset_name + ".sha256sum", digest_line(src.deno.asset_name));
        ASSERT_TRUE(platform_copy_file(kCurrentYtdlp, srv + "/" + src.ytdlp.asset_name));
        write_text(srv + "/SHA2-256SUMS", digest_line(src.ytdlp.asset_name));
        ASSERT_TRUE(http_server_start(server, srv));
        env.set("VANTLE_DENO_URL", http_server_url(server, "/" + src.deno.asset_name));
        env.set("VANTLE_DENO_SUMS_URL", http_server_url(server, "/" + src.deno.asset_name + ".sha256sum"));
        env.set("VANTLE_YTDLP_URL", http_server_url(server, "/" + src.ytdlp.asset_name));
        env.set("VANTLE_YTDLP_SUMS_URL", http_server_url(server, "/SHA2-256SUMS"));
        fake_ffmpeg(fakebin);
    }

    void TearDown() override {
        http_server_stop(server);
        Engine_Test::TearDown();
    }

    std::string digest_line(const std::string& asset) {
        return platform_sha256_file(srv + "/" + asset) + "  " + asset + "\n";
    }

    // An old Deno already in the tool folder, which a failed install must leave alone.
    void place_old_deno() {
        platform_create_dirs(bin_dir);
        write_script(bin_dir + "/deno", "echo 'deno 2.2.0 (stable, release, x86_64-unknown-linux-gnu)'\n");
    }

    Engine_Sources src;
    Http_Server server;
    static inline bool have_zip = false;
};

TEST_F(Engine_Deno_Test, RealDenoAndCurrentYtdlpInstallAndWorkTogether) {
    Engine_Snapshot s = run_job(Engine_Job_Kind::Install, true, false, true);
    ASSERT_EQ(s.last_error, "");
    EXPECT_EQ(s.status, "Engine ready");
    EXPECT_EQ(s.deno_path, bin_dir + "/deno");
    EXPECT_EQ(s.deno_version, "2.9.6");
    EXPECT_TRUE(engine_deno_ready(s));
    EXPECT_TRUE(s.deno_own);
    EXPECT_EQ(s.ytdlp_path, bin_dir + "/yt-dlp");
    EXPECT_EQ(s.ytdlp_version, "2026.08.19");
    EXPECT_TRUE(s.ytdlp_own);
    // A fresh install is current whatever its date says; the day is kept beside the tool folder.
    EXPECT_FALSE(s.ytdlp_installed_on.empty());
    EXPECT_EQ(engine_ytdlp_status(s, engine_today_stamp()), Tool_Status::Ready);
    EXPECT_EQ(bin_listing(), (std::vector<std::string>{"deno", "yt-dlp"}));
    std::vector<std::string> st = recorded_statuses();
    EXPECT_NE(std::find(st.begin(), st.end(), "Downloading Deno (100%)"), st.end());
    EXPECT_NE(std::find(st.begin(), st.end(), "Extracting Deno..."), st.end());

    // yt-dlp run the way Vantle runs it, with -v: it reports the runtime it was given.
    std::vector<std::string> args{s.ytdlp_path};
    _append_engine_args(args, engine_js_runtimes_arg(s));
    args.push_back("-v");
    ASSERT_EQ(args, (std::vector<std::string>{s.ytdlp_path, "--ignore-config", "--js-runtimes",
                                              "deno:" + bin_dir + "/deno", "-v"}));
    Tracked_Run run = _run_tracked_process(engine, args, "", nullptr, nullptr, true, 60000);
    ASSERT_TRUE(run.started);
    EXPECT_NE(run.output.find("[debug] JS runtimes: deno-2.9.6"), std::string::npos) << run.output;
}

TEST_F(Engine_Deno_Test, SpoiltDownloadsLeaveTheOldDenoAndSayWhy) {
    struct Case {
        const char* name;
        void (*spoil)(Engine_Deno_Test&);
        const char* error_start;
    } cases[] = {
        {"wrong checksum",
         [](Engine_Deno_Test& t) {
             write_text(t.srv + "/" + t.src.deno.asset_name + ".sha256sum",
                        std::string(64, 'a') + "  " + t.src.deno.asset_name + "\n");
         },
         "Checksum mismatch for deno-"},
        {"truncated archive whose checksum matches the cut file",
         [](Engine_Deno_Test& t) {
             const std::string zip = t.srv + "/" + t.src.deno.asset_name;
             ASSERT_EQ(truncate(zip.c_str(), 4000000), 0);
             write_text(zip + ".sha256sum", t.digest_line(t.src.deno.asset_name));
         },
         "The archive "},
        {"a server that never answers",
         [](Engine_Deno_Test& t) {
             Http_Response silent;
             silent.stall = true;
             http_server_add_route(t.server, "/" + t.src.deno.asset_name, silent);
             std::lock_guard<std::mutex> g(t.engine.lock);
             t.engine.stall_seconds = 2;
         },
         "Download stopped: no progress for 2 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        place_old_deno();
        c.spoil(*this);
        Engine_Snapshot s = run_job(Engine_Job_Kind::Install, false, false, true);
        EXPECT_EQ(s.status, "Deno install failed");
        EXPECT_EQ(s.last_error.rfind(c.error_start, 0), 0u) << s.last_error;
        EXPECT_EQ(s.deno_version, "2.2.0");  // the old one is still there and reported
        EXPECT_EQ(engine_deno_status(s), Tool_Status::Outdated);
        EXPECT_EQ(bin_listing(), std::vector<std::string>{"deno"});  // no archive, no half program
    }
}

// A package-managed yt-dlp refuses -U (Debian's exits 100): Update installs the current release
// into the tool folder, which then wins the lookup; the system's copy is never asked to change.
TEST_F(Engine_Deno_Test, UpdateFromAPackageManagedYtdlpInstallsVantlesOwn) {
    const std::string refusal = "ERROR: You installed yt-dlp with a package manager or setup.py; Use that to update";
    write_script(fakebin + "/yt-dlp", "echo \"$@\" >> '" + root + "/calls'\n"
                                      "case \"$1\" in\n"
                                      "  --version) echo 2023.03.04 ;;\n"
                                      "  -U) echo 'Latest version: stable@2026.08.19'; echo '" + refusal +
                                          "'; exit 100 ;;\n"
                                      "esac\n");
    Engine_Snapshot s = run_job(Engine_Job_Kind::Probe);
    ASSERT_EQ(s.ytdlp_path, fakebin + "/yt-dlp");
    EXPECT_FALSE(s.ytdlp_own);
    EXPECT_EQ(engine_ytdlp_status(s, 20261221), Tool_Status::Outdated);

    s = run_job(Engine_Job_Kind::Update);
    EXPECT_EQ(s.last_error, "");
    EXPECT_EQ(s.ytdlp_path, bin_dir + "/yt-dlp");
    EXPECT_EQ(s.ytdlp_version, "2026.08.19");
    EXPECT_TRUE(s.ytdlp_own);
    EXPECT_EQ(engine_ytdlp_status(s, 20261221), Tool_Status::Ready);
    EXPECT_EQ(calls(), "--version\n");  // probed, never -U
    EXPECT_EQ(read_text(fakebin + "/yt-dlp").find("2023.03.04") != std::string::npos, true);

    // The same refusal from the tool folder's own copy: its words are kept, and the release
    // replaces it.
    write_script(bin_dir + "/yt-dlp", "case \"$1\" in\n"
                                      "  --version) echo 2023.03.04 ;;\n"
                                      "  -U) echo '" + refusal + "'; exit 100 ;;\n"
                                      "esac\n");
    run_job(Engine_Job_Kind::Probe);
    s = run_job(Engine_Job_Kind::Update);
    EXPECT_EQ(s.ytdlp_update_note, "yt-dlp -U exited with code 100: " + refusal);
    EXPECT_EQ(s.ytdlp_version, "2026.08.19");
    EXPECT_EQ(s.last_error, "");
}

// Cancelling after yt-dlp was placed reports it as found: the state is the disk's.
TEST_F(Engine_Deno_Test, CancelAfterAToolWasPlacedReportsIt) {
    Http_Response slow;
    slow.generated_size = 100000000;
    slow.throttle_bytes_per_sec = 25600;
    http_server_add_route(server, "/" + src.deno.asset_name, slow);
    _start_engine_job(engine, Engine_Job_Kind::Install, true, false, true);
    ASSERT_TRUE(wait_until([&] { return platform_file_exists(bin_dir + "/deno.zip.part"); }, 60000));
    engine_cancel(engine);
    Engine_Snapshot s = wait_idle();
    EXPECT_EQ(s.status, "Installation cancelled");
    EXPECT_TRUE(s.ytdlp_found);
    EXPECT_EQ(s.ytdlp_path, bin_dir + "/yt-dlp");
    EXPECT_FALSE(s.deno_found);
    EXPECT_EQ(bin_listing(), std::vector<std::string>{"yt-dlp"});
}

}  // namespace
}  // namespace vantle::test
