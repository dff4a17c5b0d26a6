// Process entry: SDL video, the window and its GL context, the UI library, the renderer and the
// App, the frame loop between them, and their teardown in reverse order. Exit status is always 0.
#include <SDL.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app.h"
#include "engine_cli.h"
#include "assets.h"
#include "frame.h"
#include "backends/imgui_impl_sdl.h"
#include "gl_context.h"
#include "gl_present.h"
#include "gl_renderer.h"
#include "imgui.h"
#include "libs/imgui/imgui_input.h"
#include "libs/imgui/imgui_layer.h"
#include "libs/imgui/imgui_settle.h"
#include "platform_win.h"
#include "theme.h"
#include "wake.h"
#include "window.h"

namespace vantle {

namespace {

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

uint32_t g_wake_event = 0;  // the SDL user event type a wake post pushes; 0 before it is registered

// Any thread: SDL's event queue is safe to push to from workers.
void _push_wake_event() {
    if (g_wake_event == 0) return;
    SDL_Event event{};
    event.type = g_wake_event;
    SDL_PushEvent(&event);
}

// A dragged link, text or file dropped on the window; SDL hands over the text for us to free.
void _take_drop(App& app, SDL_Event& event) {
    if (!event.drop.file) return;
    if (event.type == SDL_DROPFILE) app_handle_drop_file(app, event.drop.file);
    else app_handle_drop_text(app, event.drop.file);
    SDL_free(event.drop.file);
}

// What the events taken while waiting asked for.
struct Event_Take {
    bool draw = false;   // anything but a wake post: every input and window event draws
    bool typed = false;  // a key, typed text or a click: the caret restarts its blinking
};

// Returns false when the loop must end (quit, or the window's close button). A close from the
// window manager asks first when work is pending; a quit signal never asks.
bool _take_event(App& app, Imgui_Input_Queue& input, SDL_Event& event, Event_Take* take, Gl_Present& present) {
    if (event.type == g_wake_event) return true;
    // A modifier alone shows nothing: it waits in the queue for the key or click it prepares, whose
    // frame the modifier's own frame would otherwise hold back by a display interval.
    if (!imgui_input_is_modifier_event(event)) take->draw = true;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) gl_present_lost(present);
    if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) {
        _take_drop(app, event);
        return true;
    }
    if (event.type == SDL_KEYDOWN || event.type == SDL_TEXTINPUT || event.type == SDL_MOUSEBUTTONDOWN)
        take->typed = true;
    imgui_input_push(input, event);  // in order with all other input (libs/imgui/imgui_input.h)
    const bool close =
        event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
    return !(close && (window_quit_signalled() || app_close_requested(app)));
}

// Draws the frame and shows it; false when it could not be shown and the next frame is due now.
bool _draw_frame(App& app, SDL_Window* window, Gl_Present& present) {
    int pixel_w = 0, pixel_h = 0;
    SDL_GL_GetDrawableSize(window, &pixel_w, &pixel_h);
    if (gl_present_prepare(present, window, pixel_w, pixel_h)) gl_forget_frame();
    const Gl_Damage_Rect changed = gl_render_frame(ImGui::GetDrawData(), theme_col_window_bg, present.in_place);
    if (app.screenshot_pending) {
        app.screenshot_pending = false;
        // The back buffer still holds this frame, so the file shows exactly what was drawn.
        if (pixel_w >= 1 && pixel_h >= 1 && !app.screenshot_path.empty()) {
            gl_save_screenshot_png(app.screenshot_path, pixel_w, pixel_h);
        }
    }
    return gl_present_frame(present, window, changed, pixel_w, pixel_h);
}

// The display's refresh interval, the loop's fastest pace (60 Hz when the display does not say).
int64_t _display_interval_ns(SDL_Window* window) {
    SDL_DisplayMode mode{};
    int index = SDL_GetWindowDisplayIndex(window);
    if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate >= 24)
        return 1'000'000'000 / mode.refresh_rate;
    return frame_default_display_interval_ns;
}

// What the loop checks without drawing, and the draws it owes for them: the notice's expiry, the
// clipboard watch's next look, a text field's caret blink. Returns the next moment to look.
int64_t _timed_checks(App& app, int64_t now) {
    int64_t next = frame_never;
    const int64_t wall = app_now_ns();
    if (_notice_visible(app, wall)) frame_animate_at(g_frame_clock, now + (app.notice_time + app_notice_duration_ns - wall));
    if (app_clipboard_watch_active(app)) next = now + std::max<int64_t>(0, app.clip_last_poll + app_clipboard_poll_ns - wall);
    return next;
}

