// The scheduler, download workers and item operations against the fake yt-dlp, plus quick add
// and enqueue from the preview.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "media_downloads.h"
#include "media_fixture.h"
#include "platform_win.h"
#include "wake.h"
#include "ytdlp_ops.h"

using namespace vantle;
using namespace vantle::test;

namespace {

// The form of a console line about an item: id 1 and "Cancelled" give "[#1] Cancelled". The item's
// own log holds the text without this prefix.
std::string _id_line(int64_t id, const std::string& text) { return "[#" + std::to_string(id) + "] " + text; }

// Takes d.lock itself, so a caller must not hold it: std::mutex is not recursive. The ids are a
// copy and stay valid when items are freed later.
std::vector<int64_t> _queue_ids(Downloader& d) {
    std::lock_guard<std::mutex> hold(d.lock);
    std::vector<int64_t> ids;
    for (Queue_Item* item : d.queue) ids.push_back(item->id);
    return ids;
}

std::vector<std::string> _without_records(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (!_ytdlp_trim(line).starts_with("VNPROG|")) out.push_back(line);
    return out;
}

// A record without the folder of its file name (the test's output folder differs from the recording's).
std::string _record_shape(std::string_view record) {
    // The file name is the last field, so the last slash counts only if it comes after the last
    // bar. Example: "a|b|/x/y.mp4" becomes "a|b|y.mp4", while a record without a folder is
    // returned unchanged.
    const size_t bar = record.rfind('|'), slash = record.rfind('/');
    if (bar == std::string_view::npos || slash == std::string_view::npos || slash < bar) return std::string(record);
    return std::string(record.substr(0, bar + 1)) + std::string(record.substr(slash + 1));
}

// Later records overwrite earlier ones, so the result is the final record in the shape of
// _record_shape, or empty when there is none.
std::string _last_record(const std::vector<std::string>& lines) {
    std::string last;
    for (const std::string& line : lines)
        if (_ytdlp_trim(line).starts_with("VNPROG|")) last = _record_shape(_ytdlp_trim(line));
    return last;
}

// The log of one run of a recording: the command line, every other output line in words, each run
// of progress records as some of its lines in words ending with its last one, then the outcome.
// Lines naming the recording's output folder are only counted (the test's folder differs).
void _expect_run_log(const std::vector<std::string>& log, const std::vector<std::string>& output,
                     const std::string& outcome, const std::string& opts) {
    // A failed ASSERT leaves only this helper, not the calling test. It is needed here because
    // front() on an empty log is undefined.
    ASSERT_FALSE(log.empty()) << opts;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(log.front().rfind(fake_ytdlp_path() + " --ignore-config --newline", 0), 0u) << opts << log.front();
    // Two positions move side by side: i through the recorded output and at through the log. Entry
    // 0 is the command line, checked above, so at begins at 1.
    size_t at = 1;
    std::string scratch;
    for (size_t i = 0; i < output.size(); ++i) {
        const std::string line(_ytdlp_trim(output[i]));
        if (!line.starts_with("VNPROG|")) {
            ASSERT_LT(at, log.size()) << opts;
            if (line.find("/home/tester/vnfix/out/") == std::string::npos)
                EXPECT_EQ(log[at], ytdlp_log_readable(line, scratch)) << opts << " line " << i;
            ++at;
            continue;
        }
        std::vector<std::string> texts;
        // Takes the whole run of neighbouring records at once, since the log may hold fewer lines
        // than there were records.
        for (; i < output.size() && _ytdlp_trim(output[i]).starts_with("VNPROG|"); ++i)
            texts.push_back(ytdlp_log_progress_text(_ytdlp_trim(output[i])));
        // The inner loop stops one past the run and the outer loop adds one more. With records at
        // 4 to 6 it stops at 7, goes back to 6, and the outer step continues at 7.
        --i;
        size_t taken = 0;
        // Skips log lines that match any text of this run. How many were logged may vary with
        // timing, so only the bounds are checked: at least one, at most one per record.
        for (; at < log.size() && std::find(texts.begin(), texts.end(), log[at]) != texts.end(); ++at) ++taken;
        EXPECT_GE(taken, 1u) << opts << " records before line " << i + 1;
        EXPECT_LE(taken, texts.size()) << opts;
        // Whatever was left out in between, the run must close with its last record. Without the
        // test of taken, this would compare the line before the run.
        if (taken) EXPECT_EQ(log[at - 1], texts.back()) << opts << " the last figures of the stream";
    }
    // Exactly one entry, the outcome, may remain, so a surplus or repeated line in the log fails
    // here.
    ASSERT_EQ(at + 1, log.size()) << opts;
    EXPECT_EQ(log.back(), outcome) << opts;
}

}  // namespace

// Google Test builds a new fixture for each test, so every test has its own queue, folder and
// gates, and its item ids start anew.
class Workers : public ::testing::Test {
protected:
    void SetUp() override {
        dir = media_make_temp_dir("workers");
        ASSERT_FALSE(dir.empty());
        engine_set_tools(engine, fake_ytdlp_path(), "/usr/bin/ffmpeg");
        thumbs_record_only(thumbs);
        cfg = test_config(dir + "/out");
    }
    void TearDown() override {
        // The workers must end before the folder is removed, because their runs write into it and
        // wait for gate files there.
        ytdlp_shutdown(d);
        thumbnail_cache_shutdown(thumbs);
        media_remove_tree(dir);
    }
    // Reads limit at each call, so a test can change it between two pumps.
    void pump() { ytdlp_pump_scheduler(d, engine, &thumbs, limit, Cookie_Browser::None, English); }
    // Polls the status between pumps, so a state that passes quickly can be missed. Tests that
    // wait for such a state hold the run with a gate or with hang_after.
    bool pump_until_status(int64_t id, Item_Status s) {
        return pump_until(d, engine, &thumbs, limit, [&] { return item_status(d, id) == s; });
    }
    bool settle_all() {
        return pump_until(d, engine, &thumbs, limit, [&] { return queue_settled(d); });
    }
    // Merging counts as running too. Takes the lock itself, so it must not be called with the lock
    // held.
    int running() {
        std::lock_guard<std::mutex> hold(d.lock);
        int n = 0;
        for (Queue_Item* item : d.queue)
            n += item->status == Item_Status::Downloading || item->status == Item_Status::Merging;
        return n;
    }
    // A run given this path as its gate option does not finish until open_gate has created the
    // file. This lets a test decide which download ends and when.
    std::string gate(const std::string& name) { return dir + "/gate-" + name; }
    void open_gate(const std::string& name) { platform_write_file(gate(name), "open"); }
    std::vector<int64_t> queue_ids() { return _queue_ids(d); }

