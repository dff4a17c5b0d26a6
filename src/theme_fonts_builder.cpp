// The atlas builder every theme atlas is made with: the same steps and results as the UI library's
// stb_truetype builder (the atlas is byte for byte the same), but the glyph boxes are measured and
// the glyphs rasterised on several threads. Rasterising 11,000 glyphs, nine thousand of them
// Hangul from CFF outlines, is most of a fresh build.
//
// A face merged without oversampling (the Korean faces) is drawn from outlines read once per face:
// the same collection face serves two roles at different sizes, and the library's way reads each
// CFF outline four times per role (its box twice while packing and drawing, and the outline with
// its box again to draw it).
//
// The helper threads call only stb_truetype and plain C++ (no UI library, whose allocation
// counter is not atomic): each works on its own glyphs, and the rectangles packed for them are
// disjoint, so they write disjoint parts of the one bitmap. Everything that touches the atlas or
// its fonts runs on the calling thread.
#include <stb_rect_pack.h>
#include <stb_truetype.h>

#include <algorithm>
#include <atomic>
#include <cmath>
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

// A glyph's outline and unscaled box, read once for every source of its face.
struct _Outline {
    int glyph = 0;
    bool has_box = false;  // false: nothing to draw (a space)
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_vertex* vertices = nullptr;
    int vertex_count = 0;
};

// One face inside the font bytes, shared by the sources that draw from outlines.
struct _Face {
    const unsigned char* data = nullptr;
    int offset = 0;
    stbtt_fontinfo info{};
    std::vector<int> slot;  // by glyph index: its place in outlines, or -1
    std::vector<_Outline> outlines;
};

// One source face (a ConfigData entry) and the glyphs it gives its font.
struct _Source {
    ImFontConfig* cfg = nullptr;
    stbtt_fontinfo info{};
    float scale = 0;  // pixels per font unit, as the library sizes the face
    int face = -1;  // into _Build::faces when drawn from shared outlines (no oversampling)
    std::vector<int> codepoints;  // ascending; none another face of the same font gave first
    std::vector<int> glyphs;      // the glyph index of each code point
    stbrp_rect* rects = nullptr;  // into _Build::rects, one per code point
    stbtt_packedchar* packed = nullptr;
    stbtt_pack_range range{};
};

// A run of one source's glyphs (or one face's outlines), handled by one thread.
struct _Chunk {
    int owner = 0;  // source or face
    int first = 0;
    int count = 0;
};

struct _Build {
    ImFontAtlas* atlas = nullptr;
    std::vector<_Source> sources;
    std::vector<_Face> faces;
    std::vector<stbrp_rect> rects;
    std::vector<stbtt_packedchar> packed;
    std::vector<_Chunk> chunks;          // of sources' glyphs
    std::vector<_Chunk> outline_chunks;  // of faces' outlines
    ~_Build() {
        for (_Face& face : faces)
            for (_Outline& o : face.outlines) stbtt_FreeShape(&face.info, o.vertices);
    }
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

int _face_for(_Build& b, const unsigned char* data, int offset, const stbtt_fontinfo& info) {
    for (size_t i = 0; i < b.faces.size(); ++i)
        if (b.faces[i].data == data && b.faces[i].offset == offset) return int(i);
    _Face face;
    face.data = data;
    face.offset = offset;
    face.info = info;
    face.slot.assign(size_t(std::max(info.numGlyphs, 0)), -1);
    b.faces.push_back(std::move(face));
    return int(b.faces.size()) - 1;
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
        if (src.cfg->OversampleH == 1 && src.cfg->OversampleV == 1) src.face = _face_for(b, data, offset, src.info);
    }
    return true;
}

void _want_outlines(_Face& face, const std::vector<int>& glyphs) {
    for (int glyph : glyphs) {
        if (glyph < 0 || size_t(glyph) >= face.slot.size() || face.slot[size_t(glyph)] >= 0) continue;
        face.slot[size_t(glyph)] = int(face.outlines.size());
        face.outlines.push_back(_Outline{glyph});
    }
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
        std::vector<int> mine(0x10000, 0);  // by code point: the glyph this face gives it
        for (const ImWchar* r = ranges; r[0] && r[1]; r += 2) {
            for (unsigned cp = r[0]; cp <= r[1]; ++cp) {
                if (font_taken[cp]) continue;
                const int glyph = stbtt_FindGlyphIndex(&src.info, int(cp));
                if (glyph == 0) continue;
                font_taken[cp] = true;
                mine[cp] = glyph;
            }
        }
        for (unsigned cp = 0; cp < mine.size(); ++cp) {
            if (!mine[cp]) continue;
            src.codepoints.push_back(int(cp));
            src.glyphs.push_back(mine[cp]);
        }
        if (src.face >= 0) _want_outlines(b.faces[size_t(src.face)], src.glyphs);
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
    for (size_t f = 0; f < b.faces.size(); ++f) {
        const int count = int(b.faces[f].outlines.size());
        for (int first = 0; first < count; first += _chunk_glyphs)
            b.outline_chunks.push_back({int(f), first, std::min(_chunk_glyphs, count - first)});
    }
}

