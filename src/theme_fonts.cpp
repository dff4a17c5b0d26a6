// Font atlas building: the four roles with their merged Korean faces, the fallbacks when a face is
// missing or unreadable, and the em-ratio size match for faces other than the Windows pair.
#include <stb_truetype.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "theme.h"

namespace vantle {

namespace {

Theme_Font_Build_Info _build_info;
constexpr uintmax_t _font_file_max = uintmax_t(256) << 20;

// Font file bytes, read once per build and shared by every role that uses the file (the CJK
// collections are ~20 MB each). The atlas only borrows them until it has rasterised.
using _Font_Files = std::map<std::string, std::vector<unsigned char>>;

const std::vector<unsigned char>* _read_font_file(_Font_Files& files, const std::string& path) {
    auto it = files.find(path);
    if (it != files.end()) return it->second.empty() ? nullptr : &it->second;
    std::vector<unsigned char>& data = files[path];
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    // One read into a buffer of the file's size: no growing copies of a 20 MB collection.
    long size = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
    bool ok = size > 0 && uintmax_t(size) <= _font_file_max && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        data.resize(size_t(size));
        ok = std::fread(data.data(), 1, data.size(), f) == data.size();
    }
    std::fclose(f);
    if (!ok) data.clear();
    return data.empty() ? nullptr : &data;
}

// The atlas builder aborts on a face it cannot parse, so every face is checked first.
bool _face_info(const std::vector<unsigned char>& data, int index, stbtt_fontinfo* info) {
    int offset = stbtt_GetFontOffsetForIndex(data.data(), index);
    return offset >= 0 && stbtt_InitFont(info, data.data(), offset) != 0;
}

// ImGui sizes a face by its line height (ascent - descent); this is the em size per line height.
float _em_per_line_height(const std::vector<unsigned char>& data, int index) {
    stbtt_fontinfo info;
    if (!_face_info(data, index, &info)) return 0;
    return stbtt_ScaleForPixelHeight(&info, 1.0f) / stbtt_ScaleForMappingEmToPixels(&info, 1.0f);
}

struct _Loaded_Face {
    ImFont* font = nullptr;
    const std::vector<unsigned char>* data = nullptr;
    int index = 0;
};

_Loaded_Face _add_primary(ImFontAtlas* atlas, _Font_Files& files, const Theme_Font_Face& face, float size,
                          Theme_Font_Role_Info& info) {
    _Loaded_Face out;
    if (face.path.empty()) return out;
    const std::vector<unsigned char>* data = _read_font_file(files, face.path);
    stbtt_fontinfo probe;
    if (!data || !_face_info(*data, face.index & 0xFFFF, &probe)) return out;
    ImFontConfig cfg;
    cfg.FontNo = face.index & 0xFFFF;
    cfg.FontDataOwnedByAtlas = false;
    out.font = atlas->AddFontFromMemoryTTF(
        const_cast<unsigned char*>(data->data()), (int)data->size(), size, &cfg,
        theme_glyph_ranges.data());
    out.data = data;
    out.index = face.index & 0xFFFF;
    info.path = face.path;
    info.size = size;
    return out;
}

void _merge_korean(ImFontAtlas* atlas, _Font_Files& files, const Theme_Font_Face& face, float size,
                   const _Loaded_Face& primary, bool match_em, Theme_Font_Role_Info& info) {
    if (face.path.empty()) return;
    const std::vector<unsigned char>* data = _read_font_file(files, face.path);
    stbtt_fontinfo probe;
    if (!data || !_face_info(*data, face.index & 0xFFFF, &probe)) return;
    if (match_em && primary.data) {
        float latin = _em_per_line_height(*primary.data, primary.index);
        float korean = _em_per_line_height(*data, face.index & 0xFFFF);
        if (latin > 0 && korean > 0) size *= latin / korean;
    }
    ImFontConfig cfg;
    cfg.MergeMode = true;
    cfg.PixelSnapH = true;
    cfg.OversampleH = 1;
    cfg.OversampleV = 1;
    cfg.FontNo = face.index & 0xFFFF;
    cfg.FontDataOwnedByAtlas = false;
    atlas->AddFontFromMemoryTTF(const_cast<unsigned char*>(data->data()),
                                               (int)data->size(), size, &cfg,
                                               theme_glyph_ranges.data());
    info.korean_path = face.path;
    info.korean_size = size;
}

}  // namespace

