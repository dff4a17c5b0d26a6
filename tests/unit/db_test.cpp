// The database: the queue written by one run and read back by the next through the real file, an
// unreadable file moved aside, the unclean-restore guard, the history, and a writer child killed
// with SIGKILL at random points.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <thread>

#include "db.h"
#include "media_fixture.h"
#include "platform_win.h"
#include "ytdlp_ops.h"

using namespace vantle;
using namespace vantle::test;

namespace {

Queue_Item* _add(Downloader& d, const std::string& title, Item_Status status) {
    std::lock_guard<std::mutex> hold(d.lock);
    Config cfg = config_default();
    Queue_Item* item = _make_queue_item_locked(d, cfg);
    item->title = title;
    item->url = "https://example.invalid/" + title;
    item->status = status;
    d.queue.push_back(item);
    return item;
}

// One run of the program as far as the database goes: open, restore, write, quit.
struct Db_Run {
    Db db;
    Downloader d;
    Db_Open_Report report;
    explicit Db_Run(const std::string& path, const Download_Options& settings = Download_Options()) {
        db.gather_ns = 0;
        report = db_open(db, path);
        db_restore_queue(db, d, report, settings);
        db_start_writer(db, d);
    }
    bool quitted = false;
    void quit(bool clean = true) {
        if (quitted) return;
        quitted = true;
        db_close(db, clean);
        ytdlp_shutdown(d);
    }
    ~Db_Run() {
        // Also when the file was not opened: the downloader's items are freed by its shutdown.
        quit();
    }
    std::vector<int64_t> ids() {
        std::lock_guard<std::mutex> hold(d.lock);
        std::vector<int64_t> out;
        for (Queue_Item* q : d.queue) out.push_back(q->id);
        return out;
    }
    Queue_Item& item(size_t i) { return *d.queue.at(i); }
};

std::string _read(const std::string& path) {
    std::string text;
    platform_read_file(path, text);
    return text;
}

int64_t _sql_int(const std::string& path, const char* sql) {
    sqlite3* h = nullptr;
    sqlite3_open(path.c_str(), &h);
    sqlite3_stmt* s = nullptr;
    int64_t v = -1;
    if (sqlite3_prepare_v2(h, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        v = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(h);
    return v;
}

void _sql(const std::string& path, const char* sql) {
    sqlite3* h = nullptr;
    sqlite3_open(path.c_str(), &h);
    ASSERT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    sqlite3_close(h);
}

}  // namespace

TEST(DbRestore, EveryStateOrderIdsOptionsAndLogTailComeBack) {
    Temp_Dir dir("db");
    const std::string path = dir.path + "/vantle.db";
    {
        Db_Run first(path);
        EXPECT_TRUE(first.report.opened);
        const Item_Status states[] = {Item_Status::Queued,    Item_Status::Downloading, Item_Status::Merging,
                                      Item_Status::Completed, Item_Status::Failed,      Item_Status::Cancelled};
        for (Item_Status s : states) _add(first.d, ytdlp_status_name(s), s);
        {
            std::lock_guard<std::mutex> hold(first.d.lock);
            Queue_Item& q = *first.d.queue[1];
            q.preset = Custom_Format;
            q.format_id = "137+140";
            q.trim_from = "0:10";
            q.trim_to = "1:00";
            q.embed_subtitles = true;
            q.output_template = "%(id)s.%(ext)s";
            q.progress = 0.5f;
            q.downloaded_bytes = 5000;
            q.total_bytes = 10000;
            for (int i = 0; i < 150; ++i) _append_item_log_locked(q, "line " + std::to_string(i));
            first.d.queue[4]->error = "HTTP Error 403: Forbidden";
            first.d.queue[3]->output_path = "/tmp/done.mp4";
            // Start Now moves the last item first: the order is not the order of ids.
            std::rotate(first.d.queue.begin(), first.d.queue.end() - 1, first.d.queue.end());
            first.d.paused = true;
        }
        db_poke(first.db);
        db_flush(first.db);
        first.quit();
    }
    Db_Run second(path);
    ASSERT_TRUE(second.report.opened);
    EXPECT_EQ(second.report.restored_items, 6);
    EXPECT_EQ(second.ids(), (std::vector<int64_t>{6, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(second.d.paused);
    EXPECT_EQ(second.d.next_id, 7);
    const Item_Status expected[] = {Item_Status::Cancelled, Item_Status::Queued, Item_Status::Queued,
                                    Item_Status::Queued,    Item_Status::Completed, Item_Status::Failed};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(second.item(i).status, expected[i]) << i;
    const Queue_Item& running = second.item(2);
    EXPECT_EQ(running.title, "Downloading");
    EXPECT_EQ(running.preset, Custom_Format);
    EXPECT_EQ(running.format_id, "137+140");
    EXPECT_EQ(running.trim_from, "0:10");
    EXPECT_EQ(running.trim_to, "1:00");
    EXPECT_TRUE(running.embed_subtitles);
    EXPECT_EQ(running.output_template, "%(id)s.%(ext)s");
    EXPECT_FLOAT_EQ(running.progress, 0.5f);
    ASSERT_EQ(running.log.size(), db_log_lines_kept);
    EXPECT_EQ(item_log_front(running.log), "line 50");
    EXPECT_EQ(item_log_back(running.log), "line 149");
    EXPECT_EQ(second.item(5).error, "HTTP Error 403: Forbidden");
    EXPECT_EQ(second.item(4).output_path, "/tmp/done.mp4");
}

// Every per-item field that changes what a run does, through the real file; the settings at the
// restore differ from each row, so what comes back is the row's own.
TEST(DbRestore, EachItemsDownloadOptionsAndListPositionComeBackExactly) {
    struct Case {
        const char* name;
        int64_t playlist_index;
        Download_Options options;
    };
    Download_Options all;
    all.rate_limit = "1.5M";
    all.proxy = "socks5://127.0.0.1:1080";
    all.sleep_requests = "0.75";
    all.sleep_interval = "3";
    all.retries = "infinite";
    all.force_ipv4 = true;
    all.cookie_profile = "Profile 2";
    all.cookies_file = "/home/me/cookies.txt";
    all.sub_langs = "ko.*,en";
    all.auto_subs = true;
    all.most_compatible = true;
    all.extra_args = R"(--referer "http://127.0.0.1/a b" --no-mtime)";
    Download_Options odd;
    odd.rate_limit = "'; DROP TABLE items; --";
    odd.proxy = "http://127.0.0.1:3128/?q=\"x\"&y='z'";
    odd.sleep_requests = "\t1\n";
    odd.retries = "%s %n %(title)s";
    odd.cookie_profile = std::string("nul\0inside", 10);
    odd.cookies_file = "C:\\Users\\명수\\쿠키 파일.txt";
    odd.sub_langs = "日本語,😀";
    odd.extra_args = R"(--referer 'it'\''s "here"' back\ slash $HOME `x`)";
    Download_Options long_line;
    long_line.extra_args = "--referer " + std::string(64 * 1024, 'x');
    const Case cases[] = {
        {"defaults", 0, Download_Options()},
        {"every option set", 3, all},
        {"odd characters", 12, odd},
        {"a long line", 1, long_line},
    };
    Download_Options settings;
    settings.rate_limit = "9K";
    settings.sub_langs = "settings";
    settings.extra_args = "--settings";
    settings.notify = Notify_Mode::Never;
    Temp_Dir dir("db");
    const std::string path = dir.path + "/vantle.db";
    {
        Db_Run first(path);
        for (const Case& c : cases) {
            Queue_Item* q = _add(first.d, c.name, Item_Status::Queued);
            std::lock_guard<std::mutex> hold(first.d.lock);
            q->playlist_index = c.playlist_index;
            q->options = c.options;
        }
        db_poke(first.db);
        db_flush(first.db);
        first.quit();
    }
    for (int run = 0; run < 2; ++run) {
        // The second restore reads what the first one's writer kept (nothing changed: no rewrite).
        Db_Run again(path, settings);
        ASSERT_EQ(again.ids().size(), std::size(cases));
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].name);
            const Queue_Item& q = again.item(i);
            Download_Options want = cases[i].options;
            want.notify = settings.notify;
            EXPECT_EQ(q.playlist_index, cases[i].playlist_index);
            EXPECT_TRUE(q.options == want);
            EXPECT_EQ(q.options.cookie_profile, want.cookie_profile);
            EXPECT_EQ(q.options.extra_args, want.extra_args);
        }
        db_poke(again.db);
        db_flush(again.db);
        again.quit();
    }
}

// A proxy's credentials and extra arguments that carry a password or a header value never reach
// the file (nor its journal); a restore takes them from the settings while the rest matches.
TEST(DbRestore, SecretsStayOutOfTheFileAndComeBackFromTheSettings) {
    Download_Options secret;
    secret.proxy = "http://me:s3cret@127.0.0.1:3128";
    secret.extra_args = R"(--add-headers "Cookie: sid=s3cret" --no-mtime)";
    secret.rate_limit = "2M";
    Temp_Dir dir("db");
    const std::string path = dir.path + "/vantle.db";
    auto on_disk = [&] { return _read(path) + _read(path + "-wal"); };
    {
        Db_Run first(path, secret);
        Queue_Item* q = _add(first.d, "secret", Item_Status::Queued);
        {
            std::lock_guard<std::mutex> hold(first.d.lock);
            q->options = secret;
        }
        db_poke(first.db);
        db_flush(first.db);
        EXPECT_EQ(on_disk().find("s3cret"), std::string::npos);
        EXPECT_NE(on_disk().find("http://127.0.0.1:3128"), std::string::npos);
        first.quit(false);
    }
    EXPECT_EQ(on_disk().find("s3cret"), std::string::npos);
    {
        // The settings still hold the same proxy and arguments: the item gets them back whole,
        // and a new password for the same proxy is taken too.
        Download_Options renewed = secret;
        renewed.proxy = "http://me:n3w@127.0.0.1:3128";
        Db_Run run(path, renewed);
        ASSERT_EQ(run.ids().size(), 1u);
        EXPECT_EQ(run.item(0).options.proxy, renewed.proxy);
        EXPECT_EQ(run.item(0).options.extra_args, secret.extra_args);
        EXPECT_EQ(run.item(0).options.rate_limit, "2M");
        EXPECT_TRUE(run.item(0).log.empty());
        db_poke(run.db);
        db_flush(run.db);
        run.quit();
    }
    EXPECT_EQ(on_disk().find("n3w"), std::string::npos);
    // Settings changed since: the item keeps what was not secret and its log says what is missing.
    Download_Options other;
    other.proxy = "http://127.0.0.1:9999";
    other.extra_args = "--no-part";
    Db_Run run(path, other);
    ASSERT_EQ(run.ids().size(), 1u);
    const Queue_Item& q = run.item(0);
    EXPECT_EQ(q.options.proxy, "http://127.0.0.1:3128");
    EXPECT_EQ(q.options.extra_args, "--no-mtime");
    EXPECT_EQ(q.options.rate_limit, "2M");
    ASSERT_EQ(q.log.size(), 1u);
    EXPECT_NE(item_log_back(q.log).find("proxy"), std::string::npos);
    EXPECT_NE(item_log_back(q.log).find("Extra arguments"), std::string::npos);
}

TEST(DbRestore, RemovalsStateChangesAndNewItemsOfALaterRunAreKept) {
    Temp_Dir dir("db");
    const std::string path = dir.path + "/vantle.db";
    {
        Db_Run run(path);
        for (int i = 0; i < 5; ++i) _add(run.d, "item" + std::to_string(i), Item_Status::Queued);
        db_poke(run.db);
        db_flush(run.db);
        ytdlp_remove(run.d, 2);
        ytdlp_start_now(run.d, 5);
        ytdlp_cancel(run.d, 4);
        db_poke(run.db);
        db_flush(run.db);
        run.quit();
    }
    {
        Db_Run run(path);
        EXPECT_EQ(run.ids(), (std::vector<int64_t>{5, 1, 3, 4}));
        EXPECT_EQ(run.item(3).status, Item_Status::Cancelled);
        EXPECT_FALSE(run.d.paused);
        // A new item continues the ids after the highest ever given, even a removed one.
        _add(run.d, "later", Item_Status::Queued);
        ytdlp_clear_done(run.d);
        db_poke(run.db);
        db_flush(run.db);
        run.quit();
    }
    Db_Run run(path);
    EXPECT_EQ(run.ids(), (std::vector<int64_t>{5, 1, 3, 6}));
}

TEST(DbRestore, NothingIsWrittenAfterTheWriterStopsSoShutdownDoesNotCancelRunningItems) {
    Temp_Dir dir("db");
    const std::string path = dir.path + "/vantle.db";
    {
        Db_Run run(path);
        _add(run.d, "running", Item_Status::Downloading);
        db_poke(run.db);
        db_stop_writing(run.db);
        {
            std::lock_guard<std::mutex> hold(run.d.lock);
            run.d.queue[0]->status = Item_Status::Cancelled;  // what the shutdown's kill would publish
        }
        db_poke(run.db);
        run.quit();
    }
    Db_Run run(path);
    ASSERT_EQ(run.ids().size(), 1u);
    EXPECT_EQ(run.item(0).status, Item_Status::Queued);
}

TEST(DbOpen, AnUnreadableFileIsMovedAsideAndAFreshOneStarted) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string header_only = std::string("SQLite format 3") + '\0' + std::string(84, '\x7f');
    const Case cases[] = {
        {"text", "this is not a database\n"},
        {"truncated_header", header_only},
        {"random_pages", std::string(8192, '\xA5')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Temp_Dir dir("db");
        const std::string path = dir.path + "/vantle.db";
        ASSERT_TRUE(platform_write_file(path, c.bytes));
        Db_Run run(path);
        EXPECT_TRUE(run.report.opened) << run.report.error;
        ASSERT_FALSE(run.report.broken_path.empty());
        EXPECT_EQ(run.report.broken_path.rfind(path + ".broken-", 0), 0u);
        EXPECT_TRUE(_read(run.report.broken_path) == c.bytes);
        EXPECT_TRUE(run.ids().empty());
        _add(run.d, "after", Item_Status::Queued);
        db_poke(run.db);
        db_flush(run.db);
        run.quit();
        Db_Run again(path);
        EXPECT_TRUE(again.report.broken_path.empty());
        EXPECT_EQ(again.ids().size(), 1u);
    }
}

TEST(DbOpen, DamagedPagesInsideAValidFileAreMovedAside) {
    Temp_Dir dir("db");
    const std::string path = dir.path + "/vantle.db";
    {
        Db_Run run(path);
        for (int i = 0; i < 200; ++i) _add(run.d, std::string(300, char('a' + i % 26)), Item_Status::Queued);
        db_poke(run.db);
        db_flush(run.db);
        run.quit();
    }
    std::string bytes = _read(path);
    ASSERT_GT(bytes.size(), 8192u);
    for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = char(i * 31);
    ASSERT_TRUE(platform_write_file(path, bytes));
    Db_Run run(path);
    EXPECT_TRUE(run.report.opened);
    EXPECT_FALSE(run.report.broken_path.empty());
    EXPECT_TRUE(run.ids().empty());
}

TEST(DbOpen, AFileFromANewerVersionIsLeftUntouched) {
    Temp_Dir dir("db");
    const std::string path = dir.path + "/vantle.db";
    _sql(path, "CREATE TABLE future(x); PRAGMA user_version = 99;");
    const std::string before = _read(path);
    {
        Db_Run run(path);
        EXPECT_FALSE(run.report.opened);
        EXPECT_TRUE(run.report.newer_schema);
        EXPECT_TRUE(run.report.broken_path.empty());
        _add(run.d, "x", Item_Status::Queued);
        db_poke(run.db);
        db_flush(run.db);
    }
    EXPECT_TRUE(_read(path) == before);
    EXPECT_EQ(_sql_int(path, "PRAGMA user_version"), 99);
}

TEST(DbGuard, TwoUncleanRestoresInARowRestoreTheNextPaused) {
    Temp_Dir dir("db");
    const std::string path = dir.path + "/vantle.db";
    {
        Db_Run run(path);
        _add(run.d, "a", Item_Status::Queued);
        db_poke(run.db);
        db_flush(run.db);
        run.quit();
    }
    // Starts that die while restoring: the first two still restore running.
    for (int start = 0; start < 2; ++start) {
        Db_Run run(path);
        EXPECT_FALSE(run.report.restore_paused) << start;
        EXPECT_FALSE(run.d.paused) << start;
        run.quit(false);
    }
    {
        Db_Run run(path);
        EXPECT_TRUE(run.report.restore_paused);
        EXPECT_TRUE(run.d.paused);
        // The user starts the queue again and quits normally: the guard is reset.
        run.d.paused = false;
        db_poke(run.db);
        db_flush(run.db);
        run.quit(true);
    }
    Db_Run run(path);
    EXPECT_FALSE(run.report.restore_paused);
    EXPECT_FALSE(run.d.paused);
}

TEST(DbGuard, AnEmptyQueueNeverCountsAsARestore) {
    Temp_Dir dir("db");
    const std::string path = dir.path + "/vantle.db";
    for (int start = 0; start < 3; ++start) {
        Db_Run run(path);
        run.quit(false);
    }
    Db_Run run(path);
    _add(run.d, "a", Item_Status::Queued);
    EXPECT_FALSE(run.report.restore_paused);
}

TEST(DbHistory, FinishedDownloadsAreRecordedSearchedRemovedAndCleared) {
    Temp_Dir dir("db");
    const std::string path = dir.path + "/vantle.db";
    const std::string file = dir.path + "/Song [abc].mp3";
    ASSERT_TRUE(platform_write_file(file, "x"));
    {
        Db_Run run(path);
        Queue_Item* a = _add(run.d, "Song", Item_Status::Downloading);
        Queue_Item* b = _add(run.d, "Other Clip", Item_Status::Downloading);
        Queue_Item* c = _add(run.d, "Broken", Item_Status::Downloading);
        db_poke(run.db);
        db_flush(run.db);
        {
            std::lock_guard<std::mutex> hold(run.d.lock);
            a->status = Item_Status::Completed;
            a->video_id = "abc";
            a->output_path = file;
            a->file_exists = true;
            a->preset = Audio_MP3_320;
            a->total_bytes = 1234;
            b->status = Item_Status::Completed;
            b->output_path = dir.path + "/gone.mp4";
            c->status = Item_Status::Failed;
        }
        db_poke(run.db);
        db_flush(run.db);
        // A later round with nothing new records nothing twice.
        db_poke(run.db);
        db_flush(run.db);
        std::vector<Db_History_Row> rows = db_history_list(run.db, "");
        ASSERT_EQ(rows.size(), 2u);
        run.quit();
    }
    Db_Run run(path);
    db_history_check_files(run.db);
    db_flush(run.db);
    std::vector<Db_History_Row> rows = db_history_list(run.db, "");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].title, "Song");
    EXPECT_EQ(rows[1].file_path, file);
    EXPECT_EQ(rows[1].size, 1234);
    EXPECT_EQ(rows[1].preset, Audio_MP3_320);
    EXPECT_TRUE(rows[1].file_present);
    EXPECT_FALSE(rows[0].file_present);
    EXPECT_GT(rows[0].finished_at, 1'700'000'000);

    EXPECT_EQ(db_history_list(run.db, "song").size(), 1u);
    EXPECT_EQ(db_history_list(run.db, "GONE.mp4").size(), 1u);
    EXPECT_EQ(db_history_list(run.db, "example.invalid").size(), 2u);
    EXPECT_TRUE(db_history_list(run.db, "nothing like it").empty());

    Db_History_Row found;
    Db_History_Request mp3;
    mp3.preset = Audio_MP3_320;
    EXPECT_TRUE(db_history_find(run.db, "", "abc", mp3, found));
    EXPECT_EQ(found.title, "Song");
    EXPECT_TRUE(db_history_find(run.db, "https://example.invalid/Song", "", mp3, found));
    EXPECT_FALSE(db_history_find(run.db, "https://example.invalid/Other Clip", "", Db_History_Request{}, found))
        << "its file is gone";
    // Only the same request counts: another preset, a custom format or a clip of the same video is new.
    struct Case {
        const char* name;
        Db_History_Request request;
    } others[] = {
        {"another preset", {Best_1080p_MP4, "", "", ""}},
        {"a custom format", {Audio_MP3_320, "251", "", ""}},
        {"a clip", {Audio_MP3_320, "", "0:30", "1:00"}},
    };
    for (const Case& c : others) EXPECT_FALSE(db_history_find(run.db, "", "abc", c.request, found)) << c.name;

    db_history_remove(run.db, rows[1].id);
    db_flush(run.db);
    EXPECT_EQ(_sql_int(path, "SELECT count(*) FROM history"), 1);
    db_history_clear(run.db);
    db_flush(run.db);
    EXPECT_EQ(_sql_int(path, "SELECT count(*) FROM history"), 0);
    EXPECT_TRUE(db_history_list(run.db, "").empty());
}

TEST(DbHistory, RetentionKeepsThirtyDaysOrNothing) {
    Temp_Dir dir("db");
    const std::string path = dir.path + "/vantle.db";
    {
        Db_Run run(path);
        run.quit();
    }
    const long long now = (long long)std::time(nullptr);
    const std::string insert = "INSERT INTO history(title, finished_at) VALUES('old', " + std::to_string(now - 40 * 86400) +
                               "), ('recent', " + std::to_string(now - 2 * 86400) + ");";
    _sql(path, insert.c_str());
    {
        Db_Run run(path);
        EXPECT_EQ(db_history_list(run.db, "").size(), 2u);
        db_history_set_keep(run.db, History_Keep::Days_30);
        std::vector<Db_History_Row> rows = db_history_list(run.db, "");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].title, "recent");
        db_flush(run.db);
        EXPECT_EQ(_sql_int(path, "SELECT count(*) FROM history"), 1);