    Downloader d;
    Engine engine;
    Thumbnail_Cache thumbs;
    Config cfg;
    std::string dir;
    int limit = 2;
};

TEST_F(Workers, CompletedRunPublishesFileProgressAndConsole) {
    int64_t id = add_item(d, cfg, fake_address("upstream/d05_b_hls_merge"), Best_4K_Max);
    ASSERT_TRUE(settle_all());
    Item_View v = item_view(d, id);
    EXPECT_EQ(v.status, Item_Status::Completed) << v.error;
    EXPECT_TRUE(v.file_exists);
    EXPECT_EQ(v.output_path, dir + "/out/master [master].mp4");
    EXPECT_TRUE(platform_file_exists(v.output_path));
    EXPECT_FLOAT_EQ(v.progress, 1.0f);
    EXPECT_EQ(v.title, "master");
    EXPECT_EQ(v.video_id, "master");
    EXPECT_GT(v.total_bytes, 0);
    // A finished worker thread remains to be joined, so an item in a final state without a thread
    // shows that the pump has done so.
    EXPECT_FALSE(v.has_thread);  // joined by the pump
    std::vector<std::string> console = console_copy(d);
    EXPECT_EQ(console.front(), _id_line(id, "Started download: item 1"));
    EXPECT_EQ(console.at(1), _id_line(id, v.log.front()));  // the command line
    EXPECT_EQ(console.back(), _id_line(id, "Completed: " + v.output_path));
    EXPECT_EQ(v.log.back(), "Completed: " + v.output_path);
    EXPECT_TRUE(console_has(d, _id_line(id, "Title: master")));
    // Begins after the start line and the command line, so only what the run produced is searched
    // for raw marker lines.
    for (const std::string& line : std::vector<std::string>(console.begin() + 2, console.end())) {
        EXPECT_EQ(line.find("VNPROG|"), std::string::npos) << line;
        EXPECT_EQ(line.find("VNTITLE:"), std::string::npos) << line;
    }
    // The command line, every non-empty output line in words, the progress records as a few
    // readable lines, and the outcome; of the records only the latest is kept as it came.
    std::string out = file_text(ytdlp_fixture_dir("upstream/d05_b_hls_merge") + "/output.txt");
    const std::vector<std::string> lines = nonempty_lines(out);
    _expect_run_log(v.log, lines, "Completed: " + v.output_path, "");
    // The record is compared without its folder, as the recording was made in a different one.
    EXPECT_EQ(_record_shape(v.progress_record), _last_record(lines));
}

// Lines split across reads, CR LF ends and a last line without its end: each line parsed once.
TEST_F(Workers, LineAssemblyAcrossReads) {
    const std::string rec = "upstream/d01_a_mp4_direct";
    const std::vector<std::string> all = nonempty_lines(file_text(ytdlp_fixture_dir(rec) + "/output.txt"));
    // The options change only how the same text is delivered, so all three runs must give the log
    // expected from the unchanged recording.
    for (const char* opts : {"split=1&sleep_ms=1", "crlf=1", "noeol=1&split=1"}) {
        int64_t id = add_item(d, cfg, fake_address(rec, opts));
        ASSERT_TRUE(settle_all()) << opts;
        Item_View v = item_view(d, id);
        EXPECT_EQ(v.status, Item_Status::Completed) << opts << " " << v.error;
        _expect_run_log(v.log, all, "Completed: " + v.output_path, opts);
        // Half a record would leave its tail in the log, or a cut record as the latest.
        EXPECT_EQ(_record_shape(v.progress_record), _last_record(all)) << opts;
        EXPECT_TRUE(v.file_exists) << opts;  // the VNFILE line came last, unterminated in one run
    }
}

TEST_F(Workers, FailuresAndTheirTexts) {
    struct Case {
        const char* name;
        std::string url;
        // Empty means that the text comes from the recorded ERROR line and is searched for its
        // main part. Otherwise the whole text must match.
        std::string error;
    } cases[] = {
        {"ERROR line", fake_address("upstream/f01_a_http404"), ""},
        {"exit code only", fake_address("upstream/d01_a_mp4_direct", "exit=3"), "yt-dlp exited with code 3"},
    };
    for (Case& c : cases) {
        int64_t id = add_item(d, cfg, c.url);
        // Each case settles before the next is added, so the last console line belongs to this
        // item.
        ASSERT_TRUE(settle_all()) << c.name;
        Item_View v = item_view(d, id);
        EXPECT_EQ(v.status, Item_Status::Failed) << c.name;
        EXPECT_FALSE(v.file_exists);
        if (c.error.empty()) {
            EXPECT_NE(v.error.find("HTTP Error 404"), std::string::npos) << v.error;
        } else {
            EXPECT_EQ(v.error, c.error);
        }
        EXPECT_EQ(console_copy(d).back(), _id_line(id, "Failed: " + v.error));
    }

    // A tool path that does not exist makes the start itself fail. Here the item's error and the
    // console line differ, whereas in the cases above the console repeats the error.
    engine_set_tools(engine, dir + "/no-such-yt-dlp");
    int64_t id = add_item(d, cfg, fake_address("upstream/d01_a_mp4_direct"));
    ASSERT_TRUE(settle_all());
    Item_View v = item_view(d, id);
    EXPECT_EQ(v.status, Item_Status::Failed);
    EXPECT_EQ(v.error, "Failed to start " + _engine_sources().ytdlp_file + " process");
    EXPECT_EQ(console_copy(d).back(), _id_line(id, "Failed to launch yt-dlp"));
}