void _read_outlines(_Build& b, const _Chunk& chunk) {
    _Face& face = b.faces[size_t(chunk.owner)];
    for (int i = chunk.first; i < chunk.first + chunk.count; ++i) {
        _Outline& o = face.outlines[size_t(i)];
        o.has_box = stbtt_GetGlyphBox(&face.info, o.glyph, &o.x0, &o.y0, &o.x1, &o.y1) != 0;
        o.vertex_count = stbtt_GetGlyphShape(&face.info, o.glyph, &o.vertices);
    }
}

const _Outline& _outline(const _Build& b, const _Source& src, size_t i) {
    const _Face& face = b.faces[size_t(src.face)];
    return face.outlines[size_t(face.slot[size_t(src.glyphs[i])])];
}

// The bitmap box of an outline at a scale: the pixels its unscaled box touches, as
// stbtt_GetGlyphBitmapBox gives it (all zero without a box).
void _bitmap_box(const _Outline& o, float scale, int& x0, int& y0, int& x1, int& y1) {
    if (!o.has_box) {
        x0 = y0 = x1 = y1 = 0;
        return;
    }
    x0 = int(std::floor(float(o.x0) * scale));
    y0 = int(std::floor(float(-o.y1) * scale));
    x1 = int(std::ceil(float(o.x1) * scale));
    y1 = int(std::ceil(float(-o.y0) * scale));
}

// Every glyph's rectangle: its bitmap box at the oversampled size, plus padding.
void _measure_chunk(_Build& b, const _Chunk& chunk) {
    _Source& src = b.sources[size_t(chunk.owner)];
    const int padding = b.atlas->TexGlyphPadding;
    const int over_h = src.cfg->OversampleH, over_v = src.cfg->OversampleV;
    for (int i = chunk.first; i < chunk.first + chunk.count; ++i) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (src.face >= 0)
            _bitmap_box(_outline(b, src, size_t(i)), src.scale, x0, y0, x1, y1);
        else
            stbtt_GetGlyphBitmapBoxSubpixel(&src.info, src.glyphs[size_t(i)], src.scale * over_h, src.scale * over_v, 0,
                                            0, &x0, &y0, &x1, &y1);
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

// A glyph drawn from its face's outline into its packed rectangle, with the placement the
// library's packer records for a glyph without oversampling.
void _draw_outline(const _Build& b, const stbtt_pack_context& spc, _Source& src, size_t i) {
    stbrp_rect& r = src.rects[i];
    if (!r.was_packed || r.w == 0 || r.h == 0) return;  // (the library leaves these zero too)
    const _Outline& o = _outline(b, src, i);
    // The padding is kept on the left and top.
    r.x += spc.padding;
    r.y += spc.padding;
    r.w -= spc.padding;
    r.h -= spc.padding;
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&src.info, src.glyphs[i], &advance, &bearing);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    _bitmap_box(o, src.scale, x0, y0, x1, y1);
    if (r.w > 0 && r.h > 0) {
        stbtt__bitmap bitmap{r.w, r.h, spc.stride_in_bytes, spc.pixels + r.x + r.y * spc.stride_in_bytes};
        stbtt_Rasterize(&bitmap, 0.35f, o.vertices, o.vertex_count, src.scale, src.scale, 0.0f, 0.0f, x0, y0, 1,
                        src.info.userdata);
    }
    stbtt_packedchar& pc = src.packed[i];
    pc.x0 = (unsigned short)r.x;
    pc.y0 = (unsigned short)r.y;
    pc.x1 = (unsigned short)(r.x + r.w);
    pc.y1 = (unsigned short)(r.y + r.h);
    pc.xadvance = src.scale * float(advance);
    pc.xoff = float(x0);
    pc.yoff = float(y0);
    pc.xoff2 = float(x0 + r.w);
    pc.yoff2 = float(y0 + r.h);
}

// A chunk's glyphs drawn into their rectangles: from the shared outlines, or by the rasteriser's
// packer with its own copy of the pack context (which it changes as it goes).
void _render_chunk(_Build& b, const stbtt_pack_context& shared, const _Chunk& chunk) {
    _Source& src = b.sources[size_t(chunk.owner)];
    if (src.face >= 0) {
        for (int i = chunk.first; i < chunk.first + chunk.count; ++i) _draw_outline(b, shared, src, size_t(i));
        return;
    }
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
    _for_each_chunk(b.outline_chunks.size(), [&](size_t i) { _read_outlines(b, b.outline_chunks[i]); });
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
