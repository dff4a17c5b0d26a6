// Thumbnail cache: one entry per key, fetched with curl on three worker threads, decoded to RGBA
// there, turned into GL textures on the UI thread; plus the thumbnail address rule and demo art.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "process_win.h"

namespace vantle {

enum class Thumb_State : int32_t {
    Queued = 1,   // a fetch is queued or running
    Decoded = 2,  // pixels wait for upload
    Ready = 3,    // texture available
    Failed = 4,
    // Put out of the bounded cache (no texture, no pixels); the next lookup fetches it again, so
    // the UI sees Queued, never this.
    Evicted = 5,
};

struct Thumbnail_Entry {
    std::string key;
    std::string url;       // last address requested; "demo://procedural" for demo art
    uint32_t texture = 0;  // GL texture name, also the UI texture id; 0 = none
    int32_t width = 0;
    int32_t height = 0;
    Thumb_State state = Thumb_State::Queued;
    // width * height RGBA pixels, rows from the top; non-null only in Decoded.
    uint8_t* pixels = nullptr;
    // Kept for the release call's signature; every decoder now fills a malloc'd buffer (false).
    bool pixels_from_stb = false;
    uint64_t drawn_tick = 0;  // Thumbnail_Cache.tick of the last lookup (the frame that drew it)
};

struct Thumb_Job {
    std::string key;
    std::string url;
};

// The GL work the cache needs, filled by the UI from the renderer's procedure table (the core never
// includes a GL header). Tests pass fakes.
//
// create_texture_rgba must: glGenTextures(1), glBindTexture(GL_TEXTURE_2D), glPixelStorei(
// GL_UNPACK_ALIGNMENT, 1), glTexParameteri MIN_FILTER and MAG_FILTER = GL_LINEAR, WRAP_S and WRAP_T =
// GL_CLAMP_TO_EDGE (in this order), glTexImage2D(level 0, GL_RGBA, w, h, border 0, GL_RGBA,
// GL_UNSIGNED_BYTE), glBindTexture(GL_TEXTURE_2D, 0); no mipmaps; the unpack alignment stays 1.
// It returns the texture name, or 0 when none could be made.
// Both are called on the UI thread only; delete_texture may be called with the cache lock held.
struct Thumbnail_Gl {
    uint32_t (*create_texture_rgba)(void* user, const uint8_t* rgba, int32_t width, int32_t height) = nullptr;
    void (*delete_texture)(void* user, uint32_t texture) = nullptr;
    void* user = nullptr;
};

constexpr int thumbnail_worker_count = 3;
// Texture bytes the cache keeps before it puts out the pictures drawn longest ago (about a hundred
// and thirty 480x360 pictures).
constexpr size_t thumbnail_cache_budget_bytes = size_t(64) << 20;

// One instance (App::thumbnails). The default-constructed record is the valid empty cache; the UI sets
// `gl` before the first pump. Once a request started the workers, thumbnail_cache_shutdown must run
// before the record is destroyed (it joins them); the cache cannot be reused afterwards.
struct Thumbnail_Cache {
    std::mutex lock;
    std::condition_variable cond;  // a job was queued, or shutdown began
    std::unordered_map<std::string, std::unique_ptr<Thumbnail_Entry>> entries;
    std::deque<Thumb_Job> jobs;  // taken from the front, added at the back
    std::thread workers[thumbnail_worker_count];
    Tracked_Process worker_procs[thumbnail_worker_count];  // the curl child worker i is running
    bool worker_active[thumbnail_worker_count] = {};       // worker_procs[i] is live and may be killed
    bool pool_started = false;
    bool shutting_down = false;
    Thumbnail_Gl gl;  // set once by the UI before the first pump; read on the UI thread only
    uint64_t tick = 1;  // one per upload pump (a frame); lookups stamp entries with it
    size_t budget_bytes = thumbnail_cache_budget_bytes;
};

// What the thumbnail widget copies out under the lock. Draw when state is Ready, texture != 0 and
// both sizes are positive; Queued means still loading. found is false when the key has no entry.
struct Thumbnail_View {
    bool found = false;
    Thumb_State state = Thumb_State::Failed;
    uint32_t texture = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Any thread. Asks for the picture at url under key; nothing happens for an empty key or url, for a
// key already Queued, Decoded or Ready, or after shutdown began.
void thumbnail_cache_request(Thumbnail_Cache& cache, const std::string& key, const std::string& url);

// Any thread. Takes the lock, copies the entry's state, texture and size, releases the lock. A
// lookup counts as drawing the picture: the cache puts out the pictures looked up longest ago, and
// a lookup of one it put out fetches it again.
Thumbnail_View thumbnail_cache_lookup(Thumbnail_Cache& cache, const std::string& key);

// Any thread. The address of a video's thumbnail, or "". The thumbnail host's "/vi/ID/hqdefault.jpg"
// is built from video_id only when is_youtube (the media's address is on a YouTube host, or the
// metadata's extractor_key begins with "Youtube") and the id holds none of / \ ? & # and space;
// otherwise metadata_url is used: a YouTube ".webp" address under "/vi_webp/ID/" becomes the JPEG
// address of ID, any other address is returned unchanged.
std::string thumbnail_url_for_video(const std::string& video_id, const std::string& metadata_url,
                                    bool is_youtube);

// True when yt-dlp's extractor_key names one of its YouTube extractors ("Youtube", "YoutubeTab", ...).
bool thumbnail_extractor_is_youtube(const std::string& extractor_key);

// The https host serving "/vi/ID/hqdefault.jpg" and "/vi/ID/mqdefault.jpg".
extern const char* const thumbnail_image_host;

// UI thread only, GL context current, once a frame: uploads every picture decoded since the last
// call, then, over budget_bytes, deletes the textures looked up longest ago (never one looked up
// since the previous call; demo art is outside the budget).
void thumbnail_cache_pump_uploads(Thumbnail_Cache& cache);

// UI thread. Paints the 320x180 demo picture from three RGB colours and stores it under key as a
// decoded entry (url "demo://procedural" for a new entry). No network access.
void thumbnail_cache_seed_demo_art(Thumbnail_Cache& cache, const std::string& key, const uint8_t colour_a[3],
                                   const uint8_t colour_b[3], const uint8_t colour_c[3]);

// UI thread, GL context current, at application shutdown: kills running fetches, joins the workers,
// deletes every texture and frees every entry.
void thumbnail_cache_shutdown(Thumbnail_Cache& cache);

// Module internals, visible for the tests.
struct Thumb_Decode_Result {
    bool ok = false;
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    bool pixels_from_stb = false;
};
void _ensure_worker_pool_locked(Thumbnail_Cache& cache);
void _thumb_pool_worker(Thumbnail_Cache* cache, int index);
void _process_thumb_job(Thumbnail_Cache& cache, int index, const Thumb_Job& job);
Thumb_Decode_Result _try_decode_url_tracked(Thumbnail_Cache& cache, int index, const std::string& url);
std::vector<std::string> _thumb_curl_args(const std::string& program, const std::string& url);
// The picture format a body's first bytes announce; None for anything but JPEG, PNG and WebP.
enum class Thumb_Format { None, Jpeg, Png, Webp };
Thumb_Format _thumb_body_format(const uint8_t* data, size_t size);
// Decodes a fetched body into RGBA: JPEG with libjpeg-turbo, PNG with libpng, WebP with libwebp,
// chosen by _thumb_body_format; every other body is undecodable. The width and height are read from
// the header and refused (above 16384 a side or 4096 x 4096 pixels) before pixels are allocated.
Thumb_Decode_Result _thumb_decode_body(const uint8_t* data, size_t size);
// Releases decoded pixels the way they were made (nullptr is fine).
void _free_decode_pixels(uint8_t* pixels, bool from_stb);
void _free_entry_pixels(Thumbnail_Entry& entry);
void _evict_over_budget_locked(Thumbnail_Cache& cache);
// Paints the demo picture into rgba (320 * 180 * 4 bytes).
void _paint_demo_art(uint8_t* rgba, const uint8_t colour_a[3], const uint8_t colour_b[3], const uint8_t colour_c[3]);

constexpr int32_t thumbnail_demo_width = 320;
constexpr int32_t thumbnail_demo_height = 180;
constexpr size_t thumbnail_min_body = 32;
constexpr size_t thumbnail_max_body = 16777216;

}  // namespace vantle
