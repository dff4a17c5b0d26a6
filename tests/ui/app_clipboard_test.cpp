// Clipboard paste and the half-second clipboard watch through the real app_update: what reaches
// the URL bar, which notices show, and when an inspection starts (counted by its generation).
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "libs/imgui/imgui_layer.h"

namespace vantle::test {
namespace {

// Runs the app frame by frame against a harness clipboard and checks the URL bar, the notice, the
// staging state and the count of inspections. Each case builds a fresh App_Fixture, so no
// remembered clipboard text carries over. The watch tests make a poll due with poll_now instead of
// waiting, and compare the inspection generation with a value read earlier in the same test. That
// value has to be read before the poll under test, or the difference would hide the inspection.
const char* const link = "https://vimeo.com/76979871";
const char* const other_link = "https://www.youtube.com/watch?v=aqz-KE-bpKQ";

// One watch poll now: the half second since the last one is taken as passed.
void poll_now(App_Fixture& f) {
    // The last poll is moved back by exactly one interval, so by the time the frame reads the
    // clock the interval has passed.
    f.app->clip_last_poll = app_now_ns() - app_clipboard_poll_ns;
    app_frame(f);
}

TEST(Paste, FromTheButton) {
    struct Case {
        const char* name;
        const char* clipboard;
        const char* bar_before;
        const char* bar_after;
        const char* notice;
        bool inspects;
    };
    // The "old" text in the bar shows whether a paste touched it. The link case has spaces and a
    // line end around the link, and expects the bar to hold the link without them.
    const Case cases[] = {
        {"media_link_inspects_without_notice", "  https://vimeo.com/76979871\r\n", "old", link, "", true},
        {"plain_text_fills_the_bar", "just words", "old", "just words", "Pasted text into URL bar", false},
        {"empty_clipboard_keeps_the_bar", "", "old", "old", "Clipboard is empty", false},
        {"white_space_only_is_empty", " \n\t ", "old", "old", "Clipboard is empty", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App_Fixture f;
        app_fixture_init(f);
        f.app->url_input = c.bar_before;
        f.h.clipboard = c.clipboard;
        app_frame(f);
        ASSERT_TRUE(app_click(f, "##UrlPasteBtn"));
        EXPECT_EQ(f.app->url_input, c.bar_after);
        EXPECT_EQ(f.app->notice, c.notice);
        // Leaving Idle is the sign that an inspection began.
        EXPECT_EQ(app_staging_state(*f.app) != Staging_State::Idle, c.inspects);
        if (c.inspects) {
            EXPECT_EQ(app_staging_url(*f.app), link);
        }
    }
}

// A link of 8 KB (long signed addresses, tracking parameters) as a local address of that length.
std::string _long_link(size_t size, char fill = 'a') {
    std::string link = "http://127.0.0.1:8731/media/long.mp4?sig=";
    // The appended text cycles through 26 characters, with a dash as every 61st (i = 60, 121 and
    // so on). Another fill shifts the cycle, so links made with 'a' and 'b' differ from the first
    // appended character. A size below the prefix's length returns the prefix alone.
    for (size_t i = 0; link.size() < size; ++i) link.push_back(i % 61 == 60 ? '-' : char(fill + i % 26));
    return link;
}

std::vector<std::string> _queued_urls(App& app) {
    std::lock_guard<std::mutex> hold(app.downloader.lock);
    std::vector<std::string> urls;
    for (const Queue_Item* item : app.downloader.queue) urls.push_back(item->url);
    return urls;
}

// Every way a link comes in keeps an 8 KB one whole, up to the yt-dlp it starts (the bar kept
// 511 bytes, so Ctrl+V did nothing and Paste inspected the link cut short).
TEST(Paste, LongLinksStayWholeOnEveryWayIn) {
    const std::string long_link = _long_link(8192);
    // The lambdas capture nothing, so they fit a plain function pointer. An ASSERT inside one
    // leaves only that lambda; the loop goes on to its own checks.
    struct Case {
        const char* name;
        void (*enter)(App_Fixture& f, const std::string& text);
    };
    const Case cases[] = {
        {"paste_button", [](App_Fixture& f, const std::string&) { ASSERT_TRUE(app_click(f, "##UrlPasteBtn")); }},
        {"ctrl_shift_v", [](App_Fixture& f, const std::string&) { app_chord(f, true, true, SDL_SCANCODE_V); }},
        {"ctrl_v_outside_a_field", [](App_Fixture& f, const std::string&) {
             // The bar must not have the keyboard here, or it would take the paste itself and this
             // case would repeat the next one.
             imgui_release_active_text_field();
             app_frame(f);
             app_chord(f, true, false, SDL_SCANCODE_V);
         }},
        {"ctrl_v_in_the_bar_then_enter", [](App_Fixture& f, const std::string&) {
             ASSERT_TRUE(app_focus(f, "##MainUrlInput"));
             app_chord(f, true, false, SDL_SCANCODE_V);
             // A frame between the two chords lets the bar take the pasted text before Return
             // submits it.
             app_frame(f);
             app_chord(f, false, false, SDL_SCANCODE_RETURN);
         }},
        {"typed_then_enter", [](App_Fixture& f, const std::string& text) {
             // With the clipboard empty, the link can only have come from the typed text.
             f.h.clipboard.clear();
             ASSERT_TRUE(app_focus(f, "##MainUrlInput"));
             harness_type(f.h, text.c_str());
             app_frame(f, 2);
             app_chord(f, false, false, SDL_SCANCODE_RETURN);
         }},
        {"clipboard_watch", [](App_Fixture& f, const std::string&) {
             f.app->config.clipboard_watch = true;
             poll_now(f);
         }},
        {"drop", [](App_Fixture& f, const std::string& text) { app_handle_drop_text(*f.app, text); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App_Fixture f;
        app_fixture_init(f);
        app_frame(f);
        // Forgets what the app has already seen, so the link counts as new in the watch case.
        f.app->clip_last_text.clear();
        f.h.clipboard = long_link;
        c.enter(f, long_link);
        app_frame(f);
        EXPECT_EQ(f.app->url_input, long_link);
        EXPECT_EQ(app_staging_url(*f.app), long_link);
        // On failure only the size of the log is printed, since its text would hold links of 8 KB.
        EXPECT_TRUE(app_wait_ytdlp_runs_with(f, long_link, 1)) << file_text(f.ytdlp_log).size();
    }
}

// Ctrl+Enter queues the bar's link whole; text with several long links offers each of them whole.
TEST(Paste, LongLinksQueueWhole) {
    // The two links differ in length as well as in text, so a cut or swapped one shows in the
    // comparisons.
    const std::string first = _long_link(8192), second = _long_link(6000, 'b');
    App_Fixture f;
    app_fixture_init(f);
    app_frame(f);
    f.h.clipboard = first;
    ASSERT_TRUE(app_focus(f, "##MainUrlInput"));
    app_chord(f, true, false, SDL_SCANCODE_V);
    app_frame(f);
    app_chord(f, true, false, SDL_SCANCODE_RETURN);
    // Comparing the whole list also catches a link that was queued twice.
    EXPECT_EQ(_queued_urls(*f.app), std::vector<std::string>{first});

    f.h.clipboard = first + "\n" + second + "\n";
    app_paste_from_clipboard(*f.app);
    // With two links in one text, both are expected in pending_links, in the order they were
    // copied.
    EXPECT_EQ(f.app->pending_links, (std::vector<std::string>{first, second}));
}

TEST(ClipboardWatch, SameLinkTwiceInspectsOnceAnotherTextInBetweenAgain) {
    App_Fixture f;
    app_fixture_init(f);
    f.app->config.clipboard_watch = true;
    app_frame(f);
    // The later checks count from here, whatever the app did while starting.
    const int64_t g0 = app_inspect_generation(*f.app);

    f.h.clipboard = link;
    poll_now(f);
    EXPECT_EQ(app_inspect_generation(*f.app), g0 + 1);
    EXPECT_EQ(f.app->url_input, link);
    EXPECT_EQ(f.app->notice, "Detected media URL from clipboard");
    EXPECT_TRUE(app_wait_ytdlp_runs_with(f, link, 1));
    poll_now(f);  // copied again: the same text
    EXPECT_EQ(app_inspect_generation(*f.app), g0 + 1);

    // Another text in between replaces the remembered one, which makes the same link new again.
    // The generation then reaches g0 + 2, and two yt-dlp runs are expected.
    f.h.clipboard = "some note";
    poll_now(f);
    EXPECT_EQ(app_inspect_generation(*f.app), g0 + 1);  // not a link: looked at, not inspected
    EXPECT_EQ(f.app->url_input, link);
    f.h.clipboard = link;
    poll_now(f);
    EXPECT_EQ(app_inspect_generation(*f.app), g0 + 2);
    EXPECT_TRUE(app_wait_ytdlp_runs_with(f, link, 2)) << file_text(f.ytdlp_log);
}

TEST(ClipboardWatch, PollsAtMostEveryHalfSecond) {
    App_Fixture f;
    app_fixture_init(f);
    f.app->config.clipboard_watch = true;
    // The three frames below have to finish within the half second, or a poll would fall due on
    // its own.
    f.app->clip_last_poll = app_now_ns();  // just polled
    f.h.clipboard = link;
    const int64_t g0 = app_inspect_generation(*f.app);
    app_frame(f, 3);
    EXPECT_EQ(app_inspect_generation(*f.app), g0);
    poll_now(f);
    EXPECT_EQ(app_inspect_generation(*f.app), g0 + 1);
}

TEST(ClipboardWatch, LinkPresentWhenSwitchedOnWithTheChipIsNotInspected) {
    App_Fixture f;
    app_fixture_init(f);
    f.h.clipboard = link;
    app_frame(f);
    const int64_t g0 = app_inspect_generation(*f.app);
    // The link is already on the clipboard at the click. Switching on through the chip takes it as
    // seen, so the two polls below start nothing.
    ASSERT_TRUE(app_click(f, "##ClipboardWatchPill"));
    EXPECT_TRUE(f.app->config.clipboard_watch);
    EXPECT_EQ(f.app->notice, "Clipboard Watch enabled");
    // Reads the settings file back, which shows that the click also saved the choice.
    EXPECT_TRUE(config_load(f.app->config_path).clipboard_watch);
    poll_now(f);
    poll_now(f);
    EXPECT_EQ(app_inspect_generation(*f.app), g0);
    // Copied again after something else: inspected.
    f.h.clipboard = other_link;
    poll_now(f);
    EXPECT_EQ(app_inspect_generation(*f.app), g0 + 1);

    ASSERT_TRUE(app_click(f, "##ClipboardWatchPill"));
    EXPECT_FALSE(f.app->config.clipboard_watch);
    EXPECT_EQ(f.app->notice, "Clipboard Watch disabled");
}

TEST(ClipboardWatch, SwitchedOnElsewhereInspectsAnUnseenLinkAtItsFirstPoll) {
    App_Fixture f;
    app_fixture_init(f);
    f.h.clipboard = link;
    app_frame(f);
    const int64_t g0 = app_inspect_generation(*f.app);
    // Setting the flag directly passes by the chip's click, so the link has not been marked as
    // seen and the first poll inspects it.
    f.app->config.clipboard_watch = true;  // as the settings modal's check box does
    poll_now(f);
    EXPECT_EQ(app_inspect_generation(*f.app), g0 + 1);
}

TEST(ClipboardWatch, APastedLinkIsNotInspectedAgain) {
    App_Fixture f;
    app_fixture_init(f);
    f.app->config.clipboard_watch = true;
    // Holds the watch back for the next frame; otherwise it could find the link before the paste
    // does.
    f.app->clip_last_poll = app_now_ns();
    f.h.clipboard = link;
    app_frame(f);
    app_paste_from_clipboard(*f.app);
    // Read after the paste, which starts an inspection of its own; the two polls must add none.
    const int64_t g1 = app_inspect_generation(*f.app);
    poll_now(f);
    poll_now(f);
    EXPECT_EQ(app_inspect_generation(*f.app), g1);
}

TEST(ClipboardWatch, NeverInDemoOrScreenshotRuns) {
    for (int mode = 0; mode < 2; ++mode) {
        SCOPED_TRACE(mode == 0 ? "demo" : "screenshot");
        App_Fixture f;
        app_fixture_init(f);
        f.app->config.clipboard_watch = true;
        (mode == 0 ? f.app->demo_mode : f.app->screenshot_mode) = true;
        f.h.clipboard = link;
        const int64_t g0 = app_inspect_generation(*f.app);
        poll_now(f);
        poll_now(f);
        EXPECT_EQ(app_inspect_generation(*f.app), g0);
        EXPECT_EQ(f.app->url_input, "");
    }
}

TEST(ClipboardWatch, BaselineRemembersTheClipboardAndRestartsTheClock) {
    App_Fixture f;
    app_fixture_init(f);
    // The spaces show that the baseline keeps the trimmed link rather than the raw text.
    f.h.clipboard = "  " + std::string(link) + "  ";
    app_frame(f);
    // Taken just before the call, so a poll time at or after it can only have been set by the
    // call.
    const int64_t before = app_now_ns();
    app_seed_clipboard_baseline(*f.app);
    EXPECT_EQ(f.app->clip_last_text, link);
    EXPECT_GE(f.app->clip_last_poll, before);
    // An empty clipboard must clear the remembered link rather than leave the old one in place.
    f.h.clipboard = "";
    app_seed_clipboard_baseline(*f.app);
    EXPECT_EQ(f.app->clip_last_text, "");
}

}  // namespace
}  // namespace vantle::test
