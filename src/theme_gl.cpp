// theme_load_fonts: the atlas (from the font thread, the atlas cache or a fresh build) followed by
// the GL font texture; and the font thread itself. Kept apart so that headless builds of the atlas
// (tests, benchmarks) need no GL.
//
// The UI library counts its allocations in its current context without a lock, so once the UI
// context exists no other thread may use the library. The start-up's build runs on the font thread
// before the context is made. A scale change's font thread only reads the saved atlas of the new
// scale, having it built and saved first by `vantle --build-font-atlas` in a process of its own
// when there is none; the UI thread makes the atlas from those bytes (a few milliseconds).
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <system_error>
#include <thread>

#include "gl_renderer.h"
#include "platform_win.h"
#include "process_win.h"
#include "theme.h"
#include "wake.h"

namespace vantle {

std::string theme_font_cache_dir;
std::string theme_font_builder_program;

namespace {

struct Font_Job {
    std::thread thread;  // joinable while a build was started and not yet taken
    std::atomic<bool> done{false};
    float scale = 0;
    // Written by the thread before done is set: the start-up's built atlas, or a scale change's
    // saved one (empty when it could not be had).
    Theme_Font_Build result;
    Theme_Font_Saved saved;
};

Font_Job _job;

void _finish_job() {
    // The build's file bytes and the font lookup's tables are done with until the next build.
    _theme_font_lookup_release();
    platform_release_free_memory();
    _job.done.store(true, std::memory_order_release);
    wake_post();
}

void _build_worker(float scale, std::string cache_dir) {
    _job.result = theme_font_build(scale, cache_dir);
    _finish_job();
}

// No UI library here: the saved atlas, after the builder process made it when there was none.
void _saved_worker(float scale, std::string cache_dir, std::string builder) {
    if (!theme_font_read_saved(scale, cache_dir, _job.saved) && !builder.empty()) {
        char scale_text[64];
        std::snprintf(scale_text, sizeof scale_text, "%a", double(scale));  // exact, so the key matches
        Tracked_Process child;
        if (win_process_start({builder, "--build-font-atlas", scale_text, cache_dir}, std::string(), child)) {
            win_process_wait(child);
            win_process_close(child);
        }
        if (!theme_font_read_saved(scale, cache_dir, _job.saved)) _job.saved.data.clear();
    }
    _finish_job();
}

}  // namespace

int theme_font_build_command(const std::vector<std::string>& args) {
    if (args.size() < 2 || args[1] != "--build-font-atlas") return -1;
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: vantle --build-font-atlas SCALE CACHE_DIR\n");
        return 2;
    }
    char* end = nullptr;
    const float scale = std::strtof(args[2].c_str(), &end);
    if (end == args[2].c_str() || *end != '\0' || !(scale > 0) || args[3].empty()) return 2;
    Theme_Font_Build b = theme_font_build(scale, args[3]);  // saved into the folder when built
    const bool built = b.atlas != nullptr;
    theme_font_build_free(b);
    _theme_font_lookup_release();
    return built ? 0 : 1;
}

void theme_fonts_wait() {
    if (_job.thread.joinable()) _job.thread.join();
}

void theme_fonts_start(float scale, const std::string& cache_dir) {
    theme_fonts_wait();
    theme_font_build_free(_job.result);
    _job.saved = Theme_Font_Saved{};
    _job.scale = scale;
    _job.done.store(false);
    try {
        if (ImGui::GetCurrentContext() == nullptr) _job.thread = std::thread(_build_worker, scale, cache_dir);
        else _job.thread = std::thread(_saved_worker, scale, cache_dir, theme_font_builder_program);
    } catch (const std::system_error&) {
        _job.done.store(true);  // nothing built: the taker builds on its own thread
    }
}

void theme_fonts_drop() {
    theme_fonts_wait();
    theme_font_build_free(_job.result);
    _job.saved = Theme_Font_Saved{};
}

bool theme_fonts_ready() { return !_job.thread.joinable() || _job.done.load(std::memory_order_acquire); }

bool theme_fonts_take(float scale) {
    theme_fonts_wait();
    if (_job.scale != scale) {
        theme_fonts_drop();
        return false;
    }
    Theme_Font_Build b = std::move(_job.result);
    _job.result = Theme_Font_Build{};
    if (!b.atlas && !_job.saved.data.empty()) b = theme_font_from_saved(_job.saved);
    // No saved atlas to be had (no cache folder, no builder, a damaged file): built here, slowly.
    if (!b.atlas) b = theme_font_build(scale, theme_font_cache_dir);
    _job.saved = Theme_Font_Saved{};
    _job.scale = 0;  // nothing pending any more
    theme_font_install(b);
    theme_font_build_free(b);
    return true;
}

void theme_load_fonts(float scale) {
    if (!theme_fonts_take(scale)) {
        Theme_Font_Build b = theme_font_build(scale, theme_font_cache_dir);
        theme_font_install(b);
    }
    gl_create_font_texture();
}

}  // namespace vantle
