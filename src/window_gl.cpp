// The renderer's shader program, built in a GL context of its own (window.h).
#include <SDL.h>

#include "gl_renderer.h"
#include "window.h"

namespace vantle {

void window_build_gl_program_apart(SDL_Window* window, void* context) {
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GLContext apart = SDL_GL_CreateContext(window);  // current once made
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (apart) gl_build_program();
    SDL_GL_MakeCurrent(window, context);
    if (apart) SDL_GL_DeleteContext(apart);
}

}  // namespace vantle
