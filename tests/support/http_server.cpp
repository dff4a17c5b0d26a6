// The loopback HTTP test server: accept loop, request parsing, files with ranges, canned and
// generated bodies, throttling that stop() can interrupt.
#include "http_server.h"
#include "text.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace vantle::test {

namespace {

const char* _status_text(int status) {
    switch (status) {
        case 200: return "OK";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 416: return "Range Not Satisfiable";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

// Strips spaces and tabs at both ends, plus a trailing CR. Text of only spaces and tabs gives "".
std::string _trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Matches on the end of the lower-cased path, so "/A/CLIP.MP4" gives video/mp4. An unlisted ending
// falls through to the generic binary type.
std::string _content_type_for(const std::string& path) {
    static const std::pair<const char*, const char*> types[] = {
        {".mp4", "video/mp4"},        {".m4a", "audio/mp4"},        {".m4s", "video/iso.segment"},
        {".webm", "video/webm"},      {".mp3", "audio/mpeg"},       {".aac", "audio/aac"},
        {".ts", "video/mp2t"},        {".m3u8", "application/vnd.apple.mpegurl"},
        {".mpd", "application/dash+xml"}, {".jpg", "image/jpeg"},   {".jpeg", "image/jpeg"},
        {".png", "image/png"},        {".webp", "image/webp"},      {".json", "application/json"},
        {".html", "text/html"},       {".txt", "text/plain"},
    };
    std::string low = ascii_lower(path);
    for (const auto& [ext, type] : types) {
        // The size test must come first: with a path shorter than the extension, low.size() - n
        // would wrap round to a huge offset.
        size_t n = std::strlen(ext);
        if (low.size() >= n && low.compare(low.size() - n, n, ext) == 0) return type;
    }
    return "application/octet-stream";
}

// Sends all of data, unless the server stops or the peer goes away.
bool _send_all(Http_Server& server, int fd, const char* data, size_t size) {
    while (size > 0) {
        if (server.stopping.load()) return false;
        // Waits at most 50 ms at a time so the stopping flag is looked at again even when the
        // client reads nothing. The socket itself is blocking, so a send already under way is
        // ended by the shutdown in http_server_stop instead.
        pollfd p{fd, POLLOUT, 0};
        int r = poll(&p, 1, 50);
        if (r < 0 && errno != EINTR) return false;
        if (r <= 0) continue;
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
        // would end the whole test process.
        ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        data += n;
        size -= (size_t)n;
    }
    return true;
}

// Sleeps up to ms in small steps; false when the server began stopping.
bool _pause(Http_Server& server, int64_t ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (server.stopping.load()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(ms, 10)));
    }
    return !server.stopping.load();
}

// Sends a body piece by piece at the given rate (0 = as fast as possible).
struct _Body_Sender {
    Http_Server& server;
    int fd;
    uint64_t rate;
    // The clock starts when the sender is built, and sent adds up over every send call, so one
    // sender must serve one whole body for the rate to hold across chunks.
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    uint64_t sent = 0;

    bool send(const char* data, size_t size) {
        if (rate == 0) return _send_all(server, fd, data, size);
        // A slice is about 50 ms worth of data, between 1 and 16384 bytes. At 100000 bytes per
        // second it is 5000 bytes; from 327680 upwards the cap applies.
        size_t slice = (size_t)std::max<uint64_t>(1, std::min<uint64_t>(16384, rate / 20));
        while (size > 0) {
            size_t n = std::min(slice, size);
            if (!_send_all(server, fd, data, n)) return false;
            sent += n;
            data += n;
            size -= n;
            // The due time is counted from the start of the body, not from the last slice, so
            // rounding and late wake-ups do not add up. At 100000 bytes per second, 5000 bytes
            // sent are due at 50 ms and 10000 at 100 ms; a sender running late skips the pause and
            // catches up.
            auto due = start + std::chrono::microseconds((int64_t)(sent * 1000000 / rate));
            auto now = std::chrono::steady_clock::now();
            if (due > now) {
                auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count();
                if (!_pause(server, ms)) return false;
            }
        }
        return true;
    }
};

// Reads until the blank line that ends the headers, then fills rec. Returns false when the server
// stops, the client closes early, the headers outgrow the limit or the request line lacks its two
// spaces; the caller then closes without a reply. Bytes after the blank line are ignored, so a
// request body is not parsed.
bool _read_request(Http_Server& server, int fd, Http_Request_Record& rec) {
    std::string buf;
    char tmp[4096];
    while (buf.find("\r\n\r\n") == std::string::npos) {
        if (server.stopping.load() || buf.size() > 65536) return false;
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, 50);
        if (r < 0 && errno != EINTR) return false;
        if (r <= 0) continue;
        ssize_t n = recv(fd, tmp, sizeof tmp, 0);
        if (n <= 0) return false;
        buf.append(tmp, (size_t)n);
    }
    size_t line_end = buf.find("\r\n");
    std::string first = buf.substr(0, line_end);
    // For "GET /a.mp4?x=1 HTTP/1.1" the spaces are at 3 and 14, giving the target "/a.mp4?x=1" and
    // the path "/a.mp4". Without a "?" the find gives npos and the path is the whole target.
    size_t sp1 = first.find(' ');
    size_t sp2 = first.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) return false;
    rec.method = first.substr(0, sp1);
    rec.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    rec.path = rec.target.substr(0, rec.target.find('?'));
    size_t pos = line_end + 2;
    while (true) {
        size_t e = buf.find("\r\n", pos);
        // An empty line (e equal to pos) marks the end of the headers.
        if (e == std::string::npos || e == pos) break;
        std::string line = buf.substr(pos, e - pos);
        size_t colon = line.find(':');
        // Names are lower-cased so that lookups such as "range" work however the client spelled
        // them. When a name is repeated, the last value wins.
        if (colon != std::string::npos) rec.headers[ascii_lower(_trim(line.substr(0, colon)))] = _trim(line.substr(colon + 1));
        pos = e + 2;
    }
    return true;
}

