// When the loop draws: input and posted changes at once, progress at most ten times a second,
// animations when they ask, never faster than the display, nothing at all while idle.
#include <gtest/gtest.h>

#include "frame.h"
#include "wake.h"

using namespace vantle;

namespace {

constexpr int64_t ms = 1'000'000;
constexpr int64_t t0 = 1'000 * ms;  // the last frame was drawn here

Frame_Clock _idle_clock() {
    Frame_Clock c;
    frame_drawn(c, t0);
    return c;
}

}  // namespace

TEST(FrameClock, DueMomentForEachCause) {
    struct Row {
        const char* name;
        bool input;
        uint32_t wake;
        int64_t animate_at;  // frame_never for none
        bool hidden;
        int64_t due;
    } rows[] = {
        {"idle_never_draws", false, 0, frame_never, false, frame_never},
        {"input_at_the_display_pace", true, 0, frame_never, false, t0 + frame_default_display_interval_ns},
        {"change_at_the_display_pace", false, Wake_Change, frame_never, false, t0 + frame_default_display_interval_ns},
        {"progress_ten_per_second", false, Wake_Progress, frame_never, false, t0 + frame_progress_interval_ns},
        {"progress_and_change", false, Wake_Progress | Wake_Change, frame_never, false,
         t0 + frame_default_display_interval_ns},
        {"animation_when_asked", false, 0, t0 + 300 * ms, false, t0 + 300 * ms},
        {"animation_capped_at_the_display", false, 0, t0, false, t0 + frame_default_display_interval_ns},
        {"progress_before_a_late_animation", false, Wake_Progress, t0 + 500 * ms, false, t0 + frame_progress_interval_ns},
        {"hidden_skips_progress", false, Wake_Progress, frame_never, true, frame_never},
        {"hidden_skips_animation", false, 0, t0 + 5 * ms, true, frame_never},
        {"hidden_still_takes_changes", false, Wake_Change, frame_never, true, t0 + frame_default_display_interval_ns},
        {"hidden_still_takes_input", true, 0, frame_never, true, t0 + frame_default_display_interval_ns},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Frame_Clock c = _idle_clock();
        if (row.input) frame_note_input(c);
        frame_note_wake(c, row.wake);
        if (row.animate_at != frame_never) frame_animate_at(c, row.animate_at);
        EXPECT_EQ(frame_next_due_ns(c, row.hidden), row.due);
    }
}

TEST(FrameClock, FirstFrameIsDueAtOnce) {
    Frame_Clock c;
    EXPECT_LE(frame_next_due_ns(c, false), 0);
}

// An input frame is followed by the settling frames, then the loop idles; a frame shows every
// pending change, so progress posted before it is not drawn again.
TEST(FrameClock, InputSettlesThenIdles) {
    Frame_Clock c = _idle_clock();
    frame_note_input(c);
    frame_note_wake(c, Wake_Progress);
    int64_t now = t0;
    int frames = 0;
    while (frame_next_due_ns(c, false) != frame_never && frames < 100) {
        now = frame_next_due_ns(c, false);
        frame_drawn(c, now);
        frames += 1;
    }
    EXPECT_EQ(frames, 1 + frame_settle_frames);
    EXPECT_EQ(now, t0 + (1 + frame_settle_frames) * frame_default_display_interval_ns);
}

// A display faster than 60 Hz draws input faster; the soonest of two animation requests wins.
TEST(FrameClock, DisplayRateAndSoonestAnimation) {
    Frame_Clock c = _idle_clock();
    c.display_interval_ns = 7 * ms;
    frame_note_input(c);
    EXPECT_EQ(frame_next_due_ns(c, false), t0 + 7 * ms);
    Frame_Clock a = _idle_clock();
    frame_animate_at(a, t0 + 400 * ms);
    frame_animate_at(a, t0 + 200 * ms);
    frame_animate_at(a, t0 + 300 * ms);
    EXPECT_EQ(frame_next_due_ns(a, false), t0 + 200 * ms);
    frame_drawn(a, t0 + 200 * ms);  // a frame that no longer moves asks for nothing
    EXPECT_EQ(frame_next_due_ns(a, false), frame_never);
}

// An idle window gives back what it keeps a while after its last frame; a new frame moves the
// moment on, and nothing kept means nothing to give back.
TEST(FrameClock, IdleReleaseFollowsTheLastFrame) {
    Frame_Clock c = _idle_clock();
    EXPECT_EQ(frame_idle_release_at_ns(c, true), t0 + frame_idle_release_ns);
    EXPECT_EQ(frame_idle_release_at_ns(c, false), frame_never);
    frame_note_wake(c, Wake_Progress);
    frame_drawn(c, t0 + 100 * ms);
    EXPECT_EQ(frame_idle_release_at_ns(c, true), t0 + 100 * ms + frame_idle_release_ns);
    EXPECT_GT(frame_idle_release_ns, 10 * frame_progress_interval_ns) << "a running download keeps its picture";
}

// A frame that left the UI library unsettled is followed by one more at the display's pace; a UI
// that never settles gets a bounded run of such frames, then the loop idles until something else.
TEST(FrameClock, UnsettledFramesGetOneMoreEachUpToALimit) {
    Frame_Clock c = _idle_clock();
    frame_note_unsettled(c, false);
    EXPECT_EQ(frame_next_due_ns(c, false), frame_never);
    frame_note_unsettled(c, true);
    EXPECT_EQ(frame_next_due_ns(c, false), t0 + frame_default_display_interval_ns);
    int64_t now = t0;
    int frames = 0;
    while (frame_next_due_ns(c, false) != frame_never && frames < 100) {
        now = frame_next_due_ns(c, false);
        frame_drawn(c, now);
        frame_note_unsettled(c, true);
        frames += 1;
    }
    EXPECT_EQ(frames, frame_max_unsettled_frames);
    // A settled frame starts the count again.
    frame_note_wake(c, Wake_Change);
    frame_drawn(c, now + 50 * ms);
    frame_note_unsettled(c, false);
    frame_note_unsettled(c, true);
    EXPECT_EQ(frame_next_due_ns(c, false), now + 50 * ms + frame_default_display_interval_ns);
}
