// The status bar: counts by state in one text, the dot's colour and halo, the notice's four
// seconds, the workers-and-scale block and the two scale buttons with their limits.
#include <gtest/gtest.h>

#include <algorithm>

#include "app_fixture.h"
#include "theme.h"

namespace vantle::test {
namespace {

// Expected dot colours, packed as the draw list stores them. The halo check below keeps the lower
// three bytes and changes only the alpha.
constexpr ImU32 amber = IM_COL32(251, 191, 36, 255);
constexpr ImU32 sky = IM_COL32(56, 189, 248, 255);
constexpr ImU32 rose = IM_COL32(255, 107, 121, 255);
constexpr ImU32 green = IM_COL32(52, 211, 153, 255);

// One queue and what the bar must make of it: the dot's colour, whether it has a halo, and the
// whole text.
struct Queue_Case {
    const char* name;
    std::vector<Item_Status> items;
    double speed;  // of each Downloading item
    bool paused;
    ImU32 dot;
    bool halo;
    const char* text;
};

TEST(StatusBar, CountsDotAndText) {
    using S = Item_Status;
    // The rows fix the order of precedence for the dot. Paused gives amber whatever else is there;
    // then downloading or merging gives sky; then a failure with nothing queued gives rose;
    // otherwise it is green. The halo follows downloading alone, so it stays in the paused row
    // with every state and is missing when only merging. A cancelled item counts as failed, and an
    // empty queue reads "Ready" even when paused.
    const Queue_Case cases[] = {
        {"one_downloading_three_queued", {S::Downloading, S::Queued, S::Queued, S::Queued}, 2.5 * 1024 * 1024, false,
         sky, true, "1 active  |  3 queued  |  2.50 MB/s"},
        {"done_and_cancelled", {S::Completed, S::Completed, S::Cancelled}, 0, false, rose, false,
         "2 done  |  1 failed"},
        {"paused_with_one_queued", {S::Queued}, 0, true, amber, false, "1 queued  |  PAUSED"},
        {"empty_and_paused", {}, 0, true, amber, false, "Ready  |  Paste a video or playlist URL above"},
        {"empty", {}, 0, false, green, false, "Ready  |  Paste a video or playlist URL above"},
        {"merging_only", {S::Merging}, 0, false, sky, false, "1 merging"},
        {"failed_with_queued_is_green", {S::Failed, S::Queued}, 0, false, green, false, "1 queued  |  1 failed"},
        {"every_state_in_order", {S::Failed, S::Completed, S::Queued, S::Merging, S::Downloading}, 1024 * 1024, true,
         amber, true, "1 active  |  1 merging  |  1 queued  |  1 done  |  1 failed  |  1.00 MB/s  |  PAUSED"},
    };
    for (const Queue_Case& c : cases) {
        SCOPED_TRACE(c.name);
        App_Fixture f;
        app_fixture_init(f);
        f.app->demo_mode = true;  // the scheduler would start the queued items
        // Only downloading items get a speed. 2.5 * 1024 * 1024 bytes per second must read "2.50
        // MB/s", so a megabyte is 1024 * 1024 bytes here.
        for (Item_Status st : c.items) app_add_item(*f.app, st, st == S::Downloading ? c.speed : 0.0);
        {
            // The inner braces release the lock before the counting and the frame below, which
            // work on the same downloader.
            std::lock_guard<std::mutex> hold(f.app->downloader.lock);
            f.app->downloader.paused = c.paused;
        }
        // Counts, dot and text are first checked as plain values, then looked for in a drawn
        // frame. A failure in the second half alone points at the drawing.
        const Status_Counts counts = _status_counts(f.app->downloader);
        const Status_Dot dot = _status_dot(counts);
        EXPECT_EQ(dot.colour, c.dot);
        EXPECT_EQ(dot.halo, c.halo);
        EXPECT_EQ(_status_text(counts, English), c.text);

        app_frame(f);
        EXPECT_NE(harness_find_text(f.h, c.text), nullptr);
        const Harness_Item* bar = harness_item(f.h, "##BottomStatusBar");
        ASSERT_NE(bar, nullptr);
        // The dot (radius 4) and its halo (radius 7.6) around (16, 17) of the bar.
        const ImVec2 at(bar->min.x + 16, bar->min.y + 17);
        // The square reaches 8 pixels each way from the dot's centre, just enough to hold the
        // halo's radius of 7.6.
        const std::vector<ImU32> colours = harness_colors_in_rect(f.h, ImVec2(at.x - 8, at.y - 8), ImVec2(at.x + 8, at.y + 8));
        auto has = [&colours](ImU32 c) { return std::find(colours.begin(), colours.end(), c) != colours.end(); };
        EXPECT_TRUE(has(c.dot));
        // The halo is the dot's colour with alpha 0x44. The comparison works both ways, so a halo
        // drawn where none is expected fails as well.
        EXPECT_EQ(has((c.dot & 0x00ffffff) | 0x44000000), c.halo);
    }
}

TEST(StatusBar, UnknownStatusIsNotCounted) {
    App_Fixture f;
    app_fixture_init(f);
    // The value 9 matches no state that is counted, so the item must leave every counter at zero
    // and not fall into one by default.
    app_add_item(*f.app, static_cast<Item_Status>(9));
    const Status_Counts c = _status_counts(f.app->downloader);
    EXPECT_EQ(c.queued + c.active + c.merging + c.done + c.failed, 0);
}

TEST(StatusBar, NoticeShowsForFourSeconds) {
    struct Case {
        const char* name;
        int64_t age_ns;
        bool shown;
    };
    // The limit is exclusive: at exactly 4,000,000,000 ns the notice is already gone.
    const Case cases[] = {{"fresh", 0, true}, {"3.9_s", 3'900'000'000, true}, {"4.0_s", 4'000'000'000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App_Fixture f;
        app_fixture_init(f);
        app_set_notice(*f.app, "Download folder updated");
        const int64_t now = app_now_ns();
        // The notice is aged by moving its time back, so the test does not have to wait. The same
        // now goes to _notice_visible, which makes the 4.0 s edge exact. The frame is drawn a
        // little later than now, and 3.9 s leaves it a tenth of a second.
        f.app->notice_time = now - c.age_ns;
        EXPECT_EQ(_notice_visible(*f.app, now), c.shown);
        app_frame(f);
        EXPECT_EQ(harness_find_text(f.h, "Download folder updated") != nullptr, c.shown);
    }
}

// The kind shows by the text's colour and an icon of that colour before it, never by a prefix.
TEST(StatusBar, NoticeKindsShowByColourAndIcon) {
    struct Case {
        const char* name;
        Notice_Kind kind;
        ImVec4 colour;
    };
    const Case cases[] = {{"info", Notice_Kind::Info, theme_col_sky},
                          {"success", Notice_Kind::Success, theme_col_green},
                          {"warning", Notice_Kind::Warning, theme_col_amber},
                          {"error", Notice_Kind::Error, theme_col_error}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App_Fixture f;
        app_fixture_init(f);
        app_set_notice(*f.app, "Clipboard is empty", c.kind);
        app_frame(f);
        const Harness_Text* text = harness_find_text(f.h, "Clipboard is empty");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(harness_find_text_containing(f.h, "[OK]"), nullptr);
        // The theme keeps its colours as four floats, while the recorded text has a packed one, so
        // the expected colour is converted before comparing.
        const ImU32 want = harness_rgba(c.colour.x, c.colour.y, c.colour.z, c.colour.w);
        EXPECT_EQ(text->color, want);
        // The icon: shapes of that colour just left of the text.
        const auto near = harness_colors_in_rect(f.h, ImVec2(text->min.x - 24.0f, text->min.y - 4.0f),
                                                 ImVec2(text->min.x - 1.0f, text->max.y + 4.0f));
        // Finding the text's own colour in the strip from 24 to 1 pixels left of it proves the
        // icon. The strip ends before the text, so the letters cannot satisfy the check.
        EXPECT_NE(std::find(near.begin(), near.end(), want), near.end());
    }
    // The old one-argument call still compiles and reads as information.
    App_Fixture f;
    app_fixture_init(f);
    app_set_notice(*f.app, "Settings saved");
    EXPECT_EQ(f.app->notice_kind, Notice_Kind::Info);
}

TEST(StatusBar, EmptyNoticeIsNeverShown) {
    App_Fixture f;
    app_fixture_init(f);
    // The notice has only just been set, so its age cannot hide it; the empty text has to.
    app_set_notice(*f.app, "");
    EXPECT_FALSE(_notice_visible(*f.app, app_now_ns()));
}

TEST(StatusBar, WorkersAndEffectiveScale) {
    App_Fixture f;
    app_fixture_init(f);
    f.app->config.max_concurrent = 3;
    f.app->display_scale = 1.25f;
    // The bar shows the effective scale, display factor included, as a percentage: 1.25 reads
    // 125%.
    f.app->ui_scale = 1.25f;
    app_frame(f);
    EXPECT_NE(harness_find_text(f.h, "Workers: 3   |   Scale: 125%"), nullptr);
}

TEST(StatusBar, ScaleButtonsStepWithinLimits) {
    struct Case {
        const char* name;
        float start;
        const char* button;
        bool enabled;
        float after;
        bool enabled_after;
    };
    // The same 0.1 step and limits as the scale keys: 0.8 goes down to 0.75, not 0.7, and the
    // button that reached its limit must then be disabled. Starting at a limit, it is disabled
    // already.
    const Case cases[] = {
        {"down_at_0.8_steps_to_0.75", 0.8f, "##StatusScaleDown", true, 0.75f, false},
        {"down_at_0.75_disabled", 0.75f, "##StatusScaleDown", false, 0.75f, false},
        {"up_at_1.9_steps_to_2.0", 1.9f, "##StatusScaleUp", true, 2.0f, false},
        {"up_at_2.0_disabled", 2.0f, "##StatusScaleUp", false, 2.0f, false},
        {"up_at_1.0", 1.0f, "##StatusScaleUp", true, 1.1f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App_Fixture f;
        app_fixture_init(f);
        f.app->config.user_scale = c.start;
        // The display factor is left as the fixture has it, and both scales start equal. They must
        // still be equal after the click.
        f.app->ui_scale = c.start;
        app_frame(f);
        const Harness_Item* b = harness_item(f.h, c.button);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->enabled, c.enabled);
        // The button is 22 pixels wide at scale 1 and grows with it, so 44 at 2.0. The small
        // tolerance allows for float rounding.
        EXPECT_NEAR(b->size().x, 22.0f * std::max(c.start, 0.5f), 0.01);
        // Disabled buttons are clicked too. In those rows the value after equals the start, so the
        // click must change nothing.
        app_click(f, c.button);
        EXPECT_FLOAT_EQ(f.app->config.user_scale, c.after);
        EXPECT_FLOAT_EQ(f.app->ui_scale, c.after);
        if (c.enabled) {
            EXPECT_TRUE(f.app->fonts_dirty);
            EXPECT_FLOAT_EQ(config_load(f.app->config_path).user_scale, c.after);
        }
        // The enabled state belongs to the last drawn frame, so another frame is needed before the
        // limit reached by the click can show.
        app_frame(f);
        ASSERT_NE(harness_item(f.h, c.button), nullptr);
        EXPECT_EQ(harness_item(f.h, c.button)->enabled, c.enabled_after);
    }
}

}  // namespace
}  // namespace vantle::test
