// The panels in the real program: a private Xvfb, Debian's yt-dlp and ffmpeg, media made with
// ffmpeg and served on 127.0.0.1, driven with xdotool. Paste the address, inspect, choose the
// custom preset and its format row, Add, watch it reach Completed, open its log. What the program
// shows is read back through its own Copy buttons and the X clipboard.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "http_server.h"
#include "media_fixture.h"
#include "platform_win.h"

namespace {

using namespace vantle;
using Clock = std::chrono::steady_clock;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Starts argv in its own process group with extra environment entries; output to err_path.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& err_path,
            const std::string& out_path = "") {
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        int out = out_path.empty() ? devnull : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out >= 0 ? out : devnull, 1);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(err >= 0 ? err : devnull, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Runs a command to its end (its group killed after timeout_s); returns the exit status or -1.
int run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& err_path,
        const std::string& out_path = "", int timeout_s = 20) {
    pid_t pid = spawn(argv, env, err_path, out_path);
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
            const std::string fd = std::to_string(fds[1]);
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

struct Session {
    std::string dir, err;
    std::vector<std::string> env;
    std::string wid;
    int win_x = 0, win_y = 0;  // the window's position on the screen

    int x(const std::vector<std::string>& argv) { return run(argv, env, err); }
    std::string out(const std::vector<std::string>& argv) {
        const std::string path = dir + "/cmd.out";
        run(argv, env, err, path);
        std::string text = read_file(path);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }
    // A click with the button held across a few frames (a tab takes its press on release).
    void click(int wx, int wy) {
        x({"xdotool", "mousemove", "--window", wid, std::to_string(wx), std::to_string(wy)});
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        x({"xdotool", "mousedown", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        x({"xdotool", "mouseup", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    std::string clipboard() { return out({"xclip", "-selection", "clipboard", "-o"}); }
    // One pixel of the window as "#RRGGBB" (ImageMagick's text form), "" when it cannot be read.
    // Read from the root window: grabbing the GL window itself gives stale pixels under Xvfb.
    std::string pixel(int wx, int wy) {
        const std::string text =
            out({"sh", "-c", "import -window root -crop 1x1+" + std::to_string(wx + win_x) + "+" +
                                 std::to_string(wy + win_y) + " -depth 8 txt:- | tail -n1"});
        const size_t hash = text.find('#');
        return hash == std::string::npos ? "" : text.substr(hash, 7);
    }
    bool wait_pixel(int px, int py, const std::string& color, int seconds) {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < deadline) {
            if (pixel(px, py) == color) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }
    // Presses a Copy button until the clipboard holds `part` or the time is up.
    bool copy_until(int wx, int wy, const std::string& part, int seconds) {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < deadline) {
            click(wx, wy);
            if (clipboard().find(part) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return false;
    }
};

bool have_program(const char* name) { return platform_find_in_path(name).found; }

// Window-local positions at scale 1 in the 1340 x 960 window, with the console drawer open.
constexpr int paste_x = 1038, paste_y = 88;          // "Paste" beside the URL bar
constexpr int custom_x = 685, custom_y = 128;        // the "Custom" preset pill
constexpr int format_row_x = 300, format_row_y = 381;  // first row of the format table
constexpr int add_x = 1237, add_y = 483;             // "Add to Queue" of the card with the table
constexpr int drawer_x = 300, drawer_y = 893;        // the closed drawer's header
constexpr int copy_x = 1186, copy_y = 733;           // the open drawer's Copy
constexpr int drawer_body_x = 1000, drawer_body_y = 880;  // inside the open drawer's body (its header when closed)
constexpr int log_x = 1250, log_y = 302;             // the first card's log button
constexpr int copy_log_x = 365, copy_log_y = 706;    // the log modal's Copy Log

TEST(PanelsE2E, PasteInspectCustomFormatAddDownloadAndOpenTheLog) {
    for (const char* tool : {"Xvfb", "xclip", "xdotool", "yt-dlp", "ffmpeg"})
        if (!have_program(tool)) GTEST_SKIP() << tool << " is not installed (tools/install-deps.sh)";
    Session s;
    s.dir = test::media_make_temp_dir("panels_e2e");
    ASSERT_FALSE(s.dir.empty());
    s.err = s.dir + "/stderr.log";
    test::Media_Set media;
    ASSERT_TRUE(test::media_generate(media, s.dir + "/media")) << media.error;
    test::Http_Server server;
    ASSERT_TRUE(test::http_server_start(server, s.dir + "/media"));
    const std::string address = test::http_server_url(server, "/sample.mp4");

    Xvfb xvfb;
    ASSERT_FALSE(xvfb.display.empty());
    const std::string downloads = s.dir + "/downloads";
    const char* path = std::getenv("PATH");
    s.env = {"DISPLAY=" + xvfb.display,
             "HOME=" + s.dir,
             "XDG_CONFIG_HOME=" + s.dir + "/config",
             "XDG_DATA_HOME=" + s.dir + "/data",
             "XDG_DOWNLOAD_DIR=" + downloads,
             "SDL_VIDEODRIVER=x11",
             "PATH=" + std::string(path ? path : "/usr/bin:/bin")};

    const pid_t vantle = spawn({std::string(VANTLE_BINARY_DIR) + "/vantle"}, s.env, s.err);
    ASSERT_GT(vantle, 0);
    auto finish = [&] {
        stop(vantle);
        test::http_server_stop(server);
    };
    s.wid = s.out({"sh", "-c", "xdotool search --sync --name 'Vantle - Studio Media Downloader' | head -n1"});
    if (s.wid.empty()) {
        finish();
        test::media_remove_tree(s.dir);
        FAIL() << "no Vantle window: " << read_file(s.err);
    }
    const std::string geometry = s.out({"xdotool", "getwindowgeometry", s.wid});
    EXPECT_NE(geometry.find("1340x960"), std::string::npos) << "the positions below assume this size: " << geometry;
    const size_t at = geometry.find("Position: ");
    if (at != std::string::npos) std::sscanf(geometry.c_str() + at, "Position: %d,%d", &s.win_x, &s.win_y);

    // The closed drawer's header (#12151D) shows once the first frames are drawn; a click made
    // before that may be lost. Then open the drawer (its Copy reads the console back): its body
    // is #0E1015.
    EXPECT_TRUE(s.wait_pixel(drawer_body_x, drawer_body_y, "#12151D", 60)) << s.pixel(drawer_body_x, drawer_body_y);
    s.click(drawer_x, drawer_y);
    const bool drawer_open = s.wait_pixel(drawer_body_x, drawer_body_y, "#0E1015", 30);
    EXPECT_TRUE(drawer_open) << "drawer body pixel " << s.pixel(drawer_body_x, drawer_body_y);
    EXPECT_EQ(s.x({"sh", "-c", "printf '%s' '" + address + "' | xclip -selection clipboard -i"}), 0);
    s.click(paste_x, paste_y);
    const bool ready = s.copy_until(copy_x, copy_y, "[inspect] Ready:", 60);
    EXPECT_TRUE(ready) << "console:\n" << s.clipboard();

    s.click(custom_x, custom_y);
    s.click(format_row_x, format_row_y);
    s.click(add_x, add_y);
    const bool completed = s.copy_until(copy_x, copy_y, "Completed:", 90);
    const std::string console = s.clipboard();
    EXPECT_TRUE(completed) << "console:\n" << console;
    EXPECT_NE(console.find("[#1] Completed:"), std::string::npos);

    // The download folder is the desktop's (HOME/Downloads, or XDG_DOWNLOAD_DIR) with "Vantle" added.
    bool file_found = false;
    for (const std::string& folder : {downloads + "/Vantle", s.dir + "/Downloads/Vantle"})
        for (const std::string& name : platform_list_dir(folder)) file_found |= name.find(".mp4") != std::string::npos;
    EXPECT_TRUE(file_found) << "no .mp4 in the download folder";

    s.click(log_x, log_y);
    const bool log_copied = s.copy_until(copy_log_x, copy_log_y, "VNFILE|", 20);
    EXPECT_TRUE(log_copied) << "log:\n" << s.clipboard();
    s.x({"import", "-window", "root", s.dir + "/log-modal.png"});
    s.x({"xdotool", "key", "Escape"});

    finish();
    const std::string errors = read_file(s.err);
    test::media_remove_tree(s.dir);
    EXPECT_TRUE(ready && completed && log_copied) << errors;
}

}  // namespace