        db_history_set_keep(run.db, History_Keep::Off);
        _add(run.d, "not kept", Item_Status::Completed);
        db_poke(run.db);
        db_flush(run.db);
        EXPECT_TRUE(db_history_list(run.db, "").empty());
        EXPECT_EQ(_sql_int(path, "SELECT count(*) FROM history"), 0);
        run.quit();
    }
}

TEST(DbSchema, AFileAtVersionZeroIsUpgradedInPlace) {
    Temp_Dir dir("db");
    const std::string path = dir.path + "/vantle.db";
    _sql(path, "CREATE TABLE unrelated(x); INSERT INTO unrelated VALUES(1);");
    Db_Run run(path);
    EXPECT_TRUE(run.report.opened);
    EXPECT_TRUE(run.report.broken_path.empty());
    EXPECT_EQ(_sql_int(path, "PRAGMA user_version"), db_schema_version);
    EXPECT_EQ(_sql_int(path, "SELECT x FROM unrelated"), 1);
}

// A file a version-1 program wrote (made by the real first step): its rows, order, states, logs
// and pause survive the upgrade; having no options of their own, they take the settings'. From
// then on each row keeps the options it ran with.
TEST(DbSchema, AVersionOneFileIsUpgradedAndKeepsItsRows) {
    Temp_Dir dir("db");
    const std::string path = dir.path + "/vantle.db";
    {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &h), SQLITE_OK);
        ASSERT_TRUE(_db_upgrade_to(h, 1));
        sqlite3_close(h);
    }
    ASSERT_EQ(_sql_int(path, "PRAGMA user_version"), 1);
    _sql(path,
         "INSERT INTO items(id, position, url, title, preset, status, trim_from, error, log) VALUES"
         " (8, 0, 'http://127.0.0.1/b.mp4', 'Second added, first in line', 3, 1, '0:10', '', 'one' || char(10) || 'two'),"
         " (3, 1, 'http://127.0.0.1/a.mp4', 'Failed one', 0, 4, '', 'HTTP Error 403: Forbidden', '');"
         "INSERT INTO history(title, url, file_path, finished_at) VALUES('Old', 'http://127.0.0.1/o.mp4', '/x', 5);"
         "INSERT INTO state(key, value) VALUES('paused', 1), ('next_id', 9);");
    Download_Options settings;
    settings.rate_limit = "750K";
    settings.proxy = "http://me:pw@127.0.0.1:3128";
    settings.extra_args = "--no-mtime";
    {
        Db_Run run(path, settings);
        ASSERT_TRUE(run.report.opened) << run.report.error;
        EXPECT_TRUE(run.report.broken_path.empty());
        EXPECT_EQ(_sql_int(path, "PRAGMA user_version"), db_schema_version);
        EXPECT_EQ(run.ids(), (std::vector<int64_t>{8, 3}));
        EXPECT_TRUE(run.d.paused);
        EXPECT_EQ(run.d.next_id, 9);
        EXPECT_EQ(run.item(0).title, "Second added, first in line");
        EXPECT_EQ(run.item(0).status, Item_Status::Queued) << "a running row comes back queued";
        EXPECT_EQ(run.item(0).preset, Audio_MP3_320);
        EXPECT_EQ(run.item(0).trim_from, "0:10");
        EXPECT_EQ(item_log_lines(run.item(0).log), (std::vector<std::string>{"one", "two"}));
        EXPECT_EQ(run.item(0).playlist_index, 0);
        EXPECT_TRUE(run.item(0).options == settings);
        EXPECT_EQ(run.item(1).status, Item_Status::Failed);
        EXPECT_EQ(run.item(1).error, "HTTP Error 403: Forbidden");
        EXPECT_EQ(run.item(1).hint.action, Hint_Action::Update_Ytdlp) << "a restored failure shows its hint";
        EXPECT_EQ(db_history_list(run.db, "").size(), 1u);
        db_poke(run.db);
        db_flush(run.db);
        run.quit();
    }
    EXPECT_EQ(_sql_int(path, "SELECT count(*) FROM items WHERE options_kept = 1 AND rate_limit = '750K'"), 2);
    Download_Options today = settings;
    today.rate_limit = "1M";
    today.extra_args = "--no-part";
    Db_Run run(path, today);
    ASSERT_EQ(run.ids().size(), 2u);
    EXPECT_TRUE(run.item(0).options == settings) << "the options the item ran with, not today's";
}

