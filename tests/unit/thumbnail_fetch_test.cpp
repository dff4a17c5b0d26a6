// Thumbnail fetches through real curl against a loopback server: pictures, retries, size limits,
// refused schemes, duplicate requests and shutdown with fetches in flight.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <vector>

#include "http_server.h"
#include "media_downloads.h"
#include "media_fixture.h"
#include "platform_win.h"
#include "test_pictures.h"
#include "thumbnail.h"

namespace vantle {
namespace {

using namespace vantle::test;

// Drives the thumbnail cache through real curl processes against a loopback server. A test
// registers answers, requests keys, then pumps uploads on its own thread until the entry is Ready
// or Failed. Uploaded pictures land in a fake texture backend, which numbers textures from 1 and
// keeps copies of pixels and deleted numbers under its own mutex, so colours and releases can be
// checked afterwards. The fixture owns server, cache and fake, and shuts the cache down while the
// other two still exist. Tests that need process ids or arguments put a recording script ahead of
// curl on PATH.
struct Fake_Gl {
    std::mutex m;
    uint32_t next = 1;
    std::vector<uint32_t> deleted;
    std::vector<std::vector<uint8_t>> uploads;
    static uint32_t create(void* user, const uint8_t* rgba, int32_t w, int32_t h) {
        auto* gl = (Fake_Gl*)user;
        std::lock_guard<std::mutex> g(gl->m);
        gl->uploads.emplace_back(rgba, rgba + (size_t)w * h * 4);
        return gl->next++;
    }
    static void destroy(void* user, uint32_t t) {
        auto* gl = (Fake_Gl*)user;
        std::lock_guard<std::mutex> g(gl->m);
        gl->deleted.push_back(t);
    }
};

// Pictures made once per test binary with ffmpeg; the folder is removed at the end.
struct Pictures {
    // Also the server's root folder, so "/red.jpg" and "/blue.webp" are answered without adding a
    // route.
    std::string dir;
    std::string jpeg, webp;
};
// Shared by the tests of the suite: null until SetUpTestSuite runs and null again after
// TearDownTestSuite.
Pictures* pictures = nullptr;

class ThumbnailFetch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        pictures = new Pictures;
        pictures->dir = media_make_temp_dir("thumb");
        ASSERT_FALSE(pictures->dir.empty());
        std::string d = pictures->dir;
        // A failed ASSERT returns from here with jpeg and webp still empty, which SetUp tests for.
        // The sizes of the two pictures differ on purpose of telling them apart: 64x48 here, 40x30
        // below.
        ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i color=c=0xFF0000:s=64x48 -frames:v 1 -q:v 2 " + d +
                               "/red.jpg")
                                  .c_str()),
                  0);
        ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i color=c=0x0000FF:s=40x30 -frames:v 1 -c:v libwebp "
                               "-lossless 1 " + d + "/blue.webp")
                                  .c_str()),
                  0);
        pictures->jpeg = file_text(d + "/red.jpg");
        pictures->webp = file_text(d + "/blue.webp");
    }
    static void TearDownTestSuite() {
        if (pictures) platform_delete_tree(pictures->dir);
        delete pictures;
        pictures = nullptr;
    }

    void SetUp() override {
        ASSERT_FALSE(pictures->jpeg.empty());
        ASSERT_FALSE(pictures->webp.empty());
        // Loopback only: no proxy may see these requests.
        for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(v);
        ASSERT_TRUE(http_server_start(server, pictures->dir));
        gl_fake.next = 1;
        // The cache keeps the address of gl_fake, and gl_fake, declared after cache, is destroyed
        // before it. Texture calls must therefore be over when TearDown ends, which is what the
        // shutdown there is for.
        cache.gl = Thumbnail_Gl{Fake_Gl::create, Fake_Gl::destroy, &gl_fake};
    }
    void TearDown() override {
        // Comes first, while the server and the fake textures still exist. After
        // ShutdownKillsRunningFetches this is a second shutdown of the same cache, so a repeated
        // call has to be harmless.
        thumbnail_cache_shutdown(cache);
        http_server_stop(server);
        // Empty unless install_recording_curl ran. PATH is put back before the folder goes, so
        // later tests find the real curl again.
        if (!wrapper_dir.empty()) {
            setenv("PATH", saved_path.c_str(), 1);
            platform_delete_tree(wrapper_dir);
        }
    }

    // Puts a curl first on PATH that records its pid and arguments, then runs the real curl in place.
    void install_recording_curl() {
        wrapper_dir = media_make_temp_dir("curlwrap");
        ASSERT_FALSE(wrapper_dir.empty());
        // Must be looked up before PATH changes. Afterwards the search would find the wrapper
        // itself, and the script would exec itself without end.
        Find_Result real = platform_find_in_path("curl");
        ASSERT_TRUE(real.found);
        // exec replaces the shell but keeps its process id, so the number written from $$ is also
        // curl's. Ids are appended because several children share one file, while the arguments go
        // to a file per id, one argument to a line.
        std::string script = "#!/bin/sh\n"
                             "echo $$ >> '" + wrapper_dir + "/pids'\n"
                             "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + wrapper_dir + "/args.'$$\n"
                             "exec '" + real.path + "' \"$@\"\n";
        ASSERT_TRUE(platform_write_file(wrapper_dir + "/curl", script));
        ASSERT_TRUE(platform_set_executable(wrapper_dir + "/curl"));
        // getenv returns null for an unset variable, and a std::string must not be built from
        // null.
        saved_path = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", (wrapper_dir + ":" + saved_path).c_str(), 1);
    }
    std::vector<pid_t> recorded_pids() {
        std::vector<pid_t> pids;
        std::istringstream in(file_text(wrapper_dir + "/pids"));
        for (pid_t p; in >> p;) pids.push_back(p);
        return pids;
    }

    // Waits (bounded) until the key leaves Queued, pumping uploads like the UI's frame loop.
    Thumbnail_View settle(const std::string& key) {
        Thumbnail_View v;
        // Pumping comes before the lookup, so a decoded picture can be uploaded and seen as Ready
        // in the same pass. Decoded is waited through as well, since a texture exists only after a
        // pump. A missing key ends the wait at once, and after a timeout v holds the last look.
        wait_until([&] {
            thumbnail_cache_pump_uploads(cache);
            v = thumbnail_cache_lookup(cache, key);
            return !v.found || (v.state != Thumb_State::Queued && v.state != Thumb_State::Decoded);
        });
        return v;
    }

    std::string entry_url(const std::string& key) {
        // Workers share the entries, so the map is read under the cache's lock. The returned
        // string is a copy made before the lock is released.
        std::lock_guard<std::mutex> g(cache.lock);
        auto it = cache.entries.find(key);
        return it == cache.entries.end() ? "" : it->second->url;
    }

    void route(const std::string& path, int status, const std::string& body) {
        Http_Response r;
        r.status = status;
        r.body = body;
        http_server_add_route(server, path, r);
    }

    Http_Server server;
    Thumbnail_Cache cache;
    Fake_Gl gl_fake;
    std::string wrapper_dir, saved_path;
};

