// Presenting frames on X11 with GLX: in part through GLX_MESA_copy_sub_buffer on a software
// renderer, else by swapping (gl_present.h).
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>

#include "gl_present.h"
#include "gl_renderer.h"

namespace vantle {

namespace {

using _Query_Extensions = const char* (*)(void* display, int screen);

bool _copy_failed = false;

int _note_copy_error(Display*, XErrorEvent*) {
    _copy_failed = true;
    return 0;
}

bool _has_extension(const char* list, const char* name) {
    const size_t n = std::strlen(name);
    for (const char* at = list; at && (at = std::strstr(at, name)) != nullptr; at += n)
        if ((at == list || at[-1] == ' ') && (at[n] == ' ' || at[n] == '\0')) return true;
    return false;
}

}  // namespace

void gl_present_start(Gl_Present& present, SDL_Window* window) {
    present = Gl_Present{};
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    const char* renderer = reinterpret_cast<const char*>(g_gl.GetString(GL_RENDERER));
    if (!gl_present_software_renderer(renderer)) return;  // a GPU's swap is cheap and paced
    auto query = reinterpret_cast<_Query_Extensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
    auto copy = reinterpret_cast<Gl_Copy_Sub_Buffer>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
    if (!query || !copy) return;
    Display* display = info.info.x11.display;
    if (!_has_extension(query(display, DefaultScreen(display)), "GLX_MESA_copy_sub_buffer")) return;
    present.in_place = true;
    present.display = display;
    present.drawable = info.info.x11.window;
    present.copy_sub_buffer = copy;
}

bool gl_present_prepare(Gl_Present& present, SDL_Window* window, int fb_w, int fb_h) {
    if (!present.in_place || (fb_w == present.fb_w && fb_h == present.fb_h && !present.renew)) return false;
    // The swap shows what the window shows already (the back buffer holds the last frame) and
    // makes the driver size its buffers to the window at the next draw.
    if (present.fb_w != 0 || present.renew) SDL_GL_SwapWindow(window);
    present.fb_w = fb_w;
    present.fb_h = fb_h;
    present.renew = false;
    present.whole_next = true;
    return true;
}

bool gl_present_frame(Gl_Present& present, SDL_Window* window, const Gl_Damage_Rect& changed, int fb_w, int fb_h) {
    if (!present.in_place) {
        SDL_GL_SwapWindow(window);
        return true;
    }
    Gl_Damage_Rect r = changed;
    if (present.whole_next) r = Gl_Damage_Rect{0, 0, fb_w, fb_h};
    present.whole_next = false;
    if (r.empty()) return true;
    // The window can change size between the driver sizing its buffers and this copy; a copy
    // beyond them is refused by the X server, whose errors end the program by default. Such an
    // error is caught here (the sync makes it arrive now), and the next frame is drawn anew.
    Display* display = static_cast<Display*>(present.display);
    _copy_failed = false;
    XErrorHandler before = XSetErrorHandler(_note_copy_error);
    // GL's rows count from the bottom.
    present.copy_sub_buffer(display, present.drawable, r.x0, fb_h - r.y1, r.x1 - r.x0, r.y1 - r.y0);
    XSync(display, False);
    XSetErrorHandler(before);
    if (!_copy_failed) return true;
    present.renew = true;
    return false;
}

}  // namespace vantle