// Exit code 0 is not enough: without the final file the item is Failed, saying why.
TEST_F(Workers, ExitZeroWithoutFileFailsWithTheReason) {
    int64_t a = add_item(d, cfg, fake_address("debian/v01_version"));
    // The first run names no file at all; this one names a file that is never created. Each has
    // its own error text.
    int64_t b = add_item(d, cfg, fake_address("upstream/d01_a_mp4_direct", "nofile=1"));
    ASSERT_TRUE(settle_all());
    Item_View va = item_view(d, a), vb = item_view(d, b);
    EXPECT_EQ(va.status, Item_Status::Failed);
    EXPECT_FALSE(va.file_exists);
    EXPECT_EQ(va.error, "yt-dlp ended without naming a downloaded file");
    EXPECT_TRUE(console_has(d, _id_line(a, "Failed: " + va.error)));
    EXPECT_EQ(vb.status, Item_Status::Failed);
    EXPECT_FALSE(vb.file_exists);  // VNFILE named a file that is not there
    // output_path is kept although the file is missing, so the message can name it.
    EXPECT_EQ(vb.error, "yt-dlp reported " + vb.output_path + ", but that file does not exist");
    EXPECT_EQ(vb.log.back(), "Failed: " + vb.error);
}

TEST_F(Workers, LimitOfTwoStartsInQueueOrderAndNextAfterCompletion) {
    std::vector<int64_t> ids;
    // Each item has a gate of its own, so the order in which they finish is up to the test.
    for (int i = 0; i < 5; ++i)
        ids.push_back(add_item(d, cfg, fake_address("upstream/d01_a_mp4_direct", "gate=" + gate(std::to_string(i)))));
    // No gate is open, so nothing can finish. Pumping again and again must not start more than the
    // limit allows.
    for (int i = 0; i < 20; ++i) pump();
    EXPECT_EQ(item_status(d, ids[0]), Item_Status::Downloading);
    EXPECT_EQ(item_status(d, ids[1]), Item_Status::Downloading);
    for (int i = 2; i < 5; ++i) EXPECT_EQ(item_status(d, ids[i]), Item_Status::Queued);
    // The second item ends while the first still runs. The free place must go to the third, the
    // next in queue order.
    open_gate("1");
    ASSERT_TRUE(pump_until_status(ids[1], Item_Status::Completed));
    ASSERT_TRUE(pump_until_status(ids[2], Item_Status::Downloading));
    EXPECT_EQ(item_status(d, ids[3]), Item_Status::Queued);
    EXPECT_EQ(running(), 2);
    for (int i : {0, 2, 3, 4}) open_gate(std::to_string(i));
    ASSERT_TRUE(settle_all());
    for (int64_t id : ids) EXPECT_EQ(item_status(d, id), Item_Status::Completed);
}

TEST_F(Workers, LimitIsClampedToOneToFour) {
    struct Case {
        // Values below 1 count as 1 and values above 4 as 4: -5 gives 1, 9 gives 4, and 3 stays as
        // it is.
        int configured;
        int want;
    } cases[] = {{0, 1}, {-5, 1}, {9, 4}, {3, 3}};
    for (const Case& c : cases) {
        limit = c.configured;
        std::vector<int64_t> ids;
        // Six items are more than the highest limit, so the queue never runs short. The shared
        // gate is never opened, so started items keep their places while they are counted.
        for (int i = 0; i < 6; ++i) ids.push_back(add_item(d, cfg, fake_address("upstream/d01_a_mp4_direct", "gate=" + gate("x"))));
        for (int i = 0; i < 10; ++i) pump();
        EXPECT_EQ(running(), c.want) << c.configured;
        // Cancels waiting and running items alike, so that the clear can empty the queue for the
        // next case.
        for (int64_t id : ids) ytdlp_cancel(d, id);
        ASSERT_TRUE(settle_all());
        ytdlp_clear_done(d);
        EXPECT_TRUE(queue_ids().empty());
    }
}

TEST_F(Workers, PausedStartsNothingButRunningContinues) {
    int64_t a = add_item(d, cfg, fake_address("upstream/d01_a_mp4_direct", "gate=" + gate("a")));
    int64_t b = add_item(d, cfg, fake_address("upstream/d01_a_mp4_direct"));
    // With one place, b has to wait while a starts. With two it would start before the pause is
    // set.
    limit = 1;
    ASSERT_TRUE(pump_until_status(a, Item_Status::Downloading));
    {
        std::lock_guard<std::mutex> hold(d.lock);
        d.paused = true;
    }
    // Now there is room for b, so only the pause can keep it queued in the checks below.
    limit = 2;
    open_gate("a");
    ASSERT_TRUE(pump_until_status(a, Item_Status::Completed));
    for (int i = 0; i < 20; ++i) pump();
    EXPECT_EQ(item_status(d, b), Item_Status::Queued);
    // Start now clears the pause and moves the item first.
    ytdlp_start_now(d, b);
    // Only b can be at the front if it was moved, because a was added first and is still in the
    // queue.
    EXPECT_EQ(queue_ids().front(), b);
    ASSERT_TRUE(pump_until_status(b, Item_Status::Completed));
}

