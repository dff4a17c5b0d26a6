// Keyboard shortcuts of the main window through the real app_update: paste with and without
// Shift, the modal and text-field conditions, the scale keys and their limits, Enter in the bar.
#include <gtest/gtest.h>

#include <cstring>

#include "app_fixture.h"

namespace vantle::test {
namespace {

// Returns a fresh std::string, so the checks below compare the bar's text by content.
std::string url_bar(const App& app) { return std::string(app.url_input); }

const char* const link = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";

TEST(Shortcuts, CtrlShiftVReplacesTheFocusedBarAndInspects) {
    App_Fixture f;
    app_fixture_init(f);
    app_frame(f);
    ASSERT_TRUE(app_focus(f, "##MainUrlInput"));
    // Text is typed first so that the bar is active with an edit of its own in progress. The paste
    // then has to replace both the application's text and the copy the field is editing.
    harness_type(f.h, "typed");
    app_frame(f, 2);
    ASSERT_EQ(url_bar(*f.app), "typed");
    ASSERT_NE(harness_item(f.h, "##MainUrlInput"), nullptr);
    EXPECT_TRUE(harness_item(f.h, "##MainUrlInput")->active);

    // The clipboard has two leading spaces and a line break around the link. The bar, the staging
    // URL and clip_last_text are all expected to hold the bare link, so the trimming comes before
    // any of them is set.
    f.h.clipboard = std::string("  ") + link + "\n";
    app_chord(f, true, true, SDL_SCANCODE_V);
    EXPECT_EQ(url_bar(*f.app), link);
    EXPECT_EQ(app_staging_url(*f.app), link);
    // Only leaving Idle is required here. How far the inspection has got by now depends on timing,
    // so no exact state is named.
    EXPECT_NE(app_staging_state(*f.app), Staging_State::Idle);
    EXPECT_EQ(f.app->clip_last_text, link);
    // The field shows the new text and does not write its stale copy back.
    app_frame(f, 3);
    EXPECT_EQ(url_bar(*f.app), link);
    EXPECT_NE(harness_find_text(f.h, link), nullptr);
    EXPECT_TRUE(app_wait_ytdlp_runs_with(f, link, 1));
}

TEST(Shortcuts, CtrlShiftVPastesOncePerPress) {
    App_Fixture f;
    app_fixture_init(f);
    app_frame(f);
    f.h.clipboard = link;
    // The generation is compared with its value before the key press, so the test does not depend
    // on how many inspections the fixture's first frame started.
    const int64_t before = app_inspect_generation(*f.app);
    // The modifiers and the key are set by hand instead of through app_chord, because the key has
    // to stay down across several frames.
    harness_mods(f.h, true, true);
    harness_key(f.h, SDL_SCANCODE_V, true);
    app_frame(f, 5);  // held for five frames: no key repeat
    harness_key(f.h, SDL_SCANCODE_V, false);
    harness_mods(f.h, false, false);
    app_frame(f);
    // Exactly one more: a paste in each of the five held frames would give before + 5.
    EXPECT_EQ(app_inspect_generation(*f.app), before + 1);
}

TEST(Shortcuts, PlainCtrlVConditions) {
    // A log_item other than 0 stands for an open log window. Either modal alone is enough to block
    // the paste.
    struct Case {
        const char* name;
        bool settings_open;
        int64_t log_item;
        bool pastes;
    };
    const Case cases[] = {
        {"no_modal", false, 0, true},
        {"settings_modal_open", true, 0, false},
        {"log_modal_open", false, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App_Fixture f;
        app_fixture_init(f);
        app_frame(f);
        // Nothing focused: the bar took no focus in this fixture's first frame.
        f.app->settings_open = c.settings_open;
        f.app->log_item_id = c.log_item;
        // Words that are not a link reach the bar and raise the notice but start no inspection, so
        // Idle is expected in the pasting case too.
        f.h.clipboard = "plain words";
        app_chord(f, true, false, SDL_SCANCODE_V);
        EXPECT_EQ(url_bar(*f.app), c.pastes ? "plain words" : "");
        EXPECT_EQ(f.app->notice, c.pastes ? "Pasted text into URL bar" : "");
        EXPECT_EQ(app_staging_state(*f.app), Staging_State::Idle);
    }
}

TEST(Shortcuts, PlainCtrlVInTheFocusedBarIsTheFieldsOwnPaste) {
    App_Fixture f;
    app_fixture_init(f);
    app_frame(f);
    ASSERT_TRUE(app_focus(f, "##MainUrlInput"));
    harness_type(f.h, "ab");
    app_frame(f, 2);
    f.h.clipboard = link;
    app_chord(f, true, false, SDL_SCANCODE_V);
    app_frame(f);
    // The field inserts at the caret and keeps "ab", where Ctrl+Shift+V would have replaced the
    // whole text.
    EXPECT_EQ(url_bar(*f.app), std::string("ab") + link);
    EXPECT_EQ(app_staging_state(*f.app), Staging_State::Idle);  // no inspection
    // The notice belongs to the application's own paste. An empty one shows that the shortcut left
    // the key to the field and the text was not pasted twice.
    EXPECT_EQ(f.app->notice, "");
}

TEST(Shortcuts, ScaleKeysStepClampResetAndSave) {
    struct Case {
        const char* name;
        float start;
        int scancode;
        float expected;
    };
    // One step is 0.1 and the result is held between 0.75 and 2.0. From 0.8 a step down would give
    // 0.7, so it stops at 0.75; from 2.0 a step up stays at 2.0.
    const Case cases[] = {
        {"equals_at_max_stays", 2.0f, SDL_SCANCODE_EQUALS, 2.0f},
        {"minus_at_0.8_clamps_to_0.75", 0.8f, SDL_SCANCODE_MINUS, 0.75f},
        {"equals_steps_up", 1.0f, SDL_SCANCODE_EQUALS, 1.1f},
        {"keypad_plus_steps_up", 1.0f, SDL_SCANCODE_KP_PLUS, 1.1f},
        {"keypad_minus_steps_down", 1.0f, SDL_SCANCODE_KP_MINUS, 0.9f},
        {"zero_resets", 1.7f, SDL_SCANCODE_0, 1.0f},
        {"keypad_zero_resets", 0.8f, SDL_SCANCODE_KP_0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App_Fixture f;
        app_fixture_init(f);
        f.app->config.user_scale = c.start;
        // A display factor other than 1 separates the two scales: the keys change user_scale, and
        // ui_scale must follow as their product. A step from 1.0 to 1.1 gives 1.1 * 1.5 = 1.65,
        // and a window padding of 14 * 1.65 = 23.1.
        f.app->display_scale = 1.5f;
        f.app->ui_scale = c.start * 1.5f;
        app_frame(f);
        app_chord(f, true, false, c.scancode);
        EXPECT_FLOAT_EQ(f.app->config.user_scale, c.expected);
        EXPECT_FLOAT_EQ(f.app->ui_scale, c.expected * 1.5f);
        // Expected in every row, so the fonts are marked for rebuilding even when the key is
        // pressed at the limit.
        EXPECT_TRUE(f.app->fonts_dirty);
        EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowPadding.x, 14.0f * c.expected * 1.5f);
        // Saved, also when the value did not change.
        const Config saved = config_load(f.app->config_path);
        EXPECT_FLOAT_EQ(saved.user_scale, c.expected);
    }
}

TEST(Shortcuts, ScaleKeysIgnoredWithShiftOrAlt) {
    App_Fixture f;
    app_fixture_init(f);
    app_frame(f);
    app_chord(f, true, true, SDL_SCANCODE_EQUALS);
    EXPECT_FLOAT_EQ(f.app->config.user_scale, 1.0f);
    // The third flag holds Alt together with Ctrl. This chord is built by hand because app_chord
    // is only given Ctrl and Shift here.
    harness_mods(f.h, true, false, true);
    harness_key(f.h, SDL_SCANCODE_EQUALS, true);
    app_frame(f);
    harness_key(f.h, SDL_SCANCODE_EQUALS, false);
    harness_mods(f.h, false, false);
    app_frame(f);
    EXPECT_FLOAT_EQ(f.app->config.user_scale, 1.0f);
    EXPECT_FALSE(f.app->fonts_dirty);
}

TEST(Shortcuts, EnterInTheBar) {
    struct Case {
        const char* name;
        const char* typed;
        bool ctrl;
        bool inspects;
        bool queues;
    };
    const Case cases[] = {
        {"empty_bar_starts_nothing", "", false, false, false},
        {"spaces_only_start_nothing", "   ", false, false, false},
        {"enter_inspects", link, false, true, false},
        {"ctrl_enter_quick_adds", link, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App_Fixture f;
        app_fixture_init(f);
        app_frame(f);
        ASSERT_TRUE(app_focus(f, "##MainUrlInput"));
        if (*c.typed) harness_type(f.h, c.typed);
        app_frame(f, 2);
        app_chord(f, c.ctrl, false, SDL_SCANCODE_RETURN);
        EXPECT_EQ(app_staging_state(*f.app) != Staging_State::Idle, c.inspects);
        // The queue is read under the downloader's lock. The guard is declared after the fixture,
        // so it is released before the fixture is destroyed at the end of each case.
        std::lock_guard<std::mutex> hold(f.app->downloader.lock);
        EXPECT_EQ(f.app->downloader.queue.size(), c.queues ? 1u : 0u);
        if (c.queues) {
            EXPECT_EQ(f.app->downloader.queue[0]->url, link);
            // The expected title is built from the video id in the link, "Video " followed by
            // dQw4w9WgXcQ.
            EXPECT_EQ(f.app->downloader.queue[0]->title, "Video dQw4w9WgXcQ");
            EXPECT_EQ(f.app->url_input, "");
            EXPECT_EQ(f.app->notice, "Added download to queue");
        }
    }
}

}  // namespace
}  // namespace vantle::test
