// The wake hook: posts coalesce per kind, the handler runs from any thread, and the workers post
// when they change what the window shows (a loop that sleeps between changes depends on it).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "media_downloads.h"
#include "media_fixture.h"
#include "wake.h"
#include "ytdlp_ops.h"

using namespace vantle;
using namespace vantle::test;

namespace {

std::atomic<int> g_calls{0};
void _count_call() { g_calls.fetch_add(1); }

struct Handler_Scope {
    Handler_Scope() {
        wake_take();
        g_calls = 0;
        wake_set_handler(_count_call);
    }
    ~Handler_Scope() {
        wake_set_handler(nullptr);
        wake_take();
    }
};

}  // namespace

TEST(Wake, PostsCoalescePerKindUntilTaken) {
    Handler_Scope scope;
    for (int i = 0; i < 100; ++i) wake_post_progress();
    EXPECT_EQ(g_calls.load(), 1);
    wake_post();  // a change is news even while progress waits
    EXPECT_EQ(g_calls.load(), 2);
    wake_post();
    EXPECT_EQ(wake_take(), uint32_t(Wake_Change | Wake_Progress));
    EXPECT_EQ(wake_take(), 0u);
    wake_post_progress();  // taken: the next post wakes again
    EXPECT_EQ(g_calls.load(), 3);
    EXPECT_EQ(wake_take(), uint32_t(Wake_Progress));
}

TEST(Wake, NoHandlerStillRecordsAndManyThreadsWakeOnce) {
    wake_set_handler(nullptr);
    wake_take();
    wake_post();
    EXPECT_EQ(wake_take(), uint32_t(Wake_Change));

    Handler_Scope scope;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i) wake_post();
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(g_calls.load(), 1);
    EXPECT_EQ(wake_take(), uint32_t(Wake_Change));
}

// A download wakes the loop: progress while the child writes, a change when the
// outcome is published, so the queue card shows Completed without any input.
TEST(Wake, WorkersPostWhileTheyChangeWhatIsShown) {
    std::string dir = media_make_temp_dir("wake");
    ASSERT_FALSE(dir.empty());
    Downloader d;
    Engine engine;
    Thumbnail_Cache thumbs;
    engine_set_tools(engine, fake_ytdlp_path(), "/usr/bin/ffmpeg");
    thumbs_record_only(thumbs);
    Config cfg = test_config(dir + "/out");
    Handler_Scope scope;

    int64_t id = add_item(d, cfg, fake_address("upstream/d01_a_mp4_direct"));
    uint32_t seen = 0;
    // The pump starts the run; after that only the worker's posts say when to look again.
    ytdlp_pump_scheduler(d, engine, &thumbs, 1, Cookie_Browser::None, English);
    bool completed = false;
    for (int i = 0; i < 2000 && !completed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        uint32_t kinds = wake_take();
        seen |= kinds;
        if (kinds & Wake_Change) completed = item_status(d, id) == Item_Status::Completed;
    }
    EXPECT_TRUE(completed) << "no change posted after the outcome";
    EXPECT_TRUE(seen & Wake_Progress);
    ytdlp_shutdown(d);
    thumbnail_cache_shutdown(thumbs);
    media_remove_tree(dir);
}
