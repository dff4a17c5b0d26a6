// The system-independent part of presenting frames (gl_present.h).
#include <cstring>

#include "gl_present.h"

namespace vantle {

bool gl_present_software_renderer(const char* renderer) {
    if (renderer == nullptr) return false;
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (std::strstr(renderer, name) != nullptr) return true;
    return false;
}

void gl_present_lost(Gl_Present& present) { present.whole_next = true; }

}  // namespace vantle
