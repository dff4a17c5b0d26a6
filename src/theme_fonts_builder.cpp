// The atlas builder every theme atlas is made with: the same steps and results as the UI library's
// stb_truetype builder (the atlas is byte for byte the same), but the glyph boxes are measured and
// the glyphs rasterised on several threads. Rasterising 11,000 glyphs, nine thousand of them
// Hangul from CFF outlines, is most of a fresh build.
//
// The helper threads call only stb_truetype and plain C++ (no UI library, whose allocation
// counter is not atomic): each works on its own glyphs, and the rectangles packed for them are
// disjoint, so they write disjoint parts of the one bitmap. Everything that touches the atlas or
// its fonts runs on the calling thread.
#include <stb_rect_pack.h>
#include <stb_truetype.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include <imgui_internal.h>

#include "theme.h"

namespace vantle {

namespace {

constexpr int _tex_height_max = 1024 * 32;
constexpr int _chunk_glyphs = 48;  // glyphs per piece of work: small enough to keep threads even
constexpr unsigned _max_threads = 8;

// One source face (a ConfigData entry) and the glyphs it gives its font.
struct _Source {
    ImFontConfig* cfg = nullptr;
    stbtt_fontinfo info{};
    float scale = 0;  // pixels per font unit, as the library sizes the face
    std::vector<int> codepoints;  // ascending; none another face of the same font gave first
    stbrp_rect* rects = nullptr;  // into _Build::rects, one per code point
    stbtt_packedchar* packed = nullptr;
    stbtt_pack_range range{};
};

// A run of one source's glyphs, measured or rendered by one thread.
struct _Chunk {
    int source = 0;
    int first = 0;
    int count = 0;
};

struct _Build {
    ImFontAtlas* atlas = nullptr;
    std::vector<_Source> sources;
    std::vector<stbrp_rect> rects;
    std::vector<stbtt_packedchar> packed;
    std::vector<_Chunk> chunks;
};

unsigned _thread_count(size_t chunks) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned wanted = theme_font_builder_threads > 0 ? theme_font_builder_threads : std::min(cores, _max_threads);
    return unsigned(std::max<size_t>(1, std::min<size_t>(wanted, chunks)));
}

// Runs work(chunk index) for every chunk, on this thread and helpers taking chunks in turn. When
// no helper can be started the calling thread does it all.
template <class Work>
void _for_each_chunk(size_t count, const Work& work) {
    std::atomic<size_t> next{0};
    auto take = [&] {
        for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) work(i);
    };
    std::vector<std::thread> helpers;
    const unsigned threads = _thread_count(count);
    for (unsigned t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(take);
        } catch (const std::system_error&) {
            break;
        }
    }
    take();
    for (std::thread& helper : helpers) helper.join();
}

int _font_index(const ImFontAtlas* atlas, const ImFont* font) {
    for (int i = 0; i < atlas->Fonts.Size; ++i)
        if (atlas->Fonts[i] == font) return i;
    return -1;
}

// Each face read and its scale found; false on a face the rasteriser cannot read or one whose font
// is not in the atlas.
bool _open_sources(_Build& b) {
    ImFontAtlas* atlas = b.atlas;
    b.sources.resize(size_t(atlas->ConfigData.Size));
    for (int i = 0; i < atlas->ConfigData.Size; ++i) {
        _Source& src = b.sources[size_t(i)];
        src.cfg = &atlas->ConfigData[i];
        if (_font_index(atlas, src.cfg->DstFont) < 0) return false;
        const unsigned char* data = static_cast<const unsigned char*>(src.cfg->FontData);
        const int offset = stbtt_GetFontOffsetForIndex(data, src.cfg->FontNo);
        if (offset < 0 || !stbtt_InitFont(&src.info, data, offset)) return false;
        const float size = src.cfg->SizePixels;
        src.scale = size > 0 ? stbtt_ScaleForPixelHeight(&src.info, size) : stbtt_ScaleForMappingEmToPixels(&src.info, -size);
    }
    return true;
}

// Which face draws each code point: the first face of the font that has it, in the order the
// faces were added (a merged face fills only what the faces before it lack).
void _assign_code_points(_Build& b) {
    ImFontAtlas* atlas = b.atlas;
    std::vector<std::vector<bool>> taken(size_t(atlas->Fonts.Size));
    for (_Source& src : b.sources) {
        std::vector<bool>& font_taken = taken[size_t(_font_index(atlas, src.cfg->DstFont))];
        if (font_taken.empty()) font_taken.assign(0x10000, false);
        const ImWchar* ranges = src.cfg->GlyphRanges ? src.cfg->GlyphRanges : atlas->GetGlyphRangesDefault();
        std::vector<bool> mine(0x10000, false);
        for (const ImWchar* r = ranges; r[0] && r[1]; r += 2) {
            for (unsigned cp = r[0]; cp <= r[1]; ++cp) {
                if (font_taken[cp] || !stbtt_FindGlyphIndex(&src.info, int(cp))) continue;
                font_taken[cp] = true;
                mine[cp] = true;
            }
        }
        for (unsigned cp = 0; cp < mine.size(); ++cp)
            if (mine[cp]) src.codepoints.push_back(int(cp));
    }
}

