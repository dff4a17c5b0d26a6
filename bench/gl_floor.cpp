// The smallest program that draws the way the window does, for the memory benchmark's floor: an SDL
// window with the window's own GL context settings and shader pair (src/gl_context.h), a
// one-channel texture the size of the font atlas (swizzled to white with coverage as alpha),
// blending and scissor as the UI library asks, and one frame of two textured quads; then it gives
// back freed memory and waits for events as an idle window does (with the window's allocator
// settings). What it holds resident is what any program drawing with this GL driver pays.
//   gl_floor WIDTH HEIGHT [TEXTURE_WIDTH TEXTURE_HEIGHT]     (prints "ready" once drawn)
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>

#include "gl_context.h"

typedef struct {
    float x, y, u, v;
    unsigned int color;
} Vertex;

static GLuint shader(GLenum kind, const char *source) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, NULL);
    glCompileShader(s);
    return s;
}

int main(int argc, char **argv) {
    int w = argc > 2 ? atoi(argv[1]) : 1322, h = argc > 2 ? atoi(argv[2]) : 854;
    int tw = argc > 4 ? atoi(argv[3]) : 2048, th = argc > 4 ? atoi(argv[4]) : 1300;
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    vantle::gl_set_context_attributes();
    SDL_Window *window = SDL_CreateWindow("gl_floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (!window) return 1;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) return 1;

    GLuint program = glCreateProgram();
    glAttachShader(program, shader(GL_VERTEX_SHADER, vantle::gl_vertex_shader_source));
    glAttachShader(program, shader(GL_FRAGMENT_SHADER, vantle::gl_fragment_shader_source));
    glLinkProgram(program);

    unsigned char *pixels = static_cast<unsigned char *>(malloc((size_t)tw * th));
    for (size_t i = 0; i < (size_t)tw * th; i++) pixels[i] = (unsigned char)(i * 7);
    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, tw, th, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    free(pixels);  // the window keeps no copy either

    GLuint vao, buffers[2];
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void *)0);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void *)8);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), (void *)16);

    float fw = (float)w, fh = (float)h;
    Vertex quads[8] = {{0, 0, 0, 0, 0xff302820u},   {fw, 0, 0, 0, 0xff302820u},   {fw, fh, 0, 0, 0xff302820u},
                       {0, fh, 0, 0, 0xff302820u},  {20, 20, 0, 0, 0xffffffffu},  {620, 20, 1, 0, 0xffffffffu},
                       {620, 420, 1, 1, 0xffffffffu}, {20, 420, 0, 1, 0xffffffffu}};
    unsigned short indices[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    glBufferData(GL_ARRAY_BUFFER, sizeof quads, quads, GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STREAM_DRAW);
    const float projection[16] = {2.0f / fw, 0, 0, 0, 0, -2.0f / fh, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "Texture"), 0);
    glUniformMatrix4fv(glGetUniformLocation(program, "ProjMtx"), 1, GL_FALSE, projection);

    glViewport(0, 0, w, h);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, w, h);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawElements(GL_TRIANGLES, 12, GL_UNSIGNED_SHORT, (void *)0);
    SDL_GL_SwapWindow(window);
    glFinish();
    malloc_trim(0);
    fprintf(stderr, "ready\n");

    SDL_Event event;
    while (SDL_WaitEvent(&event))
        if (event.type == SDL_QUIT) break;
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
