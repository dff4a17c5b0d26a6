// Persistence as the window shows it: the quit question when work is pending, the History view
// (search, download again, remove, Clear History that asks first) and the "already downloaded"
// question of a repeated quick add, over a real vantle.db in the fixture's folder.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "platform_win.h"

namespace vantle::test {
namespace {

struct Persist_Fixture : App_Fixture {
    std::string file;
    Persist_Fixture() {
        app_fixture_init(*this);
        app_persist_start(*app);
        file = dir + "/Song [abc].mp4";
        platform_write_file(file, "media");
    }
    // A download that finished in this run, as the worker leaves it.
    void finish(const std::string& title, const std::string& url, const std::string& path) {
        {
            std::lock_guard<std::mutex> hold(app->downloader.lock);
            Queue_Item* item = _make_queue_item_locked(app->downloader, app->config);
            item->title = title;
            item->url = url;
            item->output_path = path;
            item->file_exists = true;
            item->status = Item_Status::Downloading;
            app->downloader.queue.push_back(item);
        }
        db_poke(app->db);
        db_flush(app->db);
        {
            std::lock_guard<std::mutex> hold(app->downloader.lock);
            app->downloader.queue.back()->status = Item_Status::Completed;
        }
        db_poke(app->db);
        db_flush(app->db);
    }
    size_t queue_size() {
        std::lock_guard<std::mutex> hold(app->downloader.lock);
        return app->downloader.queue.size();
    }
};

TEST(QuitQuestion, AsksOnlyWithWorkPendingAndFollowsTheAnswer) {
    Persist_Fixture f;
    EXPECT_TRUE(app_close_requested(*f.app)) << "nothing pending: quit at once";
    {
        // Paused, so the scheduler cannot run the item to its end while the frames are drawn.
        std::lock_guard<std::mutex> hold(f.app->downloader.lock);
        f.app->downloader.paused = true;
    }
    app_add_item(*f.app, Item_Status::Queued);
    EXPECT_FALSE(app_close_requested(*f.app));
    EXPECT_TRUE(f.app->quit_confirm_open);
    app_frame(f, 2);
    ASSERT_TRUE(app_click(f, "##QuitStay"));
    app_frame(f);
    EXPECT_FALSE(f.app->quit_confirm_open);
    EXPECT_FALSE(f.app->quit_requested);

    EXPECT_FALSE(app_close_requested(*f.app));
    app_frame(f, 2);
    ASSERT_TRUE(app_click(f, "##QuitConfirm"));
    EXPECT_TRUE(f.app->quit_requested);
    EXPECT_TRUE(app_close_requested(*f.app)) << "asked once";
}

TEST(HistoryView, ListsSearchesDownloadsAgainRemovesAndClearsAfterAsking) {
    Persist_Fixture f;
    f.finish("Song", "https://example.invalid/song", f.file);
    f.finish("Other Clip", "https://example.invalid/other", f.dir + "/gone.mp4");
    app_frame(f, 2);
    ASSERT_TRUE(app_click(f, "##QHistory"));
    app_frame(f, 2);
    ASSERT_TRUE(f.app->history_open);
    ASSERT_TRUE(app_frames_until(f, [&] { return f.app->history_rows.size() == 2; }));
    EXPECT_EQ(f.app->history_rows[0].title, "Other Clip") << "newest first";
    ASSERT_TRUE(app_frames_until(f, [&] { return !f.app->history_rows[0].file_present; })) << "its file is gone";

    _copy_to_buffer(f.app->history_search, "SONG");
    app_frame(f);
    ASSERT_EQ(f.app->history_rows.size(), 1u);
    const size_t before = f.queue_size();
    ASSERT_TRUE(app_click(f, "##HAgain"));
    EXPECT_EQ(f.queue_size(), before + 1);
    {
        std::lock_guard<std::mutex> hold(f.app->downloader.lock);
        EXPECT_EQ(f.app->downloader.queue.back()->url, "https://example.invalid/song");
        EXPECT_EQ(f.app->downloader.queue.back()->status, Item_Status::Queued);
    }
    ASSERT_TRUE(app_click(f, "##HRemove"));
    app_frame(f);
    EXPECT_TRUE(f.app->history_rows.empty());

    _copy_to_buffer(f.app->history_search, "");
    app_frame(f);
    ASSERT_EQ(f.app->history_rows.size(), 1u);
    ASSERT_TRUE(app_click(f, "##HistoryClear"));
    app_frame(f);
    EXPECT_TRUE(f.app->history_clear_confirm);
    EXPECT_EQ(f.app->history_rows.size(), 1u) << "nothing is cleared before the answer";
    ASSERT_TRUE(app_click(f, "##HistoryClearYes"));
    app_frame(f);
    EXPECT_TRUE(f.app->history_rows.empty());
    db_flush(f.app->db);
    EXPECT_TRUE(db_history_list(f.app->db, "").empty());
}

TEST(AlreadyDownloaded, ARepeatedQuickAddAsksAndDownloadAgainAdds) {
    Persist_Fixture f;
    f.finish("Song", "https://example.invalid/song", f.file);
    const size_t before = f.queue_size();
    _set_url_input(*f.app, "https://example.invalid/song");
    ytdlp_quick_add(*f.app);
    EXPECT_TRUE(f.app->already_open);
    EXPECT_EQ(f.queue_size(), before) << "the add waits for the answer";
    app_frame(f, 2);
    ASSERT_TRUE(app_click(f, "##AlreadyAgain"));
    EXPECT_EQ(f.queue_size(), before + 1);
    app_frame(f);
    EXPECT_FALSE(f.app->already_open);

    // Once the file is gone the history no longer asks (the queued copy still refuses a second).
    ASSERT_TRUE(platform_delete_file(f.file));
    _set_url_input(*f.app, "https://example.invalid/other-song");
    EXPECT_FALSE(app_already_downloaded_question(*f.app, "https://example.invalid/song"));
    ytdlp_quick_add(*f.app);
    EXPECT_FALSE(f.app->already_open);
    EXPECT_EQ(f.queue_size(), before + 2);

    // An MP3 of a link whose video is there is another request: it is added without asking.
    ASSERT_TRUE(platform_write_file(f.file, "x"));
    f.finish("Clip", "https://example.invalid/clip", f.file);
    f.app->config.default_preset = Audio_MP3_320;
    _set_url_input(*f.app, "https://example.invalid/clip");
    ytdlp_quick_add(*f.app);
    EXPECT_FALSE(f.app->already_open);
    EXPECT_EQ(f.queue_size(), before + 4);
}

}  // namespace
}  // namespace vantle::test
