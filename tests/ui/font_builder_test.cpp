// The theme's atlas builder against the UI library's own stb_truetype builder: the same atlas byte
// for byte (pixels, glyph tables, metrics, the library's own rectangles) for the theme's four roles
// and for settings the theme does not use, whatever the number of threads; and the font files
// mapped rather than read.
#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "theme.h"

namespace {

using namespace vantle;

// System font paths as common Linux packages install them. A recipe that names an absent file is
// skipped, not failed.
constexpr const char* dejavu_sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* dejavu_mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr const char* noto_cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// The first difference between two built atlases, or "" when they are the same.
std::string atlas_difference(const ImFontAtlas& a, const ImFontAtlas& b) {
    // The sizes come first because the pixel loop below runs over both textures with the size of a
    // alone.
    if (a.TexWidth != b.TexWidth || a.TexHeight != b.TexHeight)
        return "texture " + std::to_string(a.TexWidth) + "x" + std::to_string(a.TexHeight) + " against " +
               std::to_string(b.TexWidth) + "x" + std::to_string(b.TexHeight);
    if (!a.TexPixelsAlpha8 || !b.TexPixelsAlpha8) return "no pixels";
    const size_t bytes = size_t(a.TexWidth) * size_t(a.TexHeight);
    // The loop goes pixel by pixel, so the message can name the first wrong one as column and row.
    // At width 1024, index 2058 is reported as 10,2.
    for (size_t i = 0; i < bytes; ++i)
        if (a.TexPixelsAlpha8[i] != b.TexPixelsAlpha8[i])
            return "pixel " + std::to_string(i % size_t(a.TexWidth)) + "," + std::to_string(i / size_t(a.TexWidth));
    // Compared as bytes, with no tolerance: the builder must reach the same floats, not merely
    // close ones.
    if (std::memcmp(&a.TexUvScale, &b.TexUvScale, sizeof a.TexUvScale) != 0) return "uv scale";
    if (std::memcmp(&a.TexUvWhitePixel, &b.TexUvWhitePixel, sizeof a.TexUvWhitePixel) != 0) return "white pixel";
    if (std::memcmp(a.TexUvLines, b.TexUvLines, sizeof a.TexUvLines) != 0) return "line textures";
    // Each count is compared before its elements, here and for the fonts and glyphs below, so that
    // no index runs past the shorter list.
    if (a.CustomRects.Size != b.CustomRects.Size) return "custom rectangle count";
    for (int i = 0; i < a.CustomRects.Size; ++i)
        if (a.CustomRects[i].X != b.CustomRects[i].X || a.CustomRects[i].Y != b.CustomRects[i].Y)
            return "custom rectangle " + std::to_string(i);
    if (a.Fonts.Size != b.Fonts.Size) return "font count";
    for (int f = 0; f < a.Fonts.Size; ++f) {
        const ImFont& x = *a.Fonts[f];
        const ImFont& y = *b.Fonts[f];
        const std::string font = "font " + std::to_string(f) + ": ";
        if (x.FontSize != y.FontSize || x.Ascent != y.Ascent || x.Descent != y.Descent) return font + "metrics";
        if (x.FallbackChar != y.FallbackChar || x.EllipsisChar != y.EllipsisChar || x.DotChar != y.DotChar ||
            x.FallbackAdvanceX != y.FallbackAdvanceX || x.ConfigDataCount != y.ConfigDataCount)
            return font + "fallbacks";
        if (x.Glyphs.Size != y.Glyphs.Size)
            return font + std::to_string(x.Glyphs.Size) + " glyphs against " + std::to_string(y.Glyphs.Size);
        // Whole glyph records are compared in their stored order, so the same glyphs in another
        // order also count as a difference.
        for (int g = 0; g < x.Glyphs.Size; ++g)
            if (std::memcmp(&x.Glyphs[g], &y.Glyphs[g], sizeof(ImFontGlyph)) != 0)
                return font + "glyph U+" + std::to_string(x.Glyphs[g].Codepoint);
        // The size check stands first so that memcmp reads no further than the shorter table.
        if (x.IndexAdvanceX.Size != y.IndexAdvanceX.Size ||
            std::memcmp(x.IndexAdvanceX.Data, y.IndexAdvanceX.Data, size_t(x.IndexAdvanceX.size_in_bytes())) != 0)
            return font + "advance table";
    }
    return "";
}

// Keeps the mappings alive and unmaps them when it goes out of scope. It has to outlive the
// atlases that borrow from it, so the test declares it before them.
struct Mapped_Files {
    std::vector<Theme_Font_File> files;
    ~Mapped_Files() {
        for (Theme_Font_File& f : files) _theme_font_file_unmap(f);
    }
    // The returned pointer lasts only until the next call, since push_back may move the vector's
    // elements. The test uses it just as a null check and reaches the files by index through
    // mapped().
    const Theme_Font_File* map(const char* path) {
        Theme_Font_File f;
        // The limit is 256 << 20, which is 268,435,456 bytes. A refused file is not added, so the
        // destructor sees only files that were mapped.
        if (!_theme_font_file_map(path, size_t(256) << 20, f)) return nullptr;
        files.push_back(f);
        return &files.back();
    }
};

// The atlas never owns or frees the mapped bytes.
ImFont* add_face(ImFontAtlas& atlas, const Theme_Font_File& file, float size, ImFontConfig cfg,
                 const ImWchar* ranges = nullptr) {
    // ImGui's default is to own the data and free it with the atlas. Those bytes are a file
    // mapping and did not come from its allocator, so that free must not happen.
    cfg.FontDataOwnedByAtlas = false;
    cfg.FontData = const_cast<unsigned char*>(file.data);
    cfg.FontDataSize = int(file.size);
    cfg.SizePixels = size;
    if (ranges) cfg.GlyphRanges = ranges;
    // The atlas takes its own copy of the configuration, so passing a local one is fine. The font
    // bytes and the ranges are kept as pointers and must last until the build.
    return atlas.AddFont(&cfg);
}

// Pairs of first and last code point, both included, ended by a zero. 0xAC00 to 0xAD00 is 257
// Hangul syllables, enough to mix scripts without a slow build. The arrays are global because the
// atlas keeps only a pointer to them.
const ImWchar latin_and_hangul[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0x3131, 0x3163, 0xAC00, 0xAD00, 0};
const ImWchar hangul_only[] = {0xAC00, 0xAC80, 0};

// Fonts added to an atlas from the mapped files, in the order they are listed.
struct Recipe_Case {
    const char* name;
    std::vector<const char*> files;  // the case is skipped when one is absent
    // Called once for each atlas, so the reference and every build under test get the same fonts
    // and settings in the same order.
    std::function<void(ImFontAtlas&, Mapped_Files&)> add;
};

// The index follows the order of the recipe's file list, as the test maps the files in that order.
const Theme_Font_File& mapped(Mapped_Files& m, size_t i) { return m.files[i]; }

std::vector<Recipe_Case> recipe_cases() {
    // Each recipe leaves the theme's usual settings in a different direction, so a shortcut in the
    // builder that holds only for the theme would show up as a difference here.
    return {
        {"built-in font", {}, [](ImFontAtlas& a, Mapped_Files&) { a.AddFontDefault(); }},
        {"oversampled, brightened, offset, wider advances",
         {dejavu_sans},
         [](ImFontAtlas& a, Mapped_Files& m) {
             ImFontConfig cfg;
             cfg.OversampleH = 3;
             cfg.OversampleV = 2;
             cfg.RasterizerMultiply = 1.4f;
             cfg.GlyphOffset = ImVec2(1.0f, -2.0f);
             cfg.GlyphMinAdvanceX = 9.0f;
             add_face(a, mapped(m, 0), 15.0f, cfg);
         }},
        {"fixed width, wider padding, power-of-two height",
         {dejavu_sans, dejavu_mono},
         [](ImFontAtlas& a, Mapped_Files& m) {
             // A set width replaces the one the library would choose from the total glyph area, so
             // the packing is tested with different row breaks.
             a.TexDesiredWidth = 1024;
             a.TexGlyphPadding = 2;
             // The test sets this flag before it calls the recipe. Clearing it here makes the
             // library round the texture height up to a power of two.
             a.Flags &= ~ImFontAtlasFlags_NoPowerOfTwoHeight;
             add_face(a, mapped(m, 0), 13.0f, ImFontConfig());
             add_face(a, mapped(m, 1), 21.0f, ImFontConfig());
         }},
        {"faces without oversampling sharing outlines, no padding",
         {dejavu_sans, noto_cjk},
         [](ImFontAtlas& a, Mapped_Files& m) {
             a.TexGlyphPadding = 0;  // a space then packs as an empty rectangle
             ImFontConfig plain;
             plain.OversampleH = plain.OversampleV = 1;
             add_face(a, mapped(m, 0), 13.0f, plain, latin_and_hangul);
             plain.MergeMode = true;
             // The Noto file is a collection of several faces, and FontNo picks one of them by
             // index. It goes back to 0 for DejaVu, which has a single face in its file.
             plain.FontNo = 1;
             add_face(a, mapped(m, 1), 14.0f, plain, latin_and_hangul);
             plain.MergeMode = false;
             plain.FontNo = 0;
             // The same two files and ranges again, now at other sizes and with another
             // brightness. Anything the builder shares between the two uses must not carry over
             // the size or the brightness.
             plain.RasterizerMultiply = 0.8f;
             add_face(a, mapped(m, 0), 19.5f, plain, latin_and_hangul);
             plain.MergeMode = true;
             plain.FontNo = 1;
             add_face(a, mapped(m, 1), 23.0f, plain, latin_and_hangul);
         }},
        {"overlapping merged faces, one without any glyph of its range",
         {dejavu_sans, dejavu_mono, noto_cjk},
         [](ImFontAtlas& a, Mapped_Files& m) {
             add_face(a, mapped(m, 0), 16.0f, ImFontConfig(), latin_and_hangul);
             ImFontConfig merge;
             merge.MergeMode = true;
             add_face(a, mapped(m, 1), 16.0f, merge, hangul_only);  // DejaVu has no Hangul
             merge.OversampleH = merge.OversampleV = 1;
             merge.PixelSnapH = true;
             merge.FontNo = 1;
             add_face(a, mapped(m, 2), 17.0f, merge, latin_and_hangul);  // fills only what is missing
             // Added without MergeMode, so it starts a second font. The three faces before it all
             // end up in the first.
             add_face(a, mapped(m, 1), 12.0f, ImFontConfig(), latin_and_hangul);
         }},
    };
}

// A recipe that lists no files passes, so the built-in font is tested on every machine.
bool files_exist(const Recipe_Case& c) {
    for (const char* f : c.files)
        if (!std::filesystem::exists(f)) return false;
    return true;
}

// Builds the recipe with the library's builder and with the theme's at 1, 2 and the default
// number of threads; each must give the same atlas.
TEST(FontBuilder, SameAtlasAsTheLibrarysBuilder) {
    int built = 0;
    for (const Recipe_Case& c : recipe_cases()) {
        SCOPED_TRACE(c.name);
        if (!files_exist(c)) {
            std::printf("skipped \"%s\": font files absent\n", c.name);
            continue;
        }
        ++built;
        // Declared before the atlases, so the mappings are released after them.
        Mapped_Files files;
        for (const char* f : c.files) ASSERT_NE(files.map(f), nullptr) << f;
        ImFontAtlas reference;
        // Set before the recipe runs, because one recipe clears the flag again.
        reference.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
        c.add(reference, files);
        // The builder is named outright, so the reference comes from stb_truetype even if the
        // library was set up to use another one by default.
        reference.FontBuilderIO = ImFontAtlasGetBuilderForStbTruetype();
        ASSERT_TRUE(reference.Build());
        // The reference is built once and each thread count is compared with it, so an atlas that
        // depends on how the work is divided fails. Zero means the default number.
        for (unsigned threads : {1u, 2u, 0u}) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            theme_font_builder_threads = threads;
            ImFontAtlas ours;
            ours.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
            c.add(ours, files);
            ours.FontBuilderIO = theme_font_builder();
            ASSERT_TRUE(ours.Build());
            EXPECT_EQ(atlas_difference(reference, ours), "");
        }
        // The thread count is a global, so it is put back for the tests that follow.
        theme_font_builder_threads = 0;
    }
    // Guards against a run in which every recipe was skipped and the test passed without comparing
    // anything.
    EXPECT_GT(built, 0);
}

