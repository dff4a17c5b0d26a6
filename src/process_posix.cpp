// Child processes on POSIX systems: fork and exec without a shell, one merged non-blocking
// output pipe, a process group per child, and a guard process that ends the group with us.
#include "process_win.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <climits>

#include "platform_win.h"

extern char** environ;

namespace vantle {

// How one started child is kept in the record:
//   process     the child's pid, which is also the id of its new process group;
//   job         the pid of its guard, a forked helper that joined the child's group. The guard
//               waits for Vantle's death (pidfd, or a parent-pid poll where pidfds are missing)
//               and then SIGKILLs the group, so children die with us even when we are
//               SIGKILLed (a parent-death signal would fire when the starting thread ends).
//               Because the guard is our child and stays unreaped until close, the group id
//               cannot be reused while the record is open, so a group kill never hits a stranger;
//   stdout_read the read end of the merged output pipe, non-blocking and close-on-exec.

static bool _valid(Os_Handle h) { return h != 0 && h != static_cast<Os_Handle>(-1); }

static void _close_fd(int fd) {
    if (fd >= 0) ::close(fd);
}

// Keeps our descriptors away from 0..2 so the child's dup2 calls cannot clobber one another
// when Vantle itself was started with a standard stream closed.
static int _above_stdio(int fd) {
    if (fd < 0 || fd > 2) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

static bool _make_pipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    fds[0] = _above_stdio(fds[0]);
    fds[1] = _above_stdio(fds[1]);
    if (fds[0] < 0 || fds[1] < 0) {
        _close_fd(fds[0]);
        _close_fd(fds[1]);
        return false;
    }
    return true;
}

static void _mark_cloexec_from(int first) {
#if defined(SYS_close_range)
    const unsigned close_range_cloexec = 1U << 2;  // Linux 5.11; older kernels take the loop
    if (syscall(SYS_close_range, first, ~0U, close_range_cloexec) == 0) return;
#endif
    long max_fd = sysconf(_SC_OPEN_MAX);
    if (max_fd < 0 || max_fd > 65536) max_fd = 65536;
    for (int fd = first; fd < max_fd; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
}

static void _close_all_except(int keep) {
#if defined(SYS_close_range)
    bool ok = true;
    if (keep > 0) ok = syscall(SYS_close_range, 0, keep - 1, 0) == 0;
    if (ok && syscall(SYS_close_range, keep + 1, ~0U, 0) == 0) return;
#endif
    long max_fd = sysconf(_SC_OPEN_MAX);
    if (max_fd < 0 || max_fd > 65536) max_fd = 65536;
    for (int fd = 0; fd < max_fd; ++fd) {
        if (fd != keep) ::close(fd);
    }
}

static void _write_errno(int fd, int err) {
    ssize_t r;
    do {
        r = ::write(fd, &err, sizeof err);
    } while (r < 0 && errno == EINTR);
}

struct _Child_Plan {
    const char* path = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    const char* working_dir = nullptr;  // null: inherit
    int stdin_fd = -1;                   // -1: the child gets no standard input
    int out_w = -1;
    int go_r = -1;
    int err_w = -1;
};

// Runs in the forked child: only async-signal-safe calls from here to exec.
[[noreturn]] static void _child_exec(const _Child_Plan& plan) {
    setpgid(0, 0);
    // Held until the guard exists, like a suspended start; end of input means the parent died.
    char go = 0;
    ssize_t r;
    do {
        r = ::read(plan.go_r, &go, 1);
    } while (r < 0 && errno == EINTR);
    if (r != 1) _exit(127);

    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Ignored signals survive exec; give the tool the defaults it expects.
    const int reset[] = {SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGTERM, SIGHUP};
    for (int sig : reset) signal(sig, SIG_DFL);

    if (plan.working_dir != nullptr && chdir(plan.working_dir) != 0) {
        _write_errno(plan.err_w, errno);
        _exit(127);
    }
    if (plan.stdin_fd >= 0) {
        dup2(plan.stdin_fd, 0);
    } else {
        ::close(0);
    }
    dup2(plan.out_w, 1);
    dup2(plan.out_w, 2);
    // Nothing of ours beyond the three standard streams may reach the tool.
    _mark_cloexec_from(3);
    execve(plan.path, plan.argv, plan.envp);
    _write_errno(plan.err_w, errno);
    _exit(127);
}

static int _open_self_pidfd() {
#if defined(SYS_pidfd_open)
    int fd = static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0));
    if (fd >= 0) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        return fd;
    }
#endif
    return -1;
}

// Runs in the forked guard: waits for Vantle's death, then ends the child's whole group.
[[noreturn]] static void _guard_main(pid_t group, pid_t owner, int owner_pidfd) {
    setpgid(0, group);
    _close_all_except(owner_pidfd);
    if (owner_pidfd >= 0) {
        struct pollfd pfd = {owner_pidfd, POLLIN, 0};
        for (;;) {
            int n = poll(&pfd, 1, -1);
            if (n > 0 || (n < 0 && errno != EINTR)) break;
        }
    } else {
        // Without pidfds: an orphaned guard is handed to another parent.
        struct timespec step = {0, 200 * 1000 * 1000};
        while (getppid() == owner) nanosleep(&step, nullptr);
    }
    kill(-group, SIGKILL);
    _exit(0);
}

static void _reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// The guard normally died with the group kill; this also covers one that could not join it.
static void _end_guard(pid_t guard) {
    if (guard <= 0) return;
    kill(guard, SIGKILL);
    _reap(guard);
}

static std::string _resolve_program(const std::string& program) {
    if (program.empty()) return {};
    if (program.find('/') != std::string::npos) return program;
    Find_Result found = platform_find_in_path(program);
    return found.found ? found.path : std::string();
}

