// The start-up's open of vantle.db, begun on a thread while the window is made: app_init takes it
// and restores the same queue as an open of its own would; runs that keep nothing open nothing;
// a start that ends before app_init closes the file again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app.h"
#include "media_fixture.h"
#include "platform_win.h"

namespace vantle {
namespace {

// The settings folder the program's own look-up finds, in a private folder for the test.
struct Private_Data_Home {
    test::Temp_Dir dir{"persist-begin"};
    std::string before;
    Private_Data_Home() {
        const char* old = std::getenv("XDG_DATA_HOME");
        before = old ? old : "";
        setenv("XDG_DATA_HOME", dir.path.c_str(), 1);
    }
    ~Private_Data_Home() {
        if (before.empty()) unsetenv("XDG_DATA_HOME");
        else setenv("XDG_DATA_HOME", before.c_str(), 1);
    }
};

// What app_init does about the database, without a window.
void start(App& app) {
    app.config_path = config_path_default();
    app_persist_start(app);
}

void stop(App& app) {
    app_persist_stop(app, true);
    ytdlp_shutdown(app.downloader);
}

TEST(PersistBegin, ABegunOpenRestoresTheQueueAndRunsThatKeepNothingOpenNothing) {
    Private_Data_Home home;
    {
        App first;
        start(first);  // no open begun: app_persist_start opens the file itself
        ASSERT_TRUE(first.db_ready);
        for (const char* title : {"one", "two"}) {
            std::lock_guard<std::mutex> hold(first.downloader.lock);
            Queue_Item* item = _make_queue_item_locked(first.downloader, first.config);
            item->title = title;
            item->url = std::string("https://example.invalid/") + title;
            first.downloader.queue.push_back(item);
        }
        db_poke(first.db);
        db_flush(first.db);
        stop(first);
    }
    {
        App second;
        app_persist_begin(second, {"vantle"});
        EXPECT_TRUE(second.db_opening.joinable());
        start(second);
        EXPECT_FALSE(second.db_opening.joinable());
        ASSERT_TRUE(second.db_ready);
        {
            std::lock_guard<std::mutex> hold(second.downloader.lock);
            ASSERT_EQ(second.downloader.queue.size(), 2u);
            EXPECT_EQ(second.downloader.queue[0]->title, "one");
            EXPECT_EQ(second.downloader.queue[1]->title, "two");
        }
        stop(second);
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{"vantle", "--demo"},
                                                 std::vector<std::string>{"vantle", "--screenshot", "x.png"}}) {
        App run;
        app_persist_begin(run, args);
        EXPECT_FALSE(run.db_opening.joinable()) << args[1];
    }
    {
        App abandoned;
        app_persist_begin(abandoned, {"vantle"});
        app_persist_abandon(abandoned);
        EXPECT_FALSE(abandoned.db_opening.joinable());
        EXPECT_EQ(abandoned.db.handle, nullptr);
        ytdlp_shutdown(abandoned.downloader);
    }
}

}  // namespace
}  // namespace vantle
