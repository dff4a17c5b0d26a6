// Persistence as the window shows it: the quit question when work is pending, the History view
// (search, download again, remove, Clear History that asks first) and the "already downloaded"
// question of a repeated quick add, over a real vantle.db in the fixture's folder.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "i18n.h"
#include "platform_win.h"

namespace vantle::test {
namespace {

// Brings up the app with a real database, then drives it by widget id and reads the App fields
// back. Persist_Fixture's constructor needs its order: the app exists before app_persist_start
// opens the database on it. History rows come from finish(), which flushes an item as Downloading
// and again as Completed, so the tests have records without a download. The queue is shared state
// under the downloader's lock; the tests hold it in short blocks that end before they draw, click
// or flush. Frames have to be drawn between a state change and the click or check that depends on
// the new picture.
struct Persist_Fixture : App_Fixture {
    std::string file;
    explicit Persist_Fixture(bool real_fonts = false) {
        app_fixture_init(*this, real_fonts);
        app_persist_start(*app);
        file = dir + "/Song [abc].mp4";
        platform_write_file(file, "media");
    }
    // A download that finished in this run, as the worker leaves it.
    void finish(const std::string& title, const std::string& url, const std::string& path) {
        {
            // The lock covers just the queue edit and ends with this block, so it is not held
            // while db_flush below waits.
            std::lock_guard<std::mutex> hold(app->downloader.lock);
            Queue_Item* item = _make_queue_item_locked(app->downloader, app->config);
            item->title = title;
            item->url = url;
            item->output_path = path;
            item->file_exists = true;
            // Goes in unfinished on purpose: the first flush sees Downloading and the second
            // Completed, so the database meets a download that ends in this run, not one that was
            // complete from the start.
            item->status = Item_Status::Downloading;
            app->downloader.queue.push_back(item);
        }
        db_poke(app->db);
        db_flush(app->db);
        {
            std::lock_guard<std::mutex> hold(app->downloader.lock);
            // The lock was released in between, so back() is the same item only while nothing else
            // appends to the queue.
            app->downloader.queue.back()->status = Item_Status::Completed;
        }
        db_poke(app->db);
        // Flushing before returning also keeps two finish() calls apart in time order, which the
        // newest-first check of the History test builds on.
        db_flush(app->db);
    }
    // Takes the lock itself, so calling it with the lock held would deadlock: std::mutex is not
    // recursive.
    size_t queue_size() {
        std::lock_guard<std::mutex> hold(app->downloader.lock);
        return app->downloader.queue.size();
    }
};

// Walks both answers in one run: Stay must leave the app as if nobody had asked, so that a second
// request asks again, and Quit must let the following request through although the item is still
// pending.
TEST(QuitQuestion, AsksOnlyWithWorkPendingAndFollowsTheAnswer) {
    Persist_Fixture f;
    EXPECT_TRUE(app_close_requested(*f.app)) << "nothing pending: quit at once";
    {
        // Paused, so the scheduler cannot run the item to its end while the frames are drawn.
        std::lock_guard<std::mutex> hold(f.app->downloader.lock);
        f.app->downloader.paused = true;
    }
    app_add_item(*f.app, Item_Status::Queued);
    // False means the window must stay open for now; the request has raised the question instead.
    EXPECT_FALSE(app_close_requested(*f.app));
    EXPECT_TRUE(f.app->quit_confirm_open);
    // The modal has to be drawn before its button can be found by id and clicked.
    app_frame(f, 2);
    ASSERT_TRUE(app_click(f, "##QuitStay"));
    app_frame(f);
    EXPECT_FALSE(f.app->quit_confirm_open);
    EXPECT_FALSE(f.app->quit_requested);

    // The same item is still queued, so a request after Stay raises the question anew.
    EXPECT_FALSE(app_close_requested(*f.app));
    app_frame(f, 2);
    ASSERT_TRUE(app_click(f, "##QuitConfirm"));
    EXPECT_TRUE(f.app->quit_requested);
    EXPECT_TRUE(app_close_requested(*f.app)) << "asked once";
}

// Follows two records through the view: search narrows them to one, Remove deletes that one, and
// Clear takes the other after a yes. The row counts 2, 1, 0, 1, 0 depend on this order of steps.
TEST(HistoryView, ListsSearchesDownloadsAgainRemovesAndClearsAfterAsking) {
    Persist_Fixture f;
    f.finish("Song", "https://example.invalid/song", f.file);
    // No file is written at this path, yet finish() marks the item as existing, so the view has to
    // find out by itself that the file is gone.
    f.finish("Other Clip", "https://example.invalid/other", f.dir + "/gone.mp4");
    app_frame(f, 2);
    ASSERT_TRUE(app_click(f, "##QHistory"));
    app_frame(f, 2);
    ASSERT_TRUE(f.app->history_open);
    // The rows and their file_present flags are waited for over several frames, not expected in
    // the first one.
    ASSERT_TRUE(app_frames_until(f, [&] { return f.app->history_rows.size() == 2; }));
    EXPECT_EQ(f.app->history_rows[0].title, "Other Clip") << "newest first";
    ASSERT_TRUE(app_frames_until(f, [&] { return !f.app->history_rows[0].file_present; })) << "its file is gone";

    // Upper case against the stored "Song" shows that the search ignores case; neither the title
    // nor the link of "Other Clip" contains the word, so one row is left.
    _copy_to_buffer(f.app->history_search, "SONG");
    app_frame(f);
    ASSERT_EQ(f.app->history_rows.size(), 1u);
    const size_t before = f.queue_size();
    ASSERT_TRUE(app_click(f, "##HAgain"));
    // The finished item with the same link is still in the queue, so Download Again must add a
    // second item beside it.
    EXPECT_EQ(f.queue_size(), before + 1);
    {
        std::lock_guard<std::mutex> hold(f.app->downloader.lock);
        EXPECT_EQ(f.app->downloader.queue.back()->url, "https://example.invalid/song");
        EXPECT_EQ(f.app->downloader.queue.back()->status, Item_Status::Queued);
    }
    // Removes the one row the search left in view; the other record has to survive, which the
    // count of 1 further down confirms.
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
    // Empty rows in the view do not prove that the file changed, so pending writes are flushed and
    // the database is then read directly.
    db_flush(f.app->db);
    EXPECT_TRUE(db_history_list(f.app->db, "").empty());
}

// The question depends on three things, changed one by one: a history record for the link, its
// file still on disk, and the same kind of output. The expected counts all build on the first
// value of before, so a new add in the middle shifts the later ones.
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
    // The record is still there, but its file was deleted just above, so there is nothing to ask
    // about.
    EXPECT_FALSE(app_already_downloaded_question(*f.app, "https://example.invalid/song"));
    ytdlp_quick_add(*f.app);
    EXPECT_FALSE(f.app->already_open);
    // Two more than at the start: the copy from Download Again and other-song.
    EXPECT_EQ(f.queue_size(), before + 2);

