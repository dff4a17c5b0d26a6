// SIGTERM and SIGINT on POSIX systems: the handler only writes a byte to a pipe (the one thing it
// may safely do); a watcher thread turns it into the flag and an SDL quit event that wakes the loop.
#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "window.h"

namespace vantle {

namespace {

int _pipe_fds[2] = {-1, -1};
std::atomic<bool> _signalled{false};

void _on_signal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(_pipe_fds[1], &byte, 1);
    errno = saved;
}

void _watch() {
    char byte = 0;
    for (;;) {
        ssize_t n = read(_pipe_fds[0], &byte, 1);
        if (n == 1) break;
        if (n < 0 && errno == EINTR) continue;
        return;
    }
    _signalled.store(true);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

}  // namespace

void window_catch_quit_signals() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (_pipe_fds[0] >= 0 || pipe2(_pipe_fds, O_CLOEXEC) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = _on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // Lives as long as the process; a process that ends takes it along.
    std::thread(_watch).detach();
}

bool window_quit_signalled() { return _signalled.load(); }

}  // namespace vantle