// The theme's own build (four roles, Korean merged, 11,000 glyphs) at two scales.
TEST(FontBuilder, ThemeAtlasSameAsTheLibrarysBuilder) {
    // Called before any build, since the theme's fonts take their Korean ranges from what it
    // prepares.
    _ensure_korean_glyph_ranges();
    const Theme_Font_Sources src = theme_find_font_sources();
    if (src.regular.path.empty() || src.korean.path.empty()) GTEST_SKIP() << "no sans-serif or Korean face";
    for (float scale : {1.0f, 1.75f}) {
        SCOPED_TRACE(scale);
        // Both builds go through the same theme code with the same sources, and only the builder
        // passed here differs. A difference therefore comes from the builder and not from the way
        // the fonts were added.
        Theme_Font_Build reference = _theme_font_build_fresh(scale, src, ImFontAtlasGetBuilderForStbTruetype());
        Theme_Font_Build ours = _theme_font_build_fresh(scale, src);
        ASSERT_TRUE(reference.atlas && ours.atlas);
        // 2350 is the number of Hangul syllables in the KS X 1001 set. Four roles need 9400 for
        // those alone, so more than that proves the Korean face was merged into each; two empty
        // atlases would also compare equal.
        EXPECT_GT(ours.info.glyph_count, 4 * 2350);
        EXPECT_EQ(atlas_difference(*reference.atlas, *ours.atlas), "");
        theme_font_build_free(reference);
        theme_font_build_free(ours);
    }
}