// A text field's caret blinks for a while after the last input, then stays lit, so a focused but
// untouched field does not keep the loop drawing. Set before each frame; after it, the frame the
// blink owes next: its next turn, or the end of blinking (which shows the caret lit).
bool _caret_blinks(int64_t now, int64_t last_input) { return now - last_input < app_caret_blink_ns; }

void _caret_next_frame(int64_t now, int64_t last_input) {
    if (!_caret_blinks(now, last_input)) return;
    const float turn = imgui_caret_next_toggle();
    if (turn < 0.0f) return;
    const int64_t at = std::min(now + int64_t(double(turn) * 1e9), last_input + app_caret_blink_ns);
    frame_animate_at(g_frame_clock, at + app_caret_turn_slack_ns);
}

// A scale change builds the fonts on the font thread while frames go on with the old ones; the
// new atlas is swapped in between frames (the atlas may not change while a UI frame is open).
void _swap_in_fonts(App& app, bool& building) {
    if (app.fonts_dirty) {
        theme_fonts_start(app.ui_scale, theme_font_cache_dir);
        app.fonts_dirty = false;
        building = true;
    }
    if (!building || !theme_fonts_ready()) return;
    building = false;
    if (theme_fonts_take(app.ui_scale)) gl_create_font_texture();
    else app.fonts_dirty = true;  // the scale moved again while it built
}

// The saved user scale, read before the App exists so the fonts can be built while the window opens.
float _saved_user_scale() {
    Config config = config_load(config_path_default());
    const float user_scale = config.user_scale;
    config_destroy(config);
    return user_scale;
}

