// The loop's draw decisions (see frame.h).
#include "frame.h"

#include <algorithm>
#include <chrono>

#include "wake.h"

namespace vantle {

Frame_Clock g_frame_clock;

// New input sets the settling count back to its full value instead of adding to it, so a burst of
// events does not pile up frames.
void frame_note_input(Frame_Clock& clock) {
    clock.change_pending = true;
    clock.owed_frames = frame_settle_frames;
}

// kinds is a set of bits, so one wake can report a change and progress together.
void frame_note_wake(Frame_Clock& clock, uint32_t kinds) {
    if (kinds & Wake_Change) clock.change_pending = true;
    if (kinds & Wake_Progress) clock.progress_pending = true;
}

// The earliest request wins; a later one cannot postpone a frame already asked for.
void frame_animate_at(Frame_Clock& clock, int64_t at_ns) { clock.animate_at_ns = std::min(clock.animate_at_ns, at_ns); }

int64_t frame_next_due_ns(const Frame_Clock& clock, bool hidden) {
    int64_t due = frame_never;
    // The last draw time stands for "as soon as allowed": drawn at 100 ms on a 16 ms display, the
    // frame is due at 116 ms. This applies to hidden windows too, while progress and animation
    // wait until the window is visible.
    if (clock.change_pending || clock.owed_frames > 0) due = clock.last_draw_ns;
    if (!hidden) {
        if (clock.progress_pending) due = std::min(due, clock.last_draw_ns + frame_progress_interval_ns);
        due = std::min(due, clock.animate_at_ns);
    }
    if (due == frame_never) return due;
    // Never faster than the display refreshes, whatever asked.
    return std::max(due, clock.last_draw_ns + clock.display_interval_ns);
}

int64_t frame_idle_release_at_ns(const Frame_Clock& clock, bool holding) {
    return holding ? clock.last_draw_ns + frame_idle_release_ns : frame_never;
}

void frame_drawn(Frame_Clock& clock, int64_t now_ns) {
    // An input frame's settling frames follow it; a settling frame uses one up.
    if (!clock.change_pending && clock.owed_frames > 0) clock.owed_frames -= 1;
    // Cleared only after the test above, which needs the flag to tell an input frame from a
    // settling one.
    clock.change_pending = false;
    clock.progress_pending = false;
    clock.animate_at_ns = frame_never;  // the frame just drawn asks again if it still moves
    clock.last_draw_ns = now_ns;
}

void frame_note_unsettled(Frame_Clock& clock, bool unsettled) {
    if (!unsettled) {
        clock.unsettled_run = 0;
        return;
    }
    // Caps a run of unsettled frames, so content that never settles cannot keep the loop drawing
    // by this route. Only a settled frame resets the run.
    if (clock.unsettled_run >= frame_max_unsettled_frames) return;
    clock.unsettled_run += 1;
    // Raises the count to at least one without cutting a longer settling period short.
    clock.owed_frames = std::max(clock.owed_frames, 1);
}

// The steady clock does not jump when the system time is changed, so stored deadlines stay valid.
int64_t frame_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void frame_animate_within(int64_t interval_ns) { frame_animate_at(g_frame_clock, frame_now_ns() + interval_ns); }

}  // namespace vantle
