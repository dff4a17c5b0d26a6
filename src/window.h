// The window's numbers: display content scale (asked of the window system), the opening size
// and its floors. When the loop draws is frame.h's.
#pragma once
#include <cmath>
#include <climits>
#include <cstdint>
#include <vector>

struct SDL_Window;

namespace vantle {

// Content scale of the display the window is on; with no window yet, of the primary display.
// Windows: the display's DPI / 96. X11: the desktop's Xft.dpi / 96. Elsewhere the drawable-to-window
// size ratio. A value at or below 0.2 (or none at all) counts as 1.0.
float window_display_scale(SDL_Window* window);

inline float window_sanitize_scale(float scale) { return (std::isfinite(scale) && scale > 0.2f) ? scale : 1.0f; }

struct Window_Size {
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
};

// 1340 x 980 times the scale, kept 40 pixels inside the usable area but never below 920 x 620;
// the minimum size is 920 x 620 times the scale.
Window_Size window_initial_size(float scale, bool have_usable, int usable_width, int usable_height);

// Why the program must not start with this SDL video driver ("" when it may): the offscreen and
// dummy drivers show nothing, so the program would run unseen at full speed. A test that wants
// one sets VANTLE_ALLOW_INVISIBLE_VIDEO=1 (passed in here as allow_invisible).
const char* window_refuse_video_driver(const char* driver, bool allow_invisible);

struct Window_Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};
inline constexpr int window_centred = INT_MIN;

// Where a window saved at x, y with size w x h opens among the displays' usable areas: there, when
// a strip of its top (where the title bar is) at least 100 x 40 pixels large lies on one of them;
// otherwise centred (x and y window_centred), as also without a saved position. The size is kept
// within the display it opens on (the first when centred).
Window_Rect window_saved_place(int x, int y, int w, int h, bool have_position, const std::vector<Window_Rect>& displays);

// Builds the renderer's shader program (gl_build_program) in a short-lived GL context that shares
// objects with `context`, then makes `context` current again. The GL compiler keeps its library of
// built-in functions (about 6 MB with Mesa) for as long as a context that compiled lives, so the
// window's context never holds it. Without a second context nothing is built here, and gl_init
// builds the program in the window's.
void window_build_gl_program_apart(SDL_Window* window, void* context);

// SIGTERM (and SIGINT) end the program at once, without the quit question, and the queue continues
// next time. Called before SDL starts (its own handlers are turned off); a signal wakes the loop
// with a quit event. Windows has no such signal: nothing is installed there.
void window_catch_quit_signals();
bool window_quit_signalled();

}  // namespace vantle