TEST_F(ThumbnailFetch, JpegAndWebpBecomeTextures) {
    thumbnail_cache_request(cache, "jpg", http_server_url(server, "/red.jpg"));
    thumbnail_cache_request(cache, "webp", http_server_url(server, "/blue.webp"));
    Thumbnail_View j = settle("jpg");
    Thumbnail_View w = settle("webp");
    ASSERT_EQ(j.state, Thumb_State::Ready);
    ASSERT_EQ(w.state, Thumb_State::Ready);
    EXPECT_EQ(j.width, 64);
    EXPECT_EQ(j.height, 48);
    EXPECT_EQ(w.width, 40);
    EXPECT_EQ(w.height, 30);
    EXPECT_NE(j.texture, w.texture);
    std::lock_guard<std::mutex> g(gl_fake.m);
    ASSERT_EQ(gl_fake.uploads.size(), 2u);
    for (const auto& up : gl_fake.uploads) {
        // Uploads are told apart by size, 64*48*4 = 12,288 bytes against 40*30*4 = 4,800, because
        // either fetch may finish first.
        bool is_red = up.size() == 64 * 48 * 4;
        // Half the size, rounded down to a multiple of four, lands on the red byte of a pixel:
        // offset 6,144 for the JPEG and 2,400 for the WebP. The JPEG gets a tolerance because its
        // compression is lossy.
        const uint8_t* px = up.data() + (up.size() / 2 & ~size_t(3));
        if (is_red) {
            EXPECT_GT(px[0], 230);
            EXPECT_LT(px[2], 30);
        } else {
            EXPECT_EQ(px[0], 0);
            EXPECT_EQ(px[2], 255);  // lossless WebP keeps the exact blue
        }
        EXPECT_EQ(px[3], 255);
    }
}

