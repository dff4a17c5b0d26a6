// The real program and Debian's yt-dlp against a throttled server on 127.0.0.1: a download that is
// running when the whole program is killed with SIGKILL continues after the restart from its
// partial file to a complete one; SIGTERM then quits at once and the history holds the download.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db.h"
#include "http_server.h"
#include "platform_win.h"
#include "xvfb_session.h"
#include "ytdlp_ops.h"

namespace {

using namespace vantle;
using namespace vantle_test;

int64_t _file_size(const std::string& path) {
    std::string text;
    return platform_read_file(path, text) ? int64_t(text.size()) : -1;
}

// The first file in dir whose name ends with suffix ("" when none).
std::string _find(const std::string& dir, const std::string& suffix) {
    for (const std::string& name : platform_list_dir(dir))
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return dir + "/" + name;
    return "";
}

// Hands the first row of a query on the database file to `take`, when there is one.
template <typename Take>
void _sql_first_row(const std::string& path, const char* sql, Take take) {
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(h, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) take(s);
        sqlite3_finalize(s);
    }
    sqlite3_close(h);
}

int64_t _sql_int(const std::string& path, const char* sql) {
    int64_t v = -1;
    _sql_first_row(path, sql, [&](sqlite3_stmt* s) { v = sqlite3_column_int64(s, 0); });
    return v;
}

std::string _sql_text(const std::string& path, const char* sql) {
    std::string v;
    _sql_first_row(path, sql, [&](sqlite3_stmt* s) {
        if (const unsigned char* t = sqlite3_column_text(s, 0)) v = reinterpret_cast<const char*>(t);
    });
    return v;
}

// The argument lists of the running processes whose arguments include `word`.
std::vector<std::vector<std::string>> _command_lines_with(const std::string& word) {
    std::vector<std::vector<std::string>> found;
    for (const std::string& pid : platform_list_dir("/proc")) {
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string raw;
        if (!platform_read_file("/proc/" + pid + "/cmdline", raw)) continue;
        std::vector<std::string> args;
        for (size_t start = 0; start < raw.size();) {
            const size_t end = std::min(raw.find('\0', start), raw.size());
            args.emplace_back(raw, start, end - start);
            start = end + 1;
        }
        if (std::find(args.begin(), args.end(), word) != args.end()) found.push_back(std::move(args));
    }
    return found;
}

// The value after `option` in args ("" when absent).
std::string _value_of(const std::vector<std::string>& args, const std::string& option) {
    auto it = std::find(args.begin(), args.end(), option);
    return it != args.end() && it + 1 != args.end() ? *(it + 1) : "";
}

