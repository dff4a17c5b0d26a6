// The single-instance hand-over: the message and its parser, vantle:// addresses, the command
// line's links, and the socket itself (claim, hand-over to the holder, a stale socket file taken
// over, the endpoint released at shutdown, a malformed message ignored).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "instance.h"
#include "media_downloads.h"
#include "media_fixture.h"
#include "platform_win.h"

namespace vantle {
namespace {

using List = std::vector<std::string>;

// A plain pointer, which is why the tests wrap it in std::string before joining it to literals:
// two const char* values cannot be added.
const char* const a = "https://vimeo.com/76979871";
const char* const b = "http://127.0.0.1:8731/media/two.mp4";
// An 8 KB link: longer than one read of the listener.
const std::string long_link = [] {
    // Filled up to exactly 8192 characters. The letters run from a to z over and over instead of
    // repeating one, so pieces joined in the wrong order show up in the comparison.
    std::string link = "http://127.0.0.1:8731/media/long.mp4?sig=";
    for (size_t i = 0; link.size() < 8192; ++i) link.push_back(char('a' + i % 26));
    return link;
}();

TEST(InstanceMessage, RoundTripAndRefusals) {
    // One list is reused for all the cases below, so the parser must replace its content and not
    // add to it. After a refusal the list has to be empty too, though the case before may have
    // left links in it.
    List links;
    ASSERT_TRUE(instance_parse_message(instance_encode_message({a, long_link, b}), links));
    EXPECT_EQ(links, (List{a, long_link, b}));
    ASSERT_TRUE(instance_parse_message(instance_encode_message({}), links));
    EXPECT_TRUE(links.empty());  // only raise the window

    struct Case {
        const char* name;
        std::string data;
        bool ok;
        List want;
    };
    // Two kinds of bad input are told apart. A wrong first line, a NUL byte or too much data
    // refuses the whole message; an unusable line after a good first line is only dropped, and the
    // links around it are kept. In the "too long" case the filler alone is instance_message_max
    // characters, so the first line pushes the total over the limit.
    const Case cases[] = {
        {"crlf lines", "VANTLE-HANDOVER 1\r\n" + std::string(a) + "\r\n", true, {a}},
        {"no line end at all", "VANTLE-HANDOVER 1", true, {}},
        {"not links are dropped", "VANTLE-HANDOVER 1\nrm -rf /\n" + std::string(a) + "\nfile:///etc/passwd\n", true, {a}},
        {"repeats once", "VANTLE-HANDOVER 1\n" + std::string(a) + "\n" + a + "\n", true, {a}},
        {"wrong first line", "HELLO\n" + std::string(a) + "\n", false, {}},
        {"other version", "VANTLE-HANDOVER 2\n" + std::string(a) + "\n", false, {}},
        {"empty", "", false, {}},
        {"nul byte", std::string("VANTLE-HANDOVER 1\n") + a + std::string(1, '\0'), false, {}},
        {"too long", "VANTLE-HANDOVER 1\n" + std::string(instance_message_max, 'x'), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(instance_parse_message(c.data, links), c.ok);
        EXPECT_EQ(links, c.want);
    }
    // A line break inside a link becomes a space: the message keeps one line per link.
    const std::string message = instance_encode_message({std::string(a) + "\nb"});
    EXPECT_EQ(message, "VANTLE-HANDOVER 1\n" + std::string(a) + " b\n");
}

TEST(InstanceScheme, LinksAfterTheScheme) {
    struct Case {
        const char* address;
        const char* link;
    };
    // An escaped address is decoded before it is judged, so an encoded file: address is refused
    // like a plain one. In the "add?url=" form an unescaped & ends the link and drops
    // "source=ext", while %26 in the row above it decodes to an & that belongs to the link. A
    // refusal is an empty string.
    const Case cases[] = {
        {"vantle://https://vimeo.com/76979871", a},
        {"vantle:https://vimeo.com/76979871", a},
        {"VANTLE://https%3A%2F%2Fvimeo.com%2F76979871", a},
        {"vantle://https%3a%2f%2fwww.youtube.com%2Fwatch%3Fv%3Daqz-KE-bpKQ%26t%3D5",
         "https://www.youtube.com/watch?v=aqz-KE-bpKQ&t=5"},
        {"vantle://add?url=https%3A%2F%2Fvimeo.com%2F76979871&source=ext", a},
        {"vantle://https//vimeo.com/76979871", a},  // a launcher that dropped the colon
        {"vantle://https:/vimeo.com/76979871", a},
        {"vantle://www.youtube.com/watch?v=x1", "www.youtube.com/watch?v=x1"},
        {"vantle://", ""},
        {"vantle://not a link", ""},
        {"vantle://%zz", ""},
        {"https://vimeo.com/76979871", ""},  // not the scheme
        {"vantle://file%3A%2F%2F%2Fetc%2Fpasswd", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(instance_link_from_scheme(c.address), c.link) << c.address;
}

TEST(InstanceArgs, LinksAmongTheArguments) {
    // "--lang" takes the next argument as its value, so the address after it is not a link, while
    // "--demo" takes none and the link behind it counts. Plain words are passed over.
    const List args = {"vantle", "--lang", "https://not.a.value/x", "--demo", a,
                       "vantle://http%3A%2F%2F127.0.0.1%3A8731%2Fmedia%2Ftwo.mp4", "words", "--settings-tab=engines"};
    EXPECT_EQ(instance_links_from_args(args), (List{a, b}));
    EXPECT_TRUE(instance_links_from_args({"vantle"}).empty());
    // Unlike the message parser, this function keeps repeats: the same link given plainly and
    // through the scheme comes back twice.
    EXPECT_EQ(instance_links_from_args({"vantle", long_link, "vantle://" + long_link}), (List{long_link, long_link}));
}

// A private runtime folder for the socket tests.
struct Runtime_Dir {
    // Declared first, so the folder exists before the constructor body uses its path and is
    // removed only after the destructor body has put the variable back.
    test::Temp_Dir dir{"runtime"};
    std::string old;
    Runtime_Dir() {
        // Copied into a string before setenv, which may invalidate the pointer getenv returned.
        // The variable belongs to the whole process, so a test must create this object before it
        // asks for an endpoint.
        if (const char* v = getenv("XDG_RUNTIME_DIR")) old = v;
        setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);
    }
    ~Runtime_Dir() {
        // Empty stands for "was not set", so a variable that was set but empty also ends up unset.
        if (old.empty()) unsetenv("XDG_RUNTIME_DIR");
        else setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
    }
};

// Collects what the server delivers. The handler runs while the test is polling count(), so both
// take the lock.
struct Recorder {
    std::mutex lock;
    std::vector<List> messages;
    // Static, so that it fits a plain function pointer; the object arrives as self, the pointer
    // given to instance_serve.
    static void handle(void* self, List links) {
        auto* r = static_cast<Recorder*>(self);
        std::lock_guard<std::mutex> hold(r->lock);
        r->messages.push_back(std::move(links));
    }
    size_t count() {
        std::lock_guard<std::mutex> hold(lock);
        return messages.size();
    }
};

TEST(InstanceSocket, SecondClaimHandsItsLinksToTheFirst) {
    Runtime_Dir rt;
    const std::string endpoint = instance_endpoint("/home/me/.local/share/Vantle");
    // rfind with position 0 can match only at the start, so this means "begins with the private
    // folder".
    ASSERT_EQ(endpoint.rfind(rt.dir.path + "/vantle-", 0), 0u) << endpoint;
    EXPECT_NE(endpoint, instance_endpoint("/other/settings"));  // one running program per settings folder

    Instance_Server first;
    ASSERT_EQ(instance_claim(first, endpoint, {}), Instance_Claim::Claimed);
    Recorder rec;
    ASSERT_TRUE(instance_serve(first, Recorder::handle, &rec));

    Instance_Server second;
    EXPECT_EQ(instance_claim(second, endpoint, {a, long_link, b}), Instance_Claim::Handed_Over);
    Instance_Server third;
    EXPECT_EQ(instance_claim(third, endpoint, {}), Instance_Claim::Handed_Over);
    // A hand-over may return before the handler has stored its message, so the test waits for the
    // count instead of reading at once.
    ASSERT_TRUE(test::wait_until([&] { return rec.count() == 2; }, 10000));
    EXPECT_EQ(rec.messages[0], (List{a, long_link, b}));
    EXPECT_TRUE(rec.messages[1].empty());

    // A stranger's bytes are ignored and the listener keeps serving.
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // sun_path is a short fixed array, 108 bytes on Linux, so the endpoint path has to stay
        // below that to arrive uncut.
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", endpoint.c_str());
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_GT(write(fd, "GET / HTTP/1.0\r\n\r\n", 18), 0);
        // Closes only the sending side: the listener sees the end of the message, while this end
        // can still read a reply.
        shutdown(fd, SHUT_WR);
        char buf[8];
        // Blocks until the listener closes the connection; 0 is the end of the stream, so not one
        // byte came back.
        EXPECT_EQ(read(fd, buf, sizeof buf), 0);  // closed without an answer
        close(fd);
    }
    EXPECT_EQ(instance_claim(third, endpoint, {a}), Instance_Claim::Handed_Over);
    ASSERT_TRUE(test::wait_until([&] { return rec.count() == 3; }, 10000));

    instance_shutdown(first);
    EXPECT_FALSE(platform_file_exists(endpoint));
    // access looks at the path itself, whatever kind of file is there, so a socket left behind
    // would be noticed.
    EXPECT_EQ(access(endpoint.c_str(), F_OK), -1);
    // With the first gone, the next start claims the endpoint itself.
    Instance_Server fourth;
    EXPECT_EQ(instance_claim(fourth, endpoint, {a}), Instance_Claim::Claimed);
    instance_shutdown(fourth);
}

TEST(InstanceSocket, StaleSocketFileIsTakenOver) {
    Runtime_Dir rt;
    const std::string endpoint = instance_endpoint("/settings");
    // A socket bound and closed without unlinking: what a crashed program leaves.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", endpoint.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Closing does not remove the file that bind created: the path remains, but nobody listens on
    // it.
    close(fd);
    ASSERT_EQ(access(endpoint.c_str(), F_OK), 0);
    Instance_Server server;
    // The claim carries a link, yet the answer must be Claimed: an existing file alone does not
    // count as a running holder.
    EXPECT_EQ(instance_claim(server, endpoint, {a}), Instance_Claim::Claimed);
    instance_shutdown(server);
    Instance_Server never;
    instance_shutdown(never);  // safe without a claim
}

}  // namespace
}  // namespace vantle
