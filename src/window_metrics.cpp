// The opening window size with its clamps and floors, and the frame pacing arithmetic.
#include <algorithm>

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

int64_t window_pacing_sleep_ns(int64_t frame_ns, bool swap_interval_set, bool hidden) {
    bool paced_by_swap = swap_interval_set && !hidden && frame_ns >= window_min_synced_frame_ns;
    if (paced_by_swap) return 0;
    return std::max<int64_t>(0, window_frame_budget_ns - frame_ns);
}

}  // namespace vantle
