// The real program in a private Xvfb with the real clipboard: xclip owns a local media address,
// xdotool presses Ctrl+Shift+V, and a recording fake yt-dlp first on PATH shows that an inspection
// of exactly that address was started.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform_win.h"

namespace {

using namespace vantle;
using Clock = std::chrono::steady_clock;

std::string make_temp_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vantle_clip_XXXXXX";
    char* made = mkdtemp(tmpl.data());
    return made ? made : "";
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_tool(const std::string& path, const std::string& body) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << body;
    }
    chmod(path.c_str(), 0755);
}

// Starts argv with the environment entries added; stdin and stdout from /dev/null, stderr to a file.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& err_path) {
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (err >= 0) dup2(err, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Runs a command to its end (killed after timeout_s); returns its exit status or -1.
int run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& err_path,
        int timeout_s = 20) {
    pid_t pid = spawn(argv, env, err_path);
    if (pid < 0) return -1;
    const auto deadline = Clock::now() + std::chrono::seconds(timeout_s);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Ends a started process group and reaps the leader (bounded).
void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A private X server on a display number it picks itself, kept alive between clients.
struct Xvfb {
    pid_t pid = -1;
    std::string display;

    Xvfb() {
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
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1400x1000x24", "-noreset", "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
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

bool have_program(const char* name) { return platform_find_in_path(name).found; }

TEST(ClipboardE2E, CtrlShiftVInspectsTheCopiedAddress) {
    for (const char* tool : {"Xvfb", "xclip", "xdotool"})
        if (!have_program(tool)) GTEST_SKIP() << tool << " is not installed (tools/install-deps.sh)";
    const std::string dir = make_temp_dir();
    ASSERT_FALSE(dir.empty());
    const std::string bin = dir + "/bin", log = dir + "/ytdlp-args.log", err = dir + "/stderr.log";
    ASSERT_TRUE(platform_create_dirs(bin));
    write_tool(bin + "/yt-dlp",
               "#!/bin/sh\n"
               "if [ \"$1\" = \"--version\" ]; then echo 2023.03.04; exit 0; fi\n"
               "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log + "'; done\n"
               "echo 'ERROR: recording fake'\n"
               "exit 1\n");

    Xvfb x;
    ASSERT_FALSE(x.display.empty());
    const char* path = std::getenv("PATH");
    const std::vector<std::string> env = {"DISPLAY=" + x.display,
                                          "HOME=" + dir,
                                          "XDG_CONFIG_HOME=" + dir + "/config",
                                          "XDG_DATA_HOME=" + dir + "/data",
                                          "XDG_DOWNLOAD_DIR=" + dir + "/downloads",
                                          "SDL_VIDEODRIVER=x11",
                                          "PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin")};

    const pid_t vantle = spawn({std::string(VANTLE_BINARY_DIR) + "/vantle"}, env, err);
    ASSERT_GT(vantle, 0);
    // The window exists once xdotool finds it; then focus it for the keys.
    std::string wid;
    const std::string wid_file = dir + "/wid";
    const int found = run({"sh", "-c", "xdotool search --sync --name 'Vantle - Studio Media Downloader' | head -n1 > '" +
                                           wid_file + "'"},
                          env, err, 30);
    wid = read_file(wid_file);
    while (!wid.empty() && (wid.back() == '\n' || wid.back() == '\r')) wid.pop_back();
    if (found != 0 || wid.empty()) {
        stop(vantle);
        platform_delete_tree(dir);
        FAIL() << "no Vantle window: " << read_file(err);
    }

    const std::string address = "http://127.0.0.1:8731/media/clip-e2e.mp4";
    // xclip keeps serving the selection from the background until the X server goes.
    EXPECT_EQ(run({"sh", "-c", "printf '%s' '" + address + "' | xclip -selection clipboard -i"}, env, err), 0);
    EXPECT_EQ(run({"xdotool", "windowfocus", "--sync", wid}, env, err), 0);
    EXPECT_EQ(run({"xdotool", "mousemove", "--window", wid, "400", "400"}, env, err), 0);

    // The inspection may start only after the first tool probe; press again until it shows.
    bool seen = false;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!seen && Clock::now() < deadline) {
        // No delay between the events: press and release land in one frame, the case ImGui 1.86 loses.
        run({"xdotool", "key", "--clearmodifiers", "--delay", "0", "ctrl+shift+v"}, env, err);
        for (int i = 0; i < 20 && !seen; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::istringstream in(read_file(log));
            for (std::string line; std::getline(in, line);)
                if (line == address) seen = true;
        }
    }
    const std::string recorded = read_file(log);
    stop(vantle);
    EXPECT_TRUE(seen) << "yt-dlp runs:\n" << recorded << "\nstderr:\n" << read_file(err);
    EXPECT_NE(recorded.find("--dump-single-json"), std::string::npos);
    platform_delete_tree(dir);
}

}  // namespace