// Builds the status line and headers up to and including the blank line. Without a length the
// client can only tell the end of the body from the connection closing, which the fixed
// "Connection: close" announces.
std::string _head(int status, const std::string& type, bool with_length, uint64_t length,
                  const std::vector<std::pair<std::string, std::string>>& extra) {
    std::string h = "HTTP/1.1 " + std::to_string(status) + " " + _status_text(status) + "\r\n";
    h += "Content-Type: " + type + "\r\n";
    if (with_length) h += "Content-Length: " + std::to_string(length) + "\r\n";
    for (const auto& [k, v] : extra) h += k + ": " + v + "\r\n";
    h += "Connection: close\r\n\r\n";
    return h;
}

void _send_not_found(Http_Server& server, int fd) {
    std::string reply = _head(404, "text/plain", true, 9, {}) + "not found";
    _send_all(server, fd, reply.data(), reply.size());
}

// Works on the caller's private copy of the route, so no lock is held while sending. A
// generated_size above zero takes precedence over body, and the headers go out before the stall or
// the body begins.
void _serve_route(Http_Server& server, int fd, const Http_Request_Record& rec, const Http_Response& r) {
    uint64_t real = r.generated_size > 0 ? r.generated_size : r.body.size();
    uint64_t announced = r.announced_length > 0 ? r.announced_length : real;
    // A stalled body without an announced length must not read as a complete empty one.
    bool with_length = r.send_length && !(r.stall && announced == 0);
    std::string head = _head(r.status, r.content_type, with_length, announced, r.headers);
    if (!_send_all(server, fd, head.data(), head.size()) || rec.method == "HEAD") return;
    if (r.stall) {
        char c;
        // Polls for input only to notice the client leaving: recv returning 0 means it closed its
        // side. Stray bytes are read one at a time and dropped.
        while (!server.stopping.load()) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) > 0 && recv(fd, &c, 1, MSG_DONTWAIT) == 0) return;  // client closed
        }
        return;
    }
    uint64_t rate = r.throttle_bytes_per_sec ? r.throttle_bytes_per_sec : server.throttle_bytes_per_sec.load();
    _Body_Sender sender{server, fd, rate};
    // Never sends more than was announced. With a 10-byte body, announcing 4 sends 4 bytes, while
    // announcing 100 sends all 10 and then closes, which the client sees as a transfer cut short.
    // Without a Content-Length the full body goes out.
    uint64_t limit = r.send_length ? std::min(real, announced) : real;
    if (r.generated_size == 0) {
        sender.send(r.body.data(), (size_t)limit);
        return;
    }
    std::string chunk(65536, '\0');
    // The letters A to Z repeat within a chunk, but each chunk starts again at A. Since 65536 is
    // not a multiple of 26, byte 65535 of the body is P and byte 65536 is A; code that computes
    // the expected content must follow this.
    for (size_t i = 0; i < chunk.size(); i++) chunk[i] = (char)('A' + i % 26);
    for (uint64_t done = 0; done < limit;) {
        size_t n = (size_t)std::min<uint64_t>(chunk.size(), limit - done);
        if (!sender.send(chunk.data(), n)) return;
        done += n;
    }
}

