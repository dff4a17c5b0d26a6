// Pictures made in memory for the decoder tests, with the encoders of the libraries the program
// decodes with: any size, a solid colour, and headers that claim sizes the body cannot hold.
// Header-only: the Windows tests use it too.
#pragma once
#include <png.h>
#include <turbojpeg.h>
#include <webp/encode.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vantle::test {

inline std::vector<uint8_t> solid_rgba(int w, int h, uint32_t rgb) {
    std::vector<uint8_t> px((size_t)w * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = uint8_t(rgb >> 16);
        px[i + 1] = uint8_t(rgb >> 8);
        px[i + 2] = uint8_t(rgb);
        px[i + 3] = 255;
    }
    return px;
}

inline std::string png_encode(int w, int h, uint32_t rgb, bool grey = false) {
    std::vector<uint8_t> px = solid_rgba(w, h, rgb);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)w;
    image.height = (png_uint_32)h;
    image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGBA;
    if (grey) {
        std::vector<uint8_t> g((size_t)w * h);
        for (size_t i = 0; i < g.size(); i++) g[i] = px[i * 4 + 1];
        px = g;
    }
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr)) return "";
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, px.data(), 0, nullptr)) return "";
    out.resize(size);
    return out;
}

inline std::string jpeg_encode(int w, int h, uint32_t rgb, bool progressive = false) {
    std::vector<uint8_t> px = solid_rgba(w, h, rgb);
    tjhandle tj = tjInitCompress();
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    const int flags = progressive ? TJFLAG_PROGRESSIVE : 0;
    std::string out;
    if (tjCompress2(tj, px.data(), w, w * 4, h, TJPF_RGBA, &buf, &size, TJSAMP_420, 90, flags) == 0)
        out.assign((const char*)buf, size);
    tjFree(buf);
    tjDestroy(tj);
    return out;
}

inline std::string webp_encode(int w, int h, uint32_t rgb, bool lossless = true) {
    std::vector<uint8_t> px = solid_rgba(w, h, rgb);
    uint8_t* buf = nullptr;
    size_t size = lossless ? WebPEncodeLosslessRGBA(px.data(), w, h, w * 4, &buf)
                           : WebPEncodeRGBA(px.data(), w, h, w * 4, 90.0f, &buf);
    std::string out((const char*)buf, size);
    WebPFree(buf);
    return out;
}

inline uint32_t crc32_of(const std::string& bytes, size_t from, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < from + n; i++) {
        crc ^= (uint8_t)bytes[i];
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void put_be32(std::string& s, size_t at, uint32_t v) {
    for (int k = 0; k < 4; k++) s[at + k] = char(v >> (24 - 8 * k));
}

// A real PNG whose IHDR (with a correct CRC) claims w x h.
inline std::string png_claiming(uint32_t w, uint32_t h) {
    std::string png = png_encode(8, 8, 0x336699);
    put_be32(png, 16, w);
    put_be32(png, 20, h);
    put_be32(png, 29, crc32_of(png, 12, 17));
    return png;
}

// A real JPEG whose frame header claims w x h (at most 65535 a side).
inline std::string jpeg_claiming(uint16_t w, uint16_t h) {
    std::string jpg = jpeg_encode(16, 16, 0x336699);
    for (size_t i = 2; i + 9 < jpg.size(); i++) {
        const uint8_t m = (uint8_t)jpg[i + 1];
        if ((uint8_t)jpg[i] == 0xFF && (m == 0xC0 || m == 0xC1 || m == 0xC2)) {
            jpg[i + 5] = char(h >> 8), jpg[i + 6] = char(h);
            jpg[i + 7] = char(w >> 8), jpg[i + 8] = char(w);
            break;
        }
    }
    return jpg;
}

// An extended WebP (VP8X) whose canvas claims w x h (at most 2^24 a side) over a small image.
inline std::string webp_claiming(uint32_t w, uint32_t h) {
    std::string inner = webp_encode(8, 8, 0x336699);
    std::string chunk = "VP8X";
    const uint32_t len = 10;
    for (int k = 0; k < 4; k++) chunk += char(len >> (8 * k));
    chunk += std::string(4, '\0');  // no flags
    for (uint32_t v : {w - 1, h - 1})
        for (int k = 0; k < 3; k++) chunk += char(v >> (8 * k));
    std::string body = "WEBP" + chunk + inner.substr(12);
    std::string out = "RIFF";
    for (int k = 0; k < 4; k++) out += char(uint32_t(body.size()) >> (8 * k));
    return out + body;
}

// The smallest picture we know of: a 30-byte lossless WebP of one red pixel, written bit by bit.
inline std::string webp_one_red_pixel() {
    static const uint8_t bytes[] = {0x52, 0x49, 0x46, 0x46, 0x16, 0x00, 0x00, 0x00, 0x57, 0x45, 0x42, 0x50, 0x56, 0x50, 0x38,
                                    0x4c, 0x0a, 0x00, 0x00, 0x00, 0x2f, 0x00, 0x00, 0x00, 0x00, 0x88, 0xfe, 0x47, 0xff, 0x03};
    return std::string((const char*)bytes, sizeof bytes);
}

}  // namespace vantle::test
