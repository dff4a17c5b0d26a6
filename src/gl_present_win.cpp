// Presenting frames on Windows: always a swap; the renderer keeps its own picture (gl_present.h).
#include <SDL.h>

#include "gl_present.h"

namespace vantle {

void gl_present_start(Gl_Present& present, SDL_Window*) { present = Gl_Present{}; }

bool gl_present_prepare(Gl_Present&, SDL_Window*, int, int) { return false; }

bool gl_present_frame(Gl_Present& present, SDL_Window* window, const Gl_Damage_Rect&, int, int) {
    present.whole_next = false;
    SDL_GL_SwapWindow(window);
    return true;
}

}  // namespace vantle