TEST_F(ThumbnailFetch, HqdefaultFailureRetriesMqdefaultOnce) {
    route("/vi/abc/hqdefault.jpg", 404, "missing");
    route("/vi/abc/mqdefault.jpg", 200, pictures->jpeg);
    thumbnail_cache_request(cache, "abc", http_server_url(server, "/vi/abc/hqdefault.jpg"));
    EXPECT_EQ(settle("abc").state, Thumb_State::Ready);
    EXPECT_EQ(http_server_request_count(server, "/vi/abc/hqdefault.jpg"), 1);
    EXPECT_EQ(http_server_request_count(server, "/vi/abc/mqdefault.jpg"), 1);
    // The entry keeps the address it was requested with, even though the picture came from the
    // mqdefault one.
    EXPECT_EQ(entry_url("abc"), http_server_url(server, "/vi/abc/hqdefault.jpg"));

    // Both missing: one try each, then Failed. Only the first "/hqdefault.jpg" is replaced.
    route("/vi/x/hqdefault.jpg/hqdefault.jpg", 404, "missing");
    route("/vi/x/mqdefault.jpg/hqdefault.jpg", 404, "missing");
    thumbnail_cache_request(cache, "x", http_server_url(server, "/vi/x/hqdefault.jpg/hqdefault.jpg"));
    EXPECT_EQ(settle("x").state, Thumb_State::Failed);
    EXPECT_EQ(http_server_request_count(server, "/vi/x/hqdefault.jpg/hqdefault.jpg"), 1);
    EXPECT_EQ(http_server_request_count(server, "/vi/x/mqdefault.jpg/hqdefault.jpg"), 1);
    // An empty path counts the requests to all paths: two for "abc" and two for "x".
    EXPECT_EQ(http_server_request_count(server, ""), 4);

    // Without "/hqdefault.jpg" the address is tried once.
    route("/pic/maxres.jpg", 404, "missing");
    thumbnail_cache_request(cache, "y", http_server_url(server, "/pic/maxres.jpg"));
    EXPECT_EQ(settle("y").state, Thumb_State::Failed);
    EXPECT_EQ(http_server_request_count(server, ""), 5);
}

