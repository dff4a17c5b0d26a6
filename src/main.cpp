// Process entry: SDL video, the window and its GL context, the UI library, the renderer and the
// App, the frame loop between them, and their teardown in reverse order. Exit status is always 0.
#include <SDL.h>
#include <stb_image.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app.h"
#include "assets.h"
#include "backends/imgui_impl_sdl.h"
#include "gl_renderer.h"
#include "imgui.h"
#include "libs/imgui/imgui_input.h"
#include "platform_win.h"
#include "theme.h"
#include "window.h"

namespace vantle {

namespace {

using Clock = std::chrono::steady_clock;

void _set_gl_attributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

Window_Size _opening_size(float scale) {
    SDL_Rect usable = {};
    bool have_usable = SDL_GetDisplayUsableBounds(0, &usable) == 0;
    return window_initial_size(scale, have_usable, usable.w, usable.h);
}

// Every failure here is silent: the window simply keeps the system's icon.
void _set_window_icon(SDL_Window* window) {
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load_from_memory(asset_vantle_icon, int(asset_vantle_icon_size), &width, &height,
                                                  &channels, 4);
    if (!pixels) return;
    if (width >= 1 && height >= 1) {
        SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
        if (surface) {
            SDL_SetWindowIcon(window, surface);
            SDL_FreeSurface(surface);
        }
    }
    stbi_image_free(pixels);
}

// A dragged link, text or file dropped on the window; SDL hands over the text for us to free.
void _take_drop(App& app, SDL_Event& event) {
    if (!event.drop.file) return;
    if (event.type == SDL_DROPFILE) app_handle_drop_file(app, event.drop.file);
    else app_handle_drop_text(app, event.drop.file);
    SDL_free(event.drop.file);
}

// Returns false when the loop must end at once (quit, or the window's close button). Key releases
// that came in the same frame as their press reach the UI library one frame later.
bool _drain_events(App& app, Imgui_Input_Hold& input_hold) {
    imgui_input_begin_frame(input_hold, ImGui_ImplSDL2_ProcessEvent);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) {
            _take_drop(app, event);
            continue;
        }
        imgui_input_event(input_hold, event, ImGui_ImplSDL2_ProcessEvent);
        if (event.type == SDL_QUIT) return false;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) return false;
    }
    return true;
}

void _draw_frame(App& app, SDL_Window* window) {
    int pixel_w = 0, pixel_h = 0;
    SDL_GL_GetDrawableSize(window, &pixel_w, &pixel_h);
    g_gl.Viewport(0, 0, pixel_w, pixel_h);
    g_gl.ClearColor(theme_col_window_bg.x, theme_col_window_bg.y, theme_col_window_bg.z, theme_col_window_bg.w);
    g_gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl_render_draw_data(ImGui::GetDrawData());
    if (app.screenshot_pending) {
        app.screenshot_pending = false;
        // The back buffer still holds this frame, so the file shows exactly what was drawn.
        if (pixel_w >= 1 && pixel_h >= 1 && !app.screenshot_path.empty()) {
            gl_save_screenshot_png(app.screenshot_path, pixel_w, pixel_h);
        }
    }
}

// The swap interval paces the loop where the display allows it. Where it does not (no vertical
// sync, as under Xvfb, or a minimised window whose swap returns at once) the loop sleeps to about
// 60 frames per second instead of spinning a core.
void _pace_frame(SDL_Window* window, Clock::time_point frame_start, bool swap_interval_set) {
    bool hidden = (SDL_GetWindowFlags(window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
    int64_t frame_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - frame_start).count();
    int64_t sleep_ns = window_pacing_sleep_ns(frame_ns, swap_interval_set, hidden);
    if (sleep_ns > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(sleep_ns));
}

void _run_frames(App& app, SDL_Window* window, bool swap_interval_set) {
    Imgui_Input_Hold input_hold;
    for (;;) {
        Clock::time_point frame_start = Clock::now();
        if (!_drain_events(app, input_hold)) return;
        if (app.fonts_dirty) {
            // Between frames: the atlas may not change while a UI frame is open.
            theme_load_fonts(app.ui_scale);
            app.fonts_dirty = false;
        }
        if (g_gl_renderer.program == 0) gl_init();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        app_update(app, window);
        ImGui::Render();
        _draw_frame(app, window);
        SDL_GL_SwapWindow(window);
        if (app.quit_requested) return;
        _pace_frame(window, frame_start, swap_interval_set);
    }
}

int _main(int argc, char** argv) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "Failed to initialize SDL3: %s\n", SDL_GetError());
        return 0;
    }
    _set_gl_attributes();
    const float scale = window_display_scale(nullptr);
    const Window_Size size = _opening_size(scale);
    SDL_Window* window =
        SDL_CreateWindow("Vantle - Studio Media Downloader", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         size.width, size.height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        std::fprintf(stderr, "Failed to create SDL3 window: %s\n", SDL_GetError());
        SDL_Quit();
        return 0;
    }
    platform_window_created();
    _set_window_icon(window);
    SDL_SetWindowMinimumSize(window, size.min_width, size.min_height);
    SDL_GLContext gl_context = SDL_GL_CreateContext(window);
    if (!gl_context) {
        std::fprintf(stderr, "Failed to create OpenGL context: %s\n", SDL_GetError());
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 0;
    }
    SDL_GL_MakeCurrent(window, gl_context);
    const bool swap_interval_set = SDL_GL_SetSwapInterval(1) == 0;
    gl_load_procs(SDL_GL_GetProcAddress);

    IMGUI_CHECKVERSION();
    ImGuiContext* ui_context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ImGui_ImplSDL2_InitForOpenGL(window, gl_context);
    io.BackendRendererName = gl_renderer_name;
    gl_init();

    // App grows to hold the module records; it lives on the heap, value-initialised.
    auto app = std::make_unique<App>();
    app_init(*app, window, std::vector<std::string>(argv, argv + argc));
    _run_frames(*app, window, swap_interval_set);

    SDL_HideWindow(window);
    app_shutdown(*app);
    gl_shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(ui_context);
    SDL_GL_DeleteContext(gl_context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

}  // namespace

}  // namespace vantle

int main(int argc, char** argv) {
    vantle::platform_prepare_process();
    vantle::_main(argc, argv);
    return 0;
}
