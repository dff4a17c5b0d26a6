// The opening window size with its clamps and floors, and the video drivers the window refuses.
#include <algorithm>
#include <string_view>

#include "window.h"

namespace vantle {

Window_Size window_initial_size(float scale, bool have_usable, int usable_width, int usable_height) {
    scale = window_sanitize_scale(scale);
    Window_Size size;
    size.width = int(1340.0f * scale);
    size.height = int(980.0f * scale);
    if (have_usable) {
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

}  // namespace vantle
