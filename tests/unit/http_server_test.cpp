// The loopback test server itself: files, ranges, HEAD, canned and generated bodies, request counts,
// and a stop that ends slow transfers.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

#include "http_server.h"
#include "media_fixture.h"
#include "platform_win.h"

namespace vantle::test {
namespace {

// An exit code of -1 stands for no result: curl could not be started or was ended by a signal.
struct Curl_Result {
    int exit_code = -1;
    std::string out;
};

// Runs curl (loopback only, no proxy) and captures its standard output.
Curl_Result _curl(const std::string& args) {
    Curl_Result r;
    // The line goes through a shell, so the star is quoted against file name expansion and callers
    // must quote their own arguments, as url() does.
    std::string cmd = "curl --noproxy '*' -s " + args;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return r;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) r.out.append(buf, n);
    // Waits for curl to end and is the only source of its exit code, so it has to come after all
    // output was read.
    int status = pclose(f);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class HttpServer : public ::testing::Test {
protected:
    void SetUp() override {
        dir = media_make_temp_dir("http");
        ASSERT_FALSE(dir.empty());
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the server starts. Each digit equals its own offset, which makes the range
        // results easy to check.
        std::ofstream(dir + "/hello.txt", std::ios::binary) << "0123456789";
        ASSERT_TRUE(http_server_start(server, dir));
    }
    void TearDown() override {
        // The server stops first, so that it no longer serves files from the directory being
        // deleted.
        http_server_stop(server);
        platform_delete_tree(dir);
    }
    std::string url(const std::string& path) { return media_shell_quote(http_server_url(server, path)); }

    std::string dir;
    Http_Server server;
};

TEST_F(HttpServer, FilesRangesHeadAndMissing) {
    EXPECT_NE(server.port, 0);
    EXPECT_EQ(_curl(url("/hello.txt")).out, "0123456789");
    // Both ends of a range are included: 2-5 is four bytes.
    EXPECT_EQ(_curl("-r 2-5 " + url("/hello.txt")).out, "2345");
    EXPECT_EQ(_curl("-r 7- " + url("/hello.txt")).out, "789");
    // Sends HEAD and prints the headers; the length must still be that of the full file although
    // no body follows.
    Curl_Result head = _curl("-I " + url("/hello.txt"));
    EXPECT_NE(head.out.find("Content-Length: 10"), std::string::npos);
    EXPECT_NE(head.out.find("Content-Type: text/plain"), std::string::npos);
    EXPECT_EQ(_curl("--fail " + url("/absent.txt")).exit_code, 22);
    // Without --path-as-is curl would fold the "/../" away itself and the server would never see
    // it. Exit code 22 is curl's answer to a status of 400 or above under --fail.
    EXPECT_EQ(_curl("--fail --path-as-is " + url("/../etc/passwd")).exit_code, 22);
    // One full request, two ranges and one HEAD.
    EXPECT_EQ(http_server_request_count(server, "/hello.txt"), 4);
}

TEST_F(HttpServer, CannedAndGeneratedBodies) {
    Http_Response r;
    r.status = 201;
    r.body = "made";
    r.headers = {{"X-Test", "yes"}};
    http_server_add_route(server, "/made", r);
    // The headers are printed ahead of the body, so the body is the end of the output. The query
    // must not keep the route from matching; it stays in the recorded target but not in the path.
    Curl_Result made = _curl("-i " + url("/made?q=1"));
    EXPECT_NE(made.out.find("HTTP/1.1 201"), std::string::npos);
    EXPECT_NE(made.out.find("X-Test: yes"), std::string::npos);
    EXPECT_EQ(made.out.substr(made.out.size() - 4), "made");
    std::vector<Http_Request_Record> reqs = http_server_requests(server);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].target, "/made?q=1");
    EXPECT_EQ(reqs[0].path, "/made");
    EXPECT_EQ(reqs[0].method, "GET");

    Http_Response gen;
    gen.generated_size = 200000;
    // With no length announced, curl learns the end only from how the server finishes the
    // transfer, so the exact size below proves a clean finish.
    gen.send_length = false;
    http_server_add_route(server, "/gen", gen);
    std::string body = _curl(url("/gen")).out;
    ASSERT_EQ(body.size(), 200000u);
    EXPECT_EQ(body.substr(0, 3), "ABC");

    // Routes shadow files and can be removed again.
    http_server_add_route(server, "/hello.txt", r);
    EXPECT_EQ(_curl(url("/hello.txt")).out, "made");
    http_server_remove_route(server, "/hello.txt");
    EXPECT_EQ(_curl(url("/hello.txt")).out, "0123456789");
}

TEST_F(HttpServer, StopEndsStalledAndThrottledTransfers) {
    Http_Response stall;
    stall.stall = true;
    http_server_add_route(server, "/stall", stall);
    http_server_set_throttle(server, 10);  // 10 bytes per second: the file alone would take a second
    Curl_Result a, b;
    // The time limit only keeps the test from hanging; the results may be read once the threads
    // are joined.
    std::thread ta([&] { a = _curl("--max-time 60 " + url("/stall")); });
    std::thread tb([&] { b = _curl("--max-time 60 " + url("/hello.txt")); });
    // Both transfers must be under way, or the stop would have nothing to end.
    ASSERT_TRUE(http_server_wait_requests(server, "", 2, 20000));
    EXPECT_EQ(http_server_active_connections(server), 2);
    // Has to come before the joins, since the stalled transfer would otherwise last until curl
    // gives up after 60 seconds.
    http_server_stop(server);
    ta.join();
    tb.join();
    EXPECT_TRUE(a.out.empty());  // ended without a body
    EXPECT_EQ(http_server_active_connections(server), 0);
    http_server_stop(server);  // twice is harmless
}

}  // namespace
}  // namespace vantle::test