// A child that writes generation after generation (every item titled with the generation, its
// options naming it, the item count and the pause following it) is killed at random points; each time the file opens
// and holds one whole generation.
TEST(DbCrashSafety, KilledWriterLeavesEitherTheStateBeforeOrAfterEachTransaction) {
    Temp_Dir dir("db");
    const std::string path = dir.path + "/vantle.db";
    const std::string child = std::string(VANTLE_HELPERS_DIR) + "/db_crash_writer";
    ASSERT_TRUE(platform_file_exists(child));
    std::mt19937 rng(20261221);
    int64_t last_generation = 0;
    int advanced = 0;
    // A slow machine (a sanitizer build, two cores) commits less within the same delay: the delay
    // grows after rounds without a new generation, and rounds go on until enough have committed.
    int max_delay_us = 8000;
    int still = 0;
    for (int round = 0; round < 200 || (advanced < 100 && round < 1000); ++round) {
        // The child says when its writer runs (one byte on a pipe); it is killed a random time after.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ready[0]);
            const std::string fd = std::to_string(ready[1]);
            execl(child.c_str(), child.c_str(), path.c_str(), fd.c_str(), (char*)nullptr);
            _exit(127);
        }
        close(ready[1]);
        pollfd wait_ready{ready[0], POLLIN, 0};
        ASSERT_EQ(poll(&wait_ready, 1, 10000), 1) << "round " << round;
        close(ready[0]);
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, max_delay_us)(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);

        Db db;
        Downloader d;
        Db_Open_Report report = db_open(db, path);
        ASSERT_TRUE(report.opened) << "round " << round << ": " << report.error;
        ASSERT_TRUE(report.broken_path.empty()) << "round " << round;
        db_restore_queue(db, d, report);
        int64_t generation = 0;
        if (!d.queue.empty()) generation = std::stoll(d.queue[0]->title.substr(1));
        const std::string g = std::to_string(generation);
        for (Queue_Item* q : d.queue) {
            ASSERT_EQ(q->title, "g" + g) << "round " << round;
            EXPECT_EQ(q->playlist_index, generation) << "round " << round;
            EXPECT_EQ(q->options.rate_limit, g + "K") << "round " << round;
            EXPECT_EQ(q->options.sub_langs, "g" + g + ".*") << "round " << round;
            EXPECT_EQ(q->options.extra_args, "--referer 'http://127.0.0.1/g " + g + "'") << "round " << round;
        }
        if (generation > 0) {
            EXPECT_EQ(int64_t(d.queue.size()), 3 + generation % 5) << "round " << round;
            EXPECT_EQ(db.restored_paused, generation % 2 == 1) << "round " << round;
        }
        EXPECT_GE(generation, last_generation) << "a committed generation was lost";
        if (generation > last_generation) {
            ++advanced;
            still = 0;
        } else if (++still == 5 && max_delay_us < 128000) {
            max_delay_us *= 2;
            still = 0;
        }
        last_generation = generation;
        db_close(db, false);
        ytdlp_shutdown(d);
    }
    EXPECT_GE(advanced, 100) << "the child should commit in most rounds";
}