    // An MP3 of a link whose video is there is another request: it is added without asking.
    ASSERT_TRUE(platform_write_file(f.file, "x"));
    f.finish("Clip", "https://example.invalid/clip", f.file);
    // Set after finish(), because the finished item is made from the same config; set earlier, the
    // record and the new request would both be MP3.
    f.app->config.default_preset = Audio_MP3_320;
    _set_url_input(*f.app, "https://example.invalid/clip");
    ytdlp_quick_add(*f.app);
    EXPECT_FALSE(f.app->already_open);
    // Four more than at the start: the two from before, the "Clip" item that finish() itself
    // appends, and the MP3 request.
    EXPECT_EQ(f.queue_size(), before + 4);
}

// True when the first box lies within the second, with half a pixel of slack on each side: against
// an outer left edge of 10, a left edge of 9.6 passes and 9.4 fails.
bool inside(const ImVec2& min, const ImVec2& max, const ImVec2& outer_min, const ImVec2& outer_max) {
    const float e = 0.5f;  // rounding of scaled positions
    return min.x >= outer_min.x - e && min.y >= outer_min.y - e && max.x <= outer_max.x + e && max.y <= outer_max.y + e;
}

// A button's label drawn inside the button.
void expect_label_inside(const Ui_Harness& h, const char* id, const char* label) {
    // The ASSERT lines below guard the pointers, but a failed one leaves just this helper; the
    // calling test is marked failed and runs on.
    const Harness_Item* button = harness_item(h, id);
    const Harness_Text* text = harness_find_text(h, label);
    ASSERT_NE(button, nullptr) << id;
    ASSERT_NE(text, nullptr) << label;
    EXPECT_TRUE(inside(text->min, text->max, button->min, button->max))
        << label << " [" << text->min.x << ", " << text->max.x << "] outside " << id << " [" << button->min.x << ", "
        << button->max.x << "]";
}

// The quit question and the History view at both ends of the scale, in both languages, with a
// title and paths far longer than a row: every label inside its button, the rows' texts left of
// their actions with a path's end (its file name) in view, the Clear question above its answers.
TEST(PersistModals, FitAtEveryScaleInBothLanguages) {
    const std::string long_title = "Sunset timelapse over the harbour, extended cut with a much longer title than fits";
    for (float scale : {1.0f, 2.0f}) {
        // One fixture per scale, shared by both languages, so the language loop has to leave the
        // app as it found it. Real fonts, since the widths of the texts are what is measured.
        Persist_Fixture f(true);
        harness_set_scale(f.h, scale);
        f.app->config.user_scale = f.app->ui_scale = scale;
        const std::string folder = f.dir + "/a folder with a rather long name/and another one inside it";
        platform_create_dirs(folder);
        const std::string present = folder + "/" + long_title + " [present].mp4";
        platform_write_file(present, "media");
        f.finish(long_title, "https://example.invalid/long", present);
        f.finish("Gone", "https://example.invalid/gone", folder + "/" + long_title + " [gone].mp4");
        {
            std::lock_guard<std::mutex> hold(f.app->downloader.lock);
            // Paused before the item is added, so it stays pending and both languages get their
            // quit question.
            f.app->downloader.paused = true;
        }
        app_add_item(*f.app, Item_Status::Queued);
        for (App_Language lang : {English, Korean}) {
            SCOPED_TRACE(std::to_string(scale) + (lang == Korean ? " Korean" : " English"));
            f.app->config.language = lang;
            EXPECT_FALSE(app_close_requested(*f.app));
            app_frame(f, 3);
            expect_label_inside(f.h, "##QuitConfirm", i18n_text(lang, Btn_Quit_Continue_Later));
            expect_label_inside(f.h, "##QuitStay", i18n_text(lang, Btn_Stay));
            ASSERT_TRUE(app_click(f, "##QuitStay"));
            app_frame(f);

            app_open_history(*f.app);
            // "Gone" finished last and so is row 0; waiting for its missing file means the rows
            // have reached their final state before anything is measured.
            ASSERT_TRUE(app_frames_until(f, [&] { return f.app->history_rows.size() == 2 && !f.app->history_rows[0].file_present; }));
            app_frame(f, 2);
            const Harness_Item* list = harness_item(f.h, "##HistoryScroll");
            ASSERT_NE(list, nullptr);
            const std::vector<const Harness_Item*> opens = harness_items(f.h, "##HOpen");
            ASSERT_EQ(opens.size(), 2u);
            for (const char* id : {"##HOpen", "##HReveal", "##HAgain", "##HRemove"})
                for (const Harness_Item* b : harness_items(f.h, id))
                    EXPECT_TRUE(inside(b->min, b->max, list->min, list->max)) << id;
            expect_label_inside(f.h, "##HAgain", i18n_text(lang, Btn_Download_Again));
            // Both paths show their file's end; no row text runs under the actions.
            int ends = 0;
            for (const Harness_Text& t : f.h.texts) {
                // Keeps the texts of the list that start left of the first action, that is the
                // titles and paths; the buttons' own labels are skipped.
                if (t.window.find("HistoryScroll") == std::string::npos || t.min.x >= opens[0]->min.x) continue;
                // The names end in "[present].mp4" and "[gone].mp4" while the titles have no
                // extension, so exactly the two paths count, and only if their ends were not cut
                // off.
                if (t.text.ends_with("].mp4")) ++ends;
                EXPECT_LE(t.max.x, opens[0]->min.x + 0.5f) << t.text;
            }
            EXPECT_EQ(ends, 2);
            EXPECT_NE(harness_find_text_containing(f.h, "[gone].mp4"), nullptr);

            ASSERT_TRUE(app_click(f, "##HistoryClear"));
            app_frame(f, 2);
            const Harness_Text* question = harness_find_text_containing(f.h, lang == Korean ? "지울까요?" : "from the history?");
            const Harness_Item* yes = harness_item(f.h, "##HistoryClearYes");
            const Harness_Item* no = harness_item(f.h, "##HistoryClearNo");
            ASSERT_NE(question, nullptr);
            ASSERT_NE(yes, nullptr);
            ASSERT_NE(no, nullptr);
            EXPECT_LE(question->max.x, list->max.x + 0.5f);
            // Measured against the higher of the two buttons, so the question clears both.
            EXPECT_LE(question->max.y, std::min(yes->min.y, no->min.y));
            EXPECT_LE(yes->max.x, list->max.x + 0.5f);
            EXPECT_LE(no->max.x, yes->min.x);
            // Answering No keeps both records for the next language, and closing the view lets
            // that pass open it afresh.
            ASSERT_TRUE(app_click(f, "##HistoryClearNo"));
            f.app->history_open = false;
            app_frame(f, 2);
        }
    }
}

}  // namespace
}  // namespace vantle::test