TEST_F(Workers, StartNowMovesFourthItemFirst) {
    {
        std::lock_guard<std::mutex> hold(d.lock);
        // Set so that the check below can show start now lifting the pause.
        d.paused = true;
    }
    std::vector<int64_t> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(add_item(d, cfg, fake_address("upstream/d01_a_mp4_direct")));
    ytdlp_start_now(d, ids[3]);
    // Only the chosen item moves; the others keep their order among themselves.
    EXPECT_EQ(queue_ids(), (std::vector<int64_t>{ids[3], ids[0], ids[1], ids[2], ids[4]}));
    EXPECT_TRUE(console_has(d, _id_line(ids[3], "Prioritized for immediate download")));
    {
        std::lock_guard<std::mutex> hold(d.lock);
        EXPECT_FALSE(d.paused);
    }
    // With a single place, the first start shows which item the pump picks.
    limit = 1;
    ASSERT_TRUE(pump_until_status(ids[3], Item_Status::Downloading));
    EXPECT_EQ(item_status(d, ids[0]), Item_Status::Queued);
    // Not queued any more: start now does nothing.
    size_t lines = console_copy(d).size();
    ytdlp_start_now(d, ids[3]);
    ytdlp_start_now(d, 999);
    // Neither the running item nor an unknown id may add a console line.
    EXPECT_EQ(console_copy(d).size(), lines);
}

TEST_F(Workers, CancelRunningKillsGroupAndRetryCompletes) {
    int64_t id = add_item(d, cfg, fake_address("upstream/d01_a_mp4_direct", "hang_after=6"));
    // Waits for the process and not just for the Downloading status, because the group read next
    // needs a running process.
    ASSERT_TRUE(pump_until(d, engine, &thumbs, limit, [&] { return item_view(d, id).process_running; }));
    int64_t group = item_view(d, id).group;
    // At least two processes must be in the group before the cancel. Otherwise the later check for
    // an empty group would not show that a grandchild is killed too.
    ASSERT_TRUE(wait_until([&] { return media_pids_in_group(static_cast<int>(group)).size() >= 2; }))
        << "the fake and its grandchild";
    // The six lines before the hang are handled, so none can follow the cancel's own line.
    ASSERT_TRUE(wait_until([&] { return console_has(d, _id_line(id, "[generic] sample: Downloading webpage")); }));
    ytdlp_cancel(d, id);
    EXPECT_EQ(item_status(d, id), Item_Status::Cancelled);  // at once
    EXPECT_EQ(console_copy(d).back(), _id_line(id, "Cancelling..."));
    // The status changes at once, but the worker winds down on its own. Waiting for the thread to
    // be joined makes sure that its closing "Cancelled" line is written.
    ASSERT_TRUE(pump_until(d, engine, &thumbs, limit, [&] { return !item_view(d, id).has_thread; }));
    EXPECT_EQ(item_status(d, id), Item_Status::Cancelled);
    EXPECT_EQ(console_copy(d).back(), _id_line(id, "Cancelled"));
    EXPECT_TRUE(media_pids_in_group(static_cast<int>(group)).empty());
    size_t log_before = item_view(d, id).log.size();

    // Retry the same item with a recording that finishes.
    {
        std::lock_guard<std::mutex> hold(d.lock);
        // The worker has been joined, so no run is using this address while it is replaced. The
        // new one has no hang_after and can finish.
        d.queue.front()->url = fake_address("upstream/d01_a_mp4_direct");
        // Gives the retry something to clear, since otherwise an empty error would prove nothing.
        d.queue.front()->error = "old";
    }
    ytdlp_retry(d, id);
    // Read before the next pump, so the item is still Queued as the retry left it.
    Item_View v = item_view(d, id);
    EXPECT_EQ(v.status, Item_Status::Queued);
    EXPECT_TRUE(v.error.empty());
    EXPECT_FLOAT_EQ(v.progress, 0);
    EXPECT_EQ(v.log.size(), log_before);  // the log continues below the old run
    EXPECT_EQ(console_copy(d).back(), _id_line(id, "Re-queued for retry"));
    ASSERT_TRUE(settle_all());
    EXPECT_EQ(item_status(d, id), Item_Status::Completed);
    EXPECT_GT(item_view(d, id).log.size(), log_before);
}

TEST_F(Workers, CancelQueuedNeverStartsAndOtherStatesIgnoreCancel) {
    int64_t a = add_item(d, cfg, fake_address("upstream/d01_a_mp4_direct"));
    // No pump has run, so the item has no worker. It is cancelled directly, with a text of its own
    // and no "Cancelling..." line.
    ytdlp_cancel(d, a);
    EXPECT_EQ(item_status(d, a), Item_Status::Cancelled);
    EXPECT_EQ(console_copy(d).back(), _id_line(a, "Cancelled (queued)"));
    for (int i = 0; i < 10; ++i) pump();
    EXPECT_FALSE(item_view(d, a).has_thread);
    // One line in all: neither adding the item nor the ten pumps wrote anything about it.
    EXPECT_EQ(console_copy(d).size(), 1u);

    int64_t b = add_item(d, cfg, fake_address("upstream/d01_a_mp4_direct"));
    ASSERT_TRUE(settle_all());
    ytdlp_cancel(d, b);  // Completed: nothing happens
    EXPECT_EQ(item_status(d, b), Item_Status::Completed);
    // A retry accepted here would set the finished item back to Queued.
    ytdlp_retry(d, b);  // only Failed or Cancelled can be retried
    EXPECT_EQ(item_status(d, b), Item_Status::Completed);
}

