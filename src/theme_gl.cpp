// theme_load_fonts: the atlas rebuild followed by the GL font texture. Kept apart so that headless
// builds of the atlas (tests, benchmarks) need no GL.
#include "gl_renderer.h"
#include "platform_win.h"
#include "theme.h"

namespace vantle {

void theme_load_fonts(float scale) {
    theme_build_font_atlas(scale);
    gl_create_font_texture();
    // The build's file bytes and the font lookup's tables are done with until the next build.
    _theme_font_lookup_release();
    platform_release_free_memory();
}

}  // namespace vantle