void _make_chunks(_Build& b) {
    size_t total = 0;
    for (const _Source& src : b.sources) total += src.codepoints.size();
    b.rects.assign(total, stbrp_rect{});
    b.packed.assign(total, stbtt_packedchar{});
    size_t at = 0;
    for (size_t s = 0; s < b.sources.size(); ++s) {
        _Source& src = b.sources[s];
        src.rects = b.rects.data() + at;
        src.packed = b.packed.data() + at;
        at += src.codepoints.size();
        src.range.font_size = src.cfg->SizePixels;
        src.range.first_unicode_codepoint_in_range = 0;
        src.range.array_of_unicode_codepoints = src.codepoints.data();
        src.range.num_chars = int(src.codepoints.size());
        src.range.chardata_for_range = src.packed;
        src.range.h_oversample = (unsigned char)src.cfg->OversampleH;
        src.range.v_oversample = (unsigned char)src.cfg->OversampleV;
        for (int first = 0; first < int(src.codepoints.size()); first += _chunk_glyphs)
            b.chunks.push_back({int(s), first, std::min(_chunk_glyphs, int(src.codepoints.size()) - first)});
    }
}

// Every glyph's rectangle: its bitmap box at the oversampled size, plus padding.
void _measure_chunk(_Build& b, const _Chunk& chunk) {
    _Source& src = b.sources[size_t(chunk.source)];
    const int padding = b.atlas->TexGlyphPadding;
    const int over_h = src.cfg->OversampleH, over_v = src.cfg->OversampleV;
    for (int i = chunk.first; i < chunk.first + chunk.count; ++i) {
        const int glyph = stbtt_FindGlyphIndex(&src.info, src.codepoints[size_t(i)]);
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBoxSubpixel(&src.info, glyph, src.scale * over_h, src.scale * over_v, 0, 0, &x0, &y0, &x1,
                                        &y1);
        src.rects[i].w = stbrp_coord(x1 - x0 + padding + over_h - 1);
        src.rects[i].h = stbrp_coord(y1 - y0 + padding + over_v - 1);
    }
}

// The texture width for the glyphs' total area, as the library picks it.
int _texture_width(const _Build& b) {
    if (b.atlas->TexDesiredWidth > 0) return b.atlas->TexDesiredWidth;
    int surface = 0;
    for (const stbrp_rect& r : b.rects) surface += r.w * r.h;
    const int side = int(ImSqrt(float(surface))) + 1;
    return side >= 4096 * 0.7f ? 4096 : side >= 2048 * 0.7f ? 2048 : side >= 1024 * 0.7f ? 1024 : 512;
}

// The library's own rectangles (mouse cursors, lines) first, so they sit at the top left; then
// each face's glyphs in turn. Returns the pack context, whose pixels are set afterwards.
void _pack(_Build& b, stbtt_pack_context& spc) {
    ImFontAtlas* atlas = b.atlas;
    atlas->TexWidth = _texture_width(b);
    atlas->TexHeight = 0;
    stbtt_PackBegin(&spc, nullptr, atlas->TexWidth, _tex_height_max, 0, atlas->TexGlyphPadding, nullptr);
    ImFontAtlasBuildPackCustomRects(atlas, spc.pack_info);
    for (_Source& src : b.sources) {
        if (src.codepoints.empty()) continue;
        stbrp_pack_rects(static_cast<stbrp_context*>(spc.pack_info), src.rects, int(src.codepoints.size()));
        for (size_t i = 0; i < src.codepoints.size(); ++i)
            if (src.rects[i].was_packed) atlas->TexHeight = std::max(atlas->TexHeight, src.rects[i].y + src.rects[i].h);
    }
    atlas->TexHeight = (atlas->Flags & ImFontAtlasFlags_NoPowerOfTwoHeight) ? atlas->TexHeight + 1
                                                                            : ImUpperPowerOfTwo(atlas->TexHeight);
    atlas->TexUvScale = ImVec2(1.0f / float(atlas->TexWidth), 1.0f / float(atlas->TexHeight));
    atlas->TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(size_t(atlas->TexWidth) * size_t(atlas->TexHeight)));
    std::memset(atlas->TexPixelsAlpha8, 0, size_t(atlas->TexWidth) * size_t(atlas->TexHeight));
    spc.pixels = atlas->TexPixelsAlpha8;
    spc.height = atlas->TexHeight;
}