// A 32-byte body is the smallest the fetch passes on; 31 bytes, equally readable (a 30-byte WebP and
// one byte after it), are refused before decoding.
TEST_F(ThumbnailFetch, BodySizeLimits) {
    // The count constructor is needed for the padding, as a "\0" literal would convert to an empty
    // string. The picture has 30 bytes, giving 32 and 31.
    std::string b32 = webp_one_red_pixel() + std::string(2, '\0'), b31 = webp_one_red_pixel() + std::string(1, '\0');
    ASSERT_EQ(b32.size(), 32u);
    ASSERT_EQ(b31.size(), 31u);
    // Decoding the 31 bytes directly shows that they are a readable picture, so the Failed state
    // further down comes from the size check and not from the decoder. The pixels belong to the
    // caller and are released here with the flag the decoder set.
    Thumb_Decode_Result readable = _thumb_decode_body((const uint8_t*)b31.data(), b31.size());
    ASSERT_TRUE(readable.ok);
    _free_decode_pixels(readable.pixels, readable.pixels_from_stb);
    route("/b32", 200, b32);
    route("/b31", 200, b31);
    // Over the cap without announcing it (curl's --max-filesize cannot see it): cut off by us.
    Http_Response big;
    big.generated_size = thumbnail_max_body + 65536;
    big.send_length = false;
    http_server_add_route(server, "/unannounced", big);
    // Announced over 15 MiB: curl refuses before the body.
    Http_Response announced;
    // 20 MiB is 20,971,520 bytes, above curl's limit of 15M, which is 15,728,640.
    announced.generated_size = 20u << 20;
    http_server_add_route(server, "/announced", announced);
    // Exactly at the cap, unannounced: accepted by the size checks, then not readable.
    Http_Response at_cap;
    at_cap.body = pictures->jpeg;
    // Zeros after the JPEG data bring the body to exactly the cap. Its length stays unannounced
    // because the cap itself is above curl's 15M limit, and curl would refuse an announced body of
    // that size.
    at_cap.body.resize(thumbnail_max_body, '\0');
    at_cap.send_length = false;
    http_server_add_route(server, "/at_cap.jpg", at_cap);

    thumbnail_cache_request(cache, "b32", http_server_url(server, "/b32"));
    thumbnail_cache_request(cache, "b31", http_server_url(server, "/b31"));
    thumbnail_cache_request(cache, "unannounced", http_server_url(server, "/unannounced"));
    thumbnail_cache_request(cache, "announced", http_server_url(server, "/announced"));
    thumbnail_cache_request(cache, "at_cap", http_server_url(server, "/at_cap.jpg"));
    Thumbnail_View v32 = settle("b32");
    EXPECT_EQ(v32.state, Thumb_State::Ready);
    EXPECT_EQ(v32.width, 1);
    EXPECT_EQ(v32.height, 1);
    EXPECT_EQ(settle("b31").state, Thumb_State::Failed);
    EXPECT_EQ(settle("unannounced").state, Thumb_State::Failed);
    EXPECT_EQ(settle("announced").state, Thumb_State::Failed);
    // A JPEG followed by padding is read, so a body of exactly 16,777,216 bytes is decoded.
    Thumbnail_View cap = settle("at_cap");
    EXPECT_EQ(cap.state, Thumb_State::Ready);
    EXPECT_EQ(cap.width, 64);
}

TEST_F(ThumbnailFetch, UndecodableBodyAndErrorsFail) {
    // These 61 bytes are above the 32-byte minimum, so it is the decoder that turns them down.
    route("/html.jpg", 200, "<html><body>this is not a picture at all, sorry</body></html>");
    route("/err.jpg", 500, pictures->jpeg);  // a picture behind an error status still fails
    thumbnail_cache_request(cache, "html", http_server_url(server, "/html.jpg"));
    thumbnail_cache_request(cache, "err", http_server_url(server, "/err.jpg"));
    // Nothing is expected to listen on port 1, so curl cannot connect and there is no response at
    // all. The entry must still end as Failed instead of staying Queued.
    thumbnail_cache_request(cache, "closed", "http://127.0.0.1:1/nothing.jpg");
    EXPECT_EQ(settle("html").state, Thumb_State::Failed);
    EXPECT_EQ(settle("err").state, Thumb_State::Failed);
    EXPECT_EQ(settle("closed").state, Thumb_State::Failed);
}

TEST_F(ThumbnailFetch, RedirectsFollowedButOnlyToWebSchemes) {
    Http_Response to_jpeg;
    to_jpeg.status = 302;
    // A relative address, which curl resolves against the server it just asked.
    to_jpeg.headers = {{"Location", "/red.jpg"}};
    http_server_add_route(server, "/moved.jpg", to_jpeg);
    // A remote address must never read the user's own files, directly or through a redirect.
    std::string local = "file://" + pictures->dir + "/red.jpg";
    Http_Response to_file;
    to_file.status = 302;
    to_file.headers = {{"Location", local}};
    http_server_add_route(server, "/to_file.jpg", to_file);

    thumbnail_cache_request(cache, "moved", http_server_url(server, "/moved.jpg"));
    thumbnail_cache_request(cache, "file", local);
    thumbnail_cache_request(cache, "to_file", http_server_url(server, "/to_file.jpg"));
    EXPECT_EQ(settle("moved").state, Thumb_State::Ready);
    EXPECT_EQ(settle("file").state, Thumb_State::Failed);
    EXPECT_EQ(settle("to_file").state, Thumb_State::Failed);
}

