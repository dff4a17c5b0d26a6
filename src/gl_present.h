// How a drawn frame reaches the window. A software GL driver shows a frame by copying the back
// buffer into the window, all of it at every swap. Where the driver can copy a part of it instead
// (GLX_MESA_copy_sub_buffer), frames are never swapped: the back buffer then keeps the last frame,
// the renderer redraws only what changed straight into it, and only the changed part is copied.
// Elsewhere frames are swapped as usual and the renderer keeps a picture of its own.
#pragma once
#include "gl_damage.h"

struct SDL_Window;

namespace vantle {

using Gl_Copy_Sub_Buffer = void (*)(void* display, unsigned long drawable, int x, int y, int width, int height);

struct Gl_Present {
    bool in_place = false;  // frames are drawn into the back buffer and copied from it in part
    void* display = nullptr;
    unsigned long drawable = 0;
    Gl_Copy_Sub_Buffer copy_sub_buffer = nullptr;
    bool whole_next = true;  // the window does not show the last frame (first frame, exposed)
    int fb_w = 0, fb_h = 0;  // the size the driver's buffers were last made for
    bool renew = false;      // a copy failed: the driver's buffers must be made anew
};

// Decides how frames reach `window`, whose GL context is current and whose renderer is loaded.
void gl_present_start(Gl_Present& present, SDL_Window* window);
// Before drawing a fb_w x fb_h frame. True when it must be drawn whole: in place, the driver takes
// a new window size only at a swap, and its back buffer holds nothing of the last frame after it.
bool gl_present_prepare(Gl_Present& present, SDL_Window* window, int fb_w, int fb_h);
// Shows the frame just drawn into a fb_w x fb_h framebuffer; `changed` bounds where it differs
// from the last one (empty: nowhere). False when it could not be shown (the window changed size
// under it): the next frame must then be drawn.
bool gl_present_frame(Gl_Present& present, SDL_Window* window, const Gl_Damage_Rect& changed, int fb_w, int fb_h);
// The window lost what it showed (it was covered and is exposed again): the next frame shows all
// of it.
void gl_present_lost(Gl_Present& present);

// Whether a GL_RENDERER string names a software rasteriser, whose swap is a copy of the whole window.
bool gl_present_software_renderer(const char* renderer);

}  // namespace vantle
