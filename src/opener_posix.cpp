// Open, Play and Reveal on Linux and other POSIX systems: xdg-open and the freedesktop file
// manager service, started fully detached by a hand-off thread; a one-byte answer on a pipe says
// whether they worked, and a reaper thread reads it.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "opener.h"
#include "platform_win.h"
#include "process_posix.h"
#include "wake.h"

namespace vantle {

namespace {

// The answer byte: 0 when a program took the target, 2 when the target is gone, else what failed.
constexpr unsigned char _answer_ok = 0;
constexpr unsigned char _answer_gone = 2;

std::vector<char*> _argv_of(const std::vector<std::string>& v) {
    std::vector<char*> out;
    for (const auto& s : v) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

// Starts argv (found on the search path) in a session of its own, so the player or file manager
// outlives Vantle, with its standard streams on /dev/null and no descriptor of ours, and waits for
// it; its exit status, 127 when it could not be started.
int _run_and_wait(std::vector<char*>& argv) {
    const Find_Result found = platform_find_in_path(argv[0]);
    if (!found.found) return 127;
    Process_Spawn_Plan plan;
    plan.path = found.path.c_str();
    plan.argv = argv.data();
    plan.new_session = true;
    const pid_t p = process_spawn(plan);
    if (p <= 0) return 127;
    int status = 0;
    while (waitpid(p, &status, 0) < 0)
        if (errno != EINTR) return 127;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// The hand-off, on a thread of its own: checks the target is there, runs the first program and,
// when it fails, the fallback, then writes the answer and closes its end. The reaper may have
// closed the other end at shutdown: SIGPIPE is blocked here, so the write fails instead.
void _hand_off(std::string must_exist, std::vector<std::string> first, std::vector<std::string> fallback,
               int answer_fd) {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    std::vector<char*> argv1 = _argv_of(first);
    std::vector<char*> argv2 = _argv_of(fallback);
    unsigned char answer = _answer_ok;
    if (access(must_exist.c_str(), F_OK) != 0) {
        answer = _answer_gone;
    } else {
        int code = _run_and_wait(argv1);
        if (code != 0 && argv2.size() > 1) code = _run_and_wait(argv2);
        answer = code == 0 ? _answer_ok : static_cast<unsigned char>(code > 255 || code == 0 ? 1 : code);
    }
    ssize_t ignored = write(answer_fd, &answer, 1);
    (void)ignored;
    close(answer_fd);
}

// Starts the hand-off; returns the read end of its answer pipe, -1 when nothing could be started.
// The thread is not joined: an opener run in the foreground (a player started by xdg-open) may
// last as long as the player, and at exit it is simply dropped, the player living on.
int _spawn_watched(const std::string& must_exist, const std::vector<std::string>& first,
                   const std::vector<std::string>& fallback) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    try {
        std::thread(_hand_off, must_exist, first, fallback, fds[1]).detach();
    } catch (const std::system_error&) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    return fds[0];
}

void _wake_reaper(int fd) {
    const char byte = 1;
    if (fd >= 0) {
        ssize_t ignored = write(fd, &byte, 1);
        (void)ignored;
    }
}

// Reads one answer; true when it says the hand-off worked. An end without an answer means the
// hand-off died before it could say: counted as a failure.
bool _answer_ok_from(int fd) {
    unsigned char answer = 1;
    ssize_t n;
    do n = read(fd, &answer, 1);
    while (n < 0 && errno == EINTR);
    return n == 1 && answer == _answer_ok;
}

void _reaper_proc(Opener* o) {
    for (;;) {
        std::vector<pollfd> fds;
        {
            std::lock_guard<std::mutex> hold(o->lock);
            if (o->stopping) return;
            fds.push_back({o->wake_fds[0], POLLIN, 0});
            for (const Opener_Watch& w : o->watching) fds.push_back({w.fd, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
        if (fds[0].revents) {
            char drain[64];
            ssize_t ignored = read(fds[0].fd, drain, sizeof drain);
            (void)ignored;
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            const bool ok = _answer_ok_from(fds[i].fd);
            {
                // The watch ends and its failure is recorded in one step: whoever sees no watch
                // left sees every failure.
                std::lock_guard<std::mutex> hold(o->lock);
                for (auto it = o->watching.begin(); it != o->watching.end(); ++it)
                    if (it->fd == fds[i].fd) {
                        if (!ok) o->failed.push_back(std::move(it->name));
                        o->watching.erase(it);
                        break;
                    }
            }
            close(fds[i].fd);
            if (!ok) wake_post();
        }
    }
}

// Follows a started hand-off; the reaper starts with the first one.
void _watch(Opener& o, int fd, const std::string& path) {
    if (fd < 0) {
        _opener_failed(o, _opener_display_name(path));
        return;
    }
    int wake = -1;
    {
        std::lock_guard<std::mutex> hold(o.lock);
        if (o.stopping) {
            close(fd);
            return;
        }
        if (!o.reaper.joinable()) {
            if (pipe2(o.wake_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
                o.wake_fds[0] = o.wake_fds[1] = -1;
                close(fd);
                return;
            }
            try {
                o.reaper = std::thread(_reaper_proc, &o);
            } catch (const std::system_error&) {
                close(fd);
                return;
            }
        }
        o.watching.push_back({fd, _opener_display_name(path)});
        wake = o.wake_fds[1];
    }
    _wake_reaper(wake);
}

std::string _folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string _file_uri(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

void opener_open(Opener& opener, const std::string& path) {
    if (path.empty()) return;
    _watch(opener, _spawn_watched(path, {"xdg-open", path}, {}), path);
}

void opener_reveal(Opener& opener, const std::string& path) {
    if (path.empty()) return;
    const int fd = _spawn_watched(path,
                                  {"dbus-send", "--session", "--print-reply", "--reply-timeout=5000",
                                   "--dest=org.freedesktop.FileManager1", "--type=method_call",
                                   "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
                                   "array:string:" + _file_uri(path), "string:"},
                                  {"xdg-open", _folder_of(path)});
    _watch(opener, fd, path);
}

void opener_shutdown(Opener& opener) {
    std::thread reaper;
    int wake = -1;
    {
        std::lock_guard<std::mutex> hold(opener.lock);
        opener.stopping = true;
        reaper = std::move(opener.reaper);
        wake = opener.wake_fds[1];
    }
    _wake_reaper(wake);
    if (reaper.joinable()) reaper.join();
    std::lock_guard<std::mutex> hold(opener.lock);
    for (const Opener_Watch& w : opener.watching) close(w.fd);
    opener.watching.clear();
    opener.failed.clear();
    for (int& fd : opener.wake_fds) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    opener.stopping = false;
}

}  // namespace vantle
