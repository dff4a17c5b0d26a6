// The JavaScript runtime and the ignored yt-dlp configuration in the lists yt-dlp is really run
// with: a recording fake yt-dlp writes the arguments of an inspection and a download, for a
// current yt-dlp and for Debian's 2023.03.04, with and without a ready Deno.
#include <gtest/gtest.h>

#include <string>

#include "engine.h"
#include "media_downloads.h"
#include "media_fixture.h"
#include "platform_win.h"
#include "ytdlp.h"
#include "ytdlp_ops.h"

namespace vantle::test {
namespace {

// The outcome of the read is not checked here, so callers assert that the text is not empty before
// they look for arguments in it.
std::string file_text(const std::string& path) {
    std::string s;
    platform_read_file(path, s);
    return s;
}

// Each test gets its own temporary folder, which holds the argument files and is the base of the
// configuration. The downloader, engine and thumbnail cache are members, so the cases of one test
// share them.
class Runtime_Args : public ::testing::Test {
protected:
    void SetUp() override {
        dir = media_make_temp_dir("runtime");
        ASSERT_FALSE(dir.empty());
        thumbs_record_only(thumbs);
        cfg = test_config(dir);
    }
    void TearDown() override {
        // The downloader and the thumbnail cache are shut down before their folder is deleted, so
        // neither is still working in it when it goes.
        ytdlp_shutdown(d);
        thumbnail_cache_shutdown(thumbs);
        media_remove_tree(dir);
    }
    // Writes the Deno fields straight into the engine under its lock, so no Deno has to be
    // installed. An empty version stands for no Deno at all. The path has a space in it to show
    // that the value reaches yt-dlp as one argument.
    void set_tools(const std::string& version, const std::string& deno_version) {
        engine_set_tools(engine, fake_ytdlp_path(), "", version);
        std::lock_guard<std::mutex> hold(engine.lock);
        engine.deno_found = !deno_version.empty();
        engine.deno_path = deno_version.empty() ? "" : "/opt/deno 2/deno";
        engine.deno_version = deno_version;
    }
    // The argument lines of one inspection and one download as the workers ran them.
    std::pair<std::string, std::string> run_both(const std::string& tag) {
        // The tag keeps the files of each case apart, so a run that writes nothing cannot pass on
        // the arguments of an earlier case.
        const std::string inspect_argv = dir + "/inspect-" + tag + ".txt";
        const std::string download_argv = dir + "/download-" + tag + ".txt";
        ytdlp_start_inspect(d, engine, cfg, &thumbs, fake_address("upstream/j01_dump_mp4", "argv_out=" + inspect_argv),
                            false);
        // A failed inspection ends the wait too, because the arguments are what counts here and
        // not the result.
        EXPECT_TRUE(pump_until(d, engine, &thumbs, 2, [&] {
            std::lock_guard<std::mutex> hold(d.lock);
            return d.staging.state == Staging_State::Ready || d.staging.state == Staging_State::Failed;
        }));
        add_item(d, cfg, fake_address("upstream/d01_a_mp4_direct", "argv_out=" + download_argv));
        EXPECT_TRUE(pump_until(d, engine, &thumbs, 2, [&] { return queue_settled(d); }));
        return {file_text(inspect_argv), file_text(download_argv)};
    }
    Downloader d;
    Engine engine;
    Thumbnail_Cache thumbs;
    Config cfg;
    std::string dir;
};

TEST_F(Runtime_Args, RuntimeOnlyForACurrentYtdlpWithAReadyDeno) {
    struct Case {
        const char* name;
        const char* version;
        const char* deno;
        // The two flags are separate: 2025.10.22 gets --no-quiet but no runtime, and 2023.03.04
        // gets neither.
        bool runtime, no_quiet;
    } cases[] = {
        {"current yt-dlp, Deno ready", "2026.08.19", "2.9.6", true, true},
        {"the first release with the option", "2025.11.12", "2.3.0", true, true},
        {"a nightly build", "2026.08.19.233102", "2.9.6", true, true},
        {"current yt-dlp, Deno too old", "2026.08.19", "2.2.15", false, true},
        {"current yt-dlp, no Deno", "2026.08.19", "", false, true},
        {"release before the option", "2025.10.22", "2.9.6", false, true},
        {"Debian's yt-dlp", "2023.03.04", "2.9.6", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_tools(c.version, c.deno);
        // c is a reference into the array, so the pointer difference is the row's index: 0 for the
        // first case, 6 for the last.
        const auto [inspect, download] = run_both(std::to_string(&c - cases));
        ASSERT_FALSE(inspect.empty());
        ASSERT_FALSE(download.empty());
        for (const std::string* list : {&inspect, &download}) {
            // Right after the program: the user's yt-dlp configuration cannot change the run.
            EXPECT_EQ(list->find(fake_ytdlp_path() + "\n--ignore-config\n"), 0u) << *list;
            EXPECT_EQ(list->find("--js-runtimes\ndeno:/opt/deno 2/deno\n") != std::string::npos, c.runtime) << *list;
            // Looking for the bare option as well catches one passed with some other value, which
            // the line above would miss.
            EXPECT_EQ(list->find("--js-runtimes") != std::string::npos, c.runtime) << *list;
        }
        EXPECT_EQ(inspect.find("--no-warnings"), std::string::npos) << inspect;
        EXPECT_EQ(download.find("--no-quiet\n") != std::string::npos, c.no_quiet) << download;
    }
}

// Starts from a snapshot that yields a value and spoils one condition at a time. A version that
// does not parse as a date counts as too old, even with Deno ready.
TEST(Runtime_Arg, ValueFollowsTheSnapshot) {
    Engine_Snapshot s;
    s.ytdlp_found = true;
    s.ytdlp_version = "2026.08.19";
    s.deno_found = true;
    s.deno_version = "2.9.6";
    s.deno_path = "/home/u/.local/share/Vantle/bin/deno";
    EXPECT_EQ(engine_js_runtimes_arg(s), "deno:/home/u/.local/share/Vantle/bin/deno");
    s.ytdlp_found = false;
    EXPECT_EQ(engine_js_runtimes_arg(s), "");
    s.ytdlp_found = true;
    s.ytdlp_version = "not a date";
    EXPECT_EQ(engine_js_runtimes_arg(s), "");
}

}  // namespace
}  // namespace vantle::test
