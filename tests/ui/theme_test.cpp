// The theme: the glyph list, the style sizes and palette, and the fonts with their fallbacks
// (fontconfig pointed at private configurations that offer only some faces).
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "harness.h"
#include "i18n.h"
#include "libs/imgui/imgui_layer.h"
#include "media_fixture.h"
#include "theme.h"
#include "text.h"

namespace {

using namespace vantle;

// Expands the inclusive first/last pairs into single code points. The list {0x20, 0xFF, 0} gives
// 224 of them: i = 0 reads the one pair, and at i = 2 the condition 3 < 3 fails, so the closing
// zero is never taken for a range. An empty list gives an empty set.
std::set<unsigned> covered_code_points() {
    std::set<unsigned> out;
    const std::vector<ImWchar>& r = theme_glyph_ranges;
    // The index moves by two because a range takes two entries, and i + 1 must exist before r[i +
    // 1] is read.
    for (size_t i = 0; i + 1 < r.size(); i += 2)
        for (unsigned c = r[i]; c <= r[i + 1]; c++) out.insert(c);
    return out;
}

// Code points of a UTF-8 text in U+0020..U+FFFF (what the fonts must hold).
std::vector<unsigned> text_code_points(const char* text) {
    std::vector<unsigned> out;
    // The view finds its length from the terminating NUL, so text must not be null.
    const std::string_view s(text);
    for (size_t i = 0; i < s.size();) {
        uint32_t c = 0;
        const size_t len = utf8_decode(s, i, c);
        // A length of zero means nothing could be decoded here; stepping over one byte keeps the
        // loop moving instead of spinning on a malformed sequence.
        i += len ? len : 1;
        // Line breaks and other control codes need no glyph, and code points above U+FFFF lie
        // outside what these tests ask of the list, so both are dropped.
        if (len && c >= 0x20 && c <= 0xFFFF) out.push_back(c);
    }
    return out;
}

// ImGui walks a range list pair by pair until it meets a zero, so the layout checked here decides
// whether the whole list is read.
TEST(GlyphRanges, AscendingMergedAndTerminatedByOneZero) {
    _ensure_korean_glyph_ranges();
    const std::vector<ImWchar>& r = theme_glyph_ranges;
    // The shortest valid list is one pair and the terminator, which makes three entries; more
    // pairs keep the count odd. Both are asserted because the indexing below relies on them.
    ASSERT_GE(r.size(), 3u);
    ASSERT_EQ(r.size() % 2, 1u);
    EXPECT_EQ(r.back(), 0);
    EXPECT_EQ(r[0], 0x20);
    EXPECT_GE(r[1], 0xFF);
    // Subtracting one leaves the terminator out. With five entries the loop visits i = 0 and i = 2
    // and stops before r[4], the zero.
    for (size_t i = 0; i + 1 < r.size() - 1; i += 2) {
        // A zero at the start of a pair would end the list early and silently drop the ranges
        // behind it.
        EXPECT_NE(r[i], 0) << "pair " << i / 2;
        EXPECT_LE(r[i], r[i + 1]) << "pair " << i / 2;
        // Touching runs are merged, so the next pair starts at least two past this one's end.
        if (i + 2 < r.size() - 1) {
            // For example, a pair ending at 0xFF followed by one starting at 0x100 fails, since
            // 0x100 is not greater than 0x100; the two should have been one range.
            EXPECT_GT(r[i + 2], r[i + 1] + 1) << "pair " << i / 2;
        }
    }
}

// Checks the code page conversion by itself first, then that the built list holds what the
// conversion yields. The grid has 25 lead bytes (0xB0 to 0xC8) and 94 trail bytes (0xA1 to 0xFE).
TEST(GlyphRanges, CodePageGivesExactlyTheKsX1001Syllables) {
    int syllables = 0;
    for (unsigned lead = 0xB0; lead <= 0xC8; lead++)
        for (unsigned trail = 0xA1; trail <= 0xFE; trail++) {
            char16_t units[4];
            int n = _theme_cp949_to_utf16((unsigned char)lead, (unsigned char)trail, units);
            // A result counts when it is a single UTF-16 unit inside the Hangul syllable block, so
            // failed conversions and other characters show up as a shortfall in the total.
            if (n == 1 && units[0] >= 0xAC00 && units[0] <= 0xD7A3) syllables++;
        }
    // 25 times 94 is 2350, so this holds only if no pair in the grid fails to give a syllable.
    EXPECT_EQ(syllables, 2350);
    char16_t units[4];
    // The two corners of the grid pin the mapping itself, which the count alone would not: a
    // shifted table could still give 2350 syllables.
    ASSERT_EQ(_theme_cp949_to_utf16(0xB0, 0xA1, units), 1);
    EXPECT_EQ(units[0], u'가');
    ASSERT_EQ(_theme_cp949_to_utf16(0xC8, 0xFE, units), 1);
    EXPECT_EQ(units[0], u'힝');

    _ensure_korean_glyph_ranges();
    std::set<unsigned> cov = covered_code_points();
    for (unsigned lead = 0xB0; lead <= 0xC8; lead++)
        for (unsigned trail = 0xA1; trail <= 0xFE; trail++) {
            // A fatal check, because after a failed conversion units[0] could still hold the
            // syllable of the previous pair and the lookup below would pass wrongly.
            ASSERT_EQ(_theme_cp949_to_utf16((unsigned char)lead, (unsigned char)trail, units), 1);
            EXPECT_TRUE(cov.count(units[0])) << std::hex << lead << trail;
        }
}

// Guards against a translation that uses a character the fonts were never asked to load. New
// strings are picked up without touching this test, because the loop runs over the key
// enumeration.
TEST(GlyphRanges, CoverEveryCharacterOfBothColumnsAndTheFixedBlocks) {
    _ensure_korean_glyph_ranges();
    std::set<unsigned> cov = covered_code_points();
    // Str_Key_Count serves as the end of the range, so the keys must run without gaps from zero
    // for the casts to be valid.
    for (int k = 0; k < (int)Str_Key_Count; k++)
        for (App_Language lang : {English, Korean})
            for (unsigned c : text_code_points(i18n_text(lang, (Str_Key)k)))
                EXPECT_TRUE(cov.count(c)) << "key " << k << " lang " << lang << " U+" << std::hex << c;
    for (unsigned c : text_code_points("한국어 (Korean)")) EXPECT_TRUE(cov.count(c));
    // Both ends of a block are inclusive, matching the <= in the loop below.
    const std::pair<unsigned, unsigned> blocks[] = {
        {0x20, 0xFF}, {0x2010, 0x2027}, {0x3000, 0x303F}, {0x3131, 0x3163}, {0xFF01, 0xFF5E}};
    for (auto [first, last] : blocks)
        for (unsigned c = first; c <= last; c++) EXPECT_TRUE(cov.count(c)) << std::hex << c;
    // The list starts at 0x20, so a line feed and 0x1F, the code just below the start, must both
    // be absent.
    EXPECT_FALSE(cov.count(0x0A));
    EXPECT_FALSE(cov.count(0x1F));
}

// ImGui's font configurations hold a bare pointer to their range list instead of a copy, so the
// list has to stay at one address while an atlas may still be built from it.
TEST(GlyphRanges, BuiltOnceAcrossRebuildsAndFreedByShutdown) {
    // Other tests in the same process may have built the list already; clearing it first makes
    // harness_init start from nothing.
    theme_shutdown();
    Ui_Harness h;
    harness_init(h);
    // The address reveals a rebuild even when the new contents are identical, while the copy below
    // reveals a change made in place.
    const ImWchar* data = theme_glyph_ranges.data();
    std::vector<ImWchar> copy = theme_glyph_ranges;
    ASSERT_FALSE(copy.empty());
    // Neither the change of scale nor another explicit request may replace the list or append to
    // it.
    harness_set_scale(h, 2.0f);
    _ensure_korean_glyph_ranges();
    EXPECT_EQ(theme_glyph_ranges.data(), data);
    EXPECT_EQ(theme_glyph_ranges, copy);
    harness_shutdown(h);
    theme_shutdown();
    EXPECT_TRUE(theme_glyph_ranges.empty());
}

// ---- Style ----------------------------------------------------------------------------------

struct Style_Case {
    // Becomes the suffix of the generated test name, so it must be unique and limited to letters,
    // digits and underscores.
    const char* name;
    // The value passed to theme_apply_style; it can differ from the size unit expected back, as
    // the 0.3 case shows.
    float scale;
    float s;  // size unit
    float b;  // border size
};

// Uses a bare ImGui context without the harness, since styles need neither fonts nor frames. The
// style lives in the context, so a fresh one per case keeps a previous scale from leaking in.
class Style : public ::testing::TestWithParam<Style_Case> {
protected:
    void SetUp() override { ImGui::CreateContext(); }
    void TearDown() override { ImGui::DestroyContext(); }
};

TEST_P(Style, SizesFollowTheScale) {
    const Style_Case& c = GetParam();
    // Starts from a value other than the default, so the last check proves that applying the style
    // resets it to 1.
    ImGui::GetIO().FontGlobalScale = 3.0f;
    theme_apply_style(c.scale);
    const ImGuiStyle& st = ImGui::GetStyle();
    // Expected sizes follow the unit and not the requested scale: at 0.3 the unit is 0.5, and the
    // horizontal window padding is 14 * 0.5 = 7.
    const float s = c.s;
    EXPECT_FLOAT_EQ(st.WindowPadding.x, 14 * s);
    EXPECT_FLOAT_EQ(st.WindowPadding.y, 12 * s);
    EXPECT_FLOAT_EQ(st.WindowRounding, 8 * s);
    EXPECT_FLOAT_EQ(st.ChildRounding, 8 * s);
    EXPECT_FLOAT_EQ(st.PopupRounding, 6 * s);
    EXPECT_FLOAT_EQ(st.FramePadding.x, 10 * s);
    EXPECT_FLOAT_EQ(st.FramePadding.y, 6 * s);
    EXPECT_FLOAT_EQ(st.FrameRounding, 6 * s);
    EXPECT_FLOAT_EQ(st.ItemSpacing.x, 8 * s);
    EXPECT_FLOAT_EQ(st.ItemSpacing.y, 8 * s);
    EXPECT_FLOAT_EQ(st.ItemInnerSpacing.x, 6 * s);
    EXPECT_FLOAT_EQ(st.ItemInnerSpacing.y, 4 * s);
    EXPECT_FLOAT_EQ(st.CellPadding.x, 8 * s);
    EXPECT_FLOAT_EQ(st.CellPadding.y, 6 * s);
    EXPECT_FLOAT_EQ(st.ScrollbarSize, 11 * s);
    EXPECT_FLOAT_EQ(st.ScrollbarRounding, 6 * s);
    EXPECT_FLOAT_EQ(st.GrabMinSize, 10 * s);
    EXPECT_FLOAT_EQ(st.GrabRounding, 6 * s);
    EXPECT_FLOAT_EQ(st.TabRounding, 6 * s);
    // Alignment is a fraction of the free space, so it stays at one half whatever the scale.
    EXPECT_FLOAT_EQ(st.ButtonTextAlign.x, 0.5f);
    EXPECT_FLOAT_EQ(st.ButtonTextAlign.y, 0.5f);
    // Borders grow with the scale but do not go under one pixel: 0.75 still gives 1, while 1.5
    // gives 1.5.
    for (float border : {st.WindowBorderSize, st.ChildBorderSize, st.PopupBorderSize, st.FrameBorderSize})
        EXPECT_FLOAT_EQ(border, c.b);
    EXPECT_FLOAT_EQ(ImGui::GetIO().FontGlobalScale, 1.0f);
}

// Covers a scale below the lower limit, one between that limit and one, one itself, and two above
// it, so that the size unit and the border rule are seen to part ways below one.
INSTANTIATE_TEST_SUITE_P(Scales, Style,
                         ::testing::Values(Style_Case{"tiny_as_half", 0.3f, 0.5f, 1.0f},
                                           Style_Case{"three_quarters", 0.75f, 0.75f, 1.0f},
                                           Style_Case{"one", 1.0f, 1.0f, 1.0f},
                                           Style_Case{"one_and_a_half", 1.5f, 1.5f, 1.5f},
                                           Style_Case{"two", 2.0f, 2.0f, 2.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Palette, SlotsAreWrittenThroughTheVersionLayer) {
    ImGui::CreateContext();
    // Copied by value before the theme is applied, because GetStyle returns a reference to the
    // live style that the next line overwrites.
    ImGuiStyle defaults = ImGui::GetStyle();
    theme_apply_style(1.0f);
    const ImGuiStyle& st = ImGui::GetStyle();
    // Compares the four channels one by one and prints the slot number, so a failure names the
    // colour at fault.
    auto expect_col = [&](int slot, ImVec4 v) {
        EXPECT_FLOAT_EQ(st.Colors[slot].x, v.x) << slot;
        EXPECT_FLOAT_EQ(st.Colors[slot].y, v.y) << slot;
        EXPECT_FLOAT_EQ(st.Colors[slot].z, v.z) << slot;
        EXPECT_FLOAT_EQ(st.Colors[slot].w, v.w) << slot;
    };
    expect_col(ImGuiCol_Text, {0.945f, 0.961f, 0.976f, 1});
    expect_col(ImGuiCol_WindowBg, {0.055f, 0.063f, 0.082f, 1});
    expect_col(ImGuiCol_PopupBg, {0.071f, 0.082f, 0.114f, 0.99f});
    expect_col(ImGuiCol_CheckMark, {1, 0.231f, 0.306f, 1});
    expect_col(ImGuiCol_TabActive, {0.22f, 0.078f, 0.106f, 1});            // TabSelected
    expect_col(ImGuiCol_TabUnfocused, {0.071f, 0.082f, 0.114f, 1});        // TabDimmed
    expect_col(ImGuiCol_TabUnfocusedActive, {0.114f, 0.129f, 0.176f, 1});  // TabDimmedSelected
    expect_col(ImGuiCol_NavHighlight, {1, 0.231f, 0.306f, 1});             // NavCursor
    expect_col(ImGuiCol_ModalWindowDimBg, {0.02f, 0.024f, 0.035f, 0.72f});
    expect_col(ImGuiCol_TableRowBgAlt, {0.114f, 0.129f, 0.176f, 0.35f});
    // Slots the palette leaves alone keep the dark defaults.
    for (int slot : {ImGuiCol_PlotLines, ImGuiCol_PlotHistogram, ImGuiCol_DragDropTarget, ImGuiCol_NavWindowingDimBg})
        expect_col(slot, defaults.Colors[slot]);
    ImGui::DestroyContext();
}

TEST(VersionLayer, ColourSlotNames) {
    EXPECT_EQ(imgui_col_slot(Ui_Col::TabSelected), ImGuiCol_TabActive);
    EXPECT_EQ(imgui_col_slot(Ui_Col::TabDimmed), ImGuiCol_TabUnfocused);
    EXPECT_EQ(imgui_col_slot(Ui_Col::TabDimmedSelected), ImGuiCol_TabUnfocusedActive);
    EXPECT_EQ(imgui_col_slot(Ui_Col::NavCursor), ImGuiCol_NavHighlight);
    EXPECT_EQ(imgui_col_slot(Ui_Col::ModalWindowDimBg), ImGuiCol_ModalWindowDimBg);
    // A name without a slot in this ImGui maps to -1, which must never be used as an index into
    // the style's colours.
    for (Ui_Col missing : {Ui_Col::TabSelectedOverline, Ui_Col::TabDimmedSelectedOverline, Ui_Col::TextLink,
                           Ui_Col::DockingPreview, Ui_Col::DockingEmptyBg})
        EXPECT_EQ(imgui_col_slot(missing), -1);
    // Every slot 1.86 has is reachable under exactly one name.
    std::set<int> seen;
    for (int c = 0; c < (int)Ui_Col::Count; c++) {
        int slot = imgui_col_slot((Ui_Col)c);
        if (slot < 0) continue;
        // The insertion reports false when the slot is already in the set, which means two names
        // lead to the same colour.
        EXPECT_TRUE(seen.insert(slot).second) << slot;
    }
    // With duplicates ruled out above, as many distinct slots as ImGui has means that none was
    // left without a name.
    EXPECT_EQ((int)seen.size(), (int)ImGuiCol_COUNT);
}

// ---- Fonts ----------------------------------------------------------------------------------

bool has_hangul(const ImFont* font) { return font && font->FindGlyphNoFallback(0xAC00) != nullptr; }

TEST(Fonts, FourRolesWithKoreanAtTheirSizes) {
    Ui_Harness h;
    harness_init(h);
    ASSERT_NE(theme_font_regular, nullptr);
    EXPECT_EQ(ImGui::GetIO().FontDefault, theme_font_regular);
    EXPECT_FLOAT_EQ(ImGui::GetIO().FontGlobalScale, 1.0f);
    const Theme_Font_Build_Info& info = theme_font_build_info();
    // A role that fell back has an empty path. The checks above hold with any fonts; those below
    // need the four faces, so a machine without them skips instead of failing.
    if (info.regular.path.empty() || info.bold.path.empty() || info.mono.path.empty() ||
        info.regular.korean_path.empty())
        GTEST_SKIP() << "the system lacks the sans, bold, mono or Korean faces";
    const ImFont* fonts[] = {theme_font_regular, theme_font_bold, theme_font_title, theme_font_mono};
    // Pixel sizes at scale 1, in the same order as the font array above.
    const float sizes[] = {16, 16.5f, 20, 14.5f};
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(fonts[i]->FontSize, sizes[i]) << i;
        EXPECT_TRUE(has_hangul(fonts[i])) << i;
        EXPECT_NE(fonts[i]->FindGlyphNoFallback(u'힝'), nullptr) << i;
        // Comparing with the earlier entries alone covers each of the six pairs once; shared
        // pointers would mean that a role had fallen back.
        for (int j = 0; j < i; j++) EXPECT_NE(fonts[i], fonts[j]);
    }
    // Hangul is sized one unit above the Latin face, measured in em: 17/16 for the regular role.
    EXPECT_GT(info.regular.korean_size, 17.0f);
    const ImFontGlyph* ga = theme_font_regular->FindGlyphNoFallback(0xAC00);
    const ImFontGlyph* latin_h = theme_font_regular->FindGlyphNoFallback('H');
    // Both glyphs are dereferenced next, so a missing one has to stop the test here.
    ASSERT_TRUE(ga && latin_h);
    EXPECT_GT(ga->Y1 - ga->Y0, latin_h->Y1 - latin_h->Y0);
    // Four fonts with 2350 syllables each make 9400 glyphs; the Latin ones push the total above
    // that.
    EXPECT_GT(info.glyph_count, 4 * 2350);
}

// The fonts and the style must apply the same lower limit: at 0.5 the regular size is 16 * 0.5 = 8
// and the padding 14 * 0.5 = 7.
TEST(Fonts, TinyScaleBuildsAsHalf) {
    Harness_Options o;
    o.scale = 0.3f;
    Ui_Harness h;
    harness_init(h, o);
    if (theme_font_build_info().regular.path.empty()) GTEST_SKIP() << "no sans-serif face";
    EXPECT_FLOAT_EQ(theme_font_regular->FontSize, 8.0f);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowPadding.x, 7.0f);
}

// A private fontconfig set-up offering only the named files, selected through FONTCONFIG_FILE;
// the system's rules (aliases such as sans-serif and monospace) still apply.
class Font_Config : public ::testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override {
        const std::string made = vantle::test::media_make_temp_dir("fc");
        // A fatal failure in SetUp keeps the test body from running, so no configuration is
        // written to a wrong place.
        ASSERT_FALSE(made.empty());
        dir = made;
        std::filesystem::create_directories(dir / "fonts");
    }
    void TearDown() override {
        unsetenv("FONTCONFIG_FILE");
        FcFini();  // the next lookup reads the system's configuration again
        // With an error code the removal does not throw, so leftovers on disk cannot fail a test
        // that passed.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Returns false (and the test skips) when a system font file is absent.
    bool offer(std::initializer_list<const char*> files) {
        for (const char* f : files) {
            std::filesystem::path src(f);
            // Leaves before the environment is changed. Links made for earlier names stay in the
            // temporary directory, which TearDown removes.
            if (!std::filesystem::exists(src)) return false;
            // The link keeps the original file name, which is what the tests later compare.
            std::filesystem::create_symlink(src, dir / "fonts" / src.filename());
        }
        std::ofstream conf(dir / "fonts.conf");
        // The private cache directory keeps these short-lived fonts out of the user's cache, and
        // the included rules supply the generic aliases without adding font folders by this file
        // itself.
        conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
             << "  <dir>" << (dir / "fonts").string() << "</dir>\n"
             << "  <cachedir>" << (dir / "cache").string() << "</cachedir>\n"
             << "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n</fontconfig>\n";
        // Closing flushes the stream; fontconfig opens the file by name and could otherwise read
        // it half written.
        conf.close();
        setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
        FcFini();  // the theme's next lookup starts fontconfig with this file
        return true;
    }
};

// Fixed install locations. Where one is absent, offer() returns false and the tests that need it
// are skipped.
constexpr const char* dejavu_sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* dejavu_bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* dejavu_mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr const char* noto_cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr const char* noto_cjk_bold = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";

// The configuration offers links to the files, so faces are compared by file name.
std::string file_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// offer() has to come before harness_init, because the fonts are looked up during initialisation.
// The fallback shares the pointer, so the title then also takes the regular size.
TEST_F(Font_Config, MissingBoldMakesBoldAndTitleTheRegularFont) {
    if (!offer({dejavu_sans, dejavu_mono, noto_cjk})) GTEST_SKIP() << "font files absent";
    Ui_Harness h;
    harness_init(h);
    EXPECT_EQ(theme_font_bold, theme_font_regular);
    EXPECT_EQ(theme_font_title, theme_font_regular);
    EXPECT_NE(theme_font_mono, theme_font_regular);
    EXPECT_TRUE(has_hangul(theme_font_regular));
    EXPECT_TRUE(has_hangul(theme_font_mono));
    EXPECT_EQ(file_name(theme_font_build_info().regular.path), file_name(dejavu_sans));
    EXPECT_TRUE(theme_font_build_info().bold.path.empty());
}

// Losing Hangul must not cost the Latin roles: the fonts stay separate, the atlas builds, and a
// mixed text is still drawn with its Latin part readable.
TEST_F(Font_Config, NoKoreanFaceStillBuilds) {
    if (!offer({dejavu_sans, dejavu_bold, dejavu_mono})) GTEST_SKIP() << "font files absent";
    Ui_Harness h;
    harness_init(h);
    EXPECT_NE(theme_font_bold, theme_font_regular);
    EXPECT_NE(theme_font_title, theme_font_bold);
    for (const ImFont* f : {theme_font_regular, theme_font_bold, theme_font_title, theme_font_mono})
        EXPECT_FALSE(has_hangul(f));
    EXPECT_TRUE(theme_font_build_info().regular.korean_path.empty());
    EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
    harness_frame(h, [] { ImGui::TextUnformatted("한국어 (Korean)"); });
    EXPECT_NE(harness_find_text_containing(h, "(Korean)"), nullptr);
}

TEST_F(Font_Config, NoMonospacedFaceMakesMonoTheRegularFont) {
    if (!offer({dejavu_sans, dejavu_bold})) GTEST_SKIP() << "font files absent";
    Ui_Harness h;
    harness_init(h);
    EXPECT_EQ(theme_font_mono, theme_font_regular);
    EXPECT_NE(theme_font_bold, theme_font_regular);
}

// A bold role prefers Hangul of the wrong weight to no Hangul at all.
TEST_F(Font_Config, KoreanBoldMissingMergesTheRegularKoreanFaceIntoTheBoldRoles) {
    if (!offer({dejavu_sans, dejavu_bold, dejavu_mono, noto_cjk})) GTEST_SKIP() << "font files absent";
    Ui_Harness h;
    harness_init(h);
    const Theme_Font_Build_Info& info = theme_font_build_info();
    EXPECT_EQ(file_name(info.bold.korean_path), file_name(noto_cjk));
    EXPECT_EQ(file_name(info.title.korean_path), file_name(noto_cjk));
    EXPECT_TRUE(has_hangul(theme_font_bold));
    EXPECT_TRUE(has_hangul(theme_font_title));
}

// The counterpart of the previous case: once the bold Korean file is offered too, the bold roles
// must stop borrowing the regular one.
TEST_F(Font_Config, BoldRolesTakeTheBoldKoreanFace) {
    if (!offer({dejavu_sans, dejavu_bold, dejavu_mono, noto_cjk, noto_cjk_bold})) GTEST_SKIP() << "font files absent";
    Ui_Harness h;
    harness_init(h);
    const Theme_Font_Build_Info& info = theme_font_build_info();
    EXPECT_EQ(file_name(info.regular.korean_path), file_name(noto_cjk));
    EXPECT_EQ(file_name(info.mono.korean_path), file_name(noto_cjk));
    EXPECT_EQ(file_name(info.bold.korean_path), file_name(noto_cjk_bold));
    EXPECT_EQ(file_name(info.title.korean_path), file_name(noto_cjk_bold));
}

// The borrowing works in one direction: bold roles accept a regular Korean face, but regular and
// mono do not accept a bold one.
TEST_F(Font_Config, OnlyABoldKoreanFaceGoesToTheBoldRolesOnly) {
    if (!offer({dejavu_sans, dejavu_bold, dejavu_mono, noto_cjk_bold})) GTEST_SKIP() << "font files absent";
    Ui_Harness h;
    harness_init(h);
    EXPECT_TRUE(has_hangul(theme_font_bold));
    EXPECT_TRUE(has_hangul(theme_font_title));
    EXPECT_FALSE(has_hangul(theme_font_regular));
    EXPECT_FALSE(has_hangul(theme_font_mono));
}

TEST_F(Font_Config, NoFacesAtAllFallsBackToTheBuiltInFont) {
    // An empty list makes no links, so the configuration points at an empty font folder.
    if (!offer({})) GTEST_SKIP() << "fontconfig did not load the configuration";
    Ui_Harness h;
    harness_init(h);
    ASSERT_NE(theme_font_regular, nullptr);
    EXPECT_EQ(theme_font_bold, theme_font_regular);
    EXPECT_EQ(theme_font_title, theme_font_regular);
    EXPECT_EQ(theme_font_mono, theme_font_regular);
    // The empty path is how the build record tells that no system face was loaded, although the
    // font pointer is valid.
    EXPECT_TRUE(theme_font_build_info().regular.path.empty());
    harness_frame(h, [] { ImGui::TextUnformatted("Still draws"); });
    EXPECT_NE(harness_find_text(h, "Still draws"), nullptr);
}

}  // namespace
