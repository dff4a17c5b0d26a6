// The opening window size with its clamps and floors, and the video drivers the window refuses.
#include <algorithm>
#include <string_view>

#include "window.h"

namespace vantle {

// Computes window geometry and the driver refusal purely from the values passed in, so the
// functions share no state and can be called in any order. Sizes are first wanted, then cut to the
// display.
Window_Size window_initial_size(float scale, bool have_usable, int usable_width, int usable_height) {
    scale = window_sanitize_scale(scale);
    Window_Size size;
    size.width = int(1340.0f * scale);
    size.height = int(980.0f * scale);
    if (have_usable) {
        // At scale 1.5 on 1920 x 1080 the wanted 2010 x 1470 becomes 1880 x 1040. The floors here
        // are not scaled, and a usable side below 1 is ignored.
        if (usable_width >= 1 && usable_width - 40 < size.width) size.width = std::max(usable_width - 40, 920);
        if (usable_height >= 1 && usable_height - 40 < size.height) size.height = std::max(usable_height - 40, 620);
    }
    size.min_width = int(920.0f * scale);
    size.min_height = int(620.0f * scale);
    return size;
}

const char* window_refuse_video_driver(const char* driver, bool allow_invisible) {
    if (allow_invisible || driver == nullptr) return "";
    const std::string_view name(driver);
    if (name == "offscreen" || name == "dummy")
        return "no display is available, and SDL fell back to a video driver that shows nothing. "
               "Start Vantle inside a desktop session (DISPLAY or WAYLAND_DISPLAY set); "
               "vantle --engines and vantle --update-engines work without one";
    return "";
}

Window_Rect window_saved_place(int x, int y, int w, int h, bool have_position, const std::vector<Window_Rect>& displays) {
    Window_Rect place{window_centred, window_centred, std::max(w, 1), std::max(h, 1)};
    const Window_Rect* on = displays.empty() ? nullptr : &displays[0];
    if (have_position) {
        const int strip_h = std::min(h, 40);
        for (const Window_Rect& d : displays) {
            // Summed in 64 bits, since a saved position near the int limits would overflow when
            // the size is added.
            const int64_t left = std::max<int64_t>(x, d.x), right = std::min<int64_t>(int64_t(x) + w, int64_t(d.x) + d.w);
            const int64_t top = std::max<int64_t>(y, d.y), bottom = std::min<int64_t>(int64_t(y) + strip_h, int64_t(d.y) + d.h);
            // On a 1920 wide display at 0, a 1340 wide window at x = 1800 shows 120 pixels and
            // stays; at 1850 it shows 70 and is centred. The first display that passes wins.
            if (right - left >= 100 && bottom - top >= std::min(strip_h, 40)) {
                place.x = x;
                place.y = y;
                on = &d;
                break;
            }
        }
    }
    // A display without a real size must not shrink the window to nothing.
    if (on && on->w > 0 && on->h > 0) {
        place.w = std::min(place.w, on->w);
        place.h = std::min(place.h, on->h);
    }
    return place;
}

}  // namespace vantle