TEST_F(ThumbnailFetch, CurlReceivesTheSafeArgumentList) {
    install_recording_curl();
    // The "&" would split the command if the address went through a shell unquoted. The recorded
    // list shows that it arrives whole as one argument.
    std::string url = http_server_url(server, "/red.jpg?a=1&b=2");
    thumbnail_cache_request(cache, "k", url);
    ASSERT_EQ(settle("k").state, Thumb_State::Ready);
    std::vector<pid_t> pids = recorded_pids();
    ASSERT_EQ(pids.size(), 1u);
    // The "=" makes http and https the whole list of allowed protocols instead of adding them to
    // curl's defaults, and --proto-redir sets the same for redirects. After "--" curl reads no
    // more options, so an address cannot be taken for one.
    std::string expected = "-sL\n--fail\n--max-time\n10\n--max-filesize\n15M\n--proto\n=http,https\n"
                           "--proto-redir\n=http,https\n--\n" + url + "\n";
    EXPECT_EQ(file_text(wrapper_dir + "/args." + std::to_string(pids[0])), expected);
}

TEST_F(ThumbnailFetch, DuplicateRequestsAndSharedAddresses) {
    http_server_set_throttle(server, 2000);  // keeps the first fetch running while the others arrive
    std::string url = http_server_url(server, "/red.jpg");
    thumbnail_cache_request(cache, "a", url);
    thumbnail_cache_request(cache, "a", http_server_url(server, "/other.jpg"));  // Queued: ignored
    // Requests are matched by key, not by address. Two keys with the same address make two fetches
    // and two textures, hence the count of 2 below.
    thumbnail_cache_request(cache, "b", url);
    Thumbnail_View a = settle("a");
    Thumbnail_View b = settle("b");
    EXPECT_EQ(a.state, Thumb_State::Ready);
    EXPECT_EQ(b.state, Thumb_State::Ready);
    EXPECT_NE(a.texture, b.texture);
    EXPECT_EQ(http_server_request_count(server, "/red.jpg"), 2);
    EXPECT_EQ(http_server_request_count(server, "/other.jpg"), 0);
    thumbnail_cache_request(cache, "a", url);  // Ready: nothing new
    // Looked up without waiting: the repeated request must leave the entry Ready, not put it back
    // to Queued.
    EXPECT_EQ(thumbnail_cache_lookup(cache, "a").state, Thumb_State::Ready);
    EXPECT_EQ(http_server_request_count(server, ""), 2);
}

