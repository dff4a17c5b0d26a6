// The atlas cache: a saved atlas reads back as the same fonts (glyphs, metrics, pixels, roles),
// a damaged file or a changed font file means a fresh build, and each scale has a file of its own.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "media_fixture.h"
#include "platform_win.h"
#include "theme.h"

namespace {

using namespace vantle;
namespace fs = std::filesystem;

// Builds theme fonts into temporary directories and checks, through `from_cache`, whether each
// build was read from a saved atlas or made anew. One test keeps a first build alive as the
// reference and compares later builds with it field by field, after a plain reread and after
// damage to the file. The other points fontconfig at a private font directory, so a font's
// timestamp can be changed between builds. Both rely on order, since a build leaves behind the
// file that the next one reads.
std::vector<fs::path> _atlas_files(const std::string& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    // With the error code given, a directory that can't be opened yields an empty list instead of
    // an exception.
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".atlas") out.push_back(e.path());
    return out;
}

// Everything a frame reads from the fonts is the same in both builds.
void _expect_same(const Theme_Font_Build& a, const Theme_Font_Build& b) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(a.atlas && b.atlas);
    ASSERT_EQ(a.atlas->Fonts.Size, b.atlas->Fonts.Size);
    EXPECT_EQ(a.atlas->TexWidth, b.atlas->TexWidth);
    EXPECT_EQ(a.atlas->TexHeight, b.atlas->TexHeight);
    EXPECT_EQ(a.atlas->TexUvWhitePixel.x, b.atlas->TexUvWhitePixel.x);
    EXPECT_EQ(a.atlas->TexUvWhitePixel.y, b.atlas->TexUvWhitePixel.y);
    EXPECT_EQ(std::memcmp(a.atlas->TexUvLines, b.atlas->TexUvLines, sizeof a.atlas->TexUvLines), 0);
    ASSERT_TRUE(a.atlas->TexPixelsAlpha8 && b.atlas->TexPixelsAlpha8);
    // The alpha texture holds one byte per pixel, so width times height is its whole size.
    EXPECT_EQ(std::memcmp(a.atlas->TexPixelsAlpha8, b.atlas->TexPixelsAlpha8,
                          size_t(a.atlas->TexWidth) * size_t(a.atlas->TexHeight)),
              0);
    const ImFont* fa[] = {a.regular, a.bold, a.title, a.mono};
    const ImFont* fb[] = {b.regular, b.bold, b.title, b.mono};
    const char* text = "Queue ready \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEB\x8B\xA4\xEC\x9A\xB4\xEB\xA1\x9C\xEB\x93\x9C 100%";
    for (int i = 0; i < 4; ++i) {
        // The trace number names the font: 0 regular, 1 bold, 2 title, 3 mono.
        SCOPED_TRACE(i);
        ASSERT_TRUE(fa[i] && fb[i]);
        EXPECT_EQ(fa[i]->FontSize, fb[i]->FontSize);
        EXPECT_EQ(fa[i]->Ascent, fb[i]->Ascent);
        EXPECT_EQ(fa[i]->Descent, fb[i]->Descent);
        EXPECT_EQ(fa[i]->FallbackChar, fb[i]->FallbackChar);
        EXPECT_EQ(fa[i]->EllipsisChar, fb[i]->EllipsisChar);
        EXPECT_EQ(fa[i]->DotChar, fb[i]->DotChar);
        // The sizes must match before the glyph arrays are compared, because the byte count comes
        // from the first font alone.
        ASSERT_EQ(fa[i]->Glyphs.Size, fb[i]->Glyphs.Size);
        EXPECT_EQ(std::memcmp(fa[i]->Glyphs.Data, fb[i]->Glyphs.Data, size_t(fa[i]->Glyphs.Size) * sizeof(ImFontGlyph)), 0);
        EXPECT_EQ(fa[i]->IndexLookup.Size, fb[i]->IndexLookup.Size);
        // The huge width and a wrap width of 0 keep the text on one line, so x is the sum of its
        // advances.
        const ImVec2 sa = fa[i]->CalcTextSizeA(fa[i]->FontSize, 1e9f, 0, text);
        const ImVec2 sb = fb[i]->CalcTextSizeA(fb[i]->FontSize, 1e9f, 0, text);
        EXPECT_EQ(sa.x, sb.x);
        EXPECT_EQ(sa.y, sb.y);
        // The plain lookup would return the fallback glyph for a missing character, which would
        // hide a gap.
        EXPECT_NE(fb[i]->FindGlyphNoFallback(u'힝'), nullptr);  // the last syllable of the list
    }
    EXPECT_EQ(a.info.glyph_count, b.info.glyph_count);
    EXPECT_EQ(a.info.regular.korean_path, b.info.regular.korean_path);
    EXPECT_EQ(a.info.mono.size, b.info.mono.size);
}

}  // namespace