// Adds up every request and subtracts nothing on free, so it is the total asked for and not the
// peak. A copy that was made and dropped again during the build still counts.
size_t g_ui_allocated = 0;  // bytes the UI library was asked for
void* _counting_alloc(size_t size, void*) {
    g_ui_allocated += size;
    return std::malloc(size);
}
void _counting_free(void* p, void*) { std::free(p); }

// The atlas borrows the mapped files: a build allocates its pixels and glyph tables through the
// UI library, never a copy of a font file (each CJK collection alone is 20 MB).
TEST(FontBuilder, FontFilesAreNeverCopied) {
    // Done before the allocator is swapped, so whatever it allocates is neither counted nor split
    // between two allocators.
    _ensure_korean_glyph_ranges();
    const Theme_Font_Sources src = theme_find_font_sources();
    if (src.korean.path.empty()) GTEST_SKIP() << "no Korean face";
    ImGuiMemAllocFunc old_alloc = nullptr;
    ImGuiMemFreeFunc old_free = nullptr;
    void* old_data = nullptr;
    // The functions in use are saved first, because the swap applies to the whole library and has
    // to be undone for the other tests.
    ImGui::GetAllocatorFunctions(&old_alloc, &old_free, &old_data);
    ImGui::SetAllocatorFunctions(_counting_alloc, _counting_free);
    g_ui_allocated = 0;
    Theme_Font_Build b = _theme_font_build_fresh(1.0f, src);
    const size_t allocated = g_ui_allocated;
    // Read before the build is freed below.
    const int glyphs = b.info.glyph_count;
    // Freed while the counting functions are still set, so each block goes back through the
    // partner of the function that allocated it.
    theme_font_build_free(b);
    ImGui::SetAllocatorFunctions(old_alloc, old_free, old_data);
    // Shows that the full set of glyphs was built. A build that failed early would also allocate
    // little and pass the check below.
    EXPECT_GT(glyphs, 4 * 2350);
    // The limit is 8 << 20, or 8,388,608 bytes. Pixels and tables fit under it, while a copy of a
    // single 20 MB collection does not.
    EXPECT_LT(allocated, size_t(8) << 20);
}