TEST_F(ThumbnailFetch, FailedEntryIsFetchedAgainWithTheNewAddress) {
    thumbnail_cache_request(cache, "k", http_server_url(server, "/missing.jpg"));
    EXPECT_EQ(settle("k").state, Thumb_State::Failed);
    thumbnail_cache_request(cache, "k", http_server_url(server, "/red.jpg"));
    // Checked before settling, because the request itself has to replace the stored address.
    EXPECT_EQ(entry_url("k"), http_server_url(server, "/red.jpg"));
    EXPECT_EQ(settle("k").state, Thumb_State::Ready);
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "s" + std::to_string(i) here.
std::string _key(const char* prefix, int i) {
    std::string k = prefix;
    k += std::to_string(i);
    return k;
}

TEST_F(ThumbnailFetch, ManyRequestsAllSettle) {
    // Twelve requests are more than the three workers can run at once, so some must wait as jobs.
    // Indexes 2, 5, 8 and 11 ask for the missing picture, which makes four Failed and eight Ready.
    for (int i = 0; i < 12; i++)
        thumbnail_cache_request(cache, _key("k", i), http_server_url(server, i % 3 == 2 ? "/missing.jpg" : "/red.jpg"));
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(settle(_key("k", i)).state, i % 3 == 2 ? Thumb_State::Failed : Thumb_State::Ready) << i;
}

TEST_F(ThumbnailFetch, DemoArtDuringAFetchKeepsTheNewestPicture) {
    // Re-seeded while its fetch runs: the fetched picture still lands and is uploaded.
    http_server_set_throttle(server, 100);
    thumbnail_cache_request(cache, "k", http_server_url(server, "/red.jpg"));
    // Seeding has to happen while the fetch is under way, so the test goes on once the server has
    // seen the request.
    ASSERT_TRUE(http_server_wait_requests(server, "/red.jpg", 1, 60000));
    const uint8_t c[3] = {1, 2, 3};
    thumbnail_cache_seed_demo_art(cache, "k", c, c, c);
    // Uploads the demo art as a texture of its own, so that there is one to replace when the
    // fetched picture lands.
    thumbnail_cache_pump_uploads(cache);
    Thumbnail_View v;
    wait_until([&] {
        thumbnail_cache_pump_uploads(cache);
        v = thumbnail_cache_lookup(cache, "k");
        // The wait goes by width because the demo art can be Ready too. 64 is the width of the
        // fetched JPEG.
        return v.width == 64;
    });
    EXPECT_EQ(v.state, Thumb_State::Ready);
    EXPECT_EQ(v.width, 64);
    std::lock_guard<std::mutex> g(gl_fake.m);
    EXPECT_EQ(gl_fake.deleted.size(), 1u);  // the demo texture gave way to the fetched one
}

TEST_F(ThumbnailFetch, ShutdownKillsRunningFetches) {
    install_recording_curl();
    Http_Response stall;
    stall.stall = true;
    http_server_add_route(server, "/slow/hqdefault.jpg", stall);
    http_server_add_route(server, "/slow/mqdefault.jpg", stall);
    // Five requests for three workers: three run and stall, two stay in the job list.
    for (int i = 0; i < 5; i++) thumbnail_cache_request(cache, _key("s", i), http_server_url(server, "/slow/hqdefault.jpg"));
    // Gives the shutdown a texture to delete. The literals are octal bytes, three to a colour;
    // "\7\10\11" is 7, 8, 9.
    thumbnail_cache_seed_demo_art(cache, "art", (const uint8_t*)"\1\2\3", (const uint8_t*)"\4\5\6", (const uint8_t*)"\7\10\11");
    thumbnail_cache_pump_uploads(cache);
    ASSERT_TRUE(http_server_wait_requests(server, "/slow/hqdefault.jpg", 3, 60000));
    auto all_active = [&] {
        std::lock_guard<std::mutex> g(cache.lock);
        return cache.worker_active[0] && cache.worker_active[1] && cache.worker_active[2] && cache.jobs.size() == 2;
    };
    // A request seen by the server is not enough; the bookkeeping must also show three busy
    // workers and 5 - 3 = 2 jobs. The shutdown has to follow within curl's limit of 10 seconds, or
    // a stalled fetch would fail by itself and move on to the mqdefault address.
    ASSERT_TRUE(wait_until(all_active));

    thumbnail_cache_shutdown(cache);
    EXPECT_TRUE(cache.entries.empty());
    EXPECT_TRUE(cache.jobs.empty());
    for (int i = 0; i < thumbnail_worker_count; i++) {
        EXPECT_FALSE(cache.worker_active[i]);
        EXPECT_FALSE(cache.workers[i].joinable());
    }
    // Three children ran, no retry was started and the queued two never ran; all are gone.
    std::vector<pid_t> pids = recorded_pids();
    EXPECT_EQ(pids.size(), 3u);
    // Signal 0 sends nothing and just asks whether the process exists. An ended child that nobody
    // has waited for still exists, so -1 shows that the children were reaped as well as killed.
    for (pid_t p : pids) EXPECT_EQ(kill(p, 0), -1) << "curl " << p << " still alive";
    EXPECT_EQ(http_server_request_count(server, "/slow/mqdefault.jpg"), 0);
    EXPECT_TRUE(http_server_wait_idle(server, 60000));
    {
        // The inner block frees the mutex before the cache is used again, since Fake_Gl::destroy
        // takes the same one.
        std::lock_guard<std::mutex> g(gl_fake.m);
        EXPECT_EQ(gl_fake.deleted, std::vector<uint32_t>{1u});  // the one texture made
    }
    // A request after shutdown is ignored.
    thumbnail_cache_request(cache, "late", http_server_url(server, "/red.jpg"));
    EXPECT_TRUE(cache.entries.empty());
}

}  // namespace
}  // namespace vantle
