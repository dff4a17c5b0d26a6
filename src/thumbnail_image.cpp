// Thumbnail pictures: decoding fetched bodies (stb_image, libwebp for WebP), the thumbnail address
// of a video, and the procedural demo art.
#include <stb_image.h>
#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "text.h"
#include "thumbnail.h"

namespace vantle {

const char* const thumbnail_image_host = "i.ytimg.com";

namespace {

// A few kilobytes of compressed data can claim a gigapixel picture; refuse what no thumbnail needs
// (and what a GL texture could not hold) before the decoder allocates for it.
constexpr int32_t _max_side = 16384;
constexpr int64_t _max_pixels = 4096 * 4096;

bool _size_acceptable(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= _max_side && h <= _max_side && w * h <= _max_pixels;
}

Thumb_Decode_Result _decode_with_stb(const uint8_t* data, size_t size) {
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, (int)size, &w, &h, &channels) || !_size_acceptable(w, h)) return {};
    uint8_t* pixels = stbi_load_from_memory(data, (int)size, &w, &h, &channels, 4);
    if (!pixels || w <= 0 || h <= 0) {
        stbi_image_free(pixels);
        return {};
    }
    return {true, pixels, w, h, true};
}

// WebP goes into our own buffer, so the entry keeps the two-way ownership rule (decoder or program).
Thumb_Decode_Result _decode_with_webp(const uint8_t* data, size_t size) {
    int w = 0, h = 0;
    if (!WebPGetInfo(data, size, &w, &h) || !_size_acceptable(w, h)) return {};
    size_t bytes = (size_t)w * (size_t)h * 4;
    auto* pixels = (uint8_t*)std::malloc(bytes);
    if (!pixels || !WebPDecodeRGBAInto(data, size, pixels, bytes, w * 4)) {
        std::free(pixels);
        return {};
    }
    return {true, pixels, w, h, false};
}

std::string _youtube_image_address(const std::string& id) {
    return std::string("https://") + thumbnail_image_host + "/vi/" + id + "/hqdefault.jpg";
}

struct _Rgb {
    float r, g, b;
};

_Rgb _mix(_Rgb a, float ka, _Rgb b, float kb) { return {ka * a.r + kb * b.r, ka * a.g + kb * b.g, ka * a.b + kb * b.b}; }

uint8_t _channel(float v) { return (uint8_t)std::clamp(v, 0.0f, 255.0f); }

}  // namespace

Thumb_Decode_Result _thumb_decode_body(const uint8_t* data, size_t size) {
    if (!data || size == 0 || size > thumbnail_max_body) return {};
    Thumb_Decode_Result r = _decode_with_stb(data, size);
    if (!r.ok) r = _decode_with_webp(data, size);
    return r;
}

void _free_decode_pixels(uint8_t* pixels, bool from_stb) {
    if (from_stb) {
        stbi_image_free(pixels);
    } else {
        std::free(pixels);
    }
}

bool thumbnail_extractor_is_youtube(const std::string& extractor_key) {
    return extractor_key.rfind("Youtube", 0) == 0;
}

std::string thumbnail_url_for_video(const std::string& video_id, const std::string& metadata_url, bool is_youtube) {
    // Only a YouTube video's id names a picture on the YouTube image host; for any other site the
    // metadata's own address is the picture.
    if (is_youtube && !video_id.empty() && video_id.find_first_of("/\\?&# ") == std::string::npos)
        return _youtube_image_address(video_id);
    if (metadata_url.empty()) return "";
    std::string low = ascii_lower(metadata_url);
    static const char marker[] = "/vi_webp/";
    size_t at = metadata_url.find(marker);
    if (low.find(".webp") != std::string::npos && at != std::string::npos) {
        size_t from = at + sizeof marker - 1;
        size_t slash = metadata_url.find('/', from);
        if (slash != std::string::npos && slash > from) return _youtube_image_address(metadata_url.substr(from, slash - from));
    }
    return metadata_url;
}

void _paint_demo_art(uint8_t* rgba, const uint8_t colour_a[3], const uint8_t colour_b[3], const uint8_t colour_c[3]) {
    const _Rgb a{(float)colour_a[0], (float)colour_a[1], (float)colour_a[2]};
    const _Rgb b{(float)colour_b[0], (float)colour_b[1], (float)colour_b[2]};
    const _Rgb c{(float)colour_c[0], (float)colour_c[1], (float)colour_c[2]};
    const _Rgb disc{18, 20, 28};
    const _Rgb play{245, 247, 250};
    const int w = thumbnail_demo_width, h = thumbnail_demo_height;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const float fx = (float)x / (float)(w - 1), fy = (float)y / (float)(h - 1);
            // Diagonal gradient from A to B.
            float t = std::clamp(0.65f * fx + 0.35f * fy, 0.0f, 1.0f);
            _Rgb col = _mix(a, 1.0f - t, b, t);
            // Accent stripe.
            float s = 0.55f * fx - fy;
            if (s > -0.62f && s < -0.54f) col = _mix(col, 0.45f, c, 0.55f);
            // Level bars near the bottom, heights keyed by the accent's red byte.
            if (y >= 154 && y <= 171 && x % 10 >= 2 && x % 10 <= 6 && y >= 167 - (colour_c[0] + 7 * (x / 10)) % 13)
                col = _mix(col, 0.55f, c, 0.45f);
            // Play badge: dark disc, accent ring, light triangle.
            const float dx = (float)(x - 160), dy = (float)(y - 90);
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d <= 24.0f) {
                col = d < 21.8f ? _mix(col, 0.12f, disc, 0.88f) : c;
                if (dx >= -6.0f && dx <= 9.0f && std::fabs(dy) <= 0.56f * (9.0f - dx)) col = play;
            }
            // Vignette.
            float v = std::max(1.0f - 0.28f * ((dx / 160.0f) * (dx / 160.0f) + (dy / 90.0f) * (dy / 90.0f)), 0.58f);
            v = std::min(v, 1.0f);
            uint8_t* p = rgba + ((size_t)y * w + x) * 4;
            p[0] = _channel(v * col.r);
            p[1] = _channel(v * col.g);
            p[2] = _channel(v * col.b);
            p[3] = 255;
        }
    }
}

void thumbnail_cache_seed_demo_art(Thumbnail_Cache& cache, const std::string& key, const uint8_t colour_a[3],
                                   const uint8_t colour_b[3], const uint8_t colour_c[3]) {
    if (key.empty()) return;
    const size_t bytes = (size_t)thumbnail_demo_width * thumbnail_demo_height * 4;
    auto* pixels = (uint8_t*)std::calloc(bytes, 1);
    if (!pixels) return;
    _paint_demo_art(pixels, colour_a, colour_b, colour_c);

    std::lock_guard<std::mutex> guard(cache.lock);
    if (cache.shutting_down) {  // the entries are gone for good; nothing would free these pixels
        std::free(pixels);
        return;
    }
    std::unique_ptr<Thumbnail_Entry>& entry = cache.entries[key];
    if (!entry) {
        entry = std::make_unique<Thumbnail_Entry>();
        entry->key = key;
        entry->url = "demo://procedural";
    } else {
        _free_entry_pixels(*entry);  // url and texture stay; the upload replaces the texture
    }
    entry->pixels = pixels;
    entry->width = thumbnail_demo_width;
    entry->height = thumbnail_demo_height;
    entry->pixels_from_stb = false;
    entry->state = Thumb_State::Decoded;
}

}  // namespace vantle
