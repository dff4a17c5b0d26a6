// Thumbnail pictures: decoding fetched bodies (libjpeg-turbo, libpng, libwebp, behind a gate on the
// first bytes), the thumbnail address of a video, and the procedural demo art.
#include <png.h>
#include <turbojpeg.h>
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

// RGBA pixels for an accepted size; the caller frees them with std::free.
uint8_t* _alloc_rgba(int w, int h) { return (uint8_t*)std::malloc((size_t)w * (size_t)h * 4); }

Thumb_Decode_Result _decode_jpeg(const uint8_t* data, size_t size) {
    tjhandle tj = tjInitDecompress();
    if (!tj) return {};
    Thumb_Decode_Result r;
    int w = 0, h = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(tj, data, (unsigned long)size, &w, &h, &subsampling, &colourspace) == 0 &&
        _size_acceptable(w, h)) {
        uint8_t* pixels = _alloc_rgba(w, h);
        // A warning (a cut-off body, a damaged scan) also fails: half a picture is no thumbnail.
        if (pixels && tjDecompress2(tj, data, (unsigned long)size, pixels, w, w * 4, h, TJPF_RGBA, 0) == 0) {
            r = {true, pixels, w, h, false};
        } else {
            std::free(pixels);
        }
    }
    tjDestroy(tj);
    return r;
}

// libpng's simplified reader: every bit depth, palette and grey form to 8-bit RGBA, CRCs checked.
Thumb_Decode_Result _decode_png(const uint8_t* data, size_t size) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return {};
    const int w = (int)image.width, h = (int)image.height;
    if (!_size_acceptable(image.width, image.height)) {
        png_image_free(&image);
        return {};
    }
    image.format = PNG_FORMAT_RGBA;
    uint8_t* pixels = _alloc_rgba(w, h);
    if (!pixels || !png_image_finish_read(&image, nullptr, pixels, w * 4, nullptr)) {
        png_image_free(&image);  // finish_read has freed it already; a second call does nothing
        std::free(pixels);
        return {};
    }
    return {true, pixels, w, h, false};
}

Thumb_Decode_Result _decode_webp(const uint8_t* data, size_t size) {
    int w = 0, h = 0;
    if (!WebPGetInfo(data, size, &w, &h) || !_size_acceptable(w, h)) return {};
    uint8_t* pixels = _alloc_rgba(w, h);
    if (!pixels || !WebPDecodeRGBAInto(data, size, pixels, (size_t)w * h * 4, w * 4)) {
        std::free(pixels);
        return {};
    }
    return {true, pixels, w, h, false};
}

}  // namespace

Thumb_Format _thumb_body_format(const uint8_t* data, size_t size) {
    static const uint8_t png_sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return Thumb_Format::Jpeg;
    if (size >= 8 && std::memcmp(data, png_sig, 8) == 0) return Thumb_Format::Png;
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0)
        return Thumb_Format::Webp;
    return Thumb_Format::None;
}

Thumb_Decode_Result _thumb_decode_body(const uint8_t* data, size_t size) {
    if (!data || size == 0 || size > thumbnail_max_body) return {};
    switch (_thumb_body_format(data, size)) {
        case Thumb_Format::Jpeg: return _decode_jpeg(data, size);
        case Thumb_Format::Png: return _decode_png(data, size);
        case Thumb_Format::Webp: return _decode_webp(data, size);
        case Thumb_Format::None: break;
    }
    return {};  // every other format is refused before any decoder sees it
}

void _free_decode_pixels(uint8_t* pixels, bool from_stb) {
    (void)from_stb;  // every decoder now writes into a buffer of ours
    std::free(pixels);
}

namespace {

std::string _youtube_image_address(const std::string& id) {
    return std::string("https://") + thumbnail_image_host + "/vi/" + id + "/hqdefault.jpg";
}

struct _Rgb {
    float r, g, b;
};

_Rgb _mix(_Rgb a, float ka, _Rgb b, float kb) { return {ka * a.r + kb * b.r, ka * a.g + kb * b.g, ka * a.b + kb * b.b}; }

uint8_t _channel(float v) { return (uint8_t)std::clamp(v, 0.0f, 255.0f); }

}  // namespace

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