TEST_F(Workers, RemoveRunningItemKillsAndFreesWithoutConsoleLine) {
    int64_t id = add_item(d, cfg, fake_address("upstream/d01_a_mp4_direct", "hang_after=3"));
    ASSERT_TRUE(pump_until(d, engine, &thumbs, limit, [&] { return item_view(d, id).process_running; }));
    int64_t group = item_view(d, id).group;
    // Marks the end of the console before the remove, so that only lines written later are
    // checked.
    size_t lines = console_copy(d).size();
    ytdlp_remove(d, id);
    EXPECT_TRUE(queue_ids().empty());
    // Checked without waiting: when remove returns, the item has left the queue and its process
    // group is already gone.
    EXPECT_TRUE(media_pids_in_group(static_cast<int>(group)).empty());
    std::vector<std::string> console = console_copy(d);
    // Remove writes nothing itself; the detached worker still confirms its run ended.
    for (size_t i = lines; i < console.size(); ++i) {
        EXPECT_NE(console[i], _id_line(id, "Cancelling...")) << i;
        EXPECT_EQ(console[i].find("Remov"), std::string::npos) << console[i];
    }
    ytdlp_remove(d, 12345);  // unknown id: nothing
}

TEST_F(Workers, ClearDoneKeepsCancelledItemWhoseWorkerRuns) {
    int64_t done = add_item(d, cfg, fake_address("upstream/d01_a_mp4_direct"));
    int64_t failed = add_item(d, cfg, fake_address("upstream/f01_a_http404"));
    ASSERT_TRUE(settle_all());
    // Added after the others have settled and never pumped, so these two stay Queued until the
    // test changes one by hand.
    int64_t queued = add_item(d, cfg, fake_address("upstream/d01_a_mp4_direct"));
    int64_t winding = add_item(d, cfg, fake_address("upstream/d01_a_mp4_direct"));
    // A cancelled item whose worker has not ended yet, held by a thread the test releases.
    std::promise<void> release;
    // The thread gets its own copy of the shared future and blocks on it until release is set.
    std::shared_future<void> released = release.get_future().share();
    {
        std::lock_guard<std::mutex> hold(d.lock);
        d.paused = true;
        Queue_Item* w = d.queue.back();
        w->status = Item_Status::Cancelled;
        // The item has never run, so its thread is still empty. Assigning to a std::thread that is
        // joinable would end the program.
        w->thread = std::thread([released] { released.wait(); });
        // Together with the Cancelled status, this says that the worker is still active, so clear
        // done must not free the item yet.
        w->thread_finished = false;
    }
    ytdlp_clear_done(d);
    // The completed and the failed item are gone. One item stays because it is only queued, the
    // other because its thread has not finished.
    EXPECT_EQ(queue_ids(), (std::vector<int64_t>{queued, winding}));
    EXPECT_TRUE(item_view(d, winding).cancel_requested);
    release.set_value();
    {
        std::lock_guard<std::mutex> hold(d.lock);
        d.queue.back()->thread_finished = true;
    }
    ytdlp_clear_done(d);
    // With the flag set, the second clear can take the item. Its thread must be joined on the way,
    // because destroying a joinable std::thread ends the program.
    EXPECT_EQ(queue_ids(), (std::vector<int64_t>{queued}));
    (void)done;
    (void)failed;
}

TEST_F(Workers, MergingStateFromRecordedUpstreamRun) {
    const std::string rec = "upstream/d05_b_hls_merge";
    std::vector<std::string> lines = nonempty_lines(file_text(ytdlp_fixture_dir(rec) + "/output.txt"));
    size_t merger = 0;
    while (merger < lines.size() && lines[merger].rfind("[Merger]", 0) != 0) ++merger;
    ASSERT_LT(merger, lines.size());
    // merger is an index from 0, so the count of lines is one more: with the merger line at index
    // 10 the run stops after 11 lines. The hang keeps the item in Merging long enough to be seen.
    int64_t id = add_item(d, cfg, fake_address(rec, "hang_after=" + std::to_string(merger + 1)), Best_4K_Max);
    ASSERT_TRUE(pump_until_status(id, Item_Status::Merging));
    // Both streams are complete when merging starts, so progress is already full although the item
    // is not Completed.
    EXPECT_FLOAT_EQ(item_view(d, id).progress, 1.0f);
    ytdlp_cancel(d, id);
    ASSERT_TRUE(settle_all());
    EXPECT_EQ(item_status(d, id), Item_Status::Cancelled);
}

TEST_F(Workers, QueuedItemsWaitForTheEngine) {
    engine_set_tools(engine, "");
    int64_t id = add_item(d, cfg, fake_address("upstream/d01_a_mp4_direct"));
    for (int i = 0; i < 10; ++i) pump();
    // Waiting for the tools is no failure: the item stays Queued, and the next pumps start it once
    // they are set.
    EXPECT_EQ(item_status(d, id), Item_Status::Queued);
    engine_set_tools(engine, fake_ytdlp_path(), "/usr/bin/ffmpeg");
    ASSERT_TRUE(settle_all());
    EXPECT_EQ(item_status(d, id), Item_Status::Completed);
}

TEST_F(Workers, ArgumentsCarryToolPathsAndOldBuildsLoseNoQuiet) {
    // The fake writes its arguments to the file named by argv_out, one per line. The line breaks
    // in the searched texts therefore match whole arguments.
    std::string argv_a = dir + "/a.txt", argv_b = dir + "/b.txt";
    add_item(d, cfg, fake_address("upstream/d01_a_mp4_direct", "argv_out=" + argv_a));
    ASSERT_TRUE(settle_all());
    std::string a = file_text(argv_a);
    EXPECT_NE(a.find("--no-quiet\n"), std::string::npos);
    // The option gets the folder of the tool and not the file: /usr/bin/ffmpeg becomes /usr/bin.
    EXPECT_NE(a.find("--ffmpeg-location\n/usr/bin\n"), std::string::npos);
    // Changes two things at once: the older version must drop --no-quiet, and without an ffmpeg
    // path its option must be left out.
    engine_set_tools(engine, fake_ytdlp_path(), "", "2023.03.04");
    add_item(d, cfg, fake_address("upstream/d01_a_mp4_direct", "argv_out=" + argv_b));
    ASSERT_TRUE(settle_all());
    std::string b = file_text(argv_b);
    EXPECT_EQ(b.find("--no-quiet"), std::string::npos);
    EXPECT_EQ(b.find("--ffmpeg-location"), std::string::npos);
}

