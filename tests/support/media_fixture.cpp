// Test media generated with ffmpeg, temporary folders, and /proc readers for the process checks
// of the download tests.
#include "media_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform_win.h"

namespace vantle::test {

namespace {

// Makes test media by running ffmpeg through a shell, and answers questions about processes by
// reading /proc. _all_processes lists the numeric entries, parses each through _read_stat and
// keeps the live ones; the descendant, child and group queries then filter that list by parent or
// group. The entries are read one after another, so the list is not one instant's picture, and a
// process that ends meanwhile is simply left out. A Proc_Stat means something only when ok is set,
// which happens last, after its fields were parsed.
struct Proc_Stat {
    int pid = 0;
    int ppid = 0;
    int pgrp = 0;
    char state = 0;
    bool ok = false;
};

// A file of /proc/PID read with plain reads: a process that ends meanwhile fails the read with
// ESRCH, which the stream library turns into an exception. Empty for a process that is gone.
std::string _read_proc_file(int pid, const char* name) {
    std::string text;
    // Close-on-exec keeps this descriptor out of a child that another thread may start at the same
    // moment.
    const int fd = open(("/proc/" + std::to_string(pid) + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(fd);
    return text;
}

Proc_Stat _read_stat(int pid) {
    Proc_Stat st;
    std::string text = _read_proc_file(pid, "stat");
    if (text.empty()) return st;
    text = text.substr(0, text.find('\n'));
    // The command name is in parentheses and may itself hold spaces or parentheses.
    size_t close = text.rfind(')');
    // The state letter stands two characters after the last parenthesis. In "42 (a) b) S 1 42" the
    // name is "a) b", and the scan gives state S, parent 1 and group 42.
    if (close == std::string::npos || close + 2 >= text.size()) return st;
    if (std::sscanf(text.c_str() + close + 2, "%c %d %d", &st.state, &st.ppid, &st.pgrp) != 3) return st;
    st.pid = pid;
    st.ok = true;
    return st;
}

// Zombies and dead entries no longer run anything.
bool _live(const Proc_Stat& st) { return st.ok && st.state != 'Z' && st.state != 'X'; }

std::vector<Proc_Stat> _all_processes() {
    std::vector<Proc_Stat> out;
    DIR* d = opendir("/proc");
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        // Only names that are numbers to the end are processes; "self" stops strtol at its first
        // letter and is skipped.
        if (!end || *end != '\0' || pid <= 0) continue;
        Proc_Stat st = _read_stat(static_cast<int>(pid));
        if (_live(st)) out.push_back(st);
    }
    closedir(d);
    return out;
}

}  // namespace

std::string media_make_temp_dir(const std::string& tag) {
    std::error_code ec;
    // The error_code form reports a failure through ec instead of throwing, so the fallback below
    // can take over.
    std::string base = std::filesystem::temp_directory_path(ec).string();
    if (ec || base.empty()) base = "/tmp";
    std::string pattern = base + "/vantle-" + tag + "-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs a writable, NUL-terminated
    // buffer.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return "";
    return std::string(buf.data());
}

void media_remove_tree(const std::string& dir) {
    // An empty path is what media_make_temp_dir returns on failure, so there is nothing to delete.
    if (!dir.empty()) platform_delete_tree(dir);
}

std::string media_shell_quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    out += "'";
    return out;
}

int media_run(const std::string& command, std::string* out) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        // The output is read even when nobody wants it, because a child writing to a full pipe
        // would block and pclose would wait for it.
        if (out) out->append(buf, n);
    }
    int status = pclose(p);
    if (status == -1) return -1;
    // A shell ended by a signal is reported as 128 plus the signal number, so signal 9 gives 137.
    // A result of -1 means the command could not be started or waited for.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool media_generate(Media_Set& media, const std::string& dir) {
    media = Media_Set{};
    media.dir = dir;
    std::error_code ec;
    std::filesystem::create_directories(dir + "/hls", ec);
    if (ec) {
        media.error = "cannot create " + dir;
        return false;
    }
    media.mp4 = dir + "/sample.mp4";
    media.jpeg = dir + "/thumb.jpg";
    media.hls_master = dir + "/hls/master.m3u8";
    const std::string ff = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
    const std::string src =
        "-f lavfi -i testsrc=size=640x360:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 3 ";
    std::string q = media_shell_quote(dir);
    // Each step sends its errors to standard output, where media_run can collect them. The HLS
    // step changes into the hls folder first because its playlist and segment patterns are
    // relative. At 25 frames a second, "-g 25" puts a key frame at least every second, which lets
    // the one-second segments be cut where they should.
    const std::string steps[] = {
        ff + src + "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 96k -movflags +faststart " +
            media_shell_quote(media.mp4) + " 2>&1",
        ff + "-f lavfi -i testsrc=size=320x180 -frames:v 1 " + media_shell_quote(media.jpeg) + " 2>&1",
        "cd " + q + "/hls && " + ff + src +
            "-map 0:v -map 1:a -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -c:a aac -b:a 64k "
            "-f hls -hls_time 1 -hls_playlist_type vod -master_pl_name master.m3u8 "
            "-var_stream_map 'v:0,agroup:aud,name:video a:0,agroup:aud,name:audio,default:yes' "
            "-hls_segment_filename '%v/seg%d.ts' '%v/index.m3u8' 2>&1",
    };
    for (const std::string& step : steps) {
        std::string out;
        int rc = media_run(step, &out);
        if (rc != 0) {
            media.error = "ffmpeg failed (" + std::to_string(rc) + "): " + out;
            return false;
        }
    }
    return true;
}

