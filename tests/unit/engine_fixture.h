// Shared set-up of the engine tests: a private temporary tree (fake tools first on PATH, a
// served folder for file:// downloads, the install folder) and a status recorder.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine.h"
#include "media_downloads.h"
#include "platform_win.h"

namespace vantle::test {

// Gives the engine tests a disposable world and ways to look into it. SetUp builds the folders,
// narrows PATH, points the download addresses at nothing and hooks a recorder to the engine; a
// test then places fake tools or served files, starts a job through run_job and compares the
// returned snapshot, the recorded statuses and the folder listing. The engine fills the recorder
// while a test may be reading it, so both go through events_lock. TearDown must end the engine
// before the tree goes.
inline std::string read_text(const std::string& path) {
    std::string s;
    platform_read_file(path, s);
    return s;
}

// The temporary stream is closed at the end of the statement, so a digest taken or a script run
// right after sees the whole text.
inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline void write_script(const std::string& path, const std::string& body) {
    write_text(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
}

inline bool is_executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// Returns the wait status as std::system gives it, not the exit code: on Linux an exit code of 2
// comes back as 512. Compare it with 0 only.
inline int sh(const std::string& command) { return std::system(command.c_str()); }

// Sets environment variables for one test and puts the old values back afterwards.
class Env_Guard {
public:
    void set(const std::string& name, const std::string& value) {
        remember(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        remember(name);
        unsetenv(name.c_str());
    }
    ~Env_Guard() {
        for (auto& [name, old] : saved_) {
            if (old.first) {
                setenv(name.c_str(), old.second.c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

private:
    // Only the first call for a name saves anything. SetUp and a test may both set
    // VANTLE_FFMPEG_URL, and saving again would take the first replacement for the original.
    void remember(const std::string& name) {
        if (saved_.count(name)) return;
        const char* v = std::getenv(name.c_str());
        // The flag tells a variable that was unset from one that was set to an empty text, so the
        // destructor knows whether to unset it.
        saved_[name] = {v != nullptr, v != nullptr ? v : ""};
    }
    std::map<std::string, std::pair<bool, std::string>> saved_;
};

struct Status_Event {
    std::string status;
    float progress;
};

class Engine_Test : public ::testing::Test {
public:
    void SetUp() override {
        char tmpl[] = "/tmp/vantle_engine_XXXXXX";
        root = mkdtemp(tmpl);
        fakebin = root + "/fakebin";
        tools = root + "/tools";
        srv = root + "/srv";
        bin_dir = root + "/data/bin";
        for (const std::string& d : {fakebin, tools, srv}) platform_create_dirs(d);
        // Only what the engine may use is on PATH: curl, tar and xz, plus the fake tools.
        for (const char* t : {"curl", "tar", "xz"}) {
            for (const char* dir : {"/usr/local/bin/", "/usr/bin/", "/bin/"}) {
                std::string path = std::string(dir) + t;
                if (is_executable(path)) {
                    symlink(path.c_str(), (tools + "/" + t).c_str());
                    break;
                }
            }
        }
        // Replaces PATH instead of extending it, so a yt-dlp or ffmpeg installed on the machine is
        // not found. The fake scripts must therefore get by with shell built-ins such as echo.
        env.set("PATH", fakebin + ":" + tools);
        for (const char* v : {"VANTLE_YTDLP_URL", "VANTLE_YTDLP_SUMS_URL", "VANTLE_FFMPEG_URL",
                              "VANTLE_FFMPEG_SUMS_URL", "VANTLE_FFMPEG_MIRROR_URL", "VANTLE_FFMPEG_MIRROR_SUMS_URL",
                              "VANTLE_DENO_URL", "VANTLE_DENO_SUMS_URL", "VANTLE_YTDLP_LATEST_URL",
                              "VANTLE_DENO_LATEST_URL"}) {
            env.set(v, "file://" + root + "/absent/" + v);
        }
        engine.bin_dir = bin_dir;
        // Some tests call TearDown and SetUp again on the same object; old events would spoil
        // their counts.
        events.clear();
        engine.status_observer = [this](const std::string& s, float p) {
            std::lock_guard<std::mutex> g(events_lock);
            events.push_back({s, p});
        };
    }

    void TearDown() override {
        // Shut down first: a worker still running could write into the tree while it is being
        // deleted.
        engine_shutdown(engine);
        platform_delete_tree(root);
    }

    // Waits for the running job to end; the cap only keeps a broken build from hanging.
    Engine_Snapshot wait_idle() {
        Engine_Snapshot s;
        if (!wait_until([&] {
                s = engine_get_snapshot(engine);
                return !s.busy && !s.probing;
            })) {
            // ADD_FAILURE, as the ASSERT macros cannot be used in a function that returns a value;
            // the caller still gets the last snapshot.
            ADD_FAILURE() << "engine job did not end";
        }
        return s;
    }

    Engine_Snapshot run_job(Engine_Job_Kind kind, bool ytdlp = false, bool ffmpeg = false, bool deno = false) {
        _start_engine_job(engine, kind, ytdlp, ffmpeg, deno);
        return wait_idle();
    }

    std::vector<Status_Event> recorded() {
        // Hands out a copy, so callers can loop over it while the engine goes on recording.
        std::lock_guard<std::mutex> g(events_lock);
        return events;
    }

    std::vector<std::string> recorded_statuses() {
        std::vector<std::string> out;
        for (const Status_Event& e : recorded()) out.push_back(e.status);
        return out;
    }

    // A fake yt-dlp that notes each call in root/calls.
    void fake_ytdlp(const std::string& dir, const std::string& version = "2099.01.01", int update_code = 0) {
        write_script(dir + "/yt-dlp", "echo \"$@\" >> '" + root + "/calls'\n"
                                      "case \"$1\" in\n"
                                      "  --version) echo " + version + " ;;\n"
                                      "  -U) echo 'Updating to version 2099.02.02 ...'; echo 'Updated yt-dlp'; exit " +
                                          std::to_string(update_code) + " ;;\n"
                                      "esac\n");
    }

    void fake_ffmpeg(const std::string& dir, const std::string& first_line = "ffmpeg version 9.9-vantle Copyright (c) 2000-2099") {
        write_script(dir + "/ffmpeg", "echo '" + first_line + "'\necho 'built with a test'\n");
    }

    std::string calls() { return read_text(root + "/calls"); }

    std::string url(const std::string& file) { return "file://" + srv + "/" + file; }

    std::vector<std::string> bin_listing() {
        std::vector<std::string> names = platform_list_dir(bin_dir);
        // Directory order is not fixed; sorting lets tests compare with a plain list.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string root, fakebin, tools, srv, bin_dir;
    Env_Guard env;
    Engine engine;
    std::mutex events_lock;
    std::vector<Status_Event> events;
};

}  // namespace vantle::test
