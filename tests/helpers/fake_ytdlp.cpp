// A stand-in for yt-dlp that replays a recorded run (output.txt and exit_code.txt of a fixture
// folder) so the download and inspection workers can be tested without the network.
//
// The address (the argument after "--") names the recording: "fake://" + absolute fixture folder,
// optionally followed by "?" and options joined with "&":
//   sleep_ms=N     pause N ms after every line
//   split=1        write every line in two pieces with a pause between (lines across reads)
//   crlf=1         end lines with CR LF
//   hang=1         after the output, wait until killed (a grandchild "sleep" is started too, so a
//                  kill must reach the whole group)
//   hang_after=N   the same after N lines
//   exit=N         exit code instead of the recorded one
//   nofile=1       do not create the file named by "VNFILE|"
//   argv_out=PATH  write the argument list to PATH, one per line
//   gate=PATH      before any output, wait until PATH exists
//   noeol=1        leave the last line without its line end
// Any other address (a YouTube link, say) names the recording with the option fake_dir=FOLDER
// among its query parameters; nothing is ever fetched.
// Paths recorded under /home/tester/vnfix/out/CASE are rewritten to the "-P" folder, and the final
// "VNFILE|" path is created, so a completed run leaves a real file. "--version" prints a version.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform_win.h"

namespace {

void _write_all(const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
        ssize_t n = ::write(1, s.data() + off, s.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::_Exit(3);  // reader gone
        }
        off += static_cast<size_t>(n);
    }
}

void _sleep_ms(int ms) {
    if (ms > 0) usleep(static_cast<useconds_t>(ms) * 1000);
}

void _replace_all(std::string& s, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
}

[[noreturn]] void _hang() {
    // A grandchild in the same process group: killing only yt-dlp's pid would leave it behind.
    pid_t pid = fork();
    if (pid == 0) {
        execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
        _exit(127);
    }
    for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& a : args) {
        if (a == "--version") {
            _write_all("2026.08.19\n");
            return 0;
        }
    }
    std::string address;
    std::string out_dir;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--" && i + 1 < args.size()) address = args[i + 1];
        if (args[i] == "-P" && i + 1 < args.size()) out_dir = args[i + 1];
    }
    const std::string scheme = "fake://";
    const bool fake_scheme = address.compare(0, scheme.size(), scheme) == 0;
    std::string folder = fake_scheme ? address.substr(scheme.size()) : address;
    std::map<std::string, std::string> opt;
    if (size_t q = folder.find('?'); q != std::string::npos) {
        std::stringstream ss(folder.substr(q + 1));
        std::string part;
        while (std::getline(ss, part, '&')) {
            size_t eq = part.find('=');
            opt[part.substr(0, eq)] = eq == std::string::npos ? "1" : part.substr(eq + 1);
        }
        folder.resize(q);
    }
    if (!fake_scheme) folder = opt.count("fake_dir") ? opt["fake_dir"] : "";
    if (folder.empty()) {
        _write_all("ERROR: fake yt-dlp: unsupported address " + address + "\n");
        return 1;
    }
    auto num = [&](const char* name, int fallback) {
        auto it = opt.find(name);
        return it == opt.end() ? fallback : std::atoi(it->second.c_str());
    };
    if (opt.count("argv_out")) {
        std::ofstream f(opt["argv_out"], std::ios::binary | std::ios::trunc);
        f << argv[0] << "\n";
        for (const std::string& a : args) f << a << "\n";
    }

    if (opt.count("gate")) {
        struct stat st;
        while (stat(opt["gate"].c_str(), &st) != 0) _sleep_ms(5);
    }
    std::string output, code_text;
    if (!vantle::platform_read_file(folder + "/output.txt", output)) {
        _write_all("ERROR: fake yt-dlp: no recording in " + folder + "\n");
        return 1;
    }
    int exit_code = vantle::platform_read_file(folder + "/exit_code.txt", code_text) ? std::atoi(code_text.c_str()) : 0;
    exit_code = num("exit", exit_code);
    if (!out_dir.empty()) {
        std::string case_name = folder.substr(folder.find_last_of('/') + 1);
        _replace_all(output, "/home/tester/vnfix/out/" + case_name, out_dir);
    }

    const int sleep_ms = num("sleep_ms", 0);
    const bool split = num("split", 0) != 0;
    const bool crlf = num("crlf", 0) != 0;
    const int hang_after = opt.count("hang_after") ? num("hang_after", 0) : -1;
    int lines = 0;
    size_t pos = 0;
    while (pos < output.size()) {
        if (hang_after >= 0 && lines >= hang_after) _hang();
        size_t nl = output.find('\n', pos);
        bool has_end = nl != std::string::npos;
        std::string line = output.substr(pos, has_end ? nl - pos : std::string::npos);
        pos = has_end ? nl + 1 : output.size();
        if (line.rfind("VNFILE|", 0) == 0 && !num("nofile", 0)) {
            std::string path = line.substr(7);
            if (FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fputs("fake media\n", f);
                std::fclose(f);
            }
        }
        if (num("noeol", 0) && pos >= output.size()) has_end = false;
        std::string end = has_end ? (crlf ? "\r\n" : "\n") : "";
        if (split && line.size() > 1) {
            _write_all(line.substr(0, line.size() / 2));
            _sleep_ms(std::max(sleep_ms, 2));
            _write_all(line.substr(line.size() / 2) + end);
        } else {
            _write_all(line + end);
        }
        ++lines;
        _sleep_ms(sleep_ms);
    }
    if (num("hang", 0) || hang_after >= 0) _hang();
    return exit_code;
}
