// Display scale on Windows: the display's DPI over 96 (the process is per-monitor DPI aware).
#include <SDL.h>

#include "window.h"

namespace vantle {

float window_display_scale(SDL_Window* window) {
    int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (display < 0) display = 0;
    float ddpi = 0.0f;
    if (SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) != 0) return 1.0f;
    return window_sanitize_scale(ddpi / 96.0f);
}

}  // namespace vantle