// Serves one regular file, whole or as a single range; a missing file or a folder gets the 404
// reply. From the open onwards, each way out must close in.
void _serve_file(Http_Server& server, int fd, const Http_Request_Record& rec, const std::string& file) {
    int in = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (in < 0 || fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (in >= 0) close(in);
        _send_not_found(server, fd);
        return;
    }
    // Both ends are inclusive, as in the Range header. An empty file has no last byte, so to stays
    // 0 and the length is set to 0 separately below.
    uint64_t size = (uint64_t)st.st_size, from = 0, to = size ? size - 1 : 0;
    int status = 200;
    std::vector<std::pair<std::string, std::string>> extra = {{"Accept-Ranges", "bytes"}};
    auto range = rec.headers.find("range");
    // Several ranges in one header, and the suffix form "bytes=-500" (dash at position 0), are not
    // treated as ranges: the whole file is sent with 200.
    if (range != rec.headers.end() && range->second.rfind("bytes=", 0) == 0 && range->second.find(',') == std::string::npos) {
        std::string byte_range = range->second.substr(6);
        size_t dash = byte_range.find('-');
        if (dash != std::string::npos && dash > 0) {
            from = std::stoull(byte_range.substr(0, dash));
            // For a 1000-byte file, "bytes=100-" keeps to at 999 and sends 900 bytes, and
            // "bytes=0-5000" is clamped to 0-999. "bytes=1000-" starts past the end and gets 416,
            // as does any range on an empty file.
            if (dash + 1 < byte_range.size()) to = std::min<uint64_t>(std::stoull(byte_range.substr(dash + 1)), size ? size - 1 : 0);
            if (from >= size || from > to) {
                close(in);
                std::string h = _head(416, "text/plain", true, 0, {{"Content-Range", "bytes */" + std::to_string(size)}});
                _send_all(server, fd, h.data(), h.size());
                return;
            }
            status = 206;
            extra.push_back({"Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(to) + "/" + std::to_string(size)});
        }
    }
    uint64_t length = size ? to - from + 1 : 0;
    std::string head = _head(status, _content_type_for(file), true, length, extra);
    if (_send_all(server, fd, head.data(), head.size()) && rec.method != "HEAD") {
        _Body_Sender sender{server, fd, server.throttle_bytes_per_sec.load()};
        std::vector<char> buf(65536);
        uint64_t pos = from, end = from + length;
        while (pos < end) {
            // Reads at an explicit offset, so a range needs no seek. If the file shrinks
            // meanwhile, the loop ends and the client gets fewer bytes than announced.
            ssize_t n = pread(in, buf.data(), (size_t)std::min<uint64_t>(buf.size(), end - pos), (off_t)pos);
            if (n <= 0 || !sender.send(buf.data(), (size_t)n)) break;
            pos += (uint64_t)n;
        }
    }
    close(in);
}

// Runs on its own thread for one connection: reads one request, records it, answers it, then takes
// itself off the server's books. The thread object stays in connection_threads until
// http_server_stop joins it.
void _serve_connection(Http_Server* server, int fd) {
    Http_Request_Record rec;
    if (_read_request(*server, fd, rec)) {
        Http_Response route;
        bool have_route = false;
        {
            std::lock_guard<std::mutex> g(server->lock);
            // Recorded before any reply is sent, so a test that already has its response will find
            // the request counted.
            server->requests.push_back(rec);
            auto it = server->routes.find(rec.path);
            if (it != server->routes.end()) {
                // Copied under the lock, so a test may replace or remove the route while this
                // response is still being sent.
                route = it->second;
                have_route = true;
            }
        }
        server->changed.notify_all();
        if (have_route) {
            _serve_route(*server, fd, rec, route);
        } else if (!server->root_dir.empty() && rec.path.find("..") == std::string::npos && !rec.path.empty() &&
                   rec.path[0] == '/') {
            _serve_file(*server, fd, rec, server->root_dir + rec.path);
        } else {
            _send_not_found(*server, fd);
        }
    }
    shutdown(fd, SHUT_WR);
    {
        // The erase and the close share one locked step. Otherwise http_server_stop could shut
        // down a descriptor number that was already closed and reused elsewhere.
        std::lock_guard<std::mutex> g(server->lock);
        server->open_fds.erase(fd);
        close(fd);
        server->active_connections--;
    }
    server->changed.notify_all();
}

void _accept_loop(Http_Server* server) {
    while (!server->stopping.load()) {
        pollfd p{server->listen_fd, POLLIN, 0};
        // The 50 ms limit bounds how long http_server_stop waits for this thread to see the
        // stopping flag.
        int r = poll(&p, 1, 50);
        if (r <= 0) continue;
        int fd = accept4(server->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Held until the descriptor, the count and the thread are all registered, so a quick
        // connection cannot sign off before it has been entered.
        std::lock_guard<std::mutex> g(server->lock);
        if (server->stopping.load()) {
            close(fd);
            break;
        }
        server->open_fds.insert(fd);
        server->active_connections++;
        server->connection_threads.emplace_back(_serve_connection, server, fd);
    }
}

// The caller must already hold server.lock. The mutex is not recursive, so the wait predicate uses
// this instead of http_server_request_count.
int _request_count_locked(const Http_Server& server, const std::string& path) {
    if (path.empty()) return (int)server.requests.size();
    return (int)std::count_if(server.requests.begin(), server.requests.end(),
                              [&](const Http_Request_Record& r) { return r.path == path; });
}

}  // namespace

// Joining here matters because destroying a std::thread that is still joinable ends the program.
Http_Server::~Http_Server() { http_server_stop(*this); }

bool http_server_start(Http_Server& server, const std::string& root_dir) {
    if (server.listen_fd >= 0) return false;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname then reads back which, so servers in
    // parallel tests do not collide.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (bind(fd, (sockaddr*)&addr, sizeof addr) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, (sockaddr*)&addr, &len) != 0) {
        close(fd);
        return false;
    }
    server.listen_fd = fd;
    server.port = ntohs(addr.sin_port);
    server.root_dir = root_dir;
    // Must be cleared before the accept thread starts, or after an earlier stop the loop would end
    // at once. Routes and recorded requests from before a restart are kept.
    server.stopping = false;
    server.accept_thread = std::thread(_accept_loop, &server);
    return true;
}

void http_server_stop(Http_Server& server) {
    if (server.listen_fd < 0) return;
    server.stopping = true;
    // The accept thread goes first: once it has ended, no new descriptor or connection thread can
    // appear behind the steps below.
    if (server.accept_thread.joinable()) server.accept_thread.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> g(server.lock);
        // Shuts down but does not close, since each connection thread closes its own descriptor.
        // This wakes threads blocked in a send or recv.
        for (int fd : server.open_fds) shutdown(fd, SHUT_RDWR);
        threads.swap(server.connection_threads);
    }
    // Joined without the lock, because each connection thread needs it to sign off; holding it
    // here would deadlock.
    for (auto& t : threads) t.join();
    close(server.listen_fd);
    server.listen_fd = -1;
}

