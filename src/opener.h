// Open, Play and Reveal: hand-offs to the desktop (xdg-open and the file manager service;
// ShellExecuteW on Windows) that say when nothing could be started: no program took it, the opener
// failed, or the file is gone. The answer is learned off the caller's thread (POSIX: the opener's
// exit status, read by a reaper thread; Windows: ShellExecuteW's result), so a frame never waits on
// it; the UI thread collects the names that failed and shows a notice.
#pragma once
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantle {

struct Opener_Watch {
    int fd = -1;       // POSIX: the read end the hand-off writes its one-byte answer to
    std::string name;  // what the notice names
};

// Every field is guarded by lock.
struct Opener {
    std::mutex lock;
    std::vector<Opener_Watch> watching;  // answers still to come
    std::vector<std::string> failed;     // names nothing could open, oldest first
    std::thread reaper;                  // POSIX: started with the first hand-off, joined by opener_shutdown
    int wake_fds[2] = {-1, -1};          // POSIX: a byte here makes the reaper look at `watching` again
    bool stopping = false;
};

// Opens a file in its program or a folder in the file manager; an empty path does nothing.
void opener_open(Opener& opener, const std::string& path);
// Shows the file selected in the file manager (POSIX: its folder when the service does not answer).
void opener_reveal(Opener& opener, const std::string& path);
// The names that could not be opened since the last call (UI thread, once a frame).
std::vector<std::string> opener_take_failures(Opener& opener);
// Stops the reaper; hand-offs still running are no longer followed. The record can be used again.
void opener_shutdown(Opener& opener);

// ---- Shared by the OS files (opener.cpp) ----------------------------------------------------------
// Records a failure and wakes the frame loop so that the notice shows.
void _opener_failed(Opener& opener, const std::string& name);
// What a notice calls the target: the last part of the path, or the whole path when it has none.
std::string _opener_display_name(const std::string& path);

}  // namespace vantle
