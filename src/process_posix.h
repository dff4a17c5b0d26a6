// What POSIX process starts share (process_posix.cpp, opener_posix.cpp).
#pragma once
#include <sys/types.h>

namespace vantle {

struct Process_Spawn_Plan {
    const char* path = nullptr;  // the program's file, found already
    char* const* argv = nullptr;
    const char* working_dir = nullptr;  // null: inherit
    int stdin_fd = -1;                  // -1: /dev/null
    int out_fd = -1;                    // -1: /dev/null; both stdout and stderr
    pid_t group = 0;                    // 0: a new group led by the program
    bool new_session = false;           // a session of its own (outlives us), in place of `group`
};

// Starts one program with descriptors 0..2 only, nothing blocked and the signals we ignore or
// handle back to their defaults (ignored signals survive exec). posix_spawn does not copy our
// address space, as a fork would. Returns its pid, or -errno.
pid_t process_spawn(const Process_Spawn_Plan& plan);

}  // namespace vantle
