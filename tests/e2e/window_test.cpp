// The real program under a private Xvfb: screenshot runs write the window's pixels at its pixel
// size in the background colour, honour the display size and Xft.dpi, and always exit with 0.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform_win.h"

namespace {

using namespace vantle;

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

// Runs argv with extra environment entries, in folder cwd, killed after timeout_s.
Run_Result run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& cwd, int timeout_s, const std::string& stderr_path = "") {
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

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

bool load_png(const std::string& path, Picture& out) {
    int channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &out.width, &out.height, &channels, 3);
    if (!data) return false;
    out.rgb.assign(data, data + size_t(out.width) * size_t(out.height) * 3);
    stbi_image_free(data);
    return channels == 3;
}

class Window_Run : public ::testing::Test {
protected:
    Temp_Dir home;

    std::vector<std::string> env_for(const Xvfb& x) {
        return {"DISPLAY=" + x.display, "HOME=" + home.path, "XDG_DATA_HOME=" + home.path + "/data",
                "SDL_VIDEODRIVER=x11"};
    }

    Run_Result run_vantle(const Xvfb& x, const std::vector<std::string>& args, const std::string& cwd = "") {
        std::vector<std::string> argv = {std::string(VANTLE_BINARY_DIR) + "/vantle"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_program(argv, env_for(x), cwd.empty() ? home.path : cwd, 60);
    }
};

// The root window and the GL clear share this colour: (0.055, 0.063, 0.082) is (14, 16, 21).
void expect_background(const Picture& pic, int x, int y) {
    const unsigned char* p = pic.at(x, y);
    EXPECT_NEAR(p[0], 14, 1) << "at " << x << "," << y;
    EXPECT_NEAR(p[1], 16, 1) << "at " << x << "," << y;
    EXPECT_NEAR(p[2], 21, 1) << "at " << x << "," << y;
}

TEST_F(Window_Run, ScreenshotHasTheWindowSizeAndBackgroundAndSavesNoSettings) {
    Xvfb x("1920x1080x24");
    ASSERT_FALSE(x.display.empty());
    const std::string shot = home.path + "/new/folder/shot.png";
    Run_Result r = run_vantle(x, {"--screenshot", shot});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);
    Picture pic;
    ASSERT_TRUE(load_png(shot, pic));
    EXPECT_EQ(pic.width, 1340);
    EXPECT_EQ(pic.height, 980);
    // Points of the workspace body that no panel covers (its padding); the header, the queue panel,
    // the console drawer and the status bar have colours of their own.
    for (auto [px, py] : {std::pair{4, 60}, {1335, 60}, {4, 930}, {1335, 930}}) {
        expect_background(pic, px, py);
    }
    EXPECT_FALSE(platform_file_exists(home.path + "/data/Vantle/vantle.ini"));
}

TEST_F(Window_Run, EmptyScreenshotValueExitsAfterSixFramesAndWritesNothing) {
    Xvfb x("1920x1080x24");
    ASSERT_FALSE(x.display.empty());
    Temp_Dir cwd;
    Run_Result r = run_vantle(x, {"--screenshot="}, cwd.path);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(platform_list_dir(cwd.path).empty());
}

TEST_F(Window_Run, SmallDisplayClampsTheWindowToItsUsableArea) {
    Xvfb x("1024x768x24");
    ASSERT_FALSE(x.display.empty());
    const std::string shot = home.path + "/small.png";
    Run_Result r = run_vantle(x, {"--screenshot=" + shot});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);
    Picture pic;
    ASSERT_TRUE(load_png(shot, pic));
    EXPECT_EQ(pic.width, 1024 - 40);
    EXPECT_EQ(pic.height, 768 - 40);
}

TEST_F(Window_Run, XftDpiScalesTheOpeningWindow) {
    Xvfb x("2560x1600x24");
    ASSERT_FALSE(x.display.empty());
    const std::string resources = home.path + "/resources";
    ASSERT_TRUE(platform_write_file(resources, "Xft.dpi: 144\n"));
    Run_Result xrdb = run_program({"xrdb", "-merge", resources}, env_for(x), home.path, 30);
    ASSERT_TRUE(xrdb.finished);
    ASSERT_EQ(xrdb.exit_code, 0);
    const std::string shot = home.path + "/scaled.png";
    Run_Result r = run_vantle(x, {"--lang=ko", "--screenshot", shot});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);
    Picture pic;
    ASSERT_TRUE(load_png(shot, pic));
    EXPECT_EQ(pic.width, 2010);  // 1340 x 1.5
    EXPECT_EQ(pic.height, 1470);  // 980 x 1.5
}

TEST_F(Window_Run, NoDisplayReportsTheFailureOnStandardErrorAndExitsWithZero) {
    // A display nobody serves: SDL cannot start its video subsystem.
    std::vector<std::string> argv = {std::string(VANTLE_BINARY_DIR) + "/vantle", "--screenshot=x.png"};
    Temp_Dir cwd;
    const std::string err = home.path + "/stderr.txt";
    Run_Result r = run_program(argv, {"DISPLAY=:65000", "HOME=" + home.path, "SDL_VIDEODRIVER=x11"}, cwd.path, 30, err);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(platform_list_dir(cwd.path).empty());
    std::string text;
    ASSERT_TRUE(platform_read_file(err, text));
    EXPECT_EQ(text.rfind("Failed to initialize SDL3: ", 0), 0u) << text;
    EXPECT_EQ(text.back(), '\n');
}

}  // namespace
