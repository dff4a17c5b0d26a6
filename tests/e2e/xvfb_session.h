// Test support for the window tests: temporary folders, child programs with a deadline and a
// private Xvfb that picks its own display number. Header-only: each e2e test is its own binary.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform_win.h"

namespace vantle_test {

using vantle::platform_delete_tree;

// In sanitizer builds the GL driver and libdbus keep allocations until exit; memory errors still fail.
inline const char* const no_leak_check = "ASAN_OPTIONS=detect_leaks=0";

struct Temp_Dir {
    std::string path;
    Temp_Dir() {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vantle_window_XXXXXX";
        char* made = mkdtemp(tmpl.data());
        path = made ? made : "";
    }
    ~Temp_Dir() { platform_delete_tree(path); }
};

struct Run_Result {
    bool finished = false;
    int exit_code = -1;
};

// Starts argv with extra environment entries in folder cwd; standard error optionally to a file.
inline pid_t spawn_program(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd,
                    const std::string& stderr_path = "") {
    pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        if (!stderr_path.empty()) {
            int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0) dup2(err, 2);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Waits for pid at most timeout_s seconds, then kills it.
inline Run_Result wait_program(pid_t pid, int timeout_s) {
    Run_Result result;
    if (pid < 0) return result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    result.finished = true;
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline Run_Result run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& cwd, int timeout_s, const std::string& stderr_path = "") {
    return wait_program(spawn_program(argv, env, cwd, stderr_path), timeout_s);
}

// A private X server on a display number it picks itself; -noreset keeps xrdb's resources after
// xrdb disconnects.
struct Xvfb {
    pid_t pid = -1;
    std::string display;

    explicit Xvfb(const std::string& screen) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-noreset",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p = {fds[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) display = ":" + number;
    }

    ~Xvfb() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

}  // namespace vantle_test
