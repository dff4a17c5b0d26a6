// Test support for the Windows build: scratch folders, environment changes undone at scope end,
// running a helper to completion, and waiting on a process by id.
#pragma once
#include <string>
#include <vector>

#include "process_win.h"

namespace vantle::test {

// A new empty folder under the Windows temporary folder, removed with its contents at scope end.
struct Win_Temp_Dir {
    std::string path;  // UTF-8, backslashes
    Win_Temp_Dir();
    ~Win_Temp_Dir();
    Win_Temp_Dir(const Win_Temp_Dir&) = delete;
    Win_Temp_Dir& operator=(const Win_Temp_Dir&) = delete;
};

// Sets (or, with `unset`, removes) one environment variable of this process; the old value comes
// back at scope end.
struct Env_Override {
    std::string name;
    std::string old_value;
    bool had_value = false;
    Env_Override(const std::string& name, const std::string& value, bool unset = false);
    ~Env_Override();
    Env_Override(const Env_Override&) = delete;
    Env_Override& operator=(const Env_Override&) = delete;
};

std::string win_env(const std::string& name);  // "" when unset
std::string win_helpers_dir();                 // backslashes
std::string win_helper(const std::string& name);  // full path of helpers\NAME.exe

struct Win_Run {
    bool started = false;
    bool ended = false;  // the pipe ended before the cap
    std::string output;
    int exit_code = -1;
};
// Starts `args`, reads until the pipe ends (at most cap_seconds), waits and closes.
Win_Run win_run(const std::vector<std::string>& args, const std::string& working_dir = "", int cap_seconds = 60);
// Reads until the pipe ends or cap_seconds pass; returns whether it ended.
bool win_read_all(Tracked_Process& p, std::string& out, int cap_seconds = 60);

// A handle on a running process, taken while it certainly runs so its id cannot be reused;
// closed at scope end. ends() tells whether it ends within cap_seconds; exit_code() after that.
struct Win_Watch {
    void* handle = nullptr;
    explicit Win_Watch(unsigned long pid);
    ~Win_Watch();
    Win_Watch(const Win_Watch&) = delete;
    Win_Watch& operator=(const Win_Watch&) = delete;
    bool ends(int cap_seconds = 30) const;
    long exit_code() const;
};

}  // namespace vantle::test