TEST(FontBuilder, UnreadableFaceFailsTheBuild) {
    // The bytes after the ten letters are zero. No font header can be found in them, so the
    // builder must report failure from Build.
    static const unsigned char not_a_font[64] = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
    ImFontAtlas atlas;
    ImFontConfig cfg;
    cfg.FontData = const_cast<unsigned char*>(not_a_font);
    cfg.FontDataSize = int(sizeof not_a_font);
    // The array is static storage, so the atlas must not try to free it.
    cfg.FontDataOwnedByAtlas = false;
    cfg.SizePixels = 13.0f;
    atlas.AddFont(&cfg);
    atlas.FontBuilderIO = theme_font_builder();
    EXPECT_FALSE(atlas.Build());
}

// ---- Mapped font files ----------------------------------------------------------------------

TEST(FontFileMap, MapsWholeFilesAndRefusesWhatItCannotMap) {
    // mkdtemp, which the Windows test build provides too, under the system's temporary folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "vantle-fontmap-XXXXXX").string();
    // mkdtemp creates the folder and writes its name over the XXXXXX in place, so pattern holds
    // the real path only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path d(pattern);
    // 70,000 bytes are 17 pages of 4096 and 368 bytes more. The last page is only partly filled,
    // which checks that the size is the file's and not rounded to pages.
    std::string content(70000, '\0');
    // i * 7 alone repeats every 256 bytes, so all pages would look alike. The slow i / 300 term
    // tells them apart: byte 0 is 0 and byte 4096 is 13, so a page mapped at the wrong offset is
    // noticed.
    for (size_t i = 0; i < content.size(); ++i) content[i] = char(i * 7 + i / 300);
    // The stream is a temporary, closed at the end of the statement, so all the bytes are written
    // before the file is mapped.
    std::ofstream(d / "face.ttf", std::ios::binary) << content;
    std::ofstream(d / "empty.ttf", std::ios::binary).flush();
    // A folder with a font's name can be found by its path but has no bytes to map.
    std::filesystem::create_directories(d / "folder.ttf");
    // The limit is inclusive: a file of 70,000 bytes is mapped at 70,000 and refused at 69,999. An
    // empty file is refused whatever the limit.
    struct Case {
        const char* name;
        size_t limit;
        bool mapped;
    } cases[] = {
        {"face.ttf", 1 << 20, true},    {"face.ttf", 70000, true}, {"face.ttf", 69999, false},
        {"empty.ttf", 1 << 20, false},  {"missing.ttf", 1 << 20, false}, {"folder.ttf", 1 << 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " limit " + std::to_string(c.limit));
        Theme_Font_File file;
        file.size = 1;  // a refusal leaves it empty
        const bool ok = _theme_font_file_map((d / c.name).string(), c.limit, file);
        EXPECT_EQ(ok, c.mapped);
        if (!ok) {
            EXPECT_EQ(file.data, nullptr);
            EXPECT_EQ(file.size, 0u);
            continue;
        }
        // An assertion, because the memcmp below reads that many bytes from the mapping.
        ASSERT_EQ(file.size, content.size());
        EXPECT_EQ(std::memcmp(file.data, content.data(), content.size()), 0);
        // Unmapped within the loop, before the folder is removed. Windows does not delete a file
        // that is still mapped.
        _theme_font_file_unmap(file);
        EXPECT_EQ(file.data, nullptr);
    }
    // The overload with an error code does not throw, so a failed clean-up does not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(d, ec);
}

}  // namespace
