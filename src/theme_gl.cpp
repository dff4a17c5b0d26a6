// theme_load_fonts: the atlas (from the font thread, the atlas cache or a fresh build) followed by
// the GL font texture, and the font thread itself. Kept apart so that headless builds of the
// atlas (tests, benchmarks) need no GL.
#include <atomic>
#include <system_error>
#include <thread>

#include "gl_renderer.h"
#include "platform_win.h"
#include "theme.h"
#include "wake.h"

namespace vantle {

std::string theme_font_cache_dir;

namespace {

struct Font_Job {
    std::thread thread;  // joinable while a build was started and not yet taken
    std::atomic<bool> done{false};
    Theme_Font_Build result;  // written by the thread before done is set
};

Font_Job _job;

void _font_worker(float scale, std::string cache_dir) {
    _job.result = theme_font_build(scale, cache_dir);
    // The build's file bytes and the font lookup's tables are done with until the next build.
    _theme_font_lookup_release();
    platform_release_free_memory();
    _job.done.store(true, std::memory_order_release);
    wake_post();
}

}  // namespace

void theme_fonts_wait() {
    if (_job.thread.joinable()) _job.thread.join();
}

void theme_fonts_start(float scale, const std::string& cache_dir) {
    theme_fonts_wait();
    theme_font_build_free(_job.result);
    _job.done.store(false);
    try {
        _job.thread = std::thread(_font_worker, scale, cache_dir);
    } catch (const std::system_error&) {
        _job.done.store(true);  // nothing built: the taker builds on its own thread
    }
}

void theme_fonts_drop() {
    theme_fonts_wait();
    theme_font_build_free(_job.result);
}

bool theme_fonts_ready() { return !_job.thread.joinable() || _job.done.load(std::memory_order_acquire); }

bool theme_fonts_take(float scale) {
    theme_fonts_wait();
    const bool usable = _job.result.atlas && _job.result.scale == scale;
    if (usable) theme_font_install(_job.result);
    theme_font_build_free(_job.result);
    return usable;
}

void theme_load_fonts(float scale) {
    if (!theme_fonts_take(scale)) {
        Theme_Font_Build b = theme_font_build(scale, theme_font_cache_dir);
        theme_font_install(b);
    }
    gl_create_font_texture();
}

}  // namespace vantle