TEST_F(Workers, VideoIdLearnedFromOutputRequestsYoutubeThumbnail) {
    // A YouTube address without a v parameter, so the video id can come only from the output. The
    // fake_dir part tells the fake which recording to replay.
    std::string url = "https://www.youtube.com/watch?feature=x&fake_dir=" + ytdlp_fixture_dir("upstream/d01_a_mp4_direct");
    int64_t id = add_item(d, cfg, url);
    int64_t other = add_item(d, cfg, fake_address("upstream/d01_a_mp4_direct"));
    ASSERT_TRUE(settle_all());
    EXPECT_EQ(item_view(d, id).video_id, "sample");
    EXPECT_EQ(item_view(d, other).video_id, "sample");
    std::vector<Thumb_Job> jobs = thumbs_jobs(thumbs);
    ASSERT_EQ(jobs.size(), 1u);  // the local file gets no invented YouTube picture
    // The key is made from the item's id and not from the video id, which became known only during
    // the run: item 1 has "item_1".
    EXPECT_EQ(jobs[0].key, "item_" + std::to_string(id));
    EXPECT_EQ(jobs[0].url, std::string("https://") + thumbnail_image_host + "/vi/sample/hqdefault.jpg");
}

TEST(YtdlpWorkers, FolderOfToolPath) {
    EXPECT_EQ(platform_folder_part("/usr/bin/ffmpeg"), "/usr/bin");
    // Backslashes count as separators too, whatever the platform. A bare file name has no folder
    // and gives an empty result.
    EXPECT_EQ(platform_folder_part("C:\\tools\\bin\\ffmpeg.exe"), "C:\\tools\\bin");
    EXPECT_EQ(platform_folder_part("ffmpeg"), "");
}

// ---------------------------------------------------------------------------------------------
// Quick add and enqueue from the preview
// ---------------------------------------------------------------------------------------------

class Enqueue : public ::testing::Test {
protected:
    void SetUp() override {
        thumbs_record_only(thumbs);
        cfg = test_config("/tmp/vantle-enqueue-unused");
    }
    void TearDown() override {
        ytdlp_shutdown(d);
        thumbnail_cache_shutdown(thumbs);
    }
    // Fills the staging area like a finished preview of one video, under its own lock. It leaves
    // trim_to, selected_format and the playlist fields alone, so a test that reuses it in a loop
    // must set or reset those.
    void ready_single(Quality_Preset preset) {
        std::lock_guard<std::mutex> hold(d.lock);
        Staging& s = d.staging;
        s.state = Staging_State::Ready;
        s.url = "https://www.youtube.com/watch?v=abcdefghijk";
        s.video_id = "abcdefghijk";
        s.title = "A video";
        s.channel = "Chan";
        s.duration = 99;
        s.thumb_key = "abcdefghijk";
        s.thumb_url = "https://example.invalid/t.jpg";
        s.preset = preset;
        s.embed_subtitles = true;
        s.sponsorblock_skip = true;
        // The blanks around the time are deliberate: the queued item must hold "0:30".
        std::snprintf(s.trim_from, sizeof s.trim_from, "  0:30 ");
        // Row order matters, as CustomFormatSelectors picks by index: sound only, picture only,
        // both together, and one whose codecs are unknown.
        s.formats = {
            {"140", "m4a", "audio 128k", 0, "none", "mp4a", 0, "", true},
            {"137", "mp4", "1920x1080", 30, "avc1", "none", 0, "", false},
            {"18", "mp4", "640x360", 25, "avc1", "mp4a", 0, "", false},
            {"hls", "mp4", "unknown", 0, "unknown", "unknown", 0, "", false},
        };
    }
    Item_View only_item() {
        std::vector<int64_t> ids = _queue_ids(d);
        EXPECT_EQ(ids.size(), 1u);
        // EXPECT does not stop the test, so an empty queue returns an empty view here instead of
        // calling back() on nothing.
        return ids.empty() ? Item_View{} : item_view(d, ids.back());
    }
    // The member pointer lets one helper read any text field as a copy under the lock. An unknown
    // id gives an empty string, so an expected "" does not prove that the item exists.
    std::string field(int64_t id, std::string Queue_Item::*member) {
        std::lock_guard<std::mutex> hold(d.lock);
        for (Queue_Item* item : d.queue)
            if (item->id == id) return item->*member;
        return {};
    }
    Downloader d;
    Thumbnail_Cache thumbs;
    Config cfg;
};

TEST_F(Enqueue, SingleVideoCarriesChoices) {
    ready_single(Best_1080p_MP4);
    EXPECT_EQ(ytdlp_enqueue_from_staging(d, cfg, &thumbs), 1);
    Item_View v = only_item();
    EXPECT_EQ(v.title, "A video");
    EXPECT_EQ(v.video_id, "abcdefghijk");
    // Formats were listed, but a fixed preset must not carry a format id into the item.
    EXPECT_EQ(field(v.id, &Queue_Item::format_id), "");
    EXPECT_EQ(field(v.id, &Queue_Item::trim_from), "0:30");
    EXPECT_EQ(field(v.id, &Queue_Item::trim_to), "");
    EXPECT_EQ(field(v.id, &Queue_Item::thumb_key), "abcdefghijk");
    {
        std::lock_guard<std::mutex> hold(d.lock);
        Queue_Item* item = d.queue.front();
        EXPECT_TRUE(item->embed_subtitles);
        EXPECT_TRUE(item->sponsorblock_skip);
        // Never set in the preview, so it shows that the choices are copied one by one and not all
        // switched on.
        EXPECT_FALSE(item->embed_thumbnail);
        EXPECT_EQ(item->duration, 99);
        EXPECT_EQ(item->channel, "Chan");
        EXPECT_EQ(item->status, Item_Status::Queued);
        EXPECT_EQ(d.console.back(), "[queue] Enqueued 1 item(s) from staging");
        EXPECT_EQ(d.staging.state, Staging_State::Ready);  // the caller dismisses it
    }
    std::vector<Thumb_Job> jobs = thumbs_jobs(thumbs);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].url, "https://example.invalid/t.jpg");
}

