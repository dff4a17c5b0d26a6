// Platform helpers that are the same on every system: path joining over the native separator.
#include "platform_win.h"

namespace vantle {

std::string platform_join(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    char sep = platform_path_separator();
    char last = a.back();
    if (last == '/' || last == sep) return a + b;
    return a + sep + b;
}

}  // namespace vantle
