// Display scale on Linux and other POSIX desktops: the Xft.dpi resource of the X server the window
// is on, read fresh each time so a changed desktop setting is seen; else the drawable/window ratio.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

// X11 names that collide with ours elsewhere; nothing below needs them.
#undef None
#undef Status
#undef Bool
#undef Success

#include "window.h"

namespace vantle {

namespace {

// The RESOURCE_MANAGER property as it is now (XResourceManagerString keeps the connection-time copy).
float _xft_dpi(Display* display) {
    static std::once_flag xrm_once;
    std::call_once(xrm_once, [] { XrmInitialize(); });
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    int got = XGetWindowProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, 0, 1 << 20, False,
                                 XA_STRING, &type, &format, &count, &remaining, &data);
    if (got != 0 || !data) return 0.0f;
    float dpi = 0.0f;
    if (XrmDatabase db = XrmGetStringDatabase(reinterpret_cast<const char*>(data))) {
        char* value_type = nullptr;
        XrmValue value = {};
        if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &value_type, &value) && value.addr) {
            dpi = float(std::strtod(value.addr, nullptr));
        }
        XrmDestroyDatabase(db);
    }
    XFree(data);
    return dpi;
}

bool _is_x11() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") == 0;
}

float _x11_scale(SDL_Window* window) {
    if (window) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return 0.0f;
        return _xft_dpi(info.info.x11.display) / 96.0f;
    }
    // Before the window exists: a short connection of our own to the same server.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0.0f;
    float scale = _xft_dpi(display) / 96.0f;
    XCloseDisplay(display);
    return scale;
}

float _drawable_ratio(SDL_Window* window) {
    if (!window) return 0.0f;
    int window_w = 0, window_h = 0, pixel_w = 0, pixel_h = 0;
    SDL_GetWindowSize(window, &window_w, &window_h);
    SDL_GL_GetDrawableSize(window, &pixel_w, &pixel_h);
    return window_w > 0 ? float(pixel_w) / float(window_w) : 0.0f;
}

}  // namespace

float window_display_scale(SDL_Window* window) {
    if (_is_x11()) {
        float scale = _x11_scale(window);
        if (window_sanitize_scale(scale) == scale) return scale;  // a usable answer: kept as it is
    }
    return window_sanitize_scale(_drawable_ratio(window));
}

}  // namespace vantle
