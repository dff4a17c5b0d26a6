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
constexpr size_t _font_file_max = size_t(256) << 20;

// Font files, mapped once per build and shared by every role that uses the file (the CJK
// collections are ~20 MB each). The atlas only borrows the bytes until it has rasterised; the
// mappings end with the build. A file that cannot be mapped stays in the table, empty.
struct _Font_Files {
    std::map<std::string, Theme_Font_File> files;
    _Font_Files() = default;
    _Font_Files(const _Font_Files&) = delete;
    _Font_Files& operator=(const _Font_Files&) = delete;
    ~_Font_Files() {
        for (auto& [path, file] : files) _theme_font_file_unmap(file);
    }
};

const Theme_Font_File* _map_font_file(_Font_Files& files, const std::string& path) {
    auto it = files.files.find(path);
    if (it == files.files.end()) {
        it = files.files.emplace(path, Theme_Font_File{}).first;
        _theme_font_file_map(path, _font_file_max, it->second);
    }
    return it->second.data ? &it->second : nullptr;
}

// The atlas builder aborts on a face it cannot parse, so every face is checked first.
bool _face_info(const Theme_Font_File& file, int index, stbtt_fontinfo* info) {
    int offset = stbtt_GetFontOffsetForIndex(file.data, index);
    return offset >= 0 && size_t(offset) < file.size && stbtt_InitFont(info, file.data, offset) != 0;
}

// ImGui sizes a face by its line height (ascent - descent); this is the em size per line height.
float _em_per_line_height(const Theme_Font_File& file, int index) {
    stbtt_fontinfo info;
    if (!_face_info(file, index, &info)) return 0;
    return stbtt_ScaleForPixelHeight(&info, 1.0f) / stbtt_ScaleForMappingEmToPixels(&info, 1.0f);
}

// The atlas copies font bytes it does not own (80 MB for the four roles). It is told that it owns
// the mapping, so it takes the bytes as they are, and at once that it does not, so it never frees
// them; they are needed only until the atlas has rasterised, and the mapping outlives that.
ImFont* _add_mapped_face(ImFontAtlas* atlas, const Theme_Font_File& file, float size, ImFontConfig cfg) {
    cfg.FontDataOwnedByAtlas = true;
    ImFont* font = atlas->AddFontFromMemoryTTF(const_cast<unsigned char*>(file.data), (int)file.size, size, &cfg,
                                               theme_glyph_ranges.data());
    atlas->ConfigData.back().FontDataOwnedByAtlas = false;
    return font;
}

struct _Loaded_Face {
    ImFont* font = nullptr;
    const Theme_Font_File* data = nullptr;
    int index = 0;
};

_Loaded_Face _add_primary(ImFontAtlas* atlas, _Font_Files& files, const Theme_Font_Face& face, float size,
                          Theme_Font_Role_Info& info) {
    _Loaded_Face out;
    if (face.path.empty()) return out;
    const Theme_Font_File* data = _map_font_file(files, face.path);
    stbtt_fontinfo probe;
    if (!data || !_face_info(*data, face.index & 0xFFFF, &probe)) return out;
    ImFontConfig cfg;
    cfg.FontNo = face.index & 0xFFFF;
    out.font = _add_mapped_face(atlas, *data, size, cfg);
    out.data = data;
    out.index = face.index & 0xFFFF;
    info.path = face.path;
    info.size = size;
    return out;
}

void _merge_korean(ImFontAtlas* atlas, _Font_Files& files, const Theme_Font_Face& face, float size,
                   const _Loaded_Face& primary, bool match_em, Theme_Font_Role_Info& info) {
    if (face.path.empty()) return;
    const Theme_Font_File* data = _map_font_file(files, face.path);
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
    _add_mapped_face(atlas, *data, size, cfg);
    info.korean_path = face.path;
    info.korean_size = size;
}

}  // namespace

const Theme_Font_Build_Info& theme_font_build_info() { return _build_info; }

Theme_Font_Build _theme_font_build_fresh(float scale, const Theme_Font_Sources& src, const ImFontBuilderIO* builder) {
    Theme_Font_Build b;
    b.scale = scale;
    b.atlas = IM_NEW(ImFontAtlas)();
    ImFontAtlas* atlas = b.atlas;
    // GL 3.3 takes any texture height; rounding it up to a power of two wastes up to half the atlas.
    atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    atlas->FontBuilderIO = builder;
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
