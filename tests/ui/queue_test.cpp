// The queue panel and the console drawer through the headless harness, over the real download
// manager state: tab counts, queue actions, empty states, card geometry and texts, row actions.
#include <gtest/gtest.h>

#include "media_downloads.h"
#include "panels_fixture.h"
#include "platform_win.h"
#include "ui_queue.h"
#include "theme.h"
#include "ui_widgets.h"
#include "ytdlp_format.h"

namespace vantle::test {
namespace {

// Draws the queue panel or the console drawer by itself and tests it on three levels: the layout
// and text functions called directly, the items, texts and colours captured from a drawn frame,
// and the App state after a click. The capture shows the last frame drawn, so a test that changes
// state draws again before it looks at the picture, while the effect of a click can be read from
// the App at once. Items change status through the clicked actions alone, as no scheduler runs.
// The queue and console are guarded by the downloader's lock, which is released before drawing.
struct Queue_Panels : Panels {
    // Read at each draw through the captured this, so a test can change the size after
    // construction and the next frame uses it.
    float W = 1100, H = 560;
    explicit Queue_Panels(bool real_fonts = false) : Panels(real_fonts) {
        // Captures this, so a copied fixture would go on drawing the panel of the object it was
        // copied from.
        body = [this] { render_queue_panel(app(), W, H, 1.0f); };
    }
};

// These are compared for exact equality with drawn pixels, so a change to the theme's shades has
// to be repeated here.
const ImVec4 primary_bg = {1.0f, 0.231f, 0.306f, 1.0f};
const ImVec4 warning_bg = {0.22f, 0.169f, 0.067f, 1.0f};
const ImVec4 selected_bg = {0.22f, 0.078f, 0.106f, 1.0f};

// Covers a queue where nothing is left to run: how finished items are counted, and when the
// actions are enabled or highlighted.
TEST(QueuePanel, TabCountsAndActionStatesForFinishedItems) {
    Queue_Panels p;
    panels_add_item(p.app(), {Item_Status::Completed});
    panels_add_item(p.app(), {Item_Status::Failed});
    panels_add_item(p.app(), {Item_Status::Cancelled});
    p.frame(2);
    EXPECT_TRUE(p.has_part(panels_fmt(p.text(Filter_All_Fmt), 3)));
    EXPECT_TRUE(p.has_part(panels_fmt(p.text(Filter_Active_Fmt), 0)));
    EXPECT_TRUE(p.has_part(panels_fmt(p.text(Filter_Completed_Fmt), 1)));
    // The cancelled item counts with the failed one, which is why one failure gives 2 here and two
    // cards under filter 3.
    EXPECT_TRUE(p.has_part(panels_fmt(p.text(Filter_Failed_Fmt), 2)));
    ASSERT_NE(p.item("##QClearDone"), nullptr);
    EXPECT_TRUE(p.item("##QClearDone")->enabled);
    // The queue is neither paused nor holding anything to start, so the button has nothing to do.
    EXPECT_FALSE(p.item("##QStartAll")->enabled);
    EXPECT_TRUE(panels_has_color(p.f.h, p.item("##QFilter_0"), selected_bg));

    ASSERT_TRUE(p.click("##QFilter_3"));
    p.frame();
    EXPECT_EQ(p.app().queue_filter, 3);
    EXPECT_EQ(harness_items(p.f.h, "##QCard").size(), 2u);

    // Pausing enables Start All, but with no queued item it keeps its plain colour: being enabled
    // and being highlighted are separate conditions.
    p.app().downloader.paused = true;
    p.frame();
    EXPECT_TRUE(p.item("##QStartAll")->enabled);
    EXPECT_FALSE(panels_has_color(p.f.h, p.item("##QStartAll"), primary_bg));  // nothing queued

    ASSERT_TRUE(p.click("##QClearDone"));
    EXPECT_EQ(p.app().notice, p.text(Notice_Cleared_Done));
    // Filter 3 is still on and hides the completed item, yet it is cleared as well: the action
    // works on the whole queue, not on the cards in view.
    EXPECT_TRUE(p.app().downloader.queue.empty());
}

// A paused queue can be resumed by Start All or by a second press of Pause, and the two routes
// give different notices, so both are walked.
TEST(QueuePanel, PausedQueueStylesAndNotices) {
    // Real fonts are loaded because the label's font is compared with the bold one below.
    Queue_Panels p(true);
    panels_add_item(p.app(), {Item_Status::Queued});
    p.app().downloader.paused = true;
    p.frame(2);
    EXPECT_TRUE(panels_has_color(p.f.h, p.item("##QStartAll"), primary_bg));
    EXPECT_TRUE(panels_has_color(p.f.h, p.item("##QPauseAll"), warning_bg));
    const Harness_Text* paused = harness_find_text(p.f.h, p.text(Btn_Paused));
    ASSERT_NE(paused, nullptr);
    EXPECT_EQ(paused->font, theme_font_bold);

    ASSERT_TRUE(p.click("##QStartAll"));
    EXPECT_FALSE(p.app().downloader.paused);
    EXPECT_EQ(p.app().notice, p.text(Notice_Queue_Active));
    p.frame();
    EXPECT_FALSE(panels_has_color(p.f.h, p.item("##QStartAll"), primary_bg));
    EXPECT_TRUE(p.has_text(p.text(Btn_Pause_Queue)));

    ASSERT_TRUE(p.click("##QPauseAll"));
    EXPECT_TRUE(p.app().downloader.paused);
    EXPECT_EQ(p.app().notice, p.text(Notice_Queue_Paused));
    // The same button as in the click before: it toggles, so this press resumes the queue.
    ASSERT_TRUE(p.click("##QPauseAll"));
    EXPECT_FALSE(p.app().downloader.paused);
    EXPECT_EQ(p.app().notice, p.text(Notice_Queue_Resumed));
}

// An empty list has two causes that need different help: a queue without items offers Paste, while
// a filter that hides what is there offers the way back to filter 0.
TEST(QueuePanel, FilterThatHidesEverythingOffersShowAll) {
    Queue_Panels p;
    panels_add_item(p.app(), {Item_Status::Completed});
    // Filter 1 shows active items, so the one completed item is hidden.
    p.app().queue_filter = 1;
    p.frame(2);
    EXPECT_TRUE(p.has_text(p.text(Empty_Filter_Title)));
    EXPECT_EQ(p.item("##EmptyPasteBtn"), nullptr);
    ASSERT_TRUE(p.click("##EmptyShowAll"));
    EXPECT_EQ(p.app().queue_filter, 0);
    p.frame();
    EXPECT_EQ(harness_items(p.f.h, "##QCard").size(), 1u);
}

TEST(QueuePanel, EmptyStateFollowsTheRegionHeight) {
    struct Case {
        const char* name;
        float panel_h;  // the list region is 66 less
        bool subtitle, hints;
        float icon;
    };
    // The list regions are 134, 174 and 264 high. The icon takes a quarter of the middle one,
    // 43.5; a quarter of the low one would be 33.5, but 38 is expected, and the tall one has 74
    // rather than its quarter of 66.
    const Case cases[] = {
        {"low_region_shows_icon_title_button", 200, false, false, 38},
        {"middle_region_adds_the_subtitle", 240, true, false, 174 * 0.25f},
        {"tall_region_shows_everything", 330, true, true, 74},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The computed layout and a panel drawn at the same height are checked side by side, so
        // the drawing cannot drift away from the layout function unnoticed.
        const Queue_Empty_Layout l = _queue_empty_layout(c.panel_h - 66, 1.0f);
        EXPECT_FLOAT_EQ(l.icon, c.icon);
        Queue_Panels p;
        p.H = c.panel_h;
        p.frame(2);
        EXPECT_TRUE(p.has_text(p.text(Empty_Ready_Title)));
        EXPECT_EQ(p.has_text(p.text(Empty_Ready_Sub)), c.subtitle);
        EXPECT_EQ(harness_find_text_containing(p.f.h, "Ctrl") != nullptr, c.hints);
        ASSERT_NE(p.item("##EmptyPasteBtn"), nullptr);
        EXPECT_FLOAT_EQ(p.item("##EmptyPasteBtn")->size().y, 30.0f);
    }
    // A quarter of 300 is 75, just below the smallest icon at this scale, 2 x 38 = 76.
    EXPECT_FLOAT_EQ(_queue_empty_layout(300, 2.0f).icon, 76.0f);  // 300 < 240s at s = 2
}

// A card too narrow for its graph and a readable text column drops the graph; the text column then
// ends before the action slots instead of under the graph.
TEST(QueueCard, NarrowCardsDropTheSpeedGraph) {
    for (float s : {1.0f, 2.0f}) {
        SCOPED_TRACE(s);
        // Width and scale grow together, so both rounds describe the same card and must give the
        // same decision.
        const Queue_Card_Geometry g = _queue_card_geometry(420.0f * s, s);
        EXPECT_FLOAT_EQ(g.spark_w, 0.0f);
        // The text column starts at 166 and has to stop 14 before the first action slot, both
        // scaled; the 0.01 allows for float rounding.
        EXPECT_LE(166.0f * s + g.text_w, g.slot_x[0] - 14.0f * s + 0.01f);
        EXPECT_GT(_queue_card_geometry(700.0f * s, s).spark_w, 0.0f);
    }
}

// Pins the exact width at which the longer graph starts, then checks that drawn panels on either
// side of it get the matching graph.
TEST(QueueCard, WideCardsGetTheLongerSpeedGraph) {
    EXPECT_TRUE(_queue_card_geometry(1020, 1.0f).wide);
    EXPECT_FALSE(_queue_card_geometry(1019, 1.0f).wide);
    EXPECT_FLOAT_EQ(_queue_card_geometry(1020, 1.0f).spark_w, 196.0f);
    EXPECT_FLOAT_EQ(_queue_card_geometry(1019, 1.0f).spark_w, 148.0f);
    const Queue_Card_Geometry g = _queue_card_geometry(1000, 1.0f);
    // Counted from the right edge: the last slot is 30 wide and 12 from the border, so on a card
    // of 1000 it starts at 958.
    EXPECT_FLOAT_EQ(g.slot_x[3] + 30.0f, 1000.0f - 12.0f);
    EXPECT_FLOAT_EQ(g.slot_x[1] - g.slot_x[0], 36.0f);
    // The graph ends 14 before the first slot, the same gap the text column keeps when there is no
    // graph.
    EXPECT_FLOAT_EQ(g.spark_x + g.spark_w, g.slot_x[0] - 14.0f);

    struct Case {
        float panel_w, spark_w;
    };
    // The widths here are the panel's, and the card inside is narrower: 1100 still leaves a card
    // of at least 1020, and 1000 does not.
    for (Case c : {Case{1100, 196}, Case{1000, 148}}) {
        Queue_Panels p;
        p.W = c.panel_w;
        // The 30 speed samples give the graph something to draw.
        panels_add_item(p.app(), {Item_Status::Downloading, "t", "c", 0.4f, "", false, "", 30});
        p.frame(2);
        ASSERT_NE(p.item("##Spark"), nullptr);
        EXPECT_FLOAT_EQ(p.item("##Spark")->size().x, c.spark_w);
        EXPECT_FLOAT_EQ(p.item("##QCard")->size().y, 98.0f);
    }
}

// With 40 items a few cards must be captured, not 40, and the positions must still add up so that
// the far end can be reached.
TEST(QueuePanel, OnlyCardsInViewAreLaidOutAndScrollingReachesTheLast) {
    Queue_Panels p;
    for (int i = 1; i <= 40; ++i) panels_add_item(p.app(), {Item_Status::Queued, "Card " + std::to_string(i)});
    p.frame(3);
    const size_t shown = harness_items(p.f.h, "##QCard").size();
    EXPECT_GT(shown, 2u);
    // A region of 560 - 66 = 494 holds about five cards of 98, so fewer than ten shows that the
    // hidden ones are skipped.
    EXPECT_LT(shown, 10u);
    EXPECT_TRUE(p.has_text("Card 1"));
    const std::vector<const Harness_Item*> cards = harness_items(p.f.h, "##QCard");
    const ImGuiStyle& style = ImGui::GetStyle();
    // The gap is a strip of 2 with the style's item spacing above and below it.
    EXPECT_FLOAT_EQ(cards[1]->min.y - cards[0]->max.y, 2.0f + 2.0f * style.ItemSpacing.y);
    // Wheel input goes to the window under the mouse, so the pointer is placed over the list
    // first.
    harness_mouse_move(p.f.h, p.item("##QueueScrollRegion")->center());
    // More turns than the list needs; scrolling stops at the end, so the exact count does not
    // matter.
    for (int i = 0; i < 80; ++i) {
        harness_mouse_wheel(p.f.h, -5);
        p.frame();
    }
    EXPECT_TRUE(p.has_text("Card 40"));
    EXPECT_FALSE(p.has_text("Card 1"));
    // With a scrollbar the cards leave 6 more beside it.
    EXPECT_FLOAT_EQ(harness_items(p.f.h, "##QCard")[0]->size().x,
                    p.item("##QueueScrollRegion")->size().x - style.ScrollbarSize - 6.0f);
}

TEST(QueueCard, PercentageTexts) {
    struct Case {
        Item_Status status;
        float progress;
        const char* text;
    };
    // Merging shows 100% whatever its progress, since the download part is over. Other values are
    // rounded to whole percent, so 0.996 gives 100%, 0.004 gives 0% and 0.505 gives 51%; a
    // progress of 2.0 is capped at 100%.
    const Case cases[] = {
        {Item_Status::Merging, 0.3f, "100%"},    {Item_Status::Downloading, 0.996f, "100%"},
        {Item_Status::Downloading, 0.004f, "0%"}, {Item_Status::Downloading, 0.505f, "51%"},
        {Item_Status::Completed, 1.0f, "100%"},   {Item_Status::Failed, 2.0f, "100%"},
    };
    for (const Case& c : cases) EXPECT_EQ(_queue_percent_text(c.status, c.progress), c.text) << c.progress;

    Queue_Panels p;
    // A progress of 0.2 would read 20%, so finding "100%" on the card shows that the drawing uses
    // the status too.
    panels_add_item(p.app(), {Item_Status::Merging, "m", "c", 0.2f});
    p.frame(2);
    const Harness_Text* pct = harness_find_text(p.f.h, "100%");
    ASSERT_NE(pct, nullptr);
    const Harness_Text* detail = harness_find_text_containing(p.f.h, "FFmpeg");
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->color, harness_rgba(0.984f, 0.749f, 0.141f));
}

// One row is changed step by step, so each check inherits the fields set before it; a new case in
// the middle has to put back what the later ones rely on.
TEST(QueueCard, DetailLinesPerStatus) {
    Queue_Row row;
    row.preset = Audio_MP3_320;
    const char* badge = preset_badge_text(English, Audio_MP3_320, false);
    row.status = Item_Status::Queued;
    EXPECT_EQ(_queue_detail_line(row, English).text, i18n_text(English, Queue_Pending_Slot));
    row.channel = "Chan";
    EXPECT_NE(_queue_detail_line(row, English).text.find("Chan"), std::string::npos);
    row.status = Item_Status::Downloading;
    row.speed = 2.0 * 1048576;
    // An ETA of 0 stands for unknown and is shown as dashes, not as a time.
    row.eta = 0;
    const std::string dl = _queue_detail_line(row, English).text;
    EXPECT_NE(dl.find("--:--"), std::string::npos);
    EXPECT_NE(dl.find(badge), std::string::npos);
    row.status = Item_Status::Completed;
    // With no total known, the size shown falls back to the 2048 bytes that were downloaded.
    row.total_bytes = 0;
    row.downloaded_bytes = 2048;
    row.channel.clear();
    const std::string done = _queue_detail_line(row, English).text;
    EXPECT_NE(done.find(format_bytes(2048)), std::string::npos);
    EXPECT_NE(done.find(i18n_text(English, Queue_Saved_To_Disk)), std::string::npos);
    row.status = Item_Status::Failed;
    EXPECT_EQ(_queue_detail_line(row, English).text, i18n_text(English, Queue_Failed_Fallback));
    // A recorded error replaces the general failure text word for word.
    row.error = "ERROR: gone";
    EXPECT_EQ(_queue_detail_line(row, English).text, "ERROR: gone");
    // A value outside the enum takes the look of a queued item, so an unexpected status still has
    // a pill to draw.
    EXPECT_EQ(_queue_status_theme(static_cast<Item_Status>(42)).pill, Status_Queued);
}

// Each case builds a fresh panel, clicks one button on the target's card and hands the target's id
// to check, which looks for the effect in the queue, in the App or in the opener log.
TEST(QueueCard, RowActionsCallTheirOperations) {
    struct Case {
        const char* name;
        Item_Status status;
        bool file_exists;
        const char* button;
        std::function<void(Queue_Panels&, int64_t)> check;
    };
    const Case cases[] = {
        {"start_now_prioritizes", Item_Status::Queued, false, "##BtnStartNow",
         [](Queue_Panels& p, int64_t id) {
             std::lock_guard<std::mutex> hold(p.app().downloader.lock);
             // Another item was queued ahead of the target, so finding the target in front proves
             // that it was moved.
             EXPECT_EQ(p.app().downloader.queue.front()->id, id);
             bool logged = false;
             for (const std::string& l : p.app().downloader.console)
                 logged |= l.find("Prioritized") != std::string::npos;
             EXPECT_TRUE(logged);
         }},
        {"cancel_queued", Item_Status::Queued, false, "##BtnCancel",
         [](Queue_Panels& p, int64_t id) { EXPECT_EQ(panels_status(p.app(), id), Item_Status::Cancelled); }},
        {"retry_failed", Item_Status::Failed, false, "##BtnRetry",
         [](Queue_Panels& p, int64_t id) { EXPECT_EQ(panels_status(p.app(), id), Item_Status::Queued); }},
        {"remove", Item_Status::Completed, true, "##BtnRemove",
         [](Queue_Panels& p, int64_t id) {
             // Starts as true, so the false expected below must come from the lookup itself.
             bool found = true;
             panels_status(p.app(), id, &found);
             EXPECT_FALSE(found);
         }},
        {"log_opens_the_modal", Item_Status::Cancelled, false, "##BtnLog",
         [](Queue_Panels& p, int64_t id) { EXPECT_EQ(p.app().log_item_id, id); }},
        {"open_folder", Item_Status::Failed, false, "##BtnFolder",
         [](Queue_Panels& p, int64_t) { EXPECT_TRUE(p.wait_opened("xdg-open " + p.app().config.output_dir)); }},
        {"play_the_file", Item_Status::Completed, true, "##BtnPlay",
         [](Queue_Panels& p, int64_t) { EXPECT_TRUE(p.wait_opened("xdg-open " + p.f.dir + "/done.mp4")); }},
        {"reveal_a_missing_file_opens_the_folder", Item_Status::Completed, false, "##BtnReveal",
         [](Queue_Panels& p, int64_t) { EXPECT_TRUE(p.wait_opened("xdg-open " + p.app().config.output_dir)); }},
        {"reveal_selects_the_file", Item_Status::Completed, true, "##BtnReveal",
         [](Queue_Panels& p, int64_t) { EXPECT_TRUE(p.wait_opened("done.mp4")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Queue_Panels p;
        // Comes before the target in the queue, so an action that hits the wrong card or leaves
        // the order alone is noticed.
        panels_add_item(p.app(), {Item_Status::Queued, "first"});
        const int64_t id =
            panels_add_item(p.app(), {c.status, "target", "c", 0.5f, p.f.dir + "/done.mp4", c.file_exists, "boom"});
        // Only what is there is handed over (a target that is gone gives a notice).
        ASSERT_TRUE(platform_create_dirs(p.app().config.output_dir));
        // Keeps the disk in step with the item's flag: the cases without a file expect the output
        // folder to be opened instead.
        if (c.file_exists) ASSERT_TRUE(platform_write_file(p.f.dir + "/done.mp4", "v"));
        // Picks a tab that shows the target: 0 for queued, 2 for completed, and 2 + 1 = 3 for
        // failed or cancelled. On tab 0 the item "first" is shown as well, above the target.
        p.app().queue_filter = c.status == Item_Status::Queued ? 0 : 2 + (c.status != Item_Status::Completed);
        p.frame(2);
        std::vector<const Harness_Item*> buttons = harness_items(p.f.h, c.button);
        ASSERT_FALSE(buttons.empty());
        const Harness_Item* b = buttons.back();  // the target is the last card shown
        EXPECT_TRUE(b->enabled);
        // Clicked by position, because both cards can carry a button with the same id.
        p.click_at(b->center());
        c.check(p, id);
    }
}

// A failed item whose error the hint table knows: yt-dlp's text, the explanation and one action
// that does what it says; an unknown error keeps the plain failed face.
TEST(QueueCard, FailedCardShowsTheHintAndItsAction) {
    Queue_Panels p(true);
    const std::string reason = "[youtube] abc: HTTP Error 429: Too Many Requests";
    const int64_t id = panels_add_item(p.app(), {Item_Status::Failed, "limited", "c", 0.0f, "", false, reason});
    {
        std::lock_guard<std::mutex> hold(p.app().downloader.lock);
        // Set by hand from the same table, since the item was made in its failed state and no
        // worker went through the failure.
        p.app().downloader.queue.back()->hint = hint_for(reason);
    }
    for (App_Language lang : {Korean, English}) {
        p.app().config.language = lang;
        p.frame(2);
        // Compares just the first 20 characters, so the check holds when the card shortens a long
        // error.
        EXPECT_TRUE(p.has_part(reason.substr(0, 20))) << lang;
        EXPECT_NE(harness_find_text_containing(p.f.h, std::string(hint_text("rate_limited", lang)).substr(0, 12).c_str()),
                  nullptr)
            << lang;
        ASSERT_NE(p.item("##HintAction"), nullptr);
        EXPECT_TRUE(p.has_part(hint_action_label(Hint_Action::Retry, lang))) << lang;
    }
    ASSERT_TRUE(p.click("##HintAction"));
    // The action offered for this error is a retry, so the item returns to the queue.
    EXPECT_EQ(panels_status(p.app(), id), Item_Status::Queued);

    panels_add_item(p.app(), {Item_Status::Failed, "odd", "c", 0.0f, "", false, "Something unexpected"});
    // The retried item is queued now and drops out of this tab, so a hint action found here could
    // belong only to the unknown error.
    p.app().queue_filter = 3;
    p.frame(2);
    EXPECT_EQ(harness_items(p.f.h, "##HintAction").size(), 0u);
    EXPECT_TRUE(p.has_part("Something unexpected"));
}

// Play, Reveal and Folder that cannot start anything say so in a notice, a frame or so later (the
// frame never waits for the opener); ones that work say nothing. The file here is there, the
// opener fails or the folder is gone.
TEST(QueueCard, OpenThatFailsGivesANotice) {
    struct Case {
        const char* name;
        const char* opener;  // the fake xdg-open's body after the log line
        const char* button;
        bool folder_there;
        const char* named;  // what the notice names; null for no notice
    };
    const Case cases[] = {
        {"play_opener_exits_1", "exit 1\n", "##BtnPlay", true, "done [x].mp4"},
        {"play_works", "exit 0\n", "##BtnPlay", true, nullptr},
        {"reveal_nothing_answers", "exit 3\n", "##BtnReveal", true, "done [x].mp4"},
        {"folder_gone", "exit 0\n", "##BtnFolder", false, "downloads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Queue_Panels p;
        const std::string file = p.app().config.output_dir + "/done [x].mp4";
        if (c.folder_there) {
            ASSERT_TRUE(platform_create_dirs(p.app().config.output_dir));
            ASSERT_TRUE(platform_write_file(file, "v"));
        }
        // Replaces the recorder the fixture installed: it still logs the call, so the wait below
        // works, but ends with the exit code of the case.
        app_write_tool(p.f, "xdg-open",
                       "#!/bin/sh\nprintf '%s %s\\n' xdg-open \"$*\" >> '" + p.open_log + "'\n" + c.opener);
        // With dbus-send failing, Reveal has to go on to xdg-open, whose exit code then decides
        // about the notice.
        app_write_tool(p.f, "dbus-send", "#!/bin/sh\nexit 1\n");
        const bool folder = std::string(c.button) == "##BtnFolder";  // a failed card has Folder
        panels_add_item(p.app(), {folder ? Item_Status::Failed : Item_Status::Completed, "target", "c", 1.0f, file, true});
        p.app().queue_filter = folder ? 3 : 2;
        p.frame(2);
        ASSERT_TRUE(p.click(c.button));
        // When the folder is gone xdg-open is not expected to run, so waiting for its log line
        // would just time out.
        if (c.folder_there) ASSERT_TRUE(p.wait_opened("xdg-open "));
        // Stays empty when no notice is expected, so the one comparison at the end also catches a
        // notice that should not be there.
        std::string want;
        if (c.named) {
            char text[512];
            std::snprintf(text, sizeof text, p.text(Notice_Open_Failed_Fmt), c.named);
            want = text;
        }
        // The reaper has its answer once nothing is watched; the next frame's update shows it.
        ASSERT_TRUE(wait_until([&] {
            // The watch list has its own lock, separate from the downloader's.
            std::lock_guard<std::mutex> hold(p.app().opener.lock);
            return p.app().opener.watching.empty();
        }));
        // Called directly because the fixture draws the panel alone; it has to come after the
        // wait, when the opener's result is known.
        _take_open_failures(p.app());
        EXPECT_EQ(p.app().notice, want);
        if (c.named) {
            EXPECT_EQ(p.app().notice_kind, Notice_Kind::Error);
        }
    }
}

// Covers both halves of a disabled Play: the tooltip gives the reason, and a click starts nothing.
// Reveal stays useful for the same item, and its tooltip says that it opens the folder.
TEST(QueueCard, PlayIsDisabledWhenTheFileIsMissing) {
    Queue_Panels p;
    panels_add_item(p.app(), {Item_Status::Completed, "gone", "c", 1.0f, "/nonexistent/x.mp4", false});
    p.frame(2);
    ASSERT_NE(p.item("##BtnPlay"), nullptr);
    EXPECT_FALSE(p.item("##BtnPlay")->enabled);
    ASSERT_TRUE(harness_hover(p.f.h, "##BtnPlay", p.draw(), 3));  // the reason, on hover of the disabled action
    EXPECT_EQ(harness_tooltip_text(p.f.h), p.text(Tip_File_Missing));
    ASSERT_TRUE(harness_hover(p.f.h, "##BtnReveal", p.draw(), 3));
    EXPECT_EQ(harness_tooltip_text(p.f.h), p.text(Tip_Open_Output_Dir));
    p.click("##BtnPlay");
    // There is no event to wait for when nothing should happen, so a short pause gives a wrongly
    // started opener time to write its line.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(p.opened().find("x.mp4"), std::string::npos);
}

// ---- Console drawer -------------------------------------------------------------------------

struct Console_Panels : Panels {
    Console_Panels() : Panels() {
        // Replaces the panel with the drawer at a fixed width; like the queue fixture it captures
        // this, and a test may put in a body of its own.
        body = [this] { render_console_drawer(app(), 1000, 1.0f); };
    }
    // Numbers from 1 on each call, so a second call repeats texts that may still be in the
    // console. Takes the lock itself and must not be called with it held.
    void add_lines(int n) {
        std::lock_guard<std::mutex> hold(app().downloader.lock);
        for (int i = 1; i <= n; ++i) _append_console_locked(app().downloader, "[#1] line " + std::to_string(i));
    }
};

// The closed drawer is a strip of 32 with the line count and the newest line; opening it gives
// 192, the full list and the Copy button.
TEST(ConsoleDrawer, ClosedShowsCountAndLastLine) {
    Console_Panels p;
    p.add_lines(12);
    p.frame(2);
    EXPECT_TRUE(p.has_text(panels_fmt(p.text(Console_Lines_Fmt), 12)));
    EXPECT_TRUE(p.has_text("[#1] line 12"));
    EXPECT_FALSE(p.has_text("[#1] line 11"));
    EXPECT_FLOAT_EQ(p.item("##LiveConsoleDrawer")->size().y, 32.0f);
    EXPECT_EQ(p.item("##ConsoleCopy"), nullptr);

    ASSERT_TRUE(p.click("##ConsoleHeaderToggle"));
    EXPECT_TRUE(p.app().config.show_console_drawer);
    // A fresh fixture's config file is written by the click itself, without waiting for the app to
    // close.
    EXPECT_TRUE(platform_file_exists(p.app().config_path));  // the toggle is saved
    p.frame(2);
    EXPECT_FLOAT_EQ(p.item("##LiveConsoleDrawer")->size().y, 192.0f);
    EXPECT_TRUE(p.has_text("[#1] line 12"));  // opened at the newest line
    EXPECT_FALSE(p.has_text("[#1] line 1"));
    // Opening the drawer marks the lines as seen, up to the current count.
    EXPECT_EQ(p.app().console_seen_lines, 12);
}

// The open console follows its newest line while the view is at the bottom, at the line cap too
// (where the count no longer grows), and a multi-line entry becomes lines of their own, so the
// newest line is never left under the horizontal scrollbar a long line brings.
TEST(ConsoleDrawer, FollowsTheNewestLineAtTheCap) {
    Console_Panels p;
    p.app().config.show_console_drawer = true;
    // Fills the console to its limit, which is 1000 as the text looked for below shows; from here
    // on each new line pushes out the oldest.
    p.add_lines(static_cast<int>(ytdlp_console_max_lines));
    p.frame(3);
    const Harness_Item* body = p.item("##ConsoleScrollBody");
    ASSERT_NE(body, nullptr);
    const float bottom = body->max.y;
    // In view: above the body's bottom padding, or above the horizontal scrollbar once a long line
    // brought one.
    bool scrollbar = false;
    auto newest_in_view = [&](const char* text) {
        const Harness_Text* t = harness_find_text(p.f.h, text);
        // The lowest place a line may end: 8 of padding above the bottom at first, then the
        // scrollbar's height once there is one. A text that was not drawn at all counts as not in
        // view.
        const float limit = scrollbar ? bottom - ImGui::GetStyle().ScrollbarSize : bottom - 8.0f;
        return t && t->max.y <= limit + 0.5f;
    };
    EXPECT_TRUE(newest_in_view("[#1] line 1000"));

    struct Step {
        const char* name;
        std::string entry;
        const char* newest;
    };
    // The steps build on each other: the long line stays in the console and keeps the scrollbar
    // there for the two after it. It has no text to look for itself, hence the null.
    const Step steps[] = {
        {"long_line_brings_a_scrollbar", "[#2] " + std::string(400, 'x') + " end", nullptr},
        {"plain_line", "[#2] after the long one", "[#2] after the long one"},
        {"multi_line_entry", "[inspect] ERROR: first\nsecond\nthird of three", "third of three"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        {
            std::lock_guard<std::mutex> hold(p.app().downloader.lock);
            _append_console_locked(p.app().downloader, step.entry);
            // The size stays at the limit even for the entry that adds three lines, so growth of
            // the count cannot be the signal to scroll.
            EXPECT_EQ(p.app().downloader.console.size(), ytdlp_console_max_lines);
        }
        p.frame(3);
        scrollbar = true;
        if (step.newest) EXPECT_TRUE(newest_in_view(step.newest));
    }
    {
        std::lock_guard<std::mutex> hold(p.app().downloader.lock);
        const std::deque<std::string>& c = p.app().downloader.console;
        ASSERT_GE(c.size(), 3u);
        // The entry was split at its line breaks, and the prefix stays on the first part alone.
        EXPECT_EQ(c[c.size() - 3], "[inspect] ERROR: first");
        EXPECT_EQ(c[c.size() - 2], "second");
        EXPECT_EQ(c.back(), "third of three");
    }

    // Scrolled up by the user, new lines leave the view where it is.
    harness_mouse_move(p.f.h, body->center());
    // A positive wheel value scrolls up, away from the bottom, which is what has to stop the
    // following.
    harness_mouse_wheel(p.f.h, 5.0f);
    p.frame(2);
    p.add_lines(3);
    p.frame(3);
    EXPECT_FALSE(newest_in_view("[#1] line 3"));
}

TEST(ConsoleDrawer, NarrowClosedDrawerLeavesTheLastLineOut) {
    Console_Panels p;
    // Overrides the fixture's body with a drawer 330 wide, where the count still fits but the
    // newest line is dropped.
    p.body = [&p] { render_console_drawer(p.app(), 330, 1.0f); };
    p.add_lines(12);
    p.frame(2);
    EXPECT_TRUE(p.has_part(panels_fmt(p.text(Console_Lines_Fmt), 12)));
    EXPECT_EQ(harness_find_text_containing(p.f.h, "line 12"), nullptr);
}

// The drawer has to be open first, as the buttons are not drawn when it is closed.
TEST(ConsoleDrawer, ClearEmptiesTheConsoleAndCopyJoinsLines) {
    Console_Panels p;
    p.app().config.show_console_drawer = true;
    p.add_lines(3);
    p.frame(2);
    ASSERT_TRUE(p.click("##ConsoleCopy"));
    // Line breaks go between the lines, with none after the last.
    EXPECT_EQ(p.f.h.clipboard, "[#1] line 1\n[#1] line 2\n[#1] line 3");
    EXPECT_EQ(p.app().notice, p.text(Notice_Copied_Console));
    ASSERT_TRUE(p.click("##ConsoleClear"));
    EXPECT_TRUE(p.app().downloader.console.empty());
    // The console was emptied by the click, but the count, the hint and the disabled button show
    // up with the next frame.
    p.frame();
    EXPECT_TRUE(p.has_text(panels_fmt(p.text(Console_Lines_Fmt), 0)));
    EXPECT_TRUE(p.has_text(p.text(Console_Empty_Hint)));
    EXPECT_FALSE(p.item("##ConsoleClear")->enabled);
}

TEST(ConsoleDrawer, LineColoursByContent) {
    const ImVec4 red = {1.0f, 0.42f, 0.475f, 1.0f}, green = {0.204f, 0.827f, 0.6f, 1.0f},
                 blue = {0.22f, 0.741f, 0.973f, 1.0f}, grey = {0.58f, 0.639f, 0.722f, 1.0f};
    struct Case {
        const char* line;
        ImVec4 color;
    };
    // The bracketed prefix does not decide the colour: "[inspect]" lines are green or red, and
    // "[#3]" lines come in green, blue and red. What counts is the wording after it, and a line
    // without a known word stays grey.
    const Case cases[] = {
        {"[#3] Completed: a.mp4", green}, {"[inspect] Ready: title", green}, {"[#3] [Merger] Merging", blue},
        {"[#3] ERROR: no", red},          {"[inspect] Failed: x", red},       {"[queue] Quick added #2", grey},
    };
    Console_Panels p;
    p.app().config.show_console_drawer = true;
    for (const Case& c : cases) {
        // First the function alone, then the drawn text below, so a failure tells whether the
        // choice of colour or the drawing is wrong.
        const ImVec4 got = _console_line_color(c.line);
        EXPECT_TRUE(got.x == c.color.x && got.y == c.color.y && got.z == c.color.z) << c.line;
        // Held to the end of this round, and so released before the frames are drawn.
        std::lock_guard<std::mutex> hold(p.app().downloader.lock);
        _append_console_locked(p.app().downloader, c.line);
    }
    p.frame(2);
    for (const Case& c : cases) {
        const Harness_Text* t = harness_find_text(p.f.h, c.line);
        ASSERT_NE(t, nullptr) << c.line;
        EXPECT_EQ(t->color, harness_rgba(c.color.x, c.color.y, c.color.z)) << c.line;
    }
}

}  // namespace
}  // namespace vantle::test
