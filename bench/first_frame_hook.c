/* Preloaded into the program by bench/first_frame.sh: stamps the SDL calls of the start-up path
 * against the launch moment (VANTLE_BENCH_T0, CLOCK_MONOTONIC ns, set by the script just before
 * exec) and ends the process when its first frame is shown, printing the phases in milliseconds.
 * A frame is shown by a buffer swap, or, where the program draws in place in the back buffer, by
 * copying part of it to the window (glXCopySubBufferMESA, which the program looks up by name).
 * The UI's start is its SDL backend's first cursor (made right after the UI context); the wait for
 * the fonts is the first thread join after the GL context (the font thread's, just before the UI
 * context is made); the App is ready when the loop registers its wake event. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double _ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const char* t0 = getenv("VANTLE_BENCH_T0");
    double start = t0 ? atof(t0) : 0;
    return ((double)ts.tv_sec * 1e9 + (double)ts.tv_nsec - start) / 1e6;
}

static double _init_in, _init_out, _window_in, _window_out, _context_out, _ui_in, _app_out, _join_in, _join_out;

int SDL_Init(unsigned flags) {
    int (*real)(unsigned) = (int (*)(unsigned))dlsym(RTLD_NEXT, "SDL_Init");
    _init_in = _ms();
    int r = real(flags);
    _init_out = _ms();
    return r;
}

void* SDL_CreateWindow(const char* title, int x, int y, int w, int h, unsigned flags) {
    void* (*real)(const char*, int, int, int, int, unsigned) =
        (void* (*)(const char*, int, int, int, int, unsigned))dlsym(RTLD_NEXT, "SDL_CreateWindow");
    _window_in = _ms();
    void* r = real(title, x, y, w, h, flags);
    _window_out = _ms();
    return r;
}

void* SDL_GL_CreateContext(void* window) {
    void* (*real)(void*) = (void* (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_CreateContext");
    void* r = real(window);
    _context_out = _ms();
    return r;
}

int pthread_join(pthread_t thread, void** result) {
    int (*real)(pthread_t, void**) = (int (*)(pthread_t, void**))dlsym(RTLD_NEXT, "pthread_join");
    if (_context_out == 0 || _join_in != 0) return real(thread, result);
    _join_in = _ms();
    int r = real(thread, result);
    _join_out = _ms();
    return r;
}

void* SDL_CreateSystemCursor(int id) {
    void* (*real)(int) = (void* (*)(int))dlsym(RTLD_NEXT, "SDL_CreateSystemCursor");
    if (_ui_in == 0) _ui_in = _ms();
    return real(id);
}

unsigned SDL_RegisterEvents(int count) {
    unsigned (*real)(int) = (unsigned (*)(int))dlsym(RTLD_NEXT, "SDL_RegisterEvents");
    unsigned r = real(count);
    if (_app_out == 0) _app_out = _ms();
    return r;
}

static void _first_frame_shown(void) {
    double now = _ms();
    fprintf(stderr,
            "first_frame %.1f ms | to main+SDL_Init %.1f | SDL_Init %.1f | to window %.1f | window %.1f | "
            "GL context %.1f | context to first swap %.1f | context to UI %.1f | of which font wait %.1f | "
            "UI and App start %.1f | first frame %.1f\n",
            now, _init_in, _init_out - _init_in, _window_in - _init_out, _window_out - _window_in,
            _context_out - _window_out, now - _context_out, _ui_in - _context_out, _join_out - _join_in,
            _app_out - _ui_in, now - _app_out);
    _exit(0);
}

void SDL_GL_SwapWindow(void* window) {
    void (*real)(void*) = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    real(window);
    _first_frame_shown();
}

typedef void (*copy_sub_buffer_fn)(void*, unsigned long, int, int, int, int);
static copy_sub_buffer_fn _real_copy_sub_buffer;

static void _copy_sub_buffer(void* display, unsigned long drawable, int x, int y, int w, int h) {
    _real_copy_sub_buffer(display, drawable, x, y, w, h);
    _first_frame_shown();
}

void* SDL_GL_GetProcAddress(const char* name) {
    void* (*real)(const char*) = (void* (*)(const char*))dlsym(RTLD_NEXT, "SDL_GL_GetProcAddress");
    void* found = real(name);
    if (found && strcmp(name, "glXCopySubBufferMESA") == 0) {
        _real_copy_sub_buffer = (copy_sub_buffer_fn)found;
        return (void*)_copy_sub_buffer;
    }
    return found;
}
