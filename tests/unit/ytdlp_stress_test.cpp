// Scheduler stress: 100 items replaying recorded runs with small pauses while the UI thread pumps
// every few milliseconds and fires random cancel, retry, start-now, remove, clear-done and
// inspections. Meant for the ThreadSanitizer build as much as for the plain one.
#include <gtest/gtest.h>

#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "media_downloads.h"
#include "media_fixture.h"
#include "ytdlp_ops.h"

using namespace vantle;
using namespace vantle::test;

// This one thread plays the UI: each step may add an item, draws one operation and then pumps,
// while the workers replay their recordings. Afterwards the queue must settle, and the checks go
// over what is left.
TEST(YtdlpStress, RandomOperationsWhilePumping) {
    std::string dir = media_make_temp_dir("stress");
    ASSERT_FALSE(dir.empty());
    Downloader d;
    Engine engine;
    Thumbnail_Cache thumbs;
    thumbs_record_only(thumbs);
    engine_set_tools(engine, fake_ytdlp_path(), "/usr/bin/ffmpeg");
    Config cfg = test_config(dir + "/out");

    const char* recordings[] = {
        "upstream/d01_a_mp4_direct", "upstream/d03_a_hls",          "upstream/d05_b_hls_merge",
        "upstream/d09_d_mp3_mp4",    "upstream/f01_a_http404",      "upstream/f02_a_conn_refused",
        "upstream/d24_a_mp4_already_downloaded", "debian/d01_a_mp4_direct", "upstream/f06_a_killed_mp4",
    };
    const char* inspections[] = {"upstream/j01_dump_mp4", "upstream/j05_flat_multi", "upstream/j07_dump_http404"};
    // The seed is fixed and no draw depends on a worker's progress, so a build repeats the same
    // choices in each run and only the thread timing differs.
    std::mt19937 rng(20261220);
    // Gives 0 to n - 1. n must not be 0, which is why random_id looks for an empty list first.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

    std::vector<int64_t> created;
    // Ids stay in created after their items are removed or cleared, so the operations also meet
    // ids that are no longer in the queue. Before the first item it gives 0, which is never a
    // valid id.
    auto random_id = [&]() -> int64_t { return created.empty() ? 0 : created[static_cast<size_t>(pick(static_cast<int>(created.size())))]; };
    int step = 0;
    // Both goals must be met. An item is added in about one step of three, so 100 items take about
    // 300 steps and the rest only operate on existing ones.
    while (created.size() < 100 || step < 1500) {
        ++step;
        if (created.size() < 100 && pick(3) == 0) {
            std::string opts = "sleep_ms=" + std::to_string(pick(3));
            if (pick(4) == 0) opts += "&split=1";
            created.push_back(add_item(d, cfg, fake_address(recordings[pick(std::size(recordings))], opts)));
            if (created.size() > 1) {
                // Ids must keep growing even after removals, so an old id can never come to mean a
                // newer item.
                ASSERT_GT(created.back(), created[created.size() - 2]);
            }
        }
        // Draws 9 to 11 do nothing. The inner draws make the drastic operations rarer: a remove
        // comes in one step of 48, about 31 times in 1500 steps.
        switch (pick(12)) {
            case 0: ytdlp_cancel(d, random_id()); break;
            case 1: ytdlp_retry(d, random_id()); break;
            case 2: ytdlp_start_now(d, random_id()); break;
            case 3:
                if (pick(4) == 0) ytdlp_remove(d, random_id());
                break;
            case 4:
                if (pick(4) == 0) ytdlp_clear_done(d);
                break;
            case 5:
                if (pick(6) == 0)
                    ytdlp_start_inspect(d, engine, cfg, &thumbs, fake_address(inspections[pick(3)], "sleep_ms=1"),
                                        pick(2) == 0);
                break;
            case 6:
                if (pick(6) == 0) ytdlp_clear_staging(d);
                break;
            case 7:
                if (pick(3) == 0) ytdlp_enqueue_from_staging(d, cfg, &thumbs);
                break;
            case 8: {
                std::lock_guard<std::mutex> hold(d.lock);
                d.paused = pick(5) == 0;
                break;
            }
            default: break;
        }
        ytdlp_smooth_progress(d, 0.016);
        // The limit is drawn anew between 1 and 4 for each pump, so it can fall below the number
        // of downloads already running.
        ytdlp_pump_scheduler(d, engine, &thumbs, 1 + pick(4), Cookie_Browser::None, English);
        std::this_thread::sleep_for(std::chrono::milliseconds(pick(3)));
    }

    {
        std::lock_guard<std::mutex> hold(d.lock);
        // The last draw may have left the queue paused, and then the queued items would never
        // start and the wait below would fail.
        d.paused = false;
    }
    // Everything left runs to an end; nothing may hang.
    ASSERT_TRUE(pump_until(d, engine, &thumbs, 4, [&] {
        // The queue alone is not enough: an inspection can outlast it. Its flag is read under the
        // lock.
        if (!queue_settled(d)) return false;
        std::lock_guard<std::mutex> hold(d.lock);
        return !d.inspect_running;
    }, 120000));
    {
        std::lock_guard<std::mutex> hold(d.lock);
        std::set<int64_t> seen;
        // Checks that hold whatever the random order was: ids are unique and below next_id, each
        // item has reached a final state with no process running, Completed means full progress
        // and Failed has a text.
        for (Queue_Item* item : d.queue) {
            EXPECT_TRUE(seen.insert(item->id).second) << "duplicate id " << item->id;
            EXPECT_TRUE(item->status == Item_Status::Completed || item->status == Item_Status::Failed ||
                        item->status == Item_Status::Cancelled)
                << item->id;
            EXPECT_FALSE(item->process_running);
            if (item->status == Item_Status::Completed) {
                EXPECT_FLOAT_EQ(item->progress, 1.0f);
            }
            if (item->status == Item_Status::Failed) {
                EXPECT_FALSE(item->error.empty());
            }
            EXPECT_GE(item->id, 1);
            EXPECT_LT(item->id, d.next_id);
        }
    }
    ytdlp_clear_done(d);
    {
        std::lock_guard<std::mutex> hold(d.lock);
        // All remaining items are in a final state, so clearing must leave nothing behind.
        EXPECT_TRUE(d.queue.empty());
    }
    ytdlp_shutdown(d);
    thumbnail_cache_shutdown(thumbs);
    // Looked up only after both shutdowns, when no child process may be left. The folder goes
    // last, since the runs write below it.
    EXPECT_TRUE(media_descendant_pids().empty());
    media_remove_tree(dir);
}
