// The private bus and the stand-in notification service (see notify_bus.h).
#include "notify_bus.h"

#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "media_downloads.h"
#include "media_fixture.h"

namespace vantle::test {

namespace {

// Starts argv with its standard input and output on pipes; returns the pid (-1 on failure).
pid_t _spawn(const std::vector<std::string>& args, int* in_fd, int* out_fd) {
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    // Close-on-exec drops all four pipe ends when the program starts. The copies made by dup2 do
    // not carry the flag, so standard input and output stay open.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // _exit skips the parent's exit handlers and does not flush stdio buffers copied by fork.
        // The caller still got a pid, and notices the failure as an empty first line.
        _exit(127);
    }
    close(in[0]);
    // The parent must give up its copy of the write end, or _read_line would never see the end of
    // output from a child that died.
    close(out[1]);
    *in_fd = in[1];
    *out_fd = out[0];
    return pid;
}

std::string _read_line(int fd) {
    std::string line;
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

std::string _unescaped(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        // A backslash before t, n or p stands for a tab, a newline or "|", the characters that
        // structure the record file. Before another character it just yields that character, so
        // two backslashes give one.
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'p' ? '|' : c;
    }
    return out;
}

std::vector<std::string> _split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) parts.push_back(part);
    // getline gives no part after a final separator. Without this, a record whose last field is
    // empty would split into six fields instead of seven and be skipped.
    if (!s.empty() && s.back() == sep) parts.emplace_back();
    return parts;
}

void _end(pid_t& pid) {
    // Needed before kill: a pid of -1, the value for not started, would signal every process this
    // one may signal.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    // Reaps the child, so no zombie stays behind.
    waitpid(pid, &status, 0);
    pid = -1;
}

}  // namespace

bool notify_bus_start(Notify_Bus& bus, bool with_service, bool actions, bool markup) {
    bus.dir = media_make_temp_dir("notify-bus");
    bus.record_path = bus.dir + "/notify.log";
    const std::string conf = bus.dir + "/bus.conf";
    std::ofstream(conf) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:dir="
                        << bus.dir << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                        << "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                        << "<allow own=\"*\"/></policy></busconfig>\n";
    int in = -1, out = -1;
    bus.daemon_pid = _spawn({"dbus-daemon", "--config-file=" + conf, "--nofork", "--print-address"}, &in, &out);
    if (bus.daemon_pid < 0) return false;
    // The address is known only once the daemon prints it, so this waits for that line. It is
    // empty when the daemon could not run.
    bus.address = _read_line(out);
    close(in);
    close(out);
    // On failure the folder and the pid stay in bus, so notify_bus_stop is still needed.
    if (bus.address.empty()) return false;
    return !with_service || notify_bus_serve(bus, actions, markup);
}

bool notify_bus_serve(Notify_Bus& bus, bool actions, bool markup) {
    int out = -1;
    std::vector<std::string> args = {std::string(VANTLE_HELPERS_DIR) + "/fake_notify_service", bus.address,
                                     bus.record_path};
    if (!actions) args.push_back("--no-actions");
    if (markup) args.push_back("--markup");
    bus.service_pid = _spawn(args, &bus.service_stdin, &out);
    if (bus.service_pid < 0) return false;
    // Waiting for this line keeps a test from calling Notify before the service has reported
    // itself ready.
    const std::string ready = _read_line(out);
    close(out);
    return ready == "ready";
}

void notify_bus_stop(Notify_Bus& bus) {
    if (bus.service_stdin >= 0) close(bus.service_stdin);
    bus.service_stdin = -1;
    // The service goes first, while the bus it is connected to still runs. Each field is reset, so
    // stopping twice does no harm.
    _end(bus.service_pid);
    _end(bus.daemon_pid);
    if (!bus.dir.empty()) media_remove_tree(bus.dir);
    bus.dir.clear();
}

std::vector<Notify_Record> notify_bus_records(const Notify_Bus& bus) {
    std::vector<Notify_Record> records;
    for (const std::string& line : nonempty_lines(file_text(bus.record_path))) {
        const std::vector<std::string> f = _split(line, '\t');
        // Lines with fewer than seven fields are skipped.
        if (f.size() < 7) continue;
        Notify_Record r;
        r.id = unsigned(std::stoul(f[0]));
        r.app = _unescaped(f[1]);
        r.icon = _unescaped(f[2]);
        r.summary = _unescaped(f[3]);
        r.body = _unescaped(f[4]);
        // Split before unescaping, so a label that contains an escaped "|" stays in one piece.
        if (!f[5].empty())
            for (const std::string& a : _split(f[5], '|')) r.actions.push_back(_unescaped(a));
        r.desktop_entry = _unescaped(f[6]);
        records.push_back(r);
    }
    return records;
}

bool notify_bus_wait_records(const Notify_Bus& bus, size_t count) {
    return wait_until([&] { return notify_bus_records(bus).size() >= count; });
}

void notify_bus_invoke(const Notify_Bus& bus, unsigned id, const std::string& key) {
    const std::string line = "invoke " + std::to_string(id) + " " + key + "\n";
    (void)!write(bus.service_stdin, line.data(), line.size());
}

}  // namespace vantle::test