// Polls until pred holds or timeout_s passed.
bool _wait(const std::function<bool()>& pred, int timeout_s) {
    const auto deadline = Clock::now() + std::chrono::seconds(timeout_s);
    while (!pred()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace

TEST(PersistE2E, ARunningDownloadKilledWithTheProgramContinuesAfterTheRestart) {
    ASSERT_TRUE(have_program("yt-dlp") && have_program("ffmpeg") && have_program("Xvfb"));
    Temp_Dir home, media;
    // About 2.5 MB of real video, sent at 500 KB/s: a run of some five seconds.
    const std::string source = media.path + "/long.mp4";
    ASSERT_EQ(vantle::test::media_run("ffmpeg -v error -f lavfi -i testsrc=size=640x360:rate=25 -t 12 -c:v libx264 "
                                      "-preset ultrafast -b:v 1600k -pix_fmt yuv420p -y " +
                                      vantle::test::media_shell_quote(source)),
              0);
    const int64_t total = _file_size(source);
    ASSERT_GT(total, 1'000'000);
    vantle::test::Http_Server server;
    ASSERT_TRUE(vantle::test::http_server_start(server, media.path));
    vantle::test::http_server_set_throttle(server, 500 * 1024);

    // The queue as an earlier run left it: one item waiting.
    const std::string data = home.path + "/data/Vantle", out = home.path + "/out", db_path = data + "/vantle.db";
    {
        Db db;
        Downloader d;
        ASSERT_TRUE(db_open(db, db_path).opened);
        Db_Open_Report report;
        db_restore_queue(db, d, report);
        db_start_writer(db, d);
        {
            std::lock_guard<std::mutex> hold(d.lock);
            Config cfg = config_default();
            cfg.output_dir = out;
            Queue_Item* item = _make_queue_item_locked(d, cfg);
            item->url = vantle::test::http_server_url(server, "/long.mp4");
            item->title = "long";
            item->thumb_key = "item_1";
            // Options of its own, which the restarted program has no settings for: they must come
            // from the database. The rate is above the server's, so the run's length stays.
            item->options.rate_limit = "4M";
            item->options.retries = "7";
            item->options.extra_args = "--no-mtime";
            d.queue.push_back(item);
        }
        db_poke(db);
        db_close(db, true);
        ytdlp_shutdown(d);
    }

    Xvfb x;
    ASSERT_FALSE(x.display.empty());
    const std::vector<std::string> env = private_home_env(x.display, home.path);
    pid_t first = spawn_program(vantle_argv(), env, home.path, home.path + "/first.log");
    ASSERT_GT(first, 0);
    std::string part;
    ASSERT_TRUE(_wait([&] {
        part = _find(out, ".part");
        return !part.empty() && _file_size(part) > total / 3;
    }, 60)) << "the restored item never got going";
    // The writer has recorded the run as running before the kill.
    ASSERT_TRUE(_wait([&] { return _sql_int(db_path, "SELECT status FROM items") == int64_t(Item_Status::Downloading); }, 5));
    kill(-first, SIGKILL);
    waitpid(first, nullptr, 0);
    // Vantle's guard ends yt-dlp once Vantle is gone; the partial file then stops growing.
    int64_t kept = 0;
    ASSERT_TRUE(_wait([&] {
        const int64_t a = _file_size(part);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        kept = _file_size(part);
        return a == kept;
    }, 20));
    ASSERT_GT(kept, 0);
    ASSERT_LT(kept, total);

    pid_t second = spawn_program(vantle_argv(), env, home.path, home.path + "/second.log");
    ASSERT_GT(second, 0);
    // The continued run has the item's own options.
    const std::string url = vantle::test::http_server_url(server, "/long.mp4");
    std::vector<std::vector<std::string>> runs;
    EXPECT_TRUE(_wait([&] { return !(runs = _command_lines_with(url)).empty(); }, 60)) << "no yt-dlp run after the restart";
    if (!runs.empty()) {
        EXPECT_EQ(_value_of(runs[0], "--limit-rate"), "4M");
        EXPECT_EQ(_value_of(runs[0], "--retries"), "7");
        EXPECT_NE(std::find(runs[0].begin(), runs[0].end(), "--no-mtime"), runs[0].end());
    }
    std::string done;
    const bool finished = _wait([&] {
        done = _find(out, ".mp4");
        return !done.empty() && _find(out, ".part").empty() &&
               _sql_int(db_path, "SELECT status FROM items") == int64_t(Item_Status::Completed);
    }, 90);
    EXPECT_TRUE(finished) << vantle::test::file_text(home.path + "/second.log");
    EXPECT_EQ(_file_size(done), total);
    EXPECT_TRUE(vantle::test::file_text(done) == vantle::test::file_text(source)) << "the joined file differs";
    // The second run asked for the rest only.
    bool continued = false;
    for (const auto& r : vantle::test::http_server_requests(server)) {
        auto range = r.headers.find("range");
        if (r.path == "/long.mp4" && range != r.headers.end() && range->second.rfind("bytes=0-", 0) != 0) continued = true;
    }
    EXPECT_TRUE(continued) << "no request continued the partial file";

    // SIGTERM ends the program at once, without the quit question, and cleanly.
    const auto asked = Clock::now();
    kill(second, SIGTERM);
    Run_Result r = wait_program(second, 20);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - asked).count(), 10);
    EXPECT_EQ(_sql_int(db_path, "SELECT count(*) FROM history"), 1);
    EXPECT_EQ(_sql_int(db_path, "SELECT value FROM state WHERE key = 'unclean_restores'"), 0);
    // The log the database keeps reads as the window showed it: each run from its command line,
    // the markers in words, the figures as readable lines, never a raw record.
    const std::string log = _sql_text(db_path, "SELECT log FROM items");
    EXPECT_NE(log.find("--newline"), std::string::npos) << log;
    EXPECT_NE(log.find("\nTitle: "), std::string::npos) << log;
    EXPECT_NE(log.find("100.0 % of "), std::string::npos) << log;
    auto count = [&](const std::string& word) {
        size_t n = 0;
        for (size_t at = log.find(word); at != std::string::npos; at = log.find(word, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("VNPROG|"), count("download:VNPROG|")) << log;  // only inside the command lines
    EXPECT_EQ(log.find("\nVN"), std::string::npos) << log;
    vantle::test::http_server_stop(server);
}