// A chunk's glyphs drawn into their rectangles; its own copy of the pack context, which the
// rasteriser changes as it goes.
void _render_chunk(_Build& b, const stbtt_pack_context& shared, const _Chunk& chunk) {
    _Source& src = b.sources[size_t(chunk.source)];
    stbtt_pack_context spc = shared;
    stbtt_pack_range range = src.range;
    range.array_of_unicode_codepoints = src.codepoints.data() + chunk.first;
    range.num_chars = chunk.count;
    range.chardata_for_range = src.packed + chunk.first;
    stbtt_PackFontRangesRenderIntoRects(&spc, &src.info, &range, 1, src.rects + chunk.first);
}

void _apply_multiply(_Build& b) {
    ImFontAtlas* atlas = b.atlas;
    for (_Source& src : b.sources) {
        if (src.cfg->RasterizerMultiply == 1.0f) continue;
        unsigned char table[256];
        ImFontAtlasBuildMultiplyCalcLookupTable(table, src.cfg->RasterizerMultiply);
        for (size_t i = 0; i < src.codepoints.size(); ++i) {
            const stbrp_rect& r = src.rects[i];
            if (r.was_packed)
                ImFontAtlasBuildMultiplyRectAlpha8(table, atlas->TexPixelsAlpha8, r.x, r.y, r.w, r.h, atlas->TexWidth);
        }
    }
}

// The fonts' metrics and glyph tables from the packed glyphs, each face in turn.
void _add_glyphs(_Build& b) {
    ImFontAtlas* atlas = b.atlas;
    for (_Source& src : b.sources) {
        if (src.codepoints.empty()) continue;
        ImFontConfig& cfg = *src.cfg;
        ImFont* font = cfg.DstFont;
        const float line_scale = stbtt_ScaleForPixelHeight(&src.info, cfg.SizePixels);
        int ascent = 0, descent = 0, line_gap = 0;
        stbtt_GetFontVMetrics(&src.info, &ascent, &descent, &line_gap);
        // One pixel beyond, away from the baseline, then toward zero, as the library rounds them.
        ImFontAtlasBuildSetupFont(atlas, font, &cfg, ImFloor(float(ascent) * line_scale + (ascent > 0 ? 1.0f : -1.0f)),
                                  ImFloor(float(descent) * line_scale + (descent > 0 ? 1.0f : -1.0f)));
        const float off_x = cfg.GlyphOffset.x;
        const float off_y = cfg.GlyphOffset.y + IM_ROUND(font->Ascent);
        for (size_t i = 0; i < src.codepoints.size(); ++i) {
            stbtt_aligned_quad q;
            float x = 0.0f, y = 0.0f;
            stbtt_GetPackedQuad(src.packed, atlas->TexWidth, atlas->TexHeight, int(i), &x, &y, &q, 0);
            font->AddGlyph(&cfg, ImWchar(src.codepoints[i]), q.x0 + off_x, q.y0 + off_y, q.x1 + off_x, q.y1 + off_y,
                           q.s0, q.t0, q.s1, q.t1, src.packed[i].xadvance);
        }
    }
}

bool _build_atlas(ImFontAtlas* atlas) {
    if (atlas->ConfigData.Size == 0) return false;
    ImFontAtlasBuildInit(atlas);
    atlas->TexID = nullptr;
    atlas->TexWidth = atlas->TexHeight = 0;
    atlas->TexUvScale = ImVec2(0.0f, 0.0f);
    atlas->TexUvWhitePixel = ImVec2(0.0f, 0.0f);
    atlas->ClearTexData();

    _Build b;
    b.atlas = atlas;
    if (!_open_sources(b)) return false;
    _assign_code_points(b);
    _make_chunks(b);
    _for_each_chunk(b.chunks.size(), [&](size_t i) { _measure_chunk(b, b.chunks[i]); });
    stbtt_pack_context spc{};
    _pack(b, spc);
    _for_each_chunk(b.chunks.size(), [&](size_t i) { _render_chunk(b, spc, b.chunks[i]); });
    stbtt_PackEnd(&spc);
    _apply_multiply(b);
    _add_glyphs(b);
    ImFontAtlasBuildFinish(atlas);
    return true;
}

const ImFontBuilderIO _builder_io = {_build_atlas};

}  // namespace

unsigned theme_font_builder_threads = 0;

const ImFontBuilderIO* theme_font_builder() { return &_builder_io; }

}  // namespace vantle