TEST_F(Enqueue, CustomFormatSelectors) {
    struct Case {
        int64_t row;
        const char* want;
    } cases[] = {{0, "140"}, {1, "137+ba/137"}, {2, "18"}, {3, "hls"}, {4, ""}, {-1, ""}};
    for (const Case& c : cases) {
        ready_single(Custom_Format);
        {
            std::lock_guard<std::mutex> hold(d.lock);
            d.staging.selected_format = c.row;
        }
        ASSERT_EQ(ytdlp_enqueue_from_staging(d, cfg, nullptr), 1);
        int64_t id;
        {
            std::lock_guard<std::mutex> hold(d.lock);
            id = d.queue.back()->id;
        }
        EXPECT_EQ(field(id, &Queue_Item::format_id), c.want) << c.row;
        // Finished, so the next case (two of them choose the same selector) is no duplicate.
        std::lock_guard<std::mutex> hold(d.lock);
        d.queue.back()->status = Item_Status::Completed;
    }
}

TEST_F(Enqueue, PlaylistSelectedEntriesInOrder) {
    {
        std::lock_guard<std::mutex> hold(d.lock);
        Staging& s = d.staging;
        s.state = Staging_State::Ready;
        s.is_playlist = true;
        s.url = "https://www.youtube.com/playlist?list=PL";
        s.preset = Audio_MP3_320;
        for (int i = 0; i < 10; ++i) {
            Playlist_Entry e;
            e.id = "id" + std::to_string(i);
            // Entry 7 has no title, so its item must fall back to the address.
            e.title = i == 7 ? "" : "Entry " + std::to_string(i);
            e.url = ytdlp_youtube_watch_url(e.id);
            e.selected = i == 2 || i == 5 || i == 7;
            s.entries.push_back(e);
        }
    }
    EXPECT_EQ(ytdlp_enqueue_from_staging(d, cfg, &thumbs), 3);
    // Copied out under the lock and compared after it is released. The vectors also show that the
    // entries keep their playlist order.
    std::vector<std::string> titles, keys;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        for (Queue_Item* item : d.queue) {
            titles.push_back(item->title);
            keys.push_back(item->thumb_key);
            EXPECT_EQ(item->preset, Audio_MP3_320);
        }
        EXPECT_EQ(d.console.back(), "[queue] Enqueued 3 item(s) from staging");
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Entry 2", "Entry 5", ytdlp_youtube_watch_url("id7")}));
    EXPECT_EQ(keys, (std::vector<std::string>{"id2", "id5", "id7"}));
    EXPECT_EQ(thumbs_jobs(thumbs).size(), 3u);
}

TEST_F(Enqueue, NothingToAdd) {
    // A new Downloader has no preview yet, so there is nothing to take over.
    EXPECT_EQ(ytdlp_enqueue_from_staging(d, cfg, &thumbs), 0);  // Idle
    {
        std::lock_guard<std::mutex> hold(d.lock);
        d.staging.state = Staging_State::Ready;
        d.staging.is_playlist = true;
        // The last value is the selected flag, here false.
        d.staging.entries.push_back({"x", "X", "https://example.org/x", "", 0, false});
    }
    EXPECT_EQ(ytdlp_enqueue_from_staging(d, cfg, &thumbs), 0);  // nothing selected
    {
        std::lock_guard<std::mutex> hold(d.lock);
        d.staging.is_playlist = false;
        // The state is still Ready, so only the missing address can refuse the request.
        d.staging.url.clear();
    }
    EXPECT_EQ(ytdlp_enqueue_from_staging(d, cfg, &thumbs), 0);  // no address
    std::lock_guard<std::mutex> hold(d.lock);
    EXPECT_TRUE(d.queue.empty());
    // None of the three refusals may leave a console line.
    EXPECT_TRUE(d.console.empty());
}

// The card refuses these ranges at its field; the core refuses them too, whoever asks (the preview
// is 99 s long). A list has no end check, its entries differ in length.
TEST_F(Enqueue, RefusedClipRangeIsNeverQueued) {
    struct Case {
        const char* from;
        const char* to;
        bool playlist;
        int64_t added;
    };
    // The preview ends at 1:39, which is 99 seconds. An end at 1:40 is 100 and refused, an end at
    // 1:39 is allowed, and a start at 1:39 leaves nothing to download. For the playlist 9:00
    // passes, but an end before the start is still refused.
    const Case cases[] = {
        {"1:x", "", false, 0},   {"0:10", "2:", false, 0},  {"0:50", "0:20", false, 0}, {"0:10", "1:40", false, 0},
        {"1:39", "", false, 0},  {"0:10", "1:39", false, 1}, {"0:10", "9:00", true, 1},  {"0:20", "0:10", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + "-" + c.to);
        ready_single(Best_1080p_MP4);
        {
            std::lock_guard<std::mutex> hold(d.lock);
            for (Queue_Item* item : d.queue) item->status = Item_Status::Completed;  // no duplicate
            std::snprintf(d.staging.trim_from, sizeof d.staging.trim_from, "%s", c.from);
            std::snprintf(d.staging.trim_to, sizeof d.staging.trim_to, "%s", c.to);
            if (c.playlist) {
                d.staging.is_playlist = true;
                d.staging.entries = {{"e1", "E1", "https://www.youtube.com/watch?v=e1", "", 30, true}};
            }
        }
        // The lambda releases the lock on return, before the enqueue call, and still lets before
        // be const.
        const size_t before = [&] {
            std::lock_guard<std::mutex> hold(d.lock);
            return d.queue.size();
        }();
        EXPECT_EQ(ytdlp_enqueue_from_staging(d, cfg, nullptr), c.added);
        std::lock_guard<std::mutex> hold(d.lock);
        EXPECT_EQ(d.queue.size(), before + static_cast<size_t>(c.added));
        if (c.added == 0) EXPECT_EQ(d.console.back(), "[queue] Not added: the clip range cannot be downloaded");
        // ready_single does not reset these fields, so the playlist of one case would leak into
        // the next.
        d.staging.is_playlist = false;
        d.staging.entries.clear();
    }
}

