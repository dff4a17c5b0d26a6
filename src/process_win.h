// Child processes with merged, non-blocking output, killed together with everything they
// spawn. process_win.cpp: pipes and job objects; process_posix.cpp: pipes and process groups.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantle {

// OS handle as a plain value: a HANDLE on Windows, a pid / process-group id / file descriptor
// elsewhere. Valid when neither 0 nor all ones.
using Os_Handle = intptr_t;

struct Tracked_Process {
    Os_Handle process = 0;
    Os_Handle job = 0;
    Os_Handle stdout_read = 0;
    int exit_code = 0;
    bool exited = false;
    bool stdout_eof = false;
};

struct Process_Read_Result {
    size_t bytes = 0;
    bool done = false;
};

bool win_process_start(const std::vector<std::string>& args, const std::string& working_dir,
                       Tracked_Process& out);
std::string _build_win_command_line(const std::vector<std::string>& args);
std::string _build_posix_shell_line(const std::vector<std::string>& args);
// The argument list as one line a user can paste into this system's shell to run it again.
std::string win_process_shell_line(const std::vector<std::string>& args);
Process_Read_Result win_process_read(Tracked_Process& p, char* buf, size_t len);
// Waits up to timeout_ms for output (or its end) to read; returns at once when there is some. A
// reader that found nothing calls this instead of sleeping, so a line or the end is taken as it
// comes rather than up to a sleep later.
void win_process_wait_output(Tracked_Process& p, int timeout_ms);
int win_process_wait(Tracked_Process& p);
void win_process_kill(Tracked_Process& p);
void win_process_close(Tracked_Process& p);

// Ends a child that is no longer wanted (its run was cancelled right after it started).
inline void win_process_discard(Tracked_Process& p) {
    win_process_kill(p);
    win_process_wait(p);
    win_process_close(p);
}

}  // namespace vantle
