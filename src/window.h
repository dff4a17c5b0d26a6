// The window's numbers: display content scale (asked of the window system), the opening size
// and its floors. When the loop draws is frame.h's.
#pragma once
#include <cmath>
#include <cstdint>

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

}  // namespace vantle
