// The hand-over endpoint on Linux and other POSIX systems: a stream socket in $XDG_RUNTIME_DIR
// (else a private folder under /tmp), named after the settings folder so that each settings folder
// has its own running Vantle. The listener reads one message per connection, bounded in size and
// time, and answers "OK" once the links are taken.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "instance.h"

namespace vantle {

namespace {

constexpr int _reply_wait_ms = 3000;
constexpr int _read_wait_ms = 2000;

uint64_t _fnv1a(std::string_view s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

// The runtime folder, or a private one of this user's under /tmp when the session has none.
std::string _runtime_dir() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (xdg && *xdg && stat(xdg, &st) == 0 && S_ISDIR(st.st_mode)) return xdg;
    const std::string dir = "/tmp/vantle-" + std::to_string(getuid());
    mkdir(dir.c_str(), 0700);
    // Someone else's folder (or a link to one) must not receive our socket.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
        return {};
    return dir;
}

bool _address(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

bool _write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(size_t(n));
    }
    return true;
}

// Sends the links to the endpoint's holder. -1: nobody listens there; 0: sending failed; 1: sent.
int _send(const std::string& endpoint, const std::vector<std::string>& links) {
    sockaddr_un addr;
    if (!_address(endpoint, addr)) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        const int err = errno;
        close(fd);
        return err == ECONNREFUSED || err == ENOENT ? -1 : 0;
    }
    const bool sent = _write_all(fd, instance_encode_message(links));
    shutdown(fd, SHUT_WR);
    // The answer only tells that the links were taken; a busy holder still has them once sent.
    pollfd p{fd, POLLIN, 0};
    if (sent && poll(&p, 1, _reply_wait_ms) > 0) {
        char reply[8];
        (void)!read(fd, reply, sizeof reply);
    }
    close(fd);
    return sent ? 1 : 0;
}

// One connection: the whole message (until the sender closes its side), or nothing when it is too
// long or too slow.
void _serve_connection(Instance_Server& server, int fd) {
    std::string data;
    char buf[8192];
    bool ok = true;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, _read_wait_ms);
        if (r <= 0) {
            ok = false;
            break;
        }
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        data.append(buf, size_t(n));
        if (data.size() > instance_message_max) {
            ok = false;
            break;
        }
    }
    std::vector<std::string> links;
    if (ok && instance_parse_message(data, links)) {
        if (server.handler) server.handler(server.context, std::move(links));
        _write_all(fd, "OK\n");
    }
    close(fd);
}

void _listen_loop(Instance_Server* server) {
    const int listener = int(server->handle), wake = int(server->wake_read);
    while (!server->stop.load()) {
        pollfd p[2] = {{listener, POLLIN, 0}, {wake, POLLIN, 0}};
        const int r = poll(p, 2, -1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || (p[1].revents & POLLIN) || server->stop.load()) break;
        if (!(p[0].revents & POLLIN)) continue;
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) _serve_connection(*server, fd);
    }
}

void _close(intptr_t& fd) {
    if (fd >= 0) close(int(fd));
    fd = -1;
}

}  // namespace

std::string instance_endpoint(const std::string& settings_dir) {
    const std::string dir = _runtime_dir();
    if (dir.empty()) return {};
    char name[40];
    std::snprintf(name, sizeof name, "/vantle-%016llx.sock", static_cast<unsigned long long>(_fnv1a(settings_dir)));
    const std::string path = dir + name;
    sockaddr_un addr;
    return _address(path, addr) ? path : std::string();
}

Instance_Claim instance_claim(Instance_Server& server, const std::string& endpoint,
                              const std::vector<std::string>& links) {
    sockaddr_un addr;
    if (!_address(endpoint, addr)) return Instance_Claim::Failed;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return Instance_Claim::Failed;
        // Only this user may connect: the folder is private, and so is the socket itself.
        const mode_t old_mask = umask(077);
        const int bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        umask(old_mask);
        if (bound == 0 && listen(fd, 8) == 0) {
            int pipe_fds[2];
            if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
                close(fd);
                unlink(endpoint.c_str());
                return Instance_Claim::Failed;
            }
            server.endpoint = endpoint;
            server.handle = fd;
            server.wake_read = pipe_fds[0];
            server.wake = pipe_fds[1];
            return Instance_Claim::Claimed;
        }
        const int err = errno;
        close(fd);
        if (bound == 0 || err != EADDRINUSE) return Instance_Claim::Failed;
        const int sent = _send(endpoint, links);
        if (sent == 1) return Instance_Claim::Handed_Over;
        if (sent == 0) return Instance_Claim::Failed;
        // A socket file nobody listens on is left from a program that ended without clean-up.
        unlink(endpoint.c_str());
    }
    return Instance_Claim::Failed;
}

bool instance_serve(Instance_Server& server, Instance_Handler handler, void* context) {
    if (server.handle < 0 || server.thread.joinable()) return false;
    server.handler = handler;
    server.context = context;
    server.stop.store(false);
    try {
        server.thread = std::thread(_listen_loop, &server);
    } catch (...) {
        return false;
    }
    return true;
}

void instance_shutdown(Instance_Server& server) {
    server.stop.store(true);
    if (server.wake >= 0) (void)!write(int(server.wake), "x", 1);
    if (server.thread.joinable()) server.thread.join();
    const bool claimed = server.handle >= 0;
    _close(server.handle);
    _close(server.wake);
    _close(server.wake_read);
    if (claimed && !server.endpoint.empty()) unlink(server.endpoint.c_str());
    server.endpoint.clear();
}

}  // namespace vantle
