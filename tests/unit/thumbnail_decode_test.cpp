// Decoding fetched thumbnail bodies: only JPEG, PNG and WebP reach a decoder (chosen by the first
// bytes), sizes are refused from the header, cut-off bodies fail, and the pictures that corrupted
// memory in the decoder we used before are undecodable or a correct picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_pictures.h"
#include "thumbnail.h"

namespace vantle {
namespace {

using namespace vantle::test;

struct Decoded {
    Thumb_Decode_Result r;
    explicit Decoded(const std::string& body) : r(_thumb_decode_body((const uint8_t*)body.data(), body.size())) {}
    ~Decoded() { _free_decode_pixels(r.pixels, r.pixels_from_stb); }
    uint32_t rgb_at(int x, int y) const {
        const uint8_t* p = r.pixels + ((size_t)y * r.width + x) * 4;
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

bool near_rgb(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {16, 8, 0}) {
        int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

std::string read_binary(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

TEST(ThumbnailDecode, EachFormatDecodesAtTheSmallestAndLargestAcceptedSize) {
    const struct {
        const char* name;
        std::string body;
        int w, h;
        uint32_t rgb;   // every pixel
        int tolerance;  // lossy formats
    } cases[] = {
        {"jpeg 1x1", jpeg_encode(1, 1, 0xC01020), 1, 1, 0xC01020, 8},
        {"jpeg 4096x4096", jpeg_encode(4096, 4096, 0x2040C0), 4096, 4096, 0x2040C0, 8},
        {"progressive jpeg", jpeg_encode(64, 48, 0x10A010, true), 64, 48, 0x10A010, 8},
        {"png 1x1", png_encode(1, 1, 0xC01020), 1, 1, 0xC01020, 0},
        {"png 4096x4096", png_encode(4096, 4096, 0x2040C0), 4096, 4096, 0x2040C0, 0},
        {"grey png", png_encode(3, 2, 0x256025, true), 3, 2, 0x606060, 0},
        {"webp 1x1", webp_encode(1, 1, 0xC01020), 1, 1, 0xC01020, 0},
        {"webp 4096x4096", webp_encode(4096, 4096, 0x2040C0), 4096, 4096, 0x2040C0, 0},
        {"lossy webp", webp_encode(64, 48, 0x10A010, false), 64, 48, 0x10A010, 12},
        {"webp of 30 bytes", webp_one_red_pixel(), 1, 1, 0xFF0000, 0},
        {"a side of 16384", png_encode(16384, 1, 0x808080), 16384, 1, 0x808080, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.body.empty());
        Decoded d(c.body);
        ASSERT_TRUE(d.r.ok);
        EXPECT_EQ(d.r.width, c.w);
        EXPECT_EQ(d.r.height, c.h);
        EXPECT_FALSE(d.r.pixels_from_stb);
        for (auto [x, y] : {std::pair{0, 0}, std::pair{c.w - 1, c.h - 1}, std::pair{c.w / 2, c.h / 2}}) {
            EXPECT_TRUE(near_rgb(d.rgb_at(x, y), c.rgb, c.tolerance)) << std::hex << d.rgb_at(x, y);
            EXPECT_EQ(d.r.pixels[((size_t)y * c.w + x) * 4 + 3], 255);  // opaque from every format
        }
    }
}

TEST(ThumbnailDecode, SizesAreRefusedFromTheHeader) {
    // A few hundred bytes claiming billions of pixels must fail at once, never allocate for them.
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"png 100000x100000", png_claiming(100000, 100000)},
        {"webp canvas 100000x100000", webp_claiming(100000, 100000)},
        {"jpeg 65000x65000", jpeg_claiming(65000, 65000)},
        {"png 4097x4096 (over the pixel limit)", png_claiming(4097, 4096)},
        {"png 16385x1 (over the side limit)", png_claiming(16385, 1)},
        {"png 20000x20000", png_claiming(20000, 20000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.body.empty());
        EXPECT_LT(c.body.size(), 2048u);
        EXPECT_NE(_thumb_body_format((const uint8_t*)c.body.data(), c.body.size()), Thumb_Format::None);
        Decoded d(c.body);
        EXPECT_FALSE(d.r.ok);
        EXPECT_EQ(d.r.pixels, nullptr);
    }
}

TEST(ThumbnailDecode, CutOffBodiesAreUndecodable) {
    const struct {
        const char* name;
        std::string body;
        bool whole_without_last_two;  // a PNG cut inside its end marker still holds every pixel
    } cases[] = {
        {"jpeg", jpeg_encode(64, 48, 0xC01020), false},
        {"progressive jpeg", jpeg_encode(64, 48, 0xC01020, true), false},
        {"png", png_encode(64, 48, 0xC01020), true},
        {"lossless webp", webp_encode(64, 48, 0xC01020), false},
        {"lossy webp", webp_encode(64, 48, 0xC01020, false), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Decoded(c.body).r.ok);
        EXPECT_EQ(Decoded(c.body.substr(0, c.body.size() - 2)).r.ok, c.whole_without_last_two);
        for (size_t keep : {c.body.size() / 2, size_t(40), size_t(12), size_t(3)}) {
            SCOPED_TRACE("kept " + std::to_string(keep) + " of " + std::to_string(c.body.size()));
            EXPECT_FALSE(Decoded(c.body.substr(0, keep)).r.ok);
        }
    }
}

TEST(ThumbnailDecode, OnlyJpegPngAndWebpReachADecoder) {
    // Each of these is a picture some decoder reads; none is refused for its size.
    std::string ppm = "P6\n2 2\n255\n" + std::string(12, '\x7f');
    std::string pgm16 = "P5\n1 1\n65535\n" + std::string(2, '\x7f');
    std::string gif = std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00"
                                  "\x01\x00\x00\x02\x02\x44\x01\x00;",
                                  35);
    std::string bmp = "BM" + std::string(60, '\0');
    std::string psd = "8BPS" + std::string(60, '\0');
    std::string hdr = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n" + std::string(4, '\x80');
    std::string pic = std::string("\x53\x80\xf6\x34", 4) + std::string(100, '\0');
    std::string tga = std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x01\0\x01\0\x18\0", 18) + "\xff\x00\x00";
    std::string riff_avi = "RIFF\x10\0\0\0AVI LIST" + std::string(20, '\0');
    const struct {
        const char* name;
        std::string body;
    } cases[] = {{"ppm", ppm},        {"16-bit pgm", pgm16}, {"gif", gif},  {"bmp", bmp},
                 {"psd", psd},        {"hdr", hdr},          {"pic", pic},  {"tga", tga},
                 {"riff but not webp", riff_avi}, {"html", "<html><body>not found</body></html>"}, {"text", std::string(100, 'x')},
                 {"png signature cut", std::string("\x89PNG\r\n\x1a", 7)}, {"empty", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(_thumb_body_format((const uint8_t*)c.body.data(), c.body.size()), Thumb_Format::None);
        EXPECT_FALSE(Decoded(c.body).r.ok);
    }
    const std::string jpg = jpeg_encode(2, 2, 0), png = png_encode(2, 2, 0), webp = webp_encode(2, 2, 0);
    EXPECT_EQ(_thumb_body_format((const uint8_t*)jpg.data(), jpg.size()), Thumb_Format::Jpeg);
    EXPECT_EQ(_thumb_body_format((const uint8_t*)png.data(), png.size()), Thumb_Format::Png);
    EXPECT_EQ(_thumb_body_format((const uint8_t*)webp.data(), webp.size()), Thumb_Format::Webp);
}

// The reproducers that made the decoder we used before read and write out of bounds (run under
// ASan and UBSan by `make asan`): each is undecodable now, or a correct picture.
TEST(ThumbnailDecode, HostileReproducersAreUndecodable) {
    const std::string dir = std::string(VANTLE_SHARED_DIR) + "/fixtures/hostile/";
    const char* files[] = {"thumb-stb-pnm16-min.ppm",          "thumb-pnm16-app-crash.ppm",
                           "thumb-stb-jpeg-dht-min.jpg",       "thumb-jpeg-dht-2040-codes.jpg",
                           "thumb-jpeg-wild-read-app-crash.jpg", "thumb-stb-memcpy-null.bin"};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const std::string body = read_binary(dir + name);
        ASSERT_FALSE(body.empty());
        Decoded d(body);
        // libjpeg-turbo refuses a Huffman table of more than 256 codes; a decoder that read past
        // it would have to produce the 1280x720 picture the rest of the file holds.
        if (d.r.ok) {
            EXPECT_EQ(d.r.width, 1280);
            EXPECT_EQ(d.r.height, 720);
        }
        EXPECT_FALSE(d.r.ok);
    }
}

}  // namespace
}  // namespace vantle
