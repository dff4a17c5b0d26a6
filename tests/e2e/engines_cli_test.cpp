// The real program without any display: "vantle --engines" reports the tools, "vantle
// --update-engines" brings a Debian-like machine (yt-dlp 2023.03.04 that refuses -U, no Deno) to
// the current yt-dlp and the real Deno served from 127.0.0.1, and a plain start refuses to run
// unseen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "deno_fixture.h"
#include "engine.h"
#include "http_server.h"
#include "platform_win.h"
#include "xvfb_session.h"

namespace {

using namespace vantle;
using namespace vantle_test;
using vantle::test::Http_Response;
using vantle::test::Http_Server;

// The yt-dlp release that the local server offers as the newest. Its version has to agree with the
// tag in the redirect set up in SetUp and with the versions the tests look for.
const std::string kCurrentYtdlp = std::string(VANTLE_SHARED_DIR) + "/fixtures/ytdlp/bin/yt-dlp-2026.08.19";

// Callers pass only the commands, since the shebang is put in front here. The execute bits are
// needed because the program starts these scripts by name through PATH.
void write_script(const std::string& path, const std::string& body) {
    platform_write_file(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
}

class Engines_Cli : public ::testing::Test {
protected:
    // The order matters: assets are copied before their checksums are computed from the served
    // copies, and the server starts before url() is used to fill env. A failed ASSERT ends SetUp
    // early, and googletest then skips the test body but still calls TearDown.
    void SetUp() override {
        fakebin = home.path + "/fakebin";
        srv = home.path + "/srv";
        // Follows from XDG_DATA_HOME in env, so the two must change together. It is not created
        // here: the program has to make the folder itself.
        bin_dir = home.path + "/data/Vantle/bin";
        for (const std::string& d : {fakebin, srv}) platform_create_dirs(d);
        // The system's yt-dlp as Debian ships it: old, and its -U refuses.
        write_script(fakebin + "/yt-dlp", "echo \"$@\" >> '" + home.path + "/calls'\n"
                                          "case \"$1\" in\n"
                                          "  --version) echo 2023.03.04 ;;\n"
                                          "  -U) echo 'ERROR: You installed yt-dlp with a package manager or "
                                          "setup.py; Use that to update'; exit 100 ;;\n"
                                          "esac\n");
        write_script(fakebin + "/ffmpeg", "echo 'ffmpeg version 5.1-test Copyright (c) 2000-2022'\n");
        // The program's PATH holds nothing but fakebin, so the real helpers are linked in from the
        // test's own PATH. One that is not installed is left out without an error. The fake
        // scripts get by with shell builtins.
        for (const char* tool : {"curl", "tar", "xz"}) {
            const std::string path = platform_find_in_path(tool).path;
            if (!path.empty()) symlink(path.c_str(), (fakebin + "/" + tool).c_str());
        }
        // Asset names come from the program's own table, so the served files and the checksum
        // lists follow it when a name changes.
        const Engine_Sources src = _engine_sources();
        const std::string zip = vantle::test::deno_release_zip();
        ASSERT_FALSE(zip.empty()) << "npm pack @deno/linux-x64-glibc@2.9.6 failed";
        ASSERT_TRUE(platform_copy_file(zip, srv + "/" + src.deno.asset_name));
        deno_asset = src.deno.asset_name;
        platform_write_file(srv + "/" + deno_asset + ".sha256sum",
                            platform_sha256_file(srv + "/" + deno_asset) + "  " + deno_asset + "\n");
        ASSERT_TRUE(platform_copy_file(kCurrentYtdlp, srv + "/" + src.ytdlp.asset_name));
        // This list names yt-dlp only. The wrong-checksum case relies on that when it hands the
        // list to the Deno download.
        platform_write_file(srv + "/SHA2-256SUMS",
                            platform_sha256_file(srv + "/" + src.ytdlp.asset_name) + "  " + src.ytdlp.asset_name + "\n");
        ASSERT_TRUE(vantle::test::http_server_start(server, srv));
        Http_Response latest;
        latest.status = 302;
        // The version is the last part of the redirect's target. Deno's tag carries a leading v,
        // yet the tests expect the program to report v2.9.6 as 2.9.6.
        latest.headers = {{"Location", "https://github.com/yt-dlp/yt-dlp/releases/tag/2026.08.19"}};
        vantle::test::http_server_add_route(server, "/releases/latest", latest);
        latest.headers = {{"Location", "https://github.com/denoland/deno/releases/tag/v2.9.6"}};
        vantle::test::http_server_add_route(server, "/deno/releases/latest", latest);
        // Sends each lookup and download to the local server. Nothing is placed at /none, so
        // ffmpeg can only come from the fake script in fakebin.
        env = {"DISPLAY", "WAYLAND_DISPLAY", "HOME=" + home.path, "XDG_DATA_HOME=" + home.path + "/data",
               "PATH=" + fakebin, no_leak_check,
               "VANTLE_YTDLP_URL=" + url("/" + src.ytdlp.asset_name), "VANTLE_YTDLP_SUMS_URL=" + url("/SHA2-256SUMS"),
               "VANTLE_DENO_URL=" + url("/" + deno_asset), "VANTLE_DENO_SUMS_URL=" + url("/" + deno_asset + ".sha256sum"),
               "VANTLE_YTDLP_LATEST_URL=" + url("/releases/latest"),
               "VANTLE_DENO_LATEST_URL=" + url("/deno/releases/latest"),
               "VANTLE_FFMPEG_URL=" + url("/none"), "VANTLE_FFMPEG_MIRROR_URL=" + url("/none")};
    }
    // Also runs after a SetUp that failed before the server was started.
    void TearDown() override { vantle::test::http_server_stop(server); }

    std::string url(const std::string& path) { return vantle::test::http_server_url(server, path); }

    struct Out {
        Run_Result r;
        std::string out, err;
    };
    // Runs the program once and collects its exit state and both output streams. The extras go
    // after the fixture's entries, so a test replaces a variable by naming it again. The old
    // stderr file is deleted first, so a message from an earlier run in the same test cannot
    // satisfy a later check.
    Out run(const std::vector<std::string>& args, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> e = env;
        e.insert(e.end(), extra.begin(), extra.end());
        const std::string out = home.path + "/out.txt", err = home.path + "/err.txt";
        platform_delete_file(err);
        Out o;
        o.r = run_program(vantle_argv(args), e, home.path, 240, err, out);
        o.out = file_text(out);
        o.err = file_text(err);
        return o;
    }

    // Declared first and so destroyed last, after the server whose files lie inside it.
    Temp_Dir home;
    std::string fakebin, srv, bin_dir, deno_asset;
    Http_Server server;
    std::vector<std::string> env;
};

TEST_F(Engines_Cli, ReportThenUpdateADebianMachineWithoutADisplay) {
    Out before = run({"--engines"});
    ASSERT_TRUE(before.r.finished);
    EXPECT_EQ(before.r.exit_code, 1) << before.out;  // Deno is missing
    EXPECT_NE(before.out.find("yt-dlp  2023.03.04"), std::string::npos) << before.out;
    EXPECT_NE(before.out.find("outdated " + fakebin + "/yt-dlp\n"), std::string::npos) << before.out;
    EXPECT_NE(before.out.find("ffmpeg  5.1-test"), std::string::npos) << before.out;
    EXPECT_NE(before.out.find("deno    -                missing  -\n"), std::string::npos) << before.out;

    Out update = run({"--update-engines"});
    ASSERT_TRUE(update.r.finished);
    EXPECT_EQ(update.r.exit_code, 0) << update.err;
    EXPECT_NE(update.err.find("Latest yt-dlp release: 2026.08.19\n"), std::string::npos) << update.err;
    EXPECT_NE(update.err.find("Latest Deno release: 2.9.6\n"), std::string::npos) << update.err;
    EXPECT_NE(update.err.find("Downloading Deno (100%)\n"), std::string::npos) << update.err;
    EXPECT_NE(update.err.find("All engines are ready\n"), std::string::npos) << update.err;
    // The fake yt-dlp appends the arguments of each call to this file, so an attempt to let it
    // update itself would show up as -U.
    EXPECT_EQ(file_text(home.path + "/calls").find("-U"), std::string::npos);  // the system copy untouched

    Out after = run({"--engines"});
    EXPECT_EQ(after.r.exit_code, 0) << after.out;
    // The old yt-dlp is still in fakebin on PATH, so this line also shows that the copy in the
    // tool folder is preferred to it.
    EXPECT_NE(after.out.find("yt-dlp  2026.08.19       ready    " + bin_dir + "/yt-dlp\n"), std::string::npos)
        << after.out;
    EXPECT_NE(after.out.find("deno    2.9.6            ready    " + bin_dir + "/deno\n"), std::string::npos)
        << after.out;
    // The check's answer is kept, so the next start needs no request today.
    const std::string ini = file_text(home.path + "/data/Vantle/vantle.ini");
    EXPECT_NE(ini.find("ytdlp_latest=2026.08.19\n"), std::string::npos) << ini;
}

// A Deno that works but is behind the latest release: the current one goes into the tool folder,
// the system's copy stays; without an answer from the release server the Deno there is kept.
TEST_F(Engines_Cli, ADenoBehindTheLatestReleaseIsUpdatedIntoTheToolFolder) {
    write_script(fakebin + "/deno", "echo 'deno 2.4.0 (stable, release, x86_64-unknown-linux-gnu)'\n");
    // Only the Deno lookup is pointed at a port where this test serves nothing. The yt-dlp update
    // goes on as usual, and the working 2.4.0 is enough for exit code 0.
    Out kept = run({"--update-engines"}, {"VANTLE_DENO_LATEST_URL=http://127.0.0.1:9/deno/releases/latest"});
    ASSERT_TRUE(kept.r.finished);
    EXPECT_EQ(kept.r.exit_code, 0) << kept.err;
    EXPECT_NE(kept.err.find("Could not learn the latest Deno release: "), std::string::npos) << kept.err;
    EXPECT_FALSE(platform_file_exists(bin_dir + "/deno"));

    // Same home, but the lookup now answers 2.9.6. Since 2.4.0 is behind that, the download must
    // happen despite the failed lookup in the run before.
    Out update = run({"--update-engines"});
    ASSERT_TRUE(update.r.finished);
    EXPECT_EQ(update.r.exit_code, 0) << update.err;
    EXPECT_NE(update.err.find("Downloading Deno (100%)\n"), std::string::npos) << update.err;
    Out after = run({"--engines"});
    EXPECT_NE(after.out.find("deno    2.9.6            ready    " + bin_dir + "/deno\n"), std::string::npos)
        << after.out;
    // The fake's own text is still there, so the new Deno was not written over the system's copy.
    EXPECT_NE(file_text(fakebin + "/deno").find("deno 2.4.0"), std::string::npos);
}

TEST_F(Engines_Cli, FailuresAreReportedAndNothingWrongIsInstalled) {
    struct Case {
        const char* name;
        std::vector<std::string> env;
        int exit_code;
        const char* said;
    } cases[] = {
        {"wrong Deno checksum", {"VANTLE_DENO_SUMS_URL=" + url("/SHA2-256SUMS")}, 1, "Installing Deno failed: Checksum mismatch for deno-"},
        {"latest release unreachable: the age rule decides and the update still succeeds",
         {"VANTLE_YTDLP_LATEST_URL=http://127.0.0.1:9/releases/latest"}, 0,
         "Could not learn the latest yt-dlp release: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no installed tools and no saved settings. Otherwise the yt-dlp or
        // the release answer kept from one case could decide the next.
        platform_delete_tree(home.path + "/data");
        Out o = run({"--update-engines"}, c.env);
        ASSERT_TRUE(o.r.finished);
        EXPECT_EQ(o.r.exit_code, c.exit_code) << o.err;
        EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
        // A download that fails its checksum must leave no file behind, and the summary must name
        // Deno as missing.
        if (c.exit_code != 0) {
            EXPECT_FALSE(platform_file_exists(bin_dir + "/deno"));
            EXPECT_NE(o.err.find("Not all engines are ready: deno missing"), std::string::npos) << o.err;
        }
    }
}

TEST_F(Engines_Cli, AStartWithoutADisplayExitsWithAMessage) {
    Out o = run({});
    ASSERT_TRUE(o.r.finished);  // it did not run on unseen
    // The refusal still exits with 0, so the message on stderr is what tells it from a normal end.
    EXPECT_EQ(o.r.exit_code, 0);
    EXPECT_NE(o.err.find("Vantle cannot start: no display is available"), std::string::npos) << o.err;
    // The same when the invisible driver is named: only the test switch lets it through.
    o = run({}, {"SDL_VIDEODRIVER=offscreen"});
    ASSERT_TRUE(o.r.finished);
    EXPECT_NE(o.err.find("Vantle cannot start: no display is available"), std::string::npos) << o.err;
}

}  // namespace
