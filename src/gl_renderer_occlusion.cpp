#include "gl_occlusion.h"

#include <algorithm>
#include <cmath>

#include "gl_renderer.h"

namespace vantle {

namespace {

struct _Point {
    float x, y;
};

// A fan of triangles (a, b, c), (a, c, d), ... from one command, as the UI library fills a convex
// shape: its outline in order, all of one colour on the atlas's white pixel.
struct _Fan {
    unsigned start = 0, end = 0;  // index positions
    unsigned order = 0;           // triangles drawn before it in the frame
    std::vector<_Point> outline;
    bool opaque = false;
};

float _cross(_Point o, _Point a, _Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The outline's winding (+1 or -1) when it is convex and not flat; 0 otherwise.
int _convex_winding(const std::vector<_Point>& p) {
    const size_t n = p.size();
    if (n < 3) return 0;
    double area = 0;
    for (size_t i = 0; i < n; ++i) area += double(_cross(p[0], p[i], p[(i + 1) % n]));
    if (std::fabs(area) < 1.0) return 0;
    const int winding = area > 0 ? 1 : -1;
    for (size_t i = 0; i < n; ++i) {
        const float turn = _cross(p[i], p[(i + 1) % n], p[(i + 2) % n]);
        if (float(winding) * turn < -1e-3f) return 0;
    }
    return winding;
}

bool _inside(const std::vector<_Point>& p, int winding, _Point q) {
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i)
        if (float(winding) * _cross(p[i], p[(i + 1) % n], q) < 0.0f) return false;
    return true;
}

struct _Box {
    float x0, y0, x1, y1;
};

_Box _box(const std::vector<_Point>& p) {
    _Box b{p[0].x, p[0].y, p[0].x, p[0].y};
    for (const _Point& q : p) {
        b.x0 = std::min(b.x0, q.x);
        b.y0 = std::min(b.y0, q.y);
        b.x1 = std::max(b.x1, q.x);
        b.y1 = std::max(b.y1, q.y);
    }
    return b;
}

// The pixels whose centres lie inside the convex outline with a pixel to spare: the outline's
// bounds shrunk evenly until their corners are inside it (a rounded rectangle gives up about a
// third of its corner radius on each side). Empty when there is none.
Gl_Damage_Rect _inner_pixels(const std::vector<_Point>& p, int winding) {
    const _Box b = _box(p);
    const float x0 = b.x0, y0 = b.y0, x1 = b.x1, y1 = b.y1;
    auto fits = [&](float k) {
        return _inside(p, winding, {x0 + k, y0 + k}) && _inside(p, winding, {x1 - k, y0 + k}) &&
               _inside(p, winding, {x1 - k, y1 - k}) && _inside(p, winding, {x0 + k, y1 - k});
    };
    float k = 0.0f;
    if (!fits(0.0f)) {
        float lo = 0.0f, hi = std::min(x1 - x0, y1 - y0) * 0.5f;
        if (!fits(hi)) return {};
        for (int step = 0; step < 12; ++step) {
            const float mid = (lo + hi) * 0.5f;
            (fits(mid) ? hi : lo) = mid;
        }
        k = hi;
    }
    // A pixel is shaded when its centre is inside; one more pixel on each side absorbs the driver's
    // snapping of vertices to its sub-pixel grid.
    return {int(std::floor(x0 + k - 0.5f)) + 2, int(std::floor(y0 + k - 0.5f)) + 2,
            int(std::ceil(x1 - k - 0.5f)) - 1, int(std::ceil(y1 - k - 0.5f)) - 1};
}

// Every pixel the outline's triangles may shade, with one to spare on each side.
Gl_Damage_Rect _bounds_pixels(const std::vector<_Point>& p) {
    const _Box b = _box(p);
    return {int(std::floor(b.x0)) - 1, int(std::floor(b.y0)) - 1, int(std::ceil(b.x1)) + 1, int(std::ceil(b.y1)) + 1};
}

Gl_Damage_Rect _intersect(Gl_Damage_Rect a, Gl_Damage_Rect b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

long _area(Gl_Damage_Rect r) { return r.empty() ? 0 : long(r.x1 - r.x0) * long(r.y1 - r.y0); }

// a less b, in up to four rectangles.
void _subtract(Gl_Damage_Rect a, Gl_Damage_Rect b, std::vector<Gl_Damage_Rect>& out) {
    const Gl_Damage_Rect c = _intersect(a, b);
    if (c.empty()) {
        out.push_back(a);
        return;
    }
    if (a.y0 < c.y0) out.push_back({a.x0, a.y0, a.x1, c.y0});
    if (c.y1 < a.y1) out.push_back({a.x0, c.y1, a.x1, a.y1});
    if (a.x0 < c.x0) out.push_back({a.x0, c.y0, c.x0, c.y1});
    if (c.x1 < a.x1) out.push_back({c.x1, c.y0, a.x1, c.y1});
}

bool _has_callbacks(const ImDrawData& data) {
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        for (const ImDrawCmd& cmd : list.CmdBuffer)
            if (cmd.UserCallback) return true;
    }
    return false;
}

struct _Candidate {
    int list, cmd;
    unsigned start, end;
    unsigned order_end;  // triangles drawn up to its end
    Gl_Damage_Rect bounds;
};

// Working storage kept from frame to frame (the UI thread's alone): a frame then allocates nothing,
// and the heap is not left in pieces between the queue's own long-lived blocks.
struct _Scratch {
    _Fan fan;
    std::vector<_Candidate> candidates;
    std::vector<Gl_Damage_Rect> covers, now, next, parts;
};

_Scratch _scratch;

// `rect` less the occluders from `first` on that reach it, the largest first, into `out`. When
// the pieces would grow past the limit the smaller covers are left out: what is drawn then is more
// than what shows, never less.
void _visible(const std::vector<Gl_Occluder>& occluders, size_t first, Gl_Damage_Rect rect,
              std::vector<Gl_Damage_Rect>& out) {
    std::vector<Gl_Damage_Rect>& covers = _scratch.covers;
    std::vector<Gl_Damage_Rect>& now = _scratch.now;
    std::vector<Gl_Damage_Rect>& next = _scratch.next;
    covers.clear();
    now.assign(1, rect);
    for (size_t o = first; o < occluders.size(); ++o) {
        const Gl_Damage_Rect c = _intersect(rect, occluders[o].rect);
        if (!c.empty()) covers.push_back(c);
    }
    // A total order (std::sort allocates nothing, unlike a stable sort).
    std::sort(covers.begin(), covers.end(), [](const Gl_Damage_Rect& a, const Gl_Damage_Rect& b) {
        if (_area(a) != _area(b)) return _area(a) > _area(b);
        return a.y0 != b.y0 ? a.y0 < b.y0 : a.x0 != b.x0 ? a.x0 < b.x0 : a.y1 != b.y1 ? a.y1 < b.y1 : a.x1 < b.x1;
    });
    for (const Gl_Damage_Rect& cover : covers) {
        if (now.empty()) break;
        next.clear();
        for (const Gl_Damage_Rect& r : now) _subtract(r, cover, next);
        if (int(next.size()) > gl_occlusion_max_pieces) break;
        now.swap(next);
    }
    out.insert(out.end(), now.begin(), now.end());
}

}  // namespace

void gl_occlusion_plan(Gl_Occlusion& plan, const ImDrawData& data, int fb_w, int fb_h, ImTextureID atlas,
                       ImVec2 white_uv, bool white_opaque) {
    plan.runs.clear();
    plan.pieces.clear();
    plan.occluders.clear();
    if (_has_callbacks(data)) return;
    const Gl_Damage_Rect frame{0, 0, fb_w, fb_h};
    const ImVec2 at = data.DisplayPos, scale = data.FramebufferScale;
    std::vector<_Candidate>& candidates = _scratch.candidates;
    candidates.clear();
    _Fan& fan = _scratch.fan;
    unsigned order = 0;
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        const ImDrawVert* v = list.VtxBuffer.Data;
        const ImDrawIdx* idx = list.IdxBuffer.Data;
        const unsigned vertex_count = unsigned(list.VtxBuffer.Size);
        for (int ci = 0; ci < list.CmdBuffer.Size; ++ci) {
            const ImDrawCmd& cmd = list.CmdBuffer.Data[ci];
            Gl_Scissor box;
            if (!gl_scissor_box(cmd.ClipRect, at, scale, fb_h, box, Gl_Rows::From_Top)) continue;
            const Gl_Damage_Rect clip = _intersect({box.x, box.y, box.x + box.width, box.y + box.height}, frame);
            const bool covers = white_opaque && cmd.GetTexID() == atlas;
            const unsigned end = std::min(cmd.IdxOffset + cmd.ElemCount, unsigned(list.IdxBuffer.Size)) / 3 * 3;
            auto white = [&](ImDrawIdx i) { return v[i].uv.x == white_uv.x && v[i].uv.y == white_uv.y; };
            auto point = [&](ImDrawIdx i) { return _Point{(v[i].pos.x - at.x) * scale.x, (v[i].pos.y - at.y) * scale.y}; };
            // Ends the fan that runs to index position `stop`: a candidate to split, a cover, or both.
            auto close = [&](unsigned stop) {
                fan.end = stop;
                if (fan.outline.size() < 4) return;
                const Gl_Damage_Rect bounds = _intersect(_bounds_pixels(fan.outline), clip);
                const unsigned order_end = fan.order + (fan.end - fan.start) / 3;
                if (_area(bounds) >= gl_occlusion_min_run_area)
                    candidates.push_back({n, ci, fan.start, fan.end, order_end, bounds});
                if (!covers || !fan.opaque || _area(bounds) < gl_occlusion_min_cover_area) return;
                const int winding = _convex_winding(fan.outline);
                if (winding == 0) return;
                const Gl_Damage_Rect inner = _intersect(_inner_pixels(fan.outline, winding), clip);
                if (_area(inner) >= gl_occlusion_min_cover_area) plan.occluders.push_back({inner, fan.order});
            };
            bool open = false;
            for (unsigned t = cmd.IdxOffset; t + 3 <= end; t += 3) {
                const ImDrawIdx a = idx[t], b = idx[t + 1], c = idx[t + 2];
                const bool usable = a < vertex_count && b < vertex_count && c < vertex_count && white(a) && white(b) &&
                                    white(c);
                // One colour throughout: the fringe a smoothed edge adds after the fill (its outer
                // vertices transparent) chains on to the fan by its indices, but is not part of it.
                const bool one_colour = usable && v[b].col == v[a].col && v[c].col == v[a].col;
                const bool continues = open && one_colour && idx[fan.start] == a && idx[t - 1] == b;
                if (!continues) {
                    if (open) close(t);
                    open = one_colour;
                    if (!open) continue;
                    fan.start = t;
                    fan.order = order + (t - cmd.IdxOffset) / 3;
                    fan.outline.assign({point(a), point(b)});
                    fan.opaque = (v[a].col >> IM_COL32_A_SHIFT & 0xFF) == 0xFF;
                }
                fan.outline.push_back(point(c));
            }
            if (open) close(end);
            if (end > cmd.IdxOffset) order += (end - cmd.IdxOffset) / 3;
        }
    }
    // Each candidate less the covers drawn after it; kept only when most of it is hidden.
    size_t first = 0;
    std::vector<Gl_Damage_Rect>& parts = _scratch.parts;
    for (const _Candidate& c : candidates) {
        while (first < plan.occluders.size() && plan.occluders[first].order < c.order_end) ++first;
        parts.clear();
        _visible(plan.occluders, first, c.bounds, parts);
        long shown = 0;
        for (const Gl_Damage_Rect& r : parts) shown += _area(r);
        // Each piece is one more draw for the driver to set up and keep: worth it only for a fill
        // that is mostly hidden (the window's and panels' backgrounds, not a card under a button).
        if (shown * 2 > _area(c.bounds)) continue;
        Gl_Occlusion_Run run{c.list, c.cmd, c.start, c.end, c.bounds, int(plan.pieces.size()), int(parts.size())};
        plan.pieces.insert(plan.pieces.end(), parts.begin(), parts.end());
        plan.runs.push_back(run);
    }
}

void gl_occlusion_drop(Gl_Occlusion& plan) {
    plan = Gl_Occlusion{};
    _scratch = _Scratch{};
}

void gl_occlusion_visible_under_all(const Gl_Occlusion& plan, Gl_Damage_Rect rect, std::vector<Gl_Damage_Rect>& out) {
    _visible(plan.occluders, 0, rect, out);
}

bool gl_occlusion_white_is_opaque(const unsigned char* alpha8, int width, int height, ImVec2 white_uv) {
    if (!alpha8 || width <= 0 || height <= 0) return false;
    // A linear sample reads the 2x2 texels around the point (texel centres at half-integers).
    const float u = white_uv.x * float(width) - 0.5f, v = white_uv.y * float(height) - 0.5f;
    const int x0 = int(std::floor(u)), y0 = int(std::floor(v));
    for (int y = y0; y <= y0 + 1; ++y)
        for (int x = x0; x <= x0 + 1; ++x) {
            const int cx = std::clamp(x, 0, width - 1), cy = std::clamp(y, 0, height - 1);
            if (alpha8[size_t(cy) * size_t(width) + size_t(cx)] != 0xFF) return false;
        }
    return true;
}

}  // namespace vantle
