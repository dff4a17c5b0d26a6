// Thumbnail cache without the network: the address rule, curl's argument list, the demo art,
// uploads through a fake GL table and the state rules around them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "thumbnail.h"

namespace vantle {
namespace {

// Fake GL: hands out increasing texture names and remembers what was made and deleted.
struct Fake_Gl {
    // Names start at 100 and rise by one, so tests can expect exact values (100, then 101). They
    // stay distinct from 0, which create returns for a failed upload.
    uint32_t next = 100;
    // Can be switched on in the middle of a test, so that one upload succeeds and the next one
    // fails.
    bool fail = false;
    std::vector<uint32_t> created;
    std::vector<uint32_t> deleted;
    std::vector<std::vector<uint8_t>> uploads;  // pixels passed to each create
    std::vector<std::pair<int32_t, int32_t>> sizes;

    // A failing call returns 0 before anything is recorded, so created, uploads and sizes hold
    // successful uploads alone and stay in step by index. The pixels are copied because the cache
    // drops its own buffer after the upload.
    static uint32_t create(void* user, const uint8_t* rgba, int32_t w, int32_t h) {
        auto* gl = (Fake_Gl*)user;
        if (gl->fail) return 0;
        gl->uploads.emplace_back(rgba, rgba + (size_t)w * h * 4);
        gl->sizes.push_back({w, h});
        gl->created.push_back(gl->next);
        return gl->next++;
    }
    static void destroy(void* user, uint32_t texture) { ((Fake_Gl*)user)->deleted.push_back(texture); }
    // The cache keeps a raw pointer to this object. In the tests gl is declared after cache and so
    // is destroyed before it, which is why they call thumbnail_cache_shutdown while gl still
    // exists.
    void attach(Thumbnail_Cache& cache) { cache.gl = Thumbnail_Gl{create, destroy, this}; }
};

// ---------------------------------------------------------------- thumbnail_url_for_video

struct Url_Case {
    const char* name;
    const char* id;
    const char* metadata;
    // True lets a usable id decide the address. With false the id is ignored, as in the rows with
    // "123456", and the metadata address decides.
    bool is_youtube;
    const char* expected;
};

TEST(ThumbnailUrl, ForVideo) {
    // An id that is empty or holds a slash, backslash, question mark, ampersand, number sign or
    // space falls back to the metadata, which may itself be empty. The last rows cover the
    // metadata rewrite: vi_webp/XyZ_12/maxresdefault.webp becomes vi/XyZ_12/hqdefault.jpg. It
    // needs a non-empty id closed by a slash and a .webp ending in either case; otherwise the
    // address passes through unchanged.
    const Url_Case cases[] = {
        {"youtube id", "dQw4w9WgXcQ", "", true, "https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg"},
        {"youtube id wins over metadata", "abc", "https://example.org/x.jpg", true, "https://i.ytimg.com/vi/abc/hqdefault.jpg"},
        {"id with slash", "a/b", "https://example.org/x.jpg", true, "https://example.org/x.jpg"},
        {"id with backslash", "a\\b", "", true, ""},
        {"id with question mark", "a?b", "", true, ""},
        {"id with ampersand", "a&b", "https://e.org/t.png", true, "https://e.org/t.png"},
        {"id with number sign", "a#b", "", true, ""},
        {"id with space", "a b", "", true, ""},
        {"empty id, empty metadata", "", "", true, ""},
        {"other site uses metadata", "123456", "https://i.vimeocdn.com/video/1.jpg", false,
         "https://i.vimeocdn.com/video/1.jpg"},
        {"other site without metadata", "123456", "", false, ""},
        {"vi_webp becomes jpeg", "", "https://i.ytimg.com/vi_webp/XyZ_12/maxresdefault.webp", true,
         "https://i.ytimg.com/vi/XyZ_12/hqdefault.jpg"},
        {"vi_webp in capitals", "", "https://i.ytimg.com/vi_webp/XyZ/MAXRES.WEBP", false,
         "https://i.ytimg.com/vi/XyZ/hqdefault.jpg"},
        {"vi_webp rule for non-youtube id", "777", "https://i.ytimg.com/vi_webp/Q1/x.webp", false,
         "https://i.ytimg.com/vi/Q1/hqdefault.jpg"},
        {"webp without vi_webp unchanged", "", "https://example.org/pic.webp", true, "https://example.org/pic.webp"},
        {"vi_webp without closing slash", "", "https://i.ytimg.com/vi_webp/abc.webp", true,
         "https://i.ytimg.com/vi_webp/abc.webp"},
        {"vi_webp with empty id", "", "https://i.ytimg.com/vi_webp//x.webp", true, "https://i.ytimg.com/vi_webp//x.webp"},
        {"vi_webp but not webp", "", "https://i.ytimg.com/vi_webp/abc/x.jpg", true, "https://i.ytimg.com/vi_webp/abc/x.jpg"},
    };
    for (const Url_Case& c : cases)
        EXPECT_EQ(thumbnail_url_for_video(c.id, c.metadata, c.is_youtube), c.expected) << c.name;
}

// The comparison is case-sensitive: "Youtube" matches and "youtube" does not.
TEST(ThumbnailUrl, ExtractorKey) {
    EXPECT_TRUE(thumbnail_extractor_is_youtube("Youtube"));
    EXPECT_TRUE(thumbnail_extractor_is_youtube("YoutubeTab"));
    EXPECT_FALSE(thumbnail_extractor_is_youtube("Vimeo"));
    EXPECT_FALSE(thumbnail_extractor_is_youtube("youtube"));
    EXPECT_FALSE(thumbnail_extractor_is_youtube(""));
}

// The sample address looks like curl's output option. The "--" before it ends option parsing, so
// curl takes it as an address and writes no file. Since -L follows redirects, --proto-redir has to
// repeat the scheme limit that --proto sets for the first address, and --fail turns an HTTP error
// into a failed run instead of an error page as the body.
TEST(ThumbnailFetch, CurlArgumentsKeepTheAddressLastAndRestrictSchemes) {
    std::vector<std::string> expected = {"curl", "-sL", "--fail", "--max-time", "10", "--max-filesize", "15M",
                                         "--proto", "=http,https", "--proto-redir", "=http,https", "--", "-o/etc/x"};
    EXPECT_EQ(_thumb_curl_args("curl", "-o/etc/x"), expected);
}

// ---------------------------------------------------------------- decoding

// Decoding itself is tested in thumbnail_decode_test.cpp.

// ---------------------------------------------------------------- demo art

const uint8_t black[3] = {0, 0, 0};
const uint8_t white[3] = {255, 255, 255};

// Rows are 320 pixels of four bytes with no padding: (160, 90) is byte (90 * 320 + 160) * 4 =
// 115,840. Nothing is checked here, so x must stay within 0 to 319 and y within 0 to 179.
const uint8_t* _pixel(const std::vector<uint8_t>& img, int x, int y) { return img.data() + ((size_t)y * 320 + x) * 4; }

TEST(ThumbnailDemoArt, NamedPixels) {
    std::vector<uint8_t> img(320 * 180 * 4);
    // Both background colours are black, so a pixel that is not black comes from the badge or from
    // the white accent.
    _paint_demo_art(img.data(), black, black, white);
    const uint8_t* corner = _pixel(img, 0, 0);
    EXPECT_EQ(corner[0], 0);
    EXPECT_EQ(corner[1], 0);
    EXPECT_EQ(corner[2], 0);
    EXPECT_EQ(corner[3], 255);
    // The centre lies inside the badge's triangle, whose near-white colour appears here undimmed.
    const uint8_t* centre = _pixel(img, 160, 90);
    EXPECT_EQ(centre[0], 245);
    EXPECT_EQ(centre[1], 247);
    EXPECT_EQ(centre[2], 250);
    EXPECT_EQ(centre[3], 255);
    // The ring around the badge is the accent colour, dimmed by the vignette.
    const uint8_t* ring = _pixel(img, 160 + 23, 90);
    // Row 90 is the vertical centre, so only the horizontal term remains: v is about 0.9942, and
    // 255 * v = 253.5 is cut to 253.
    float v = 1.0f - 0.28f * (23.0f / 160.0f) * (23.0f / 160.0f);
    EXPECT_EQ(ring[0], (uint8_t)(v * 255.0f));
    // Inside the disc but off the triangle: dark.
    const uint8_t* disc = _pixel(img, 160 - 15, 90);
    // 0.88 * 18 = 15.84, cut to 15 by the cast.
    EXPECT_EQ(disc[0], (uint8_t)(0.88f * 18));
    // Starts at the first alpha byte and steps a whole pixel. ASSERT stops at the first bad one
    // instead of reporting up to 57,600 failures.
    for (size_t i = 3; i < img.size(); i += 4) ASSERT_EQ(img[i], 255);
}

TEST(ThumbnailDemoArt, LevelBarsFollowTheAccentRed) {
    // Bar k (x from 10k+2 to 10k+6) starts at row 167 - ((red + 7k) mod 13) and ends at row 171.
    const uint8_t a[3] = {0, 0, 0};
    for (uint8_t red : {(uint8_t)0, (uint8_t)200}) {
        // Green stays at 255 while red varies, and the background is black. The checks therefore
        // read channel 1: it is lit inside a bar even when red is 0.
        const uint8_t c[3] = {red, 255, 255};
        std::vector<uint8_t> img(320 * 180 * 4);
        _paint_demo_art(img.data(), a, a, c);
        // Bar 31 is the last that fits: it ends at x = 316, and a bar 32 would begin at 322, past
        // the 320-pixel row.
        for (int k : {0, 1, 5, 31}) {
            // For red 200 and k = 1, (200 + 7) mod 13 = 12, so the top is row 155, the tallest a
            // bar can be. For red 0 and k = 0 the remainder is 0 and the top is row 167.
            int top = 167 - (red + 7 * k) % 13;
            int x = 10 * k + 4;
            EXPECT_GT(_pixel(img, x, top)[1], 0) << "bar " << k << " red " << (int)red;
            EXPECT_GT(_pixel(img, x, 171)[1], 0);
            if (top > 154) {
                EXPECT_EQ(_pixel(img, x, top - 1)[1], 0) << "bar " << k;
            }
            EXPECT_EQ(_pixel(img, x, 172)[1], 0);
            EXPECT_EQ(_pixel(img, 10 * k + 8, 170)[1], 0);  // gap between bars
        }
    }
}

TEST(ThumbnailDemoArt, VignetteDarkensTowardTheCorners) {
    // With the same grey for all three colours the picture is flat apart from the badge, so
    // differences in brightness at the tested pixels come from the vignette.
    const uint8_t grey[3] = {200, 200, 200};
    std::vector<uint8_t> img(320 * 180 * 4);
    _paint_demo_art(img.data(), grey, grey, grey);
    // At (250, 150): v = 1 - 0.28 * ((90/160)^2 + (60/90)^2), above the floor.
    float dx = 90.0f / 160.0f, dy = 60.0f / 90.0f;
    // The squares add up to about 0.761, so v is about 0.787 and the expected value is 157.
    float v = 1.0f - 0.28f * (dx * dx + dy * dy);
    EXPECT_EQ(_pixel(img, 250, 150)[0], (uint8_t)(v * 200.0f));
    // The far corner sits on the 0.58 floor.
    EXPECT_EQ(_pixel(img, 319, 179)[0], (uint8_t)(0.58f * 200.0f));
    // Both terms are 1 at this corner, so the formula gives 1 - 0.56 = 0.44, which the floor lifts
    // to 0.58.
    EXPECT_EQ(_pixel(img, 0, 0)[0], (uint8_t)(0.58f * 200.0f));
}

// ---------------------------------------------------------------- seeding, uploads, states

TEST(ThumbnailCache, SeedUploadAndReseedReplacesTexture) {
    Thumbnail_Cache cache;
    Fake_Gl gl;
    gl.attach(cache);
    // An empty key is refused and leaves no entry behind.
    thumbnail_cache_seed_demo_art(cache, "", black, black, white);
    EXPECT_TRUE(cache.entries.empty());

    thumbnail_cache_seed_demo_art(cache, "demo_1", black, black, white);
    Thumbnail_View v = thumbnail_cache_lookup(cache, "demo_1");
    EXPECT_TRUE(v.found);
    EXPECT_EQ(v.state, Thumb_State::Decoded);
    EXPECT_EQ(cache.entries["demo_1"]->url, "demo://procedural");

    // The pump does the GL work: it turns Decoded entries into textures and marks them Ready.
    // Seeding alone creates no texture.
    thumbnail_cache_pump_uploads(cache);
    v = thumbnail_cache_lookup(cache, "demo_1");
    EXPECT_EQ(v.state, Thumb_State::Ready);
    EXPECT_EQ(v.texture, 100u);
    EXPECT_EQ(v.width, 320);
    EXPECT_EQ(v.height, 180);
    ASSERT_EQ(gl.uploads.size(), 1u);
    // The red byte of the centre pixel, read from the copy the fake made, which shows that the
    // painted picture is what reached GL.
    EXPECT_EQ(gl.uploads[0][160 * 4 + 90 * 320 * 4], 245);
    EXPECT_EQ(cache.entries["demo_1"]->pixels, nullptr);

    // A second seed keeps the entry and its texture until the new picture is uploaded.
    const uint8_t red[3] = {255, 0, 0};
    // While the entry is back in Decoded, lookup still returns texture 100, so a caller has
    // something to draw until the pump swaps it for 101 and deletes the old one.
    thumbnail_cache_seed_demo_art(cache, "demo_1", red, red, red);
    EXPECT_EQ(cache.entries.size(), 1u);
    v = thumbnail_cache_lookup(cache, "demo_1");
    EXPECT_EQ(v.state, Thumb_State::Decoded);
    EXPECT_EQ(v.texture, 100u);
    EXPECT_TRUE(gl.deleted.empty());
    thumbnail_cache_pump_uploads(cache);
    v = thumbnail_cache_lookup(cache, "demo_1");
    EXPECT_EQ(v.state, Thumb_State::Ready);
    EXPECT_EQ(v.texture, 101u);
    EXPECT_EQ(gl.deleted, std::vector<uint32_t>{100u});

    // Nothing pending: the pump makes nothing.
    thumbnail_cache_pump_uploads(cache);
    EXPECT_EQ(gl.created.size(), 2u);

    thumbnail_cache_shutdown(cache);
    // Shutdown deletes just the live texture; 100 went when it was replaced and must not be
    // deleted twice.
    EXPECT_EQ(gl.deleted, (std::vector<uint32_t>{100u, 101u}));
    EXPECT_TRUE(cache.entries.empty());
}

TEST(ThumbnailCache, UploadFailureMarksFailed) {
    Thumbnail_Cache cache;
    Fake_Gl gl;
    gl.fail = true;
    gl.attach(cache);
    thumbnail_cache_seed_demo_art(cache, "k", black, black, white);
    thumbnail_cache_pump_uploads(cache);
    Thumbnail_View v = thumbnail_cache_lookup(cache, "k");
    EXPECT_EQ(v.state, Thumb_State::Failed);
    EXPECT_EQ(v.texture, 0u);
    thumbnail_cache_shutdown(cache);
}

TEST(ThumbnailCache, UploadFailureDropsTheOldTexture) {
    Thumbnail_Cache cache;
    Fake_Gl gl;
    gl.attach(cache);
    thumbnail_cache_seed_demo_art(cache, "k", black, black, white);
    thumbnail_cache_pump_uploads(cache);
    // Set after the first upload, so texture 100 exists when its replacement fails. The old
    // texture is deleted all the same, and the entry ends as Failed with texture 0 rather than
    // showing an outdated picture.
    gl.fail = true;
    thumbnail_cache_seed_demo_art(cache, "k", white, white, black);
    thumbnail_cache_pump_uploads(cache);
    Thumbnail_View v = thumbnail_cache_lookup(cache, "k");
    EXPECT_EQ(v.state, Thumb_State::Failed);
    EXPECT_EQ(v.texture, 0u);
    EXPECT_EQ(gl.deleted, std::vector<uint32_t>{100u});
    thumbnail_cache_shutdown(cache);
    EXPECT_EQ(gl.deleted, std::vector<uint32_t>{100u});  // nothing left to delete
}

TEST(ThumbnailCache, ManyKeysUploadInOneFrameWithSeparateTextures) {
    Thumbnail_Cache cache;
    Fake_Gl gl;
    gl.attach(cache);
    const char* keys[] = {"demo_staging", "demo_1", "demo_2", "demo_3", "demo_4", "demo_5"};
    for (const char* k : keys) thumbnail_cache_seed_demo_art(cache, k, black, white, white);
    // A single pump has to handle all six pending entries; none is left for a later frame.
    thumbnail_cache_pump_uploads(cache);
    std::set<uint32_t> textures;
    for (const char* k : keys) {
        Thumbnail_View v = thumbnail_cache_lookup(cache, k);
        EXPECT_EQ(v.state, Thumb_State::Ready) << k;
        textures.insert(v.texture);
    }
    // The set drops duplicates, so a size of six means that no two keys share a texture.
    EXPECT_EQ(textures.size(), 6u);
    EXPECT_FALSE(thumbnail_cache_lookup(cache, "absent").found);
    thumbnail_cache_shutdown(cache);
    EXPECT_EQ(gl.deleted.size(), 6u);
}

TEST(ThumbnailCache, RequestsIgnoredWhenEmptyOrAfterShutdown) {
    // No fake GL is attached, since no entry gets as far as an upload here.
    Thumbnail_Cache cache;
    thumbnail_cache_request(cache, "", "http://127.0.0.1:1/x.jpg");
    thumbnail_cache_request(cache, "k", "");
    EXPECT_TRUE(cache.entries.empty());
    EXPECT_FALSE(cache.pool_started);
    thumbnail_cache_shutdown(cache);
    // Shutdown is final: the same cache takes neither a request nor demo art afterwards, and the
    // pool does not start again.
    thumbnail_cache_request(cache, "k", "http://127.0.0.1:1/x.jpg");
    thumbnail_cache_seed_demo_art(cache, "k", black, black, white);
    EXPECT_TRUE(cache.entries.empty());
    EXPECT_FALSE(cache.pool_started);
}

// A decoded 100x100 picture under key, as a finished fetch leaves it (40,000 texture bytes).
void _put_decoded(Thumbnail_Cache& cache, const std::string& key) {
    // std::mutex is not recursive, so the caller must not already hold cache.lock.
    std::lock_guard<std::mutex> guard(cache.lock);
    auto& entry = cache.entries[key];
    // An evicted entry is still in the map and is reused. Its old pixel pointer is overwritten
    // below, so call this for a new key or for one whose pixels were already uploaded.
    if (!entry) entry = std::make_unique<Thumbnail_Entry>();
    entry->key = key;
    // The address is built from the key, so a later refetch can be recognised in cache.jobs.
    entry->url = "http://127.0.0.1:1/" + key + ".jpg";
    entry->pixels = (uint8_t*)std::calloc(100 * 100 * 4, 1);
    entry->width = entry->height = 100;
    entry->state = Thumb_State::Decoded;
}

// Over the budget the pictures looked up longest ago go first; one on screen (looked up in the
// frame just ended) and demo art stay; a lookup of one put out fetches it again.
TEST(ThumbnailCache, BoundedLeastRecentlyDrawnFirst) {
    Thumbnail_Cache cache;
    Fake_Gl gl;
    gl.attach(cache);
    // No worker threads exist to take the jobs, so they stay in cache.jobs for the test to
    // inspect.
    cache.pool_started = true;  // fetches are only recorded as jobs
    // Room for three pictures. The demo art is 320 * 180 * 4 = 230,400 bytes, more than the whole
    // budget, yet a and c survive below without being on screen, so it does not count against it.
    cache.budget_bytes = 3 * 40000;
    thumbnail_cache_seed_demo_art(cache, "demo", black, black, white);
    for (const char* key : {"a", "b", "c"}) _put_decoded(cache, key);
    thumbnail_cache_pump_uploads(cache);
    // Frame 1 draws c, a, b in that order of age (b is drawn last, a frame later).
    thumbnail_cache_lookup(cache, "c");
    // Each pump ends a frame. Without one between the lookups, c, a and b would have the same age
    // and the order of eviction would not be determined.
    thumbnail_cache_pump_uploads(cache);
    thumbnail_cache_lookup(cache, "a");
    thumbnail_cache_pump_uploads(cache);
    thumbnail_cache_lookup(cache, "b");
    _put_decoded(cache, "d");
    _put_decoded(cache, "e");
    thumbnail_cache_pump_uploads(cache);  // five pictures and the demo: over by two
    thumbnail_cache_lookup(cache, "b");
    thumbnail_cache_pump_uploads(cache);  // d and e were never drawn: they go first
    // Eviction deletes the texture but keeps the entry and its address, which the later lookup
    // needs to fetch the picture again.
    EXPECT_EQ(cache.entries["d"]->state, Thumb_State::Evicted);
    EXPECT_EQ(cache.entries["e"]->state, Thumb_State::Evicted);
    for (const char* key : {"a", "b", "c", "demo"}) EXPECT_EQ(cache.entries[key]->state, Thumb_State::Ready) << key;
    EXPECT_EQ(gl.deleted.size(), 2u);

    // Drawing d again fetches it; when it arrives, c (drawn longest ago) makes room, b stays.
    Thumbnail_View view = thumbnail_cache_lookup(cache, "d");
    EXPECT_EQ(view.state, Thumb_State::Queued);
    ASSERT_EQ(cache.jobs.size(), 1u);
    EXPECT_EQ(cache.jobs.back().url, "http://127.0.0.1:1/d.jpg");
    // From here the test plays the worker: it takes the job away and delivers the decoded picture
    // itself.
    cache.jobs.clear();
    _put_decoded(cache, "d");
    thumbnail_cache_pump_uploads(cache);
    // With d back there are four pictures, 160,000 bytes against 120,000. Looking up d and b in
    // this frame protects both, and evicting c alone brings the total down to the budget.
    thumbnail_cache_lookup(cache, "d");
    thumbnail_cache_lookup(cache, "b");
    thumbnail_cache_pump_uploads(cache);
    EXPECT_EQ(cache.entries["c"]->state, Thumb_State::Evicted);
    EXPECT_EQ(cache.entries["d"]->state, Thumb_State::Ready);
    EXPECT_EQ(cache.entries["b"]->state, Thumb_State::Ready);
    EXPECT_EQ(cache.entries["demo"]->state, Thumb_State::Ready);
    // No worker was started, so the flag is put back before shutdown.
    cache.pool_started = false;
    thumbnail_cache_shutdown(cache);
}

// Pictures on screen are kept even when they alone are over the budget.
TEST(ThumbnailCache, PicturesOnScreenStayOverBudget) {
    Thumbnail_Cache cache;
    Fake_Gl gl;
    gl.attach(cache);
    cache.budget_bytes = 40000;
    for (const char* key : {"a", "b", "c"}) _put_decoded(cache, key);
    // The first pump uploads all three before any lookup, and they must survive that too. The next
    // two pumps find 120,000 bytes against a budget of 40,000, but each picture was looked up in
    // the frame just ended.
    for (int frame = 0; frame < 3; ++frame) {
        thumbnail_cache_pump_uploads(cache);
        for (const char* key : {"a", "b", "c"}) thumbnail_cache_lookup(cache, key);
    }
    for (const char* key : {"a", "b", "c"}) EXPECT_EQ(cache.entries[key]->state, Thumb_State::Ready) << key;
    EXPECT_TRUE(gl.deleted.empty());
    thumbnail_cache_shutdown(cache);
}

// A request for a key that already has a picture must not change its address, start the pool or
// queue a job. The seeded address serves as the marker: it would differ if a request had got
// through.
TEST(ThumbnailCache, RequestLeavesDecodedAndReadyEntriesAlone) {
    Thumbnail_Cache cache;
    Fake_Gl gl;
    gl.attach(cache);
    thumbnail_cache_seed_demo_art(cache, "k", black, black, white);
    thumbnail_cache_request(cache, "k", "http://127.0.0.1:1/a.jpg");  // Decoded: unchanged
    EXPECT_EQ(cache.entries["k"]->url, "demo://procedural");
    thumbnail_cache_pump_uploads(cache);
    thumbnail_cache_request(cache, "k", "http://127.0.0.1:1/b.jpg");  // Ready: unchanged
    EXPECT_EQ(cache.entries["k"]->url, "demo://procedural");
    EXPECT_EQ(thumbnail_cache_lookup(cache, "k").state, Thumb_State::Ready);
    EXPECT_FALSE(cache.pool_started);
    EXPECT_TRUE(cache.jobs.empty());
    thumbnail_cache_shutdown(cache);
}

}  // namespace
}  // namespace vantle
