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

// Font file bytes, read once per build and shared by every role that uses the file (the CJK
// collections are ~20 MB each). The atlas only borrows them until it has rasterised.
using _Font_Files = std::map<std::string, std::vector<unsigned char>>;

const std::vector<unsigned char>* _read_font_file(_Font_Files& files, const std::string& path) {
    auto it = files.find(path);
    if (it != files.end()) return it->second.empty() ? nullptr : &it->second;
    std::vector<unsigned char>& data = files[path];
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
    bool ok = !std::ferror(f);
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

_Loaded_Face _add_primary(_Font_Files& files, const Theme_Font_Face& face, float size,
                          Theme_Font_Role_Info& info) {
    _Loaded_Face out;
    if (face.path.empty()) return out;
    const std::vector<unsigned char>* data = _read_font_file(files, face.path);
    stbtt_fontinfo probe;
    if (!data || !_face_info(*data, face.index & 0xFFFF, &probe)) return out;
    ImFontConfig cfg;
    cfg.FontNo = face.index & 0xFFFF;
    cfg.FontDataOwnedByAtlas = false;
    out.font = ImGui::GetIO().Fonts->AddFontFromMemoryTTF(
        const_cast<unsigned char*>(data->data()), (int)data->size(), size, &cfg,
        theme_glyph_ranges.data());
    out.data = data;
    out.index = face.index & 0xFFFF;
    info.path = face.path;
    info.size = size;
    return out;
}

void _merge_korean(_Font_Files& files, const Theme_Font_Face& face, float size,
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
    ImGui::GetIO().Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(data->data()),
                                               (int)data->size(), size, &cfg,
                                               theme_glyph_ranges.data());
    info.korean_path = face.path;
    info.korean_size = size;
}

}  // namespace

const Theme_Font_Build_Info& theme_font_build_info() { return _build_info; }

void theme_build_font_atlas(float scale) {
    ImGuiIO& io = ImGui::GetIO();
    ImFontAtlas* atlas = io.Fonts;
    atlas->Clear();
    // GL 3.3 takes any texture height; rounding it up to a power of two wastes up to half the atlas.
    atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    theme_font_regular = theme_font_bold = theme_font_title = theme_font_mono = nullptr;
    _build_info = Theme_Font_Build_Info{};
    _ensure_korean_glyph_ranges();
    float s = std::max(scale, 0.5f);

    Theme_Font_Sources src = theme_find_font_sources();
    const Theme_Font_Face& korean_bold = src.korean_bold.path.empty() ? src.korean : src.korean_bold;
    _Font_Files files;

    _Loaded_Face regular = _add_primary(files, src.regular, 16 * s, _build_info.regular);
    if (!regular.font) {
        ImFontConfig cfg;
        cfg.SizePixels = 13 * s;
        cfg.GlyphRanges = theme_glyph_ranges.data();
        regular.font = atlas->AddFontDefault(&cfg);
        _build_info.regular.size = cfg.SizePixels;
    }
    _merge_korean(files, src.korean, 17 * s, regular, src.match_korean_em, _build_info.regular);
    theme_font_regular = regular.font;

    _Loaded_Face bold = _add_primary(files, src.bold, 16.5f * s, _build_info.bold);
    if (bold.font) _merge_korean(files, korean_bold, 17.5f * s, bold, src.match_korean_em, _build_info.bold);
    theme_font_bold = bold.font ? bold.font : theme_font_regular;

    _Loaded_Face title = _add_primary(files, src.bold, 20 * s, _build_info.title);
    if (title.font) _merge_korean(files, korean_bold, 21 * s, title, src.match_korean_em, _build_info.title);
    theme_font_title = title.font ? title.font : theme_font_bold;

    _Loaded_Face mono = _add_primary(files, src.mono, 14.5f * s, _build_info.mono);
    if (mono.font) _merge_korean(files, src.korean, 15.5f * s, mono, src.match_korean_em, _build_info.mono);
    theme_font_mono = mono.font ? mono.font : theme_font_regular;

    io.FontDefault = theme_font_regular;
    io.FontGlobalScale = 1.0f;

    // Rasterise now, while the file bytes are alive; the atlas keeps only the pixels and glyphs.
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas->GetTexDataAsRGBA32(&pixels, &width, &height);
    atlas->ClearInputData();
    _build_info.tex_width = width;
    _build_info.tex_height = height;
    for (ImFont* font : atlas->Fonts) _build_info.glyph_count += font->Glyphs.Size;
}

}  // namespace vantle