const Theme_Font_Build_Info& theme_font_build_info() { return _build_info; }

Theme_Font_Build _theme_font_build_fresh(float scale, const Theme_Font_Sources& src) {
    Theme_Font_Build b;
    b.scale = scale;
    b.atlas = IM_NEW(ImFontAtlas)();
    ImFontAtlas* atlas = b.atlas;
    // GL 3.3 takes any texture height; rounding it up to a power of two wastes up to half the atlas.
    atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    _ensure_korean_glyph_ranges();
    float s = std::max(scale, 0.5f);
    Theme_Font_Build_Info& info = b.info;

    const Theme_Font_Face& korean_bold = src.korean_bold.path.empty() ? src.korean : src.korean_bold;
    _Font_Files files;

    _Loaded_Face regular = _add_primary(atlas, files, src.regular, 16 * s, info.regular);
    if (!regular.font) {
        ImFontConfig cfg;
        cfg.SizePixels = 13 * s;
        cfg.GlyphRanges = theme_glyph_ranges.data();
        regular.font = atlas->AddFontDefault(&cfg);
        info.regular.size = cfg.SizePixels;
    }
    _merge_korean(atlas, files, src.korean, 17 * s, regular, src.match_korean_em, info.regular);
    b.regular = regular.font;

    _Loaded_Face bold = _add_primary(atlas, files, src.bold, 16.5f * s, info.bold);
    if (bold.font) _merge_korean(atlas, files, korean_bold, 17.5f * s, bold, src.match_korean_em, info.bold);
    b.bold = bold.font ? bold.font : b.regular;

    _Loaded_Face title = _add_primary(atlas, files, src.bold, 20 * s, info.title);
    if (title.font) _merge_korean(atlas, files, korean_bold, 21 * s, title, src.match_korean_em, info.title);
    b.title = title.font ? title.font : b.bold;

    _Loaded_Face mono = _add_primary(atlas, files, src.mono, 14.5f * s, info.mono);
    if (mono.font) _merge_korean(atlas, files, src.korean, 15.5f * s, mono, src.match_korean_em, info.mono);
    b.mono = mono.font ? mono.font : b.regular;

    // Rasterise now, while the file bytes are alive; the atlas keeps only the coverage pixels
    // (one channel: the renderer uploads them as they are) and the glyph tables.
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas->GetTexDataAsAlpha8(&pixels, &width, &height);
    atlas->ClearInputData();
    info.tex_width = width;
    info.tex_height = height;
    for (ImFont* font : atlas->Fonts) info.glyph_count += font->Glyphs.Size;
    return b;
}

void theme_font_install(Theme_Font_Build& b) {
    if (!b.atlas) return;
    ImGuiIO& io = ImGui::GetIO();
    // The context owns io.Fonts and frees whatever atlas it holds when it is destroyed.
    IM_DELETE(io.Fonts);
    io.Fonts = b.atlas;
    b.atlas = nullptr;
    theme_font_regular = b.regular;
    theme_font_bold = b.bold;
    theme_font_title = b.title;
    theme_font_mono = b.mono;
    io.FontDefault = theme_font_regular;
    io.FontGlobalScale = 1.0f;
    _build_info = b.info;
}

void theme_font_build_free(Theme_Font_Build& b) {
    if (b.atlas) IM_DELETE(b.atlas);
    b = Theme_Font_Build{};
}

void theme_build_font_atlas(float scale) {
    Theme_Font_Build b = theme_font_build(scale, std::string());
    theme_font_install(b);
}

}  // namespace vantle