// The scheduler runs at the start of a frame, before the frame's own actions: whatever queues an
// item must wake the loop for the next frame, or a link handed over from the command line (which
// comes with no input of its own) waits for an unrelated event to start.
TEST_F(Enqueue, QueueingWakesTheLoopAndNothingQueuedDoesNot) {
    (void)wake_take();
    EXPECT_FALSE(ytdlp_quick_add_url(d, cfg, &thumbs, " \r\n").added);
    // wake_take hands over the pending reasons and clears them, so each check sees only what
    // happened since the one before.
    EXPECT_EQ(wake_take(), 0u) << "nothing was queued";
    ASSERT_TRUE(ytdlp_quick_add_url(d, cfg, &thumbs, "https://vimeo.com/12345").added);
    // Tests a single bit, so other wake reasons set at the same time do no harm.
    EXPECT_TRUE(wake_take() & Wake_Change) << "quick add";
    ready_single(Best_1080p_MP4);
    ASSERT_EQ(ytdlp_enqueue_from_staging(d, cfg, &thumbs), 1);
    EXPECT_TRUE(wake_take() & Wake_Change) << "enqueue from the preview";
    // The preview is still Ready and its item is still queued, so the second request counts as a
    // duplicate.
    EXPECT_EQ(ytdlp_enqueue_from_staging(d, cfg, &thumbs), 0);  // the same request again
    EXPECT_EQ(wake_take(), 0u) << "a refused duplicate queues nothing";
    const int64_t id = _queue_ids(d).front();
    {
        std::lock_guard<std::mutex> hold(d.lock);
        // Only Failed or Cancelled items can be retried, so the state is set by hand instead of
        // running a download.
        d.queue.front()->status = Item_Status::Failed;
    }
    ytdlp_retry(d, id);
    EXPECT_EQ(item_status(d, id), Item_Status::Queued);
    EXPECT_TRUE(wake_take() & Wake_Change) << "retry";
}

TEST_F(Enqueue, PreviewWithoutTitleOrKeyUsesAddressAndItemKey) {
    {
        std::lock_guard<std::mutex> hold(d.lock);
        d.staging.state = Staging_State::Ready;
        d.staging.url = "http://127.0.0.1/a.mp4";
    }
    ASSERT_EQ(ytdlp_enqueue_from_staging(d, cfg, &thumbs), 1);
    Item_View v = only_item();
    // With no title the address takes its place, and with no key one is made from the item's id.
    // There is no picture address either, so no thumbnail is requested.
    EXPECT_EQ(v.title, "http://127.0.0.1/a.mp4");
    EXPECT_EQ(field(v.id, &Queue_Item::thumb_key), "item_" + std::to_string(v.id));
    EXPECT_TRUE(thumbs_jobs(thumbs).empty());
}

TEST_F(Enqueue, QuickAdd) {
    // The blanks and the line break around the address are dropped, but its ?t=5 part stays. The
    // video id is read from the path and gives the title, the key and the picture address.
    Quick_Add_Result yt = ytdlp_quick_add_url(d, cfg, &thumbs, "  https://youtu.be/abcdefghijk?t=5 \n");
    ASSERT_TRUE(yt.added);
    Item_View v = item_view(d, yt.item_id);
    EXPECT_EQ(v.title, "Video abcdefghijk");
    EXPECT_EQ(field(yt.item_id, &Queue_Item::thumb_key), "abcdefghijk");
    EXPECT_EQ(field(yt.item_id, &Queue_Item::url), "https://youtu.be/abcdefghijk?t=5");
    EXPECT_EQ(console_copy(d).back(), "[queue] Quick added #1: https://youtu.be/abcdefghijk?t=5");
    ASSERT_EQ(thumbs_jobs(thumbs).size(), 1u);
    EXPECT_EQ(thumbs_jobs(thumbs)[0].url, std::string("https://") + thumbnail_image_host + "/vi/abcdefghijk/hqdefault.jpg");

    Quick_Add_Result other = ytdlp_quick_add_url(d, cfg, &thumbs, "https://vimeo.com/12345");
    ASSERT_TRUE(other.added);
    EXPECT_EQ(item_view(d, other.item_id).title, "https://vimeo.com/12345");
    // The second item gets id 2, and with no video id known its key is made from that number. No
    // picture is requested, so the job count stays at one.
    EXPECT_EQ(field(other.item_id, &Queue_Item::thumb_key), "item_2");
    EXPECT_EQ(thumbs_jobs(thumbs).size(), 1u);

    EXPECT_FALSE(ytdlp_quick_add_url(d, cfg, &thumbs, " \r\n").added);
    // Locked only now, because the helpers above take the same lock themselves.
    std::lock_guard<std::mutex> hold(d.lock);
    EXPECT_EQ(d.queue.size(), 2u);
}
