// Stands in for Vantle dying abruptly: from a short-lived thread it starts a shell that runs a
// background sleep, prints "child PID" and "grandchild PID", then waits to be SIGKILLed.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "process_win.h"

int main() {
    using namespace vantle;
    std::string text;
    bool ok = false;
    // The starting thread ends before we die, as a download worker's would.
    std::thread starter([&] {
        Tracked_Process p;
        if (!win_process_start({"/bin/sh", "-c", "sleep 300 & echo $!; exec sleep 300"}, "", p)) return;
        char buf[256];
        while (text.find('\n') == std::string::npos) {
            Process_Read_Result r = win_process_read(p, buf, sizeof buf);
            text.append(buf, r.bytes);
            if (r.done) return;
            if (r.bytes == 0) usleep(10000);
        }
        ok = true;
        printf("child %ld\ngrandchild %s", static_cast<long>(p.process), text.c_str());
        fflush(stdout);
        // The record is dropped unclosed on purpose: only the guard can end the group now.
    });
    starter.join();
    if (!ok) return 1;
    for (;;) pause();
}