TEST(FontCache, SavedAtlasReadsBackAsTheSameFonts) {
    vantle::test::Temp_Dir dir("atlas");
    Theme_Font_Build fresh = theme_font_build(1.0f, dir.path);
    EXPECT_FALSE(fresh.from_cache);
    // The file list must not be empty, as its first entry is taken below.
    ASSERT_EQ(_atlas_files(dir.path).size(), 1u);
    Theme_Font_Build cached = theme_font_build(1.0f, dir.path);
    EXPECT_TRUE(cached.from_cache);
    _expect_same(fresh, cached);
    theme_font_build_free(cached);

    // Cut short, or one byte of the key changed: read as a miss, built afresh and saved again.
    const fs::path file = _atlas_files(dir.path).front();
    const auto full = fs::file_size(file);
    // The second pass needs the first one's rebuild, which put a full file back in place of the
    // truncated one.
    for (int damage = 0; damage < 2; ++damage) {
        if (damage == 0) {
            fs::resize_file(file, full / 2);
        } else {
            // Opening for both reading and writing keeps the contents, where output alone would
            // empty the file. The stream closes at the end of this block, so the byte is on file
            // before the next build.
            std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(14);
            f.put('#');
        }
        Theme_Font_Build again = theme_font_build(1.0f, dir.path);
        EXPECT_FALSE(again.from_cache) << damage;
        _expect_same(fresh, again);
        theme_font_build_free(again);
        EXPECT_EQ(fs::file_size(file), full) << damage;
    }

    // Another scale is another file; the cache keeps only the newest few.
    for (float scale : {1.25f, 1.5f, 1.75f}) {
        Theme_Font_Build other = theme_font_build(scale, dir.path);
        EXPECT_FALSE(other.from_cache);
        EXPECT_GT(other.regular->FontSize, fresh.regular->FontSize);
        theme_font_build_free(other);
    }
    // Four scales were saved, 1.0, 1.25, 1.5 and 1.75, so one file has been removed.
    EXPECT_EQ(_atlas_files(dir.path).size(), 3u);
    theme_font_build_free(fresh);
}

// A font file that changed since the atlas was saved (a package update) is built from again.
TEST(FontCache, ChangedFontFileIsBuiltAgain) {
    const fs::path sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!fs::exists(sans)) GTEST_SKIP() << "no DejaVu Sans";
    vantle::test::Temp_Dir dir("atlasfc");
    const fs::path fonts = fs::path(dir.path) / "fonts";
    fs::create_directories(fonts);
    // A copy lets the test change the timestamp without touching the system's font.
    fs::copy_file(sans, fonts / sans.filename());
    {
        std::ofstream conf(fs::path(dir.path) / "fonts.conf");
        conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
             << "  <dir>" << fonts.string() << "</dir>\n"
             << "  <cachedir>" << (fs::path(dir.path) / "fccache").string() << "</cachedir>\n"
             << "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n</fontconfig>\n";
    }
    // setenv copies the string, so the temporary path may go away afterwards.
    setenv("FONTCONFIG_FILE", (fs::path(dir.path) / "fonts.conf").c_str(), 1);
    // Fontconfig keeps its loaded configuration, so it is dropped here to make the next use read
    // the new file.
    FcFini();
    const std::string cache = dir.path + "/atlas";
    Theme_Font_Build first = theme_font_build(1.0f, cache);
    EXPECT_FALSE(first.from_cache);
    Theme_Font_Build second = theme_font_build(1.0f, cache);
    EXPECT_TRUE(second.from_cache);
    // Only the time moves, not the bytes, so the miss below comes from the timestamp. An hour is
    // far beyond any file system's time resolution.
    fs::last_write_time(fonts / sans.filename(), fs::last_write_time(fonts / sans.filename()) + std::chrono::hours(1));
    Theme_Font_Build third = theme_font_build(1.0f, cache);
    EXPECT_FALSE(third.from_cache);
    for (Theme_Font_Build* b : {&first, &second, &third}) theme_font_build_free(*b);
    // The variable goes first and the loaded configuration second, so later tests in this process
    // don't look for fonts in the deleted directory.
    unsetenv("FONTCONFIG_FILE");
    FcFini();
}
