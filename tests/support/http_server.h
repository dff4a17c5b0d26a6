// A tiny HTTP/1.1 server for tests: binds 127.0.0.1 on a port the OS chooses, serves files from a
// folder and canned responses, can throttle, and counts requests. One thread per connection.
//
// Usage:
//   vantle::test::Http_Server server;
//   ASSERT_TRUE(vantle::test::http_server_start(server, temp_dir));      // "" = canned routes only
//   vantle::test::Http_Response r;
//   r.status = 404;
//   vantle::test::http_server_add_route(server, "/vi/x/hqdefault.jpg", r);
//   std::string url = vantle::test::http_server_url(server, "/vi/x/hqdefault.jpg");
//   ... run the code under test ...
//   EXPECT_EQ(vantle::test::http_server_request_count(server, "/vi/x/hqdefault.jpg"), 1);
//   vantle::test::http_server_stop(server);    // also done by the destructor
//
// Routing: a request's path (the target without its "?query") is looked up in the canned routes
// first, then as a file under root_dir ("/a/b.mp4" -> root_dir/a/b.mp4; paths holding ".." get 404).
// Anything else is 404. GET and HEAD are served; files honour a single "Range: bytes=A-B" / "A-"
// (206 Partial Content). Every response carries "Connection: close".
// stop() aborts transfers in progress (throttled ones included) and joins every thread, so a test
// never waits for a slow client.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vantle::test {

struct Http_Response {
    int status = 200;
    std::string content_type = "application/octet-stream";
    std::string body;
    // Instead of `body`: this many bytes of a repeating pattern, produced while sending (for large
    // bodies without holding them in memory). Used when > 0.
    uint64_t generated_size = 0;
    // false: no Content-Length; the end of the body is the end of the connection.
    bool send_length = true;
    // When > 0: the Content-Length announced instead of the real one (the body is then cut short or
    // the connection closed after the real body).
    uint64_t announced_length = 0;
    // Bytes per second for this route's body; 0 = the server's throttle (see http_server_set_throttle).
    uint64_t throttle_bytes_per_sec = 0;
    // Sends the headers, then holds the body back until the server stops or the client goes away.
    // Without a body or announced_length no Content-Length is sent, so the client keeps waiting.
    bool stall = false;
    std::vector<std::pair<std::string, std::string>> headers;  // extra response headers
};

struct Http_Request_Record {
    std::string method;
    std::string target;  // as sent, with its query
    std::string path;    // without the query
    std::map<std::string, std::string> headers;  // names in lower case
};

struct Http_Server {
    Http_Server() = default;
    Http_Server(const Http_Server&) = delete;
    Http_Server& operator=(const Http_Server&) = delete;
    ~Http_Server();

    // Everything below is the server's own state; use the procedures.
    int listen_fd = -1;
    uint16_t port = 0;
    std::string root_dir;
    std::atomic<bool> stopping{false};
    std::atomic<uint64_t> throttle_bytes_per_sec{0};
    std::thread accept_thread;
    std::mutex lock;
    std::condition_variable changed;  // a request arrived or a connection ended
    std::map<std::string, Http_Response> routes;
    std::vector<Http_Request_Record> requests;
    std::set<int> open_fds;
    std::vector<std::thread> connection_threads;
    int active_connections = 0;
};

// Binds 127.0.0.1:0 and starts accepting. root_dir may be empty (canned routes only).
bool http_server_start(Http_Server& server, const std::string& root_dir);
// Closes the listener, aborts open connections, joins all threads. Safe to call twice.
void http_server_stop(Http_Server& server);

// "http://127.0.0.1:PORT" followed by path (which should start with "/").
std::string http_server_url(const Http_Server& server, const std::string& path);
// Adds or replaces the canned response for path (matched without the query).
void http_server_add_route(Http_Server& server, const std::string& path, const Http_Response& response);
void http_server_remove_route(Http_Server& server, const std::string& path);
// Server-wide throttle for bodies (files and routes without their own); 0 = unlimited.
void http_server_set_throttle(Http_Server& server, uint64_t bytes_per_sec);

// Requests received so far for path (without the query); "" counts every request.
int http_server_request_count(Http_Server& server, const std::string& path);
std::vector<Http_Request_Record> http_server_requests(Http_Server& server);
// Connections being served right now.
int http_server_active_connections(Http_Server& server);
// Waits until at least `count` requests for path ("" = any) arrived, at most timeout_ms; true when they did.
bool http_server_wait_requests(Http_Server& server, const std::string& path, int count, int timeout_ms);
// Waits until no connection is open, at most timeout_ms; true when none is.
bool http_server_wait_idle(Http_Server& server, int timeout_ms);

}  // namespace vantle::test