// Sleeps on SDL's queue until a frame is due: input and window events and posted changes at once,
// progress at most about ten times a second, animations when they ask, never faster than the
// display. Screenshot runs draw every frame as before, so their frame count means the same.
void _run_frames(App& app, SDL_Window* window) {
    Imgui_Input_Queue input;
    Gl_Present present;
    gl_present_start(present, window);
    Frame_Clock& clock = g_frame_clock;
    clock = Frame_Clock{};
    clock.display_interval_ns = _display_interval_ns(window);
    // The caret starts lit and still: a window nobody has touched yet stays idle.
    int64_t last_input = frame_now_ns() - app_caret_blink_ns;
    bool fonts_building = false;
    for (;;) {
        Event_Take take;
        if (!input.pending.empty()) clock.change_pending = true;  // input that waited is due now
        for (;;) {
            const bool hidden = (SDL_GetWindowFlags(window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
            int64_t now = frame_now_ns();
            const int64_t check_at = _timed_checks(app, now);
            if (app.screenshot_mode || app.fonts_dirty) clock.change_pending = true;
            frame_note_wake(clock, wake_take());
            if (take.draw) frame_note_input(clock);
            int64_t due = frame_next_due_ns(clock, hidden);
            if (due <= now) break;
            if (now >= check_at && app_idle_checks(app)) {
                clock.change_pending = true;
                continue;
            }
            // Idle for a while: what the renderer keeps between frames and the heap's free pages go back.
            const int64_t release_at = frame_idle_release_at_ns(clock, gl_idle_release_pending());
            if (now >= release_at) {
                gl_idle_release();
                platform_release_free_memory();
                continue;
            }
            const int64_t wake_at = std::min({due, check_at, release_at});
            const int64_t wait_ns = wake_at == frame_never ? -1 : std::max<int64_t>(0, wake_at - now);
            // Whole milliseconds rounded up, so a wait never ends just before its moment.
            const int timeout = wait_ns < 0 ? -1 : int(std::min<int64_t>((wait_ns + 999'999) / 1'000'000, 1'000'000));
            SDL_Event event;
            bool got = timeout < 0 ? SDL_WaitEvent(&event) != 0 : SDL_WaitEventTimeout(&event, timeout) != 0;
            if (got && !_take_event(app, input, event, &take, present)) return;
            while (SDL_PollEvent(&event))
                if (!_take_event(app, input, event, &take, present)) return;
            if (take.typed) last_input = frame_now_ns();
        }
        _swap_in_fonts(app, fonts_building);
        if (g_gl_renderer.program == 0) gl_init();
        ImGui::GetIO().ConfigInputTextCursorBlink = _caret_blinks(frame_now_ns(), last_input);
        ImGui_ImplSDL2_NewFrame();
        imgui_input_frame(input);  // after the backend, whose mouse reading it replaces
        ImGui::NewFrame();
        app_update(app, window);
        ImGui::Render();
        const bool shown = _draw_frame(app, window, present);
        frame_drawn(clock, frame_now_ns());
        frame_note_unsettled(clock, imgui_windows_unsettled());
        if (!shown) clock.change_pending = true;
        _caret_next_frame(frame_now_ns(), last_input);
        if (app.quit_requested || window_quit_signalled()) return;
    }
}

int _main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    // A later start hands its links to the running program before it makes a window of its own.
    Instance_Server instance;
    if (app_instance_claim(instance, args) == Instance_Claim::Handed_Over) return 0;
    window_catch_quit_signals();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "Failed to initialize SDL3: %s\n", SDL_GetError());
        return 0;
    }
    const char* allow = std::getenv("VANTLE_ALLOW_INVISIBLE_VIDEO");
    const char* refused =
        window_refuse_video_driver(SDL_GetCurrentVideoDriver(), allow != nullptr && std::string(allow) == "1");
    if (*refused != '\0') {
        std::fprintf(stderr, "Vantle cannot start: %s.\n", refused);
        SDL_Quit();
        return 0;
    }
    gl_set_context_attributes();
    const float scale = window_display_scale(nullptr);
    // The fonts build on their own thread (or come from the atlas cache) while the window and its
    // GL context are made.
    const std::string data_dir = platform_app_data_dir();
    theme_font_cache_dir = data_dir.empty() ? std::string() : platform_join(data_dir, "cache");
    theme_font_builder_program = platform_exe_path();  // a scale change's new atlas is built by it
    theme_fonts_start(_saved_user_scale() * window_sanitize_scale(scale), theme_font_cache_dir);
    // App grows to hold the module records; it lives on the heap, value-initialised. The database
    // is opened meanwhile too.
    auto app = std::make_unique<App>();
    app_persist_begin(*app, args);
    const Window_Size size = _opening_size(scale);
    SDL_Window* window =
        SDL_CreateWindow("Vantle - Studio Media Downloader", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         size.width, size.height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        std::fprintf(stderr, "Failed to create SDL3 window: %s\n", SDL_GetError());
        app_persist_abandon(*app);
        theme_fonts_drop();
        SDL_Quit();
        return 0;
    }
    platform_window_created();
    _set_window_icon(window);
    SDL_SetWindowMinimumSize(window, size.min_width, size.min_height);
    SDL_GLContext gl_context = SDL_GL_CreateContext(window);
    if (!gl_context) {
        std::fprintf(stderr, "Failed to create OpenGL context: %s\n", SDL_GetError());
        app_persist_abandon(*app);
        theme_fonts_drop();
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 0;
    }
    SDL_GL_MakeCurrent(window, gl_context);
    // Where the display allows it the swap also waits for its refresh.
    SDL_GL_SetSwapInterval(1);
    gl_load_procs(SDL_GL_GetProcAddress);
    window_build_gl_program_apart(window, gl_context);

    theme_fonts_wait();  // the build allocates through the UI library: done before its context exists
    IMGUI_CHECKVERSION();
    ImGuiContext* ui_context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ImGui_ImplSDL2_InitForOpenGL(window, gl_context);
    io.BackendRendererName = gl_renderer_name;
    gl_init();

    app_init(*app, window, args);
    g_wake_event = SDL_RegisterEvents(1);
    if (g_wake_event == uint32_t(-1)) g_wake_event = 0;
    wake_set_handler(_push_wake_event);
    app_instance_start(*app, instance, args);
    _run_frames(*app, window);
    instance_shutdown(instance);
    wake_set_handler(nullptr);
    theme_fonts_drop();  // a scale change's build may still run; it must end before the UI context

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
    // The engine commands need no display and end before any window code runs.
    const vantle::Engine_Cli_Command command =
        vantle::engine_cli_command(std::vector<std::string>(argv, argv + argc));
    if (command != vantle::Engine_Cli_Command::None) return vantle::engine_cli_run(command);
    const int built = vantle::theme_font_build_command(std::vector<std::string>(argv, argv + argc));
    if (built >= 0) return built;
    vantle::_main(argc, argv);
    return 0;
}
