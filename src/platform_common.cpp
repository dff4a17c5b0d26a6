// Platform helpers that are the same on every system: path joining over the native separator
// and the folder part of a path.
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

std::string platform_folder_part(std::string_view path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

}  // namespace vantle
