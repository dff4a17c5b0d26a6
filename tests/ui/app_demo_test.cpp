// The shell in demonstration and screenshot runs: the seeded window with the preview's address in
// an unfocused URL bar, nothing started and nothing saved however long it runs, and the screenshot
// frame counted from the end of the first tool probe (or once the wait for it ran out).
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "media_downloads.h"
#include "platform_win.h"
#include "ytdlp_demo.h"

namespace vantle::test {
namespace {

// A demo item as the support library copies it; a missing one fails the test.
Item_View demo_item(App& app, int64_t id) {
    const Item_View v = item_view(app.downloader, id);
    if (v.id == 0) ADD_FAILURE() << "no item " << id;
    return v;
}

void seed_demo(App_Fixture& f) {
    App& app = *f.app;
    app.demo_mode = true;
    app.url_focus_pending = true;  // as app_init leaves it before the command line
    // The fixture's cache refuses work so nothing is ever fetched; the demo art needs none.
    {
        std::lock_guard<std::mutex> hold(app.thumbnails.lock);
        app.thumbnails.shutting_down = false;
    }
    _seed_demo_mode(app);
    std::lock_guard<std::mutex> hold(app.thumbnails.lock);
    EXPECT_EQ(app.thumbnails.entries.size(), size_t(ytdlp_demo_art_count));
    app.thumbnails.shutting_down = true;
}

TEST(DemoMode, SeededWindowWithTheUnfocusedAddressAndNothingStartsOrSaves) {
    App_Fixture f;
    app_fixture_init(f);
    seed_demo(f);
    App& app = *f.app;
    EXPECT_EQ(app.url_input, ytdlp_demo_staging_url);
    EXPECT_FALSE(app.url_focus_pending);
    EXPECT_EQ(app_staging_state(app), Staging_State::Ready);

    app_frame(f, 40);
    const Harness_Item* bar = harness_item(f.h, "##MainUrlInput");
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->active);  // no caret in the pictures
    EXPECT_EQ(app.url_input, ytdlp_demo_staging_url);
    EXPECT_NE(harness_item(f.h, "##QueueScrollRegion"), nullptr);

    // The scheduler never runs: the Downloading item stays where it was, the Queued one waits,
    // the Failed one keeps its error, and yt-dlp was never started.
    const Item_View downloading = demo_item(app, 101);
    EXPECT_EQ(downloading.status, Item_Status::Downloading);
    EXPECT_FLOAT_EQ(downloading.progress, 0.64f);
    EXPECT_EQ(downloading.downloaded_bytes, 155189248);
    EXPECT_EQ(demo_item(app, 103).status, Item_Status::Queued);
    EXPECT_EQ(demo_item(app, 105).status, Item_Status::Failed);
    EXPECT_EQ(demo_item(app, 105).error, "HTTP Error 403: Forbidden (try browser cookies or update yt-dlp)");
    EXPECT_EQ(app_ytdlp_runs_with(f, "--newline"), 0);
    EXPECT_TRUE(file_text(f.ytdlp_log).empty());

    // The clipboard watch stays silent even when switched on and a link arrives.
    app.config.clipboard_watch = true;
    f.h.clipboard = "https://www.youtube.com/watch?v=aaaaaaaaaaa";
    app.clip_last_poll = app_now_ns() - app_clipboard_poll_ns;
    app_frame(f, 3);
    EXPECT_EQ(app.url_input, ytdlp_demo_staging_url);
    EXPECT_EQ(app_staging_url(app), ytdlp_demo_staging_url);
    EXPECT_TRUE(app.clip_last_text.empty());

    // Choices made in the window change the screen but never reach the settings file.
    ASSERT_TRUE(app_click(f, "##PresetPill_1"));
    app_frame(f);
    ASSERT_TRUE(app_click(f, "##TopLangBtn"));
    app_frame(f);
    EXPECT_EQ(app.config.language, Korean);
    app_save_config(app);
    EXPECT_FALSE(platform_file_exists(app.config_path));
}

// As a tool probe starting or ending would leave the engine record.
void set_probing(App& app, bool probing) {
    std::lock_guard<std::mutex> hold(app.engine.lock);
    app.engine.probing = probing;
}

TEST(ScreenshotRun, FramesCountOnlyOnceTheFirstProbeEnded) {
    App_Fixture f;
    app_fixture_init(f);
    App& app = *f.app;
    app.screenshot_mode = true;
    _start_screenshot_clock(app);
    set_probing(app, true);
    app_frame(f, 20);
    EXPECT_EQ(app.screenshot_frames, 0);
    EXPECT_FALSE(app.screenshot_pending);
    EXPECT_FALSE(app.quit_requested);
    set_probing(app, false);
    app_frame(f, 5);
    EXPECT_FALSE(app.screenshot_pending);
    app_frame(f);
    EXPECT_EQ(app.screenshot_frames, 6);
    EXPECT_EQ(app.frame_index, 26);
    EXPECT_TRUE(app.screenshot_pending);
    EXPECT_TRUE(app.quit_requested);
}

TEST(ScreenshotRun, AProbeThatHangsStopsHoldingTheRunBackAfterTheWait) {
    App_Fixture f;
    app_fixture_init(f);
    App& app = *f.app;
    app.screenshot_mode = true;
    set_probing(app, true);
    app.screenshot_wait_deadline = app_now_ns() - 1;  // the ten seconds are over
    app_frame(f, 5);
    EXPECT_FALSE(app.screenshot_pending);
    app_frame(f);
    EXPECT_TRUE(app.screenshot_pending);
    EXPECT_TRUE(app.quit_requested);
}

// Only the first probe is waited for: a later one (Re-probe) does not pause the count.
TEST(ScreenshotRun, ProbeStartedOnceCountingBeganDoesNotPauseTheCount) {
    App_Fixture f;
    app_fixture_init(f);
    App& app = *f.app;
    app.screenshot_mode = true;
    _start_screenshot_clock(app);
    app_frame(f, 3);
    set_probing(app, true);
    app_frame(f, 3);
    EXPECT_TRUE(app.screenshot_pending);
    EXPECT_EQ(app.frame_index, 6);
}

TEST(ScreenshotRun, NormalRunNeverCountsOrEnds) {
    App_Fixture f;
    app_fixture_init(f);
    App& app = *f.app;
    app_frame(f, 12);
    EXPECT_EQ(app.screenshot_frames, 0);
    EXPECT_FALSE(app.screenshot_pending);
    EXPECT_FALSE(app.quit_requested);
}

}  // namespace
}  // namespace vantle::test