std::string http_server_url(const Http_Server& server, const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(server.port) + path;
}

void http_server_add_route(Http_Server& server, const std::string& path, const Http_Response& response) {
    std::lock_guard<std::mutex> g(server.lock);
    server.routes[path] = response;
}

void http_server_remove_route(Http_Server& server, const std::string& path) {
    std::lock_guard<std::mutex> g(server.lock);
    server.routes.erase(path);
}

void http_server_set_throttle(Http_Server& server, uint64_t bytes_per_sec) {
    // The rate is read when a body starts, so a change affects later bodies and not the one being
    // sent.
    server.throttle_bytes_per_sec = bytes_per_sec;
}

int http_server_request_count(Http_Server& server, const std::string& path) {
    std::lock_guard<std::mutex> g(server.lock);
    return _request_count_locked(server, path);
}

std::vector<Http_Request_Record> http_server_requests(Http_Server& server) {
    std::lock_guard<std::mutex> g(server.lock);
    // Returns a copy, so the caller can look through it while new requests keep arriving.
    return server.requests;
}

int http_server_active_connections(Http_Server& server) {
    std::lock_guard<std::mutex> g(server.lock);
    return server.active_connections;
}

bool http_server_wait_requests(Http_Server& server, const std::string& path, int count, int timeout_ms) {
    std::unique_lock<std::mutex> g(server.lock);
    // The condition is tested before waiting, so requests that arrived earlier count too. count is
    // a total, not a number of new requests: after 2 earlier ones, waiting for one more means
    // passing 3.
    return server.changed.wait_for(g, std::chrono::milliseconds(timeout_ms),
                                   [&] { return _request_count_locked(server, path) >= count; });
}

bool http_server_wait_idle(Http_Server& server, int timeout_ms) {
    std::unique_lock<std::mutex> g(server.lock);
    // Also true at once when no client has connected yet, so wait for the expected request first
    // when the test needs a transfer to have finished.
    return server.changed.wait_for(g, std::chrono::milliseconds(timeout_ms),
                                   [&] { return server.active_connections == 0; });
}

}  // namespace vantle::test