// Blocks until the child has exec'd (the close-on-exec pipe closes) or reported its errno.
static int _read_exec_error(int err_r) {
    int err = 0;
    size_t got = 0;
    while (got < sizeof err) {
        ssize_t r = ::read(err_r, reinterpret_cast<char*>(&err) + got, sizeof err - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    return got == sizeof err ? (err != 0 ? err : EINVAL) : 0;
}

bool win_process_start(const std::vector<std::string>& args, const std::string& working_dir,
                       Tracked_Process& out) {
    out = Tracked_Process{};
    if (args.empty()) return false;
    std::string path = _resolve_program(args[0]);
    if (path.empty()) return false;

    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int out_fds[2], go_fds[2], err_fds[2];
    if (!_make_pipe(out_fds)) return false;
    if (!_make_pipe(go_fds)) {
        _close_fd(out_fds[0]);
        _close_fd(out_fds[1]);
        return false;
    }
    if (!_make_pipe(err_fds)) {
        for (int fd : {out_fds[0], out_fds[1], go_fds[0], go_fds[1]}) _close_fd(fd);
        return false;
    }
    int devnull = _above_stdio(::open("/dev/null", O_RDONLY | O_CLOEXEC));

    _Child_Plan plan;
    plan.path = path.c_str();
    plan.argv = argv.data();
    plan.envp = environ;
    plan.working_dir = working_dir.empty() ? nullptr : working_dir.c_str();
    plan.stdin_fd = devnull;
    plan.out_w = out_fds[1];
    plan.go_r = go_fds[0];
    plan.err_w = err_fds[1];

    pid_t pid = fork();
    if (pid == 0) _child_exec(plan);

    _close_fd(out_fds[1]);
    _close_fd(go_fds[0]);
    _close_fd(err_fds[1]);
    _close_fd(devnull);
    if (pid < 0) {
        for (int fd : {out_fds[0], go_fds[1], err_fds[0]}) _close_fd(fd);
        return false;
    }
    // Both sides set the group, so it exists whichever runs first; the child waits for "go".
    setpgid(pid, pid);
    if (getpgid(pid) != pid) {
        // Without its own group the child could not be killed as a whole: refuse to run it.
        kill(pid, SIGKILL);
        _reap(pid);
        for (int fd : {out_fds[0], go_fds[1], err_fds[0]}) _close_fd(fd);
        return false;
    }

    pid_t owner = getpid();
    int owner_pidfd = _open_self_pidfd();
    pid_t guard = fork();
    if (guard == 0) _guard_main(pid, owner, owner_pidfd);
    _close_fd(owner_pidfd);
    if (guard > 0) {
        setpgid(guard, pid);
    } else {
        guard = 0;  // like a failed job: the child runs without the guard
    }

    ssize_t w;
    do {
        w = ::write(go_fds[1], "g", 1);
    } while (w < 0 && errno == EINTR);
    _close_fd(go_fds[1]);
    int exec_error = _read_exec_error(err_fds[0]);
    _close_fd(err_fds[0]);

    if (exec_error != 0 || w != 1) {
        kill(-pid, SIGKILL);
        _reap(pid);
        _end_guard(guard);
        _close_fd(out_fds[0]);
        return false;
    }

    fcntl(out_fds[0], F_SETFL, fcntl(out_fds[0], F_GETFL) | O_NONBLOCK);
    out.process = pid;
    out.job = guard;
    out.stdout_read = out_fds[0];
    return true;
}

Process_Read_Result win_process_read(Tracked_Process& p, char* buf, size_t len) {
    if (p.stdout_eof || !_valid(p.stdout_read)) return {0, true};
    if (buf == nullptr || len == 0) return {0, false};
    for (;;) {
        ssize_t n = ::read(static_cast<int>(p.stdout_read), buf, len);
        if (n > 0) return {static_cast<size_t>(n), false};
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return {0, false};
        // End of data: every writer (the child and whatever inherited the pipe) is gone.
        p.stdout_eof = true;
        return {0, true};
    }
}

void win_process_wait_output(Tracked_Process& p, int timeout_ms) {
    if (p.stdout_eof || !_valid(p.stdout_read)) return;
    pollfd fd{static_cast<int>(p.stdout_read), POLLIN, 0};
    (void)poll(&fd, 1, timeout_ms);  // an interrupted wait only ends early
}

int win_process_wait(Tracked_Process& p) {
    if (p.exited) return p.exit_code;
    if (!_valid(p.process)) return -1;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(static_cast<pid_t>(p.process), &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return -1;
    int code = -1;
    if (WIFEXITED(status)) {
        code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // A kill reports 1, as a terminated job does; other signals read like a shell's 128+n.
        code = WTERMSIG(status) == SIGKILL ? 1 : 128 + WTERMSIG(status);
    }
    p.exit_code = code;
    p.exited = true;
    return code;
}

void win_process_kill(Tracked_Process& p) {
    if (_valid(p.process)) kill(-static_cast<pid_t>(p.process), SIGKILL);
}

void win_process_close(Tracked_Process& p) {
    if (_valid(p.stdout_read)) ::close(static_cast<int>(p.stdout_read));
    p.stdout_read = 0;
    pid_t pid = _valid(p.process) ? static_cast<pid_t>(p.process) : 0;
    pid_t guard = _valid(p.job) ? static_cast<pid_t>(p.job) : 0;
    // The group id is safe to signal while the child is unreaped or the guard holds the group.
    if (pid > 0 && (!p.exited || guard > 0)) kill(-pid, SIGKILL);
    if (pid > 0 && !p.exited) _reap(pid);
    _end_guard(guard);
    p.process = 0;
    p.job = 0;
}

std::string win_process_shell_line(const std::vector<std::string>& args) { return _build_posix_shell_line(args); }

}  // namespace vantle
