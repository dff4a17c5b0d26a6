// Test support for the window tests: temporary folders, child programs with a deadline in their own
// process group, a private Xvfb that picks its own display number, xdotool/xclip clients of it and
// screenshots read back. Header-only: each e2e test is its own binary.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stb_image.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "media_downloads.h"
#include "media_fixture.h"
#include "platform_win.h"

namespace vantle_test {

using vantle::test::file_text;
using Clock = std::chrono::steady_clock;

// In sanitizer builds the GL driver and libdbus keep allocations until exit; memory errors still fail.
inline const char* const no_leak_check = "ASAN_OPTIONS=detect_leaks=0";

// The program's main window title, as xdotool searches for it.
inline const char* const main_window_title = "^Vantle - Studio Media Downloader$";

// The program under test and its arguments.
inline std::vector<std::string> vantle_argv(const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv = {std::string(VANTLE_BINARY_DIR) + "/vantle"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// A folder of the test's own, removed with everything in it when the test ends.
using vantle::test::Temp_Dir;

inline std::string without_line_ends(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

inline bool have_program(const char* name) { return vantle::platform_find_in_path(name).found; }

// The environment of a program started in a private home: HOME is `home`, with the XDG config,
// data and download folders inside it, SDL draws through X11 on `display`, leak checks are off,
// and `bin` (when given) comes first on PATH, so fake tools there win. Tests append their own.
inline std::vector<std::string> private_home_env(const std::string& display, const std::string& home,
                                                 const std::string& bin = "") {
    const char* path = std::getenv("PATH");
    return {"DISPLAY=" + display,
            "HOME=" + home,
            "XDG_CONFIG_HOME=" + home + "/config",
            "XDG_DATA_HOME=" + home + "/data",
            "XDG_DOWNLOAD_DIR=" + home + "/downloads",
            "SDL_VIDEODRIVER=x11",
            no_leak_check,
            "PATH=" + (bin.empty() ? std::string() : bin + ":") + (path ? path : "/usr/bin:/bin")};
}

// A yt-dlp that answers the version probe as Debian's and records every argument of its other runs,
// one per line, in log, then fails: window tests read what the program asked for.
inline bool write_recording_ytdlp(const std::string& bin, const std::string& log) {
    return vantle::platform_write_file(bin + "/yt-dlp",
                                       "#!/bin/sh\n"
                                       "if [ \"$1\" = \"--version\" ]; then echo 2023.03.04; exit 0; fi\n"
                                       "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log + "'; done\n"
                                       "echo 'ERROR: recording fake'\n"
                                       "exit 1\n") &&
           vantle::platform_set_executable(bin + "/yt-dlp");
}

// How many lines of a text file (a recording's log) are exactly `line`.
inline int count_lines(const std::string& path, const std::string& line) {
    std::istringstream in(file_text(path));
    int n = 0;
    for (std::string l; std::getline(in, l);) n += l == line;
    return n;
}
inline bool has_line(const std::string& path, const std::string& line) { return count_lines(path, line) > 0; }

// In a forked child: ends it with `sig` when the test dies without its clean-up (a ctest timeout
// kills the test), so no X server or program outlives the test.
inline void _die_with_parent(pid_t parent, int sig) {
    prctl(PR_SET_PDEATHSIG, sig);
    if (getppid() != parent) _exit(126);
}

struct Run_Result {
    bool finished = false;
    int exit_code = -1;
};

// Starts argv in its own process group (so a stop reaches the shells and tools it starts) with
// extra environment entries, in folder cwd. Standard input is /dev/null; standard output goes to
// stdout_path ("" keeps the test's), standard error is appended to stderr_path ("" keeps the test's).
inline pid_t spawn_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           const std::string& cwd, const std::string& stderr_path = "",
                           const std::string& stdout_path = "") {
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        _die_with_parent(parent, SIGKILL);
        for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        if (!stdout_path.empty()) {
            int out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out >= 0 ? out : devnull, 1);
        }
        if (!stderr_path.empty()) {
            int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            dup2(err >= 0 ? err : devnull, 2);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (pid > 0) setpgid(pid, pid);  // also from here, so a stop right after the start reaches the group
    return pid;
}

// Waits for pid until the deadline; true with *status once it ended.
inline bool _reap_until(pid_t pid, Clock::time_point deadline, int* status) {
    while (waitpid(pid, status, WNOHANG) == 0) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Waits for pid at most timeout_s seconds, then kills its process group.
inline Run_Result wait_program(pid_t pid, int timeout_s) {
    Run_Result result;
    if (pid <= 0) return result;
    int status = 0;
    if (!_reap_until(pid, Clock::now() + std::chrono::seconds(timeout_s), &status)) {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
        return result;
    }
    result.finished = true;
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline Run_Result run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                              const std::string& cwd, int timeout_s, const std::string& stderr_path = "",
                              const std::string& stdout_path = "") {
    return wait_program(spawn_program(argv, env, cwd, stderr_path, stdout_path), timeout_s);
}

// Ends a started process group: SIGTERM, then SIGKILL when the leader has not ended within grace_s.
// The leader is reaped last, so its group id cannot be reused while what it left behind is killed.
inline void stop_program(pid_t pid, int grace_s = 20) {
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(grace_s);
    siginfo_t info{};
    while (true) {
        info.si_pid = 0;
        if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid) break;
        if (Clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Polls `done` every interval_ms until it holds or timeout_s passed.
inline bool wait_until(const std::function<bool()>& done, int timeout_s, int interval_ms = 100) {
    const auto deadline = Clock::now() + std::chrono::seconds(timeout_s);
    while (true) {
        if (done()) return true;
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms));
    }
}

// Waits until a window named like title is mapped on env's display (xdotool prints its id, which
// nobody needs); finished with exit code 0 when it came. The name is set before the window is
// mapped, and focusing or typing into an unmapped window fails, so only a viewable one counts.
inline Run_Result wait_for_window(const std::vector<std::string>& env, const std::string& cwd,
                                  const std::string& title = main_window_title, int timeout_s = 120) {
    return run_program({"xdotool", "search", "--sync", "--onlyvisible", "--name", title}, env, cwd, timeout_s, "",
                       "/dev/null");
}

// Waits for a started program's window, then asks it to quit the way a closed window does: SDL
// turns SIGTERM into its quit event, so the loop ends and the whole shutdown path (with its save)
// runs. `found` is the window wait, `ended` the program's own end.
struct Quit_Result {
    Run_Result found, ended;
};
inline Quit_Result quit_once_window_shows(pid_t pid, const std::vector<std::string>& env, const std::string& cwd,
                                          int timeout_s = 60) {
    Quit_Result r;
    r.found = wait_for_window(env, cwd);
    if (pid > 0) kill(pid, SIGTERM);
    r.ended = wait_program(pid, timeout_s);
    return r;
}

// A private X server on a display number it picks itself; -noreset keeps xrdb's resources and the
// clipboard's owner after a client disconnects.
struct Xvfb {
    pid_t pid = -1;
    std::string display;

    explicit Xvfb(const std::string& screen = "1400x1000x24") {
        int fds[2];
        if (pipe(fds) != 0) return;
        const pid_t parent = getpid();
        pid = fork();
        if (pid == 0) {
            _die_with_parent(parent, SIGTERM);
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
        // A loaded machine can take a while to start the server; it writes its number when ready.
        std::string number;
        pollfd p = {fds[0], POLLIN, 0};
        while (poll(&p, 1, 60000) > 0) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) display = ":" + number;
    }

    ~Xvfb() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status = 0;
        if (!_reap_until(pid, Clock::now() + std::chrono::seconds(20), &status)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
};

// xdotool, xclip and ImageMagick run against the program's display with its environment; their
// standard error is collected in err next to the program's.
struct X_Client {
    std::string dir, err;
    std::vector<std::string> env;
    std::string wid;           // the program's window once found
    int win_x = 0, win_y = 0;  // the window's position on the screen

    int x(const std::vector<std::string>& argv, int timeout_s = 60) {
        Run_Result r = run_program(argv, env, dir, timeout_s, err, "/dev/null");
        return r.finished ? r.exit_code : -1;
    }
    // A command's standard output without its line ends.
    std::string out(const std::vector<std::string>& argv, int timeout_s = 60) {
        const std::string path = dir + "/cmd.out";
        run_program(argv, env, dir, timeout_s, err, path);
        return without_line_ends(file_text(path));
    }
    // Waits for the first mapped window whose name matches title (see wait_for_window); its id,
    // "" when none came.
    std::string find_window(const std::string& title, int timeout_s = 120) {
        wid = out({"sh", "-c", "xdotool search --sync --onlyvisible --name '" + title + "' | head -n1"}, timeout_s);
        return wid;
    }
    // The found window's position, read with xdotool; its "WxH" size.
    std::string read_geometry() {
        const std::string geometry = out({"xdotool", "getwindowgeometry", wid});
        const size_t at = geometry.find("Position: ");
        if (at != std::string::npos) std::sscanf(geometry.c_str() + at, "Position: %d,%d", &win_x, &win_y);
        const size_t g = geometry.find("Geometry: ");
        return g == std::string::npos ? "" : geometry.substr(g + 10);
    }
    int set_clipboard(const std::string& text) {
        // xclip keeps serving the selection from the background until the X server goes.
        return x({"sh", "-c", "printf '%s' '" + text + "' | xclip -selection clipboard -i"});
    }
    std::string clipboard() { return out({"xclip", "-selection", "clipboard", "-o"}); }
    // A click with the button held across a few frames (a tab takes its press on release).
    void click(int wx, int wy) {
        x({"xdotool", "mousemove", "--window", wid, std::to_string(wx), std::to_string(wy)});
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        x({"xdotool", "mousedown", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        x({"xdotool", "mouseup", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    // One pixel of the window as "#RRGGBB" (ImageMagick's text form), "" when it cannot be read.
    // Read from the root window: grabbing the GL window itself gives stale pixels under Xvfb.
    std::string pixel(int wx, int wy) {
        const std::string text =
            out({"sh", "-c", "import -window root -crop 1x1+" + std::to_string(wx + win_x) + "+" +
                                 std::to_string(wy + win_y) + " -depth 8 txt:- | tail -n1"});
        const size_t hash = text.find('#');
        return hash == std::string::npos ? "" : text.substr(hash, 7);
    }
    bool wait_pixel(int wx, int wy, const std::string& color, int timeout_s) {
        return wait_until([&] { return pixel(wx, wy) == color; }, timeout_s, 200);
    }
    bool wait_pixel_change(int wx, int wy, const std::string& from, int timeout_s) {
        return wait_until([&] { return pixel(wx, wy) != from; }, timeout_s, 200);
    }
    // Presses a Copy button until the clipboard holds `part` or the time is up.
    bool copy_until(int wx, int wy, const std::string& part, int timeout_s) {
        return wait_until(
            [&] {
                click(wx, wy);
                return clipboard().find(part) != std::string::npos;
            },
            timeout_s, 300);
    }
};

struct Rgb {
    int r, g, b;
};

// Each channel of got within tolerance of want's.
inline void expect_rgb_near(Rgb got, Rgb want, int tolerance, const std::string& where) {
    EXPECT_NEAR(got.r, want.r, tolerance) << where;
    EXPECT_NEAR(got.g, want.g, tolerance) << where;
    EXPECT_NEAR(got.b, want.b, tolerance) << where;
}

// A screenshot read back as 8-bit RGB.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    Rgb at(int x, int y) const {
        const unsigned char* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return {p[0], p[1], p[2]};
    }
};

// True when path is an RGB picture (no alpha channel).
inline bool load_png(const std::string& path, Picture& out) {
    int channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &out.width, &out.height, &channels, 3);
    if (!data) return false;
    out.rgb.assign(data, data + size_t(out.width) * size_t(out.height) * 3);
    stbi_image_free(data);
    return channels == 3;
}

}  // namespace vantle_test