bool media_write_large_file(const std::string& path, uint64_t bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    // The fixed seed makes the same bytes on every run.
    std::mt19937_64 rng(12345);
    std::vector<uint64_t> block(1 << 16);
    uint64_t left = bytes;
    while (left > 0) {
        for (auto& w : block) w = rng();
        // A block is 65536 words of 8 bytes, 524288 in all, and the last one is cut to what is
        // left: 600000 bytes are written as 524288 and then 75712.
        uint64_t n = std::min<uint64_t>(left, block.size() * sizeof(uint64_t));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        left -= n;
    }
    return static_cast<bool>(out);
}

std::vector<int> media_descendant_pids() {
    std::vector<Proc_Stat> all = _all_processes();
    std::vector<int> found{static_cast<int>(getpid())};
    std::vector<int> out;
    // The list grows while it is walked, so an index is used; growth would invalidate iterators.
    // With 10 as this process, 20 its child and 30 the child of 20, the result is 20, 30. This
    // process itself is not included.
    for (size_t i = 0; i < found.size(); ++i) {
        for (const Proc_Stat& st : all) {
            if (st.ppid == found[i]) {
                found.push_back(st.pid);
                out.push_back(st.pid);
            }
        }
    }
    return out;
}

bool media_process_gone(long pid) { return !_live(_read_stat(static_cast<int>(pid))); }

std::string media_pid_cmdline(int pid) {
    std::string text = _read_proc_file(pid, "cmdline");
    for (char& c : text) {
        if (c == '\0') c = ' ';
    }
    return text;
}

int media_count_children_matching(const std::string& needle) {
    int me = static_cast<int>(getpid());
    int count = 0;
    for (const Proc_Stat& st : _all_processes()) {
        // The needle is searched in the arguments joined by spaces, so it may span two of them.
        if (st.ppid == me && media_pid_cmdline(st.pid).find(needle) != std::string::npos) ++count;
    }
    return count;
}

int64_t media_group_of(int64_t pid) {
    // getpgid(0) would answer with the caller's own group, so pids that are not positive never
    // reach it.
    const pid_t group = pid > 0 ? getpgid(static_cast<pid_t>(pid)) : -1;
    return group > 0 ? group : 0;
}

std::vector<int> media_pids_in_group(int pgid) {
    std::vector<int> out;
    // Kernel threads have group 0, and media_group_of returns 0 for no group; neither should match
    // anything.
    if (pgid <= 0) return out;
    for (const Proc_Stat& st : _all_processes()) {
        if (st.pgrp == pgid) out.push_back(st.pid);
    }
    return out;
}

}  // namespace vantle::test
