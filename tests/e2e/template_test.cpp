// Output templates read from a settings file reach the real, current yt-dlp through the download
// argument list. Each one that wrote outside the download folder (seen 3 of 3 before the check)
// is ignored now: the file lands inside the folder under the default template.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config.h"
#include "http_server.h"
#include "media_fixture.h"
#include "platform_win.h"
#include "xvfb_session.h"
#include "ytdlp.h"

namespace {

using namespace vantle;
using namespace vantle_test;
namespace fs = std::filesystem;

// Every file under root, as paths relative to it.
std::vector<std::string> files_under(const std::string& root) {
    // The iterator walks subfolders too and throws if root does not exist. Directories themselves
    // are skipped, so an empty downloads folder adds nothing. The order of the result is
    // unspecified, so callers must not rely on it.
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).string());
    return out;
}

TEST(TemplateE2E, TemplatesLeavingTheFolderNeverReachYtdlp) {
    const std::string ytdlp = std::string(VANTLE_SHARED_DIR) + "/fixtures/ytdlp/bin/yt-dlp-2026.08.19";
    for (const char* tool : {"python3", "ffmpeg"})
        if (!have_program(tool)) GTEST_SKIP() << tool << " is not installed (tools/install-deps.sh)";
    Temp_Dir dir("template_e2e");
    ASSERT_FALSE(dir.path.empty());
    test::Media_Set media;
    ASSERT_TRUE(test::media_generate(media, dir.path + "/media")) << media.error;
    test::Http_Server server;
    ASSERT_TRUE(test::http_server_start(server, dir.path + "/media"));
    const std::string address = test::http_server_url(server, "/sample.mp4");

    const std::string work = dir.path + "/work";  // everything yt-dlp could write lands under here
    const std::string templates[] = {"../x-%(id)s.%(ext)s", "../../x-%(id)s.%(ext)s", work + "/abs/x-%(id)s.%(ext)s",
                                     "~/x-%(id)s.%(ext)s"};
    for (const std::string& tpl : templates) {
        SCOPED_TRACE(tpl);
        // Wiping the tree for each template keeps an .mp4 from an earlier round from satisfying
        // the check at the end of this one.
        fs::remove_all(work);
        // The folder sits three levels below work so that escapes stay visible: "../" would land
        // in work/a/b and "../../" in work/a, both still covered by files_under(work).
        const std::string folder = work + "/a/b/downloads";
        ASSERT_TRUE(platform_create_dirs(folder));
        ASSERT_TRUE(platform_create_dirs(work + "/home"));
        const std::string ini = work + "/vantle.ini";
        ASSERT_TRUE(platform_write_file(ini, "output_dir=" + folder + "\noutput_template=" + tpl + "\n"));
        Config cfg = config_load_from(ini, "");
        EXPECT_TRUE(cfg.output_template_ignored);

        Downloader d;
        Queue_Item* item = nullptr;
        {
            std::lock_guard<std::mutex> hold(d.lock);
            item = _make_queue_item_locked(d, cfg);
        }
        item->url = address;
        std::vector<std::string> argv =
            _build_download_args(*item, ytdlp, "/usr/bin", Cookie_Browser::None, English, "2026.08.19");
        _free_queue_item(item);
        // argv begins with the yt-dlp script path, so putting python3 in front turns that path
        // into the interpreter's first argument.
        argv.insert(argv.begin(), "python3");
        const char* path = std::getenv("PATH");
        // HOME points into work so that a "~/" template would expand to a place the scan covers.
        // Both logs go one level above work, which keeps them out of the list of written files.
        const Run_Result r = run_program(argv, {"HOME=" + work + "/home", "PATH=" + std::string(path ? path : "/usr/bin")},
                                         work, 120, work + "/../ytdlp-stderr.log", work + "/../ytdlp-stdout.log");
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exit_code, 0) << file_text(work + "/../ytdlp-stderr.log");
        const std::vector<std::string> written = files_under(work);
        bool inside = false;
        for (const std::string& f : written) {
            // The test wrote this settings file itself, so it is not output to be judged.
            if (f == "vantle.ini") continue;
            // rfind with position 0 can match only at the start, making this a prefix test:
            // "a/b/downloads/x.mp4" gives 0 and passes, while "a/b/x.mp4" gives npos and fails.
            EXPECT_EQ(f.rfind("a/b/downloads/", 0), 0u) << "written outside the folder: " << f;
            inside |= f.find(".mp4") != std::string::npos;
        }
        EXPECT_TRUE(inside) << "no .mp4 in the download folder";
    }
    test::http_server_stop(server);
}

}  // namespace
