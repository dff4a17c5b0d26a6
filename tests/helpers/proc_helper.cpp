// A child for the process-layer tests. Modes: "interleave N" (alternating unbuffered writes to
// stdout and stderr), "stdin" (counts bytes until end of input), "exit N", "fds" (lists open
// descriptors), "cwd" (prints the working folder).
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static void _put(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string mode = argv[1];
    if (mode == "interleave" && argc > 2) {
        int n = atoi(argv[2]);
        for (int i = 0; i < n; ++i) {
            _put(1, "out " + std::to_string(i) + "\n");
            _put(2, "err " + std::to_string(i) + "\n");
        }
        return 0;
    }
    if (mode == "stdin") {
        char buf[256];
        long total = 0;
        ssize_t n;
        while ((n = read(0, buf, sizeof buf)) > 0) total += n;
        _put(1, "read=" + std::to_string(total) + (n == 0 ? " eof\n" : " error\n"));
        return 0;
    }
    if (mode == "exit" && argc > 2) return atoi(argv[2]);
    if (mode == "fds") {
        DIR* d = opendir("/proc/self/fd");
        if (d == nullptr) return 3;
        int own = dirfd(d);
        std::string list;
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            if (atoi(e->d_name) == own) continue;
            if (!list.empty()) list += ' ';
            list += e->d_name;
        }
        closedir(d);
        _put(1, list + "\n");
        return 0;
    }
    if (mode == "cwd") {
        char buf[4096];
        if (getcwd(buf, sizeof buf) == nullptr) return 3;
        _put(1, std::string(buf) + "\n");
        return 0;
    }
    return 2;
}
