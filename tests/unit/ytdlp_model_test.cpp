// The download model: item ids and defaults, the console and log limits, the per-run reset,
// freeing the preview, and shutdown with workers still running.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform_win.h"
#include "ytdlp.h"

namespace vantle {
namespace {

Queue_Item* make_item(Downloader& d, const Config& cfg = Config{}) {
    std::lock_guard<std::mutex> hold(d.lock);
    Queue_Item* item = _make_queue_item_locked(d, cfg);
    d.queue.push_back(item);
    return item;
}

TEST(YtdlpModel, IdsStartAtOneAndAreNeverReused) {
    Downloader d;
    Queue_Item* first = make_item(d);
    Queue_Item* second = make_item(d);
    EXPECT_EQ(first->id, 1);
    EXPECT_EQ(second->id, 2);
    // Remove both, as remove and clear-finished do; the next id keeps counting.
    d.queue.clear();
    // Clearing the queue dropped the pointers without freeing the items, so they are freed by
    // hand, and shutdown can no longer reach them for a second free.
    _free_queue_item(first);
    _free_queue_item(second);
    // The queue is empty by now, yet the id is 3: ids come from a running counter, not from the
    // items present.
    EXPECT_EQ(make_item(d)->id, 3);
    ytdlp_shutdown(d);
}

// A counter of 0 is treated as 1 before use. The item gets 1 and the counter moves to 2, so the
// following item cannot get 1 again.
TEST(YtdlpModel, ZeroNextIdCountsAsOne) {
    Downloader d;
    d.next_id = 0;
    EXPECT_EQ(make_item(d)->id, 1);
    EXPECT_EQ(d.next_id, 2);
    ytdlp_shutdown(d);
}

// Folder and template are set here and must come through unchanged; the next test leaves them
// empty. The address and the log start empty because make_item fills neither.
TEST(YtdlpModel, NewItemTakesSettingsAndIsQueued) {
    Config cfg;
    cfg.output_dir = "/srv/media";
    cfg.output_template = "%(id)s.%(ext)s";
    cfg.default_preset = Audio_Opus;
    cfg.match_source_format = true;
    cfg.embed_thumbnail = false;
    cfg.embed_subtitles = true;
    cfg.sponsorblock_skip = true;
    Downloader d;
    Queue_Item* item = make_item(d, cfg);
    EXPECT_EQ(item->status, Item_Status::Queued);
    EXPECT_EQ(item->output_dir, "/srv/media");
    EXPECT_EQ(item->output_template, "%(id)s.%(ext)s");
    EXPECT_EQ(item->preset, Audio_Opus);
    EXPECT_TRUE(item->match_source_format);
    EXPECT_FALSE(item->embed_thumbnail);
    EXPECT_TRUE(item->embed_subtitles);
    EXPECT_TRUE(item->sponsorblock_skip);
    EXPECT_TRUE(item->url.empty());
    EXPECT_TRUE(item->log.empty());
    ytdlp_shutdown(d);
}

TEST(YtdlpModel, EmptyFolderAndTemplateGetDefaults) {
    Downloader d;
    Queue_Item* item = make_item(d);
    EXPECT_EQ(item->output_dir, platform_default_downloads_dir());
    // The comparison above would also pass if both sides were empty, so the folder is checked on
    // its own.
    EXPECT_FALSE(item->output_dir.empty());
    // The id in the template keeps two videos with the same title from sharing a file name.
    EXPECT_EQ(item->output_template, "%(title)s [%(id)s].%(ext)s");
    ytdlp_shutdown(d);
}

TEST(YtdlpModel, ConsoleKeepsTheNewestThousandLines) {
    Downloader d;
    // Declared after d, so the lock is released before the Downloader that contains it is
    // destroyed.
    std::lock_guard<std::mutex> hold(d.lock);
    for (int i = 0; i < 1000; ++i) _append_console_locked(d, "line " + std::to_string(i));
    ASSERT_EQ(d.console.size(), 1000u);
    _append_console_locked(d, "line 1000");
    ASSERT_EQ(d.console.size(), 1000u);
    EXPECT_EQ(d.console.front(), "line 1");
    EXPECT_EQ(d.console.back(), "line 1000");
    // An empty line is not stored, so it does not push out an older one either.
    _append_console_locked(d, "");
    EXPECT_EQ(d.console.size(), 1000u);
    EXPECT_EQ(d.console.back(), "line 1000");
}

// The console keeps spaces at both ends of a line, while the item log below trims them.
TEST(YtdlpModel, ConsoleStoresLinesUnchanged) {
    Downloader d;
    std::lock_guard<std::mutex> hold(d.lock);
    _append_console_locked(d, "[#3]   spaced  ");
    ASSERT_EQ(d.console.size(), 1u);
    EXPECT_EQ(d.console[0], "[#3]   spaced  ");
}

TEST(YtdlpModel, ItemLogKeepsTheNewestFiveHundredTrimmedLines) {
    Queue_Item item;
    for (int i = 0; i < 500; ++i) _append_item_log_locked(item, "out " + std::to_string(i));
    ASSERT_EQ(item.log.size(), 500u);
    _append_item_log_locked(item, "  out 500 \t");
    ASSERT_EQ(item.log.size(), 500u);
    EXPECT_EQ(item_log_front(item.log), "out 1");
    EXPECT_EQ(item_log_back(item.log), "out 500");
    // The line is empty once trimmed and is skipped, so the oldest line stays.
    _append_item_log_locked(item, " \r\n ");
    EXPECT_EQ(item.log.size(), 500u);
    EXPECT_EQ(item_log_back(item.log), "out 500");
}

TEST(YtdlpModel, ReplaceStringStoresCopyOrEmpty) {
    std::string field = "old";
    _replace_str_yt(field, "new");
    EXPECT_EQ(field, "new");
    _replace_str_yt(field, "");
    EXPECT_TRUE(field.empty());
}

// The fields to be cleared get values other than their cleared ones first, so one that the reset
// forgets shows up below. The log and the output path stay from the earlier run.
TEST(YtdlpModel, RetryResetKeepsLogPathAndMediaClearsRunStatistics) {
    Queue_Item item;
    item.title = "Title";
    item.url = "https://youtu.be/abc";
    item.output_path = "/out/file.mp4";
    item_log_assign(item.log, {"first run line"});
    item.status = Item_Status::Failed;
    item.progress = 0.7f;
    item.display_progress = 0.6f;
    item.file_exists = true;
    item.cancel_requested = true;
    item.current_file = "/out/file.f1.mp4";
    item.done_bytes = 10;
    item.stream_bytes = 20;
    item.stream_total = 30;
    item.video_only_first = true;
    item.stream_index = 1;
    item.downloaded_bytes = 30;
    item.total_bytes = 40;
    item.speed = 5.0;
    item.eta = 9;
    item.speed_history[0] = 1.0f;
    item.speed_history_count = 5;
    item.speed_history_head = 5;
    item.last_sample_time = 123;
    item.error = "boom";

    _reset_item_progress_locked(item);

    EXPECT_EQ(item.title, "Title");
    EXPECT_EQ(item.url, "https://youtu.be/abc");
    EXPECT_EQ(item.output_path, "/out/file.mp4");
    ASSERT_EQ(item.log.size(), 1u);
    EXPECT_EQ(item.status, Item_Status::Failed);  // the caller sets the status
    EXPECT_EQ(item.progress, 0.0f);
    EXPECT_EQ(item.display_progress, 0.0f);
    EXPECT_FALSE(item.file_exists);
    // This is the flag a worker is told to stop by, so one left set from the last run would end
    // the retry at once.
    EXPECT_FALSE(item.cancel_requested);
    EXPECT_TRUE(item.current_file.empty());
    EXPECT_EQ(item.done_bytes, 0);
    EXPECT_EQ(item.stream_bytes, 0);
    EXPECT_EQ(item.stream_total, 0);
    EXPECT_FALSE(item.video_only_first);
    EXPECT_EQ(item.stream_index, 0);
    EXPECT_EQ(item.downloaded_bytes, 0);
    EXPECT_EQ(item.total_bytes, 0);
    EXPECT_EQ(item.speed, 0.0);
    EXPECT_EQ(item.eta, 0);
    // Count and head at 0 put the old samples out of use; the stored values themselves are not
    // checked.
    EXPECT_EQ(item.speed_history_count, 0);
    EXPECT_EQ(item.speed_history_head, 0);
    EXPECT_EQ(item.last_sample_time, 0);
    EXPECT_TRUE(item.error.empty());
}

TEST(YtdlpModel, FreeingThePreviewLeavesItIdleAndEmpty) {
    Staging s;
    s.state = Staging_State::Ready;
    s.url = "https://youtu.be/abc";
    s.title = "T";
    // Format_Row and Playlist_Entry are filled by position, so adding or moving a member there
    // changes what these values mean.
    s.formats.push_back(Format_Row{"22", "mp4", "1280x720", 30.0f, "avc1", "mp4a", 1000, "720p", false});
    s.entries.push_back(Playlist_Entry{"a", "A", "u", "c", 3, true});
    s.selected_format = 3;
    s.embed_thumbnail = s.embed_subtitles = s.sponsorblock_skip = s.match_source_format = true;
    s.is_playlist = s.playlist_hint = true;
    // The trim fields are fixed character arrays: snprintf with their size cannot write past the
    // end and closes the text with a zero.
    std::snprintf(s.trim_from, sizeof s.trim_from, "0:30");
    std::snprintf(s.trim_to, sizeof s.trim_to, "1:00");
    s.error = "e";

    _free_staging_locked(s);

    EXPECT_EQ(s.state, Staging_State::Idle);
    EXPECT_EQ(s.selected_format, 0);
    EXPECT_FALSE(s.embed_thumbnail || s.embed_subtitles || s.sponsorblock_skip || s.match_source_format);
    EXPECT_FALSE(s.is_playlist || s.playlist_hint);
    EXPECT_STREQ(s.trim_from, "");
    EXPECT_STREQ(s.trim_to, "");
    EXPECT_TRUE(s.url.empty() && s.title.empty() && s.error.empty());
    EXPECT_TRUE(s.formats.empty() && s.entries.empty());
}

// The array follows the numeric order of Item_Status, so a status inserted or moved fails here. A
// value outside the enumeration, such as 42, must still give a name.
TEST(YtdlpModel, StatusNamesFollowTheEnumeration) {
    const char* names[] = {"Queued", "Downloading", "Merging", "Completed", "Failed", "Cancelled"};
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(ytdlp_status_name(static_cast<Item_Status>(i)), names[i]);
    EXPECT_STREQ(ytdlp_status_name(static_cast<Item_Status>(42)), "Unknown");
}

// A stand-in worker: waits, taking the lock like a real one, until it is told to stop.
void fake_worker(Downloader& d, const bool& stop_flag, std::atomic<bool>& saw_stop) {
    // After 20000 rounds of at least 1 ms, some 20 s, the worker gives up with saw_stop still
    // false, so a missing stop signal fails the test instead of hanging it.
    for (int i = 0; i < 20000; ++i) {
        {
            // The flag is a plain bool, so it is read under the lock. The inner block drops the
            // lock before the sleep, which lets shutdown in to set the flag.
            std::lock_guard<std::mutex> hold(d.lock);
            if (stop_flag) {
                saw_stop = true;
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(YtdlpModel, ShutdownStopsAndJoinsWorkersThenFreesEverything) {
    Downloader d;
    Queue_Item* running = make_item(d);
    // This item has no thread, so shutdown also has to cope with items that have nothing to join.
    make_item(d);
    std::atomic<bool> download_saw_stop{false};
    std::atomic<bool> inspect_saw_stop{false};
    {
        std::lock_guard<std::mutex> hold(d.lock);
        running->status = Item_Status::Downloading;
        // std::thread copies its arguments, so the wrappers are needed for the worker to see the
        // real flag. It starts while the lock is held here and waits at its first lock until the
        // setup is done.
        running->thread = std::thread(fake_worker, std::ref(d), std::cref(running->cancel_requested),
                                      std::ref(download_saw_stop));
        d.inspect_thread = std::thread(fake_worker, std::ref(d), std::cref(d.inspect_cancel), std::ref(inspect_saw_stop));
        d.staging.state = Staging_State::Inspecting;
        d.staging.formats.resize(3);
        _append_console_locked(d, "[queue] something");
    }
    const int64_t generation = d.inspect_generation;

    ytdlp_shutdown(d);

    // From here on the item behind "running" is gone, so the checks use d and the two atomics.
    // Their values are final because the workers have been joined.
    EXPECT_TRUE(download_saw_stop);
    EXPECT_TRUE(inspect_saw_stop);
    EXPECT_TRUE(d.shutting_down);
    EXPECT_EQ(d.inspect_generation, generation + 1);
    EXPECT_FALSE(d.inspect_thread.joinable());
    EXPECT_TRUE(d.queue.empty());
    EXPECT_TRUE(d.console.empty());
    EXPECT_EQ(d.staging.state, Staging_State::Idle);
    EXPECT_TRUE(d.staging.formats.empty());
}

// A stand-in worker that owns a real child: reads without the lock until the pipe ends, then
// clears the running flag under the lock before waiting and closing, as the real workers do.
void child_worker(Downloader& d, Tracked_Process& shared, bool& running, std::atomic<bool>& ended) {
    Tracked_Process own;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        own = shared;
    }
    char buf[256];
    // The child prints nothing, so each round sleeps at least 1 ms and the loop lasts 30 s or
    // more. If it runs out, "ended" stays false and the test fails.
    for (int i = 0; i < 30000; ++i) {
        Process_Read_Result r = win_process_read(own, buf, sizeof buf);
        if (r.done) {
            ended = true;
            break;
        }
        if (r.bytes == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
        std::lock_guard<std::mutex> hold(d.lock);
        // Once a process has been waited for, POSIX may give its id to another one. Clearing the
        // flag first keeps a kill that goes by the flag under the lock from reaching a stranger.
        running = false;
        shared = Tracked_Process{};  // the record keeps no handle once its owner closes it
    }
    win_process_wait(own);
    win_process_close(own);
}

TEST(YtdlpModel, ShutdownKillsRunningChildren) {
    Downloader d;
    Queue_Item* item = make_item(d);
    std::atomic<bool> download_ended{false};
    std::atomic<bool> inspect_ended{false};
    {
        std::lock_guard<std::mutex> hold(d.lock);
        ASSERT_TRUE(win_process_start({"sleep", "300"}, "", item->process));
        // Set under the same lock as the start, so shutdown sees the process record and its flag
        // together.
        item->process_running = true;
        item->status = Item_Status::Downloading;
        ASSERT_TRUE(win_process_start({"sleep", "300"}, "", d.inspect_process));
        d.inspect_running = true;
        item->thread = std::thread(child_worker, std::ref(d), std::ref(item->process), std::ref(item->process_running),
                                   std::ref(download_ended));
        d.inspect_thread = std::thread(child_worker, std::ref(d), std::ref(d.inspect_process),
                                       std::ref(d.inspect_running), std::ref(inspect_ended));
    }
    // child_worker looks at no cancel flag, so killing the children is what lets it end early.
    ytdlp_shutdown(d);
    // Both pipes ended before the join returned: the children were killed, not waited out.
    EXPECT_TRUE(download_ended);
    EXPECT_TRUE(inspect_ended);
    EXPECT_TRUE(d.queue.empty());
}

// Nothing needs to be compared: a crash on the null pointer would fail the test.
TEST(YtdlpModel, FreeingNullIsIgnored) { _free_queue_item(nullptr); }

}  // namespace
}  // namespace vantle
