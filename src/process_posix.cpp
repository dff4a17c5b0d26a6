// Child processes on POSIX systems: spawned without a shell, one merged non-blocking output pipe,
// a process group per child, and a guard process that ends the group with us.
#include "process_win.h"
#include "process_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform_win.h"

extern char** environ;

namespace vantle {

// How one started child is kept in the record:
//   process     the child's pid;
//   job         the pid of its guard, which leads the process group the child was started in.
//               The guard waits for Vantle's death and then SIGKILLs the group, so children die
//               with us even when we are SIGKILLed (a parent-death signal would fire when the
//               starting thread ends). Because the guard is our child and stays unreaped until
//               close, the group id cannot be reused while the record is open, so a group kill
//               never hits a stranger. Without a guard the child leads a group of its own;
//   stdout_read the read end of the merged output pipe, non-blocking and close-on-exec.
//
// Both are started with posix_spawn, which does not copy our address space: a forked copy of the
// window would cost milliseconds of page-table copying per start, and a guard that stayed a forked
// copy would keep an old copy of every page the window writes while the child runs.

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

// The read end of a pipe whose write end only this process holds (close-on-exec, and every child
// starts with descriptors 0..2 only): it reads end of file once Vantle has died, however it died.
// Made when the program loads and kept open for its life (the write end on purpose, unnamed);
// -1 when it could not be made.
static int _make_lifeline() {
    int fds[2];
    return _make_pipe(fds) ? fds[0] : -1;
}
static const int _lifeline_read = _make_lifeline();

// The guard reads its standard input, the lifeline, until Vantle's death ends it, then kills its
// own group. A fixed script of the system shell: nothing from outside reaches its text.
static const char* const _guard_argv[] = {"sh", "-c", "read line; kill -KILL 0", nullptr};
static const char _guard_shell[] = "/bin/sh";

pid_t process_spawn(const Process_Spawn_Plan& plan) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&actions) != 0) return -ENOMEM;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -ENOMEM;
    }
    int err = 0;
    if (plan.stdin_fd >= 0) {
        err = posix_spawn_file_actions_adddup2(&actions, plan.stdin_fd, 0);
    } else {
        err = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    for (int target : {1, 2}) {
        if (err != 0) break;
        err = plan.out_fd >= 0 ? posix_spawn_file_actions_adddup2(&actions, plan.out_fd, target)
                               : posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
    }
    if (err == 0 && plan.working_dir != nullptr) err = posix_spawn_file_actions_addchdir_np(&actions, plan.working_dir);
    // Nothing of ours beyond the three standard streams may reach the program.
    if (err == 0) err = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // A new session leads its own group already: the two cannot be asked for together.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (plan.new_session) {
        flags |= POSIX_SPAWN_SETSID;
    } else {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attr, plan.group);
    }
    posix_spawnattr_setflags(&attr, flags);
    pid_t pid = -1;
    if (err == 0) err = posix_spawn(&pid, plan.path, &actions, &attr, plan.argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return err == 0 ? pid : -err;
}

// Starts a guard leading a new group; 0 when none could be started.
static pid_t _start_guard() {
    int lifeline = _lifeline_read;
    if (lifeline < 0) return 0;
    Process_Spawn_Plan plan;
    plan.path = _guard_shell;
    plan.argv = const_cast<char* const*>(_guard_argv);
    plan.stdin_fd = lifeline;
    pid_t guard = process_spawn(plan);
    return guard > 0 ? guard : 0;
}

static void _reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// The guard normally died with the group kill; this also covers one that was never in one.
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

// The id of the group a record's child runs in.
static pid_t _group_of(const Tracked_Process& p) {
    if (_valid(p.job)) return static_cast<pid_t>(p.job);
    return _valid(p.process) ? static_cast<pid_t>(p.process) : 0;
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

    int out_fds[2];
    if (!_make_pipe(out_fds)) return false;

    // The guard comes first, so the child never runs without one.
    pid_t guard = _start_guard();
    Process_Spawn_Plan plan;
    plan.path = path.c_str();
    plan.argv = argv.data();
    plan.working_dir = working_dir.empty() ? nullptr : working_dir.c_str();
    plan.out_fd = out_fds[1];
    plan.group = guard;
    pid_t pid = process_spawn(plan);
    _close_fd(out_fds[1]);
    if (pid <= 0) {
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
    pid_t group = _group_of(p);
    if (group > 0) kill(-group, SIGKILL);
}

void win_process_close(Tracked_Process& p) {
    if (_valid(p.stdout_read)) ::close(static_cast<int>(p.stdout_read));
    p.stdout_read = 0;
    pid_t pid = _valid(p.process) ? static_cast<pid_t>(p.process) : 0;
    pid_t guard = _valid(p.job) ? static_cast<pid_t>(p.job) : 0;
    // The group id is safe to signal while its leader is unreaped: the guard until here, or
    // without one the child until it was waited for.
    if (guard > 0 || (pid > 0 && !p.exited)) kill(-_group_of(p), SIGKILL);
    if (pid > 0 && !p.exited) _reap(pid);
    _end_guard(guard);
    p.process = 0;
    p.job = 0;
}

std::string win_process_shell_line(const std::vector<std::string>& args) { return _build_posix_shell_line(args); }

}  // namespace vantle
