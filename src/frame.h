// When the UI loop draws. The loop sleeps on its events and draws only when what it shows may
// have changed: input and window events at once, a posted change at once, progress at most about
// ten times a second, a moving picture (a spinner, a pulse, a caret blink) when it asks, and never
// faster than the display refreshes. Pure arithmetic over steady-clock nanoseconds, so it is tested
// without a window.
#pragma once
#include <cstdint>

namespace vantle {

inline constexpr int64_t frame_never = INT64_MAX;
inline constexpr int64_t frame_progress_interval_ns = 100'000'000;
inline constexpr int64_t frame_default_display_interval_ns = 16'666'667;
// Frames drawn after an input frame: the UI library settles layout and popups over a frame or two.
inline constexpr int frame_settle_frames = 2;
// Frames drawn in a row because the last one left the UI library unsettled (imgui_settle.h); a
// window that never settles must not keep the loop busy.
inline constexpr int frame_max_unsettled_frames = 3;
// A window that has drawn nothing for this long gives back what it keeps between frames (the
// renderer's kept picture, the allocator's free pages); the next frame draws whole.
inline constexpr int64_t frame_idle_release_ns = 2'000'000'000;

struct Frame_Clock {
    int64_t display_interval_ns = frame_default_display_interval_ns;
    int64_t last_draw_ns = INT64_MIN / 2;
    bool change_pending = true;  // the first frame is always due
    bool progress_pending = false;
    int owed_frames = 0;
    int unsettled_run = 0;  // frames drawn in a row for frame_note_unsettled
    int64_t animate_at_ns = frame_never;  // the soonest moment a visible animation asked for
};

// An input or window event arrived: draw now, and the settling frames after it.
void frame_note_input(Frame_Clock& clock);
// Wake kinds taken from the wake hook (a Wake_Kind bit set).
void frame_note_wake(Frame_Clock& clock, uint32_t kinds);
// Something drawn moves: draw again at at_ns or sooner (the soonest request wins).
void frame_animate_at(Frame_Clock& clock, int64_t at_ns);
// The moment the next frame is due, or frame_never. Hidden windows skip progress and animations;
// changes and input still draw (the frame also runs the queue's scheduler).
int64_t frame_next_due_ns(const Frame_Clock& clock, bool hidden);
// The moment to give back what is kept between frames while `holding` (something is kept), else
// frame_never.
int64_t frame_idle_release_at_ns(const Frame_Clock& clock, bool holding);
// A frame was drawn at now_ns: it showed every pending change.
void frame_drawn(Frame_Clock& clock, int64_t now_ns);
// After frame_drawn: whether that frame left the UI unsettled; if so one more frame is owed, up
// to frame_max_unsettled_frames in a row.
void frame_note_unsettled(Frame_Clock& clock, bool unsettled);

// The loop's one clock, on the UI thread, so widgets that animate can ask for their next frame.
extern Frame_Clock g_frame_clock;
int64_t frame_now_ns();
// UI thread, while drawing: the widget moves; the next frame within interval_ns.
void frame_animate_within(int64_t interval_ns);

}  // namespace vantle
