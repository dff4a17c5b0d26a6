/* Preloaded into the program by the window benchmarks (bench/window_lib.sh): writes a line for
 * every frame shown ("swap NS": a buffer swap, or the copy of a frame's changed part where the
 * program draws in place), for every SDL event pushed from a thread other than the one that
 * swaps ("post NS": a worker's wake) and for every key press the loop takes, modifiers aside
 * ("key NS"), to the file named by VANTLE_BENCH_STAMPS. NS is CLOCK_REALTIME in nanoseconds,
 * the clock of `date +%s%N`, so the scripts can set these moments against their own (a key sent,
 * a tool started or ended). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static FILE* _out;
static pthread_mutex_t _out_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_t _swapper;
static int _have_swapper;

static void _stamp(const char* what) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    pthread_mutex_lock(&_out_lock);
    if (!_out) {
        const char* path = getenv("VANTLE_BENCH_STAMPS");
        _out = fopen(path ? path : "/dev/null", "a");
    }
    if (_out) {
        fprintf(_out, "%s %lld\n", what, (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
        fflush(_out);
    }
    pthread_mutex_unlock(&_out_lock);
}

void SDL_GL_SwapWindow(void* window) {
    static void (*real)(void*);
    if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    _swapper = pthread_self();
    _have_swapper = 1;
    real(window);
    _stamp("swap");
}

/* SDL_Event starts with its type; 0x300 is SDL_KEYDOWN. The key's scancode follows the type,
 * timestamp, window id and four bytes of state (SDL_KeyboardEvent); Ctrl, Shift, Alt and the
 * system key (224-231) only prepare a shortcut, whose key is the press that counts. */
static void _note_key(int got, const void* event) {
    if (!got || !event || *(const unsigned*)event != 0x300u) return;
    const int scancode = *(const int*)((const char*)event + 16);
    if (scancode < 224 || scancode > 231) _stamp("key");
}

int SDL_WaitEvent(void* event) {
    static int (*real)(void*);
    if (!real) real = (int (*)(void*))dlsym(RTLD_NEXT, "SDL_WaitEvent");
    const int r = real(event);
    _note_key(r, event);
    return r;
}

int SDL_WaitEventTimeout(void* event, int timeout) {
    static int (*real)(void*, int);
    if (!real) real = (int (*)(void*, int))dlsym(RTLD_NEXT, "SDL_WaitEventTimeout");
    const int r = real(event, timeout);
    _note_key(r, event);
    return r;
}

int SDL_PollEvent(void* event) {
    static int (*real)(void*);
    if (!real) real = (int (*)(void*))dlsym(RTLD_NEXT, "SDL_PollEvent");
    const int r = real(event);
    _note_key(r, event);
    return r;
}

int SDL_PushEvent(void* event) {
    static int (*real)(void*);
    if (!real) real = (int (*)(void*))dlsym(RTLD_NEXT, "SDL_PushEvent");
    const int r = real(event);
    if (_have_swapper && !pthread_equal(pthread_self(), _swapper)) _stamp("post");
    return r;
}

/* Frames drawn in place are shown by glXCopySubBufferMESA, which the program looks up by name. */
typedef void (*copy_sub_buffer_fn)(void*, unsigned long, int, int, int, int);
static copy_sub_buffer_fn _real_copy_sub_buffer;

static void _copy_sub_buffer(void* display, unsigned long drawable, int x, int y, int w, int h) {
    _swapper = pthread_self();
    _have_swapper = 1;
    _real_copy_sub_buffer(display, drawable, x, y, w, h);
    _stamp("swap");
}

void* SDL_GL_GetProcAddress(const char* name) {
    static void* (*real)(const char*);
    if (!real) real = (void* (*)(const char*))dlsym(RTLD_NEXT, "SDL_GL_GetProcAddress");
    void* found = real(name);
    if (found && strcmp(name, "glXCopySubBufferMESA") == 0) {
        _real_copy_sub_buffer = (copy_sub_buffer_fn)found;
        return (void*)_copy_sub_buffer;
    }
    return found;
}
