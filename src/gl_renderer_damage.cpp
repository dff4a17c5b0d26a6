// The changed regions of a frame, from its draw lists against the last frame's, triangle by
// triangle: each one that does not paint as its counterpart did adds its bounds in both frames,
// and bounds close together make one region.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "gl_damage.h"

namespace vantle {

namespace {

struct _Box {
    float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
    void add(ImVec2 p) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    void add(const _Box& b) {
        add(ImVec2(b.x0, b.y0));
        add(ImVec2(b.x1, b.y1));
    }
    bool empty() const { return x0 > x1 || y0 > y1; }
    float area() const { return empty() ? 0.0f : (x1 - x0 + 1.0f) * (y1 - y0 + 1.0f); }
};

_Box _joined(const _Box& a, const _Box& b) {
    _Box j = a;
    j.add(b);
    return j;
}

// Boxes close together are one region; a few regions at most, each new box joining the region
// that grows least when there is no room for another.
constexpr float _near = 24.0f;

struct _Regions {
    _Box boxes[gl_damage_max_rects];
    int count = 0;
    void add(const _Box& b) {
        if (b.empty()) return;
        int best = -1;
        float best_growth = FLT_MAX;
        for (int i = 0; i < count; ++i) {
            const _Box& r = boxes[i];
            if (b.x0 <= r.x1 + _near && b.x1 >= r.x0 - _near && b.y0 <= r.y1 + _near && b.y1 >= r.y0 - _near) {
                boxes[i].add(b);
                return;
            }
            const float growth = _joined(r, b).area() - r.area();
            if (growth < best_growth) {
                best_growth = growth;
                best = i;
            }
        }
        if (count < gl_damage_max_rects) boxes[count++] = b;
        else boxes[best].add(b);
    }
    // Joined regions may now overlap others: join until none do.
    void settle() {
        for (bool joined = true; joined;) {
            joined = false;
            for (int i = 0; i < count && !joined; ++i)
                for (int j = i + 1; j < count && !joined; ++j) {
                    const _Box& a = boxes[i];
                    const _Box& b = boxes[j];
                    if (a.x0 <= b.x1 + _near && a.x1 >= b.x0 - _near && a.y0 <= b.y1 + _near && a.y1 >= b.y0 - _near) {
                        boxes[i].add(b);
                        boxes[j] = boxes[--count];
                        joined = true;
                    }
                }
        }
    }
};

// One frame's list, as arrays (the live draw list or the remembered copy).
struct _View {
    const ImDrawVert* v;
    size_t nv;
    const ImDrawIdx* idx;
    size_t ni;
    const Gl_Damage_Cmd* cmds;
    size_t nc;
};

bool _same_vertex(const ImDrawVert& a, const ImDrawVert& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool _same_look(const Gl_Damage_Cmd& a, const Gl_Damage_Cmd& b) {
    return a.texture == b.texture && std::memcmp(&a.clip, &b.clip, sizeof a.clip) == 0;
}

// The command that draws index position `at`.
const Gl_Damage_Cmd* _cmd_at(const _View& f, size_t at) {
    const Gl_Damage_Cmd* end = f.cmds + f.nc;
    const Gl_Damage_Cmd* c = std::upper_bound(f.cmds, end, at, [](size_t v, const Gl_Damage_Cmd& cmd) {
        return v < size_t(cmd.idx_offset);
    });
    return c == f.cmds ? nullptr : c - 1;
}

void _add_triangle(_Regions& regions, const _View& f, size_t t) {
    _Box box;
    for (size_t k = 0; k < 3; ++k) {
        const size_t i = f.idx[t + k];
        if (i < f.nv) box.add(f.v[i].pos);
    }
    regions.add(box);
}

// The three vertices (position, texture place, colour) of triangle t of `cur` and o of `old` match.
bool _same_corners(const _View& cur, size_t t, const _View& old, size_t o) {
    for (size_t k = 0; k < 3; ++k) {
        const size_t i = cur.idx[t + k], j = old.idx[o + k];
        if (i >= cur.nv || j >= old.nv || !_same_vertex(cur.v[i], old.v[j])) return false;
    }
    return true;
}

// Triangle t of `cur` paints exactly as triangle o of `old`: the same corners, clip rectangle and
// texture.
bool _same_triangle(const _View& cur, size_t t, const _View& old, size_t o) {
    const Gl_Damage_Cmd* a = _cmd_at(cur, t);
    const Gl_Damage_Cmd* b = _cmd_at(old, o);
    return a && b && _same_look(*a, *b) && _same_corners(cur, t, old, o);
}

// A position in one frame's triangles with the command that draws it, moved forward one triangle
// at a time without searching (the walk's common step).
struct _Cursor {
    const _View* f;
    size_t t = 0;
    const Gl_Damage_Cmd* cmd = nullptr;
    void at(size_t to) {
        t = to;
        cmd = _cmd_at(*f, t);
    }
    void step() {
        t += 3;
        if (!cmd) {
            cmd = _cmd_at(*f, t);
            return;
        }
        const Gl_Damage_Cmd* end = f->cmds + f->nc;
        while (cmd + 1 < end && size_t(cmd[1].idx_offset) <= t) ++cmd;
    }
};

// How far apart (in triangles, both frames together) the diff looks for the place where the two
// frames agree again after a difference, and how many triangles in a row must agree there.
constexpr size_t _sync_reach = 96;
constexpr size_t _sync_run = 4;

// Triangles t.. of `cur` and o.. of `old` agree for _sync_run triangles, or up to both ends.
bool _agree_from(const _View& cur, size_t t, size_t cur_end, const _View& old, size_t o, size_t old_end) {
    for (size_t k = 0; k < _sync_run; ++k, t += 3, o += 3) {
        if (t >= cur_end || o >= old_end) return t >= cur_end && o >= old_end;
        if (!_same_triangle(cur, t, old, o)) return false;
    }
    return true;
}

void _add_triangles(_Regions& regions, const _View& f, size_t from, size_t to) {
    for (size_t t = from; t < to; t += 3) _add_triangle(regions, f, t);
}

// Walks both frames' triangles in order. Where they differ, the nearest place where they agree
// again (fewest triangles skipped in both) ends the difference, and the triangles skipped count as
// changed in both frames: two figures that gain or lose a digit far apart change only their own
// glyphs, not what lies between. Any matching in order is sound: a pixel outside every changed
// triangle is painted by the same triangles, in the same order, in both frames.
void _diff_list(const _View& cur, const _View& old, _Regions& regions) {
    const size_t nc = cur.ni / 3 * 3, no = old.ni / 3 * 3;
    _Cursor c{&cur}, d{&old};
    c.at(0);
    d.at(0);
    while (c.t < nc && d.t < no) {
        if (c.cmd && d.cmd && _same_look(*c.cmd, *d.cmd) && _same_corners(cur, c.t, old, d.t)) {
            c.step();
            d.step();
            continue;
        }
        const size_t t = c.t, o = d.t;
        bool synced = false;
        for (size_t step = 1; step <= _sync_reach && !synced; ++step)
            for (size_t a = 0; a <= step && !synced; ++a) {
                const size_t ct = t + 3 * a, oo = o + 3 * (step - a);
                if (ct > nc || oo > no || !_agree_from(cur, ct, nc, old, oo, no)) continue;
                _add_triangles(regions, cur, t, ct);
                _add_triangles(regions, old, o, oo);
                c.at(ct);
                d.at(oo);
                synced = true;
            }
        if (!synced) break;  // too different: the rest of both counts as changed
    }
    _add_triangles(regions, cur, c.t, nc);
    _add_triangles(regions, old, d.t, no);
}

void _remember(Gl_Damage_List& keep, const ImDrawList& list) {
    keep.vertices.assign(list.VtxBuffer.Data, list.VtxBuffer.Data + list.VtxBuffer.Size);
    keep.indices.assign(list.IdxBuffer.Data, list.IdxBuffer.Data + list.IdxBuffer.Size);
    keep.cmds.clear();
    for (const ImDrawCmd& c : list.CmdBuffer)
        keep.cmds.push_back({c.ClipRect, c.TextureId, c.ElemCount, c.IdxOffset});
}

bool _drawable(const ImDrawList& list) {
    for (const ImDrawCmd& c : list.CmdBuffer)
        if (c.UserCallback || c.VtxOffset != 0) return false;
    return true;
}

}  // namespace

Gl_Damage_Region gl_damage_update(Gl_Damage& damage, const ImDrawData& data, int fb_w, int fb_h) {
    Gl_Damage_Region whole;
    whole.rects[0] = {0, 0, fb_w, fb_h};
    whole.count = 1;
    bool known = damage.known && damage.fb_w == fb_w && damage.fb_h == fb_h &&
                 damage.lists.size() == size_t(data.CmdListsCount) && damage.display_pos.x == data.DisplayPos.x &&
                 damage.display_pos.y == data.DisplayPos.y && damage.display_size.x == data.DisplaySize.x &&
                 damage.display_size.y == data.DisplaySize.y && damage.scale.x == data.FramebufferScale.x &&
                 damage.scale.y == data.FramebufferScale.y;
    _Regions box;
    for (int n = 0; n < data.CmdListsCount && known; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        if (!_drawable(list)) known = false;
        std::vector<Gl_Damage_Cmd> cmds;
        for (const ImDrawCmd& c : list.CmdBuffer) cmds.push_back({c.ClipRect, c.TextureId, c.ElemCount, c.IdxOffset});
        const Gl_Damage_List& old = damage.lists[size_t(n)];
        const _View cur_view{list.VtxBuffer.Data, size_t(list.VtxBuffer.Size), list.IdxBuffer.Data,
                             size_t(list.IdxBuffer.Size), cmds.data(), cmds.size()};
        const _View old_view{old.vertices.data(), old.vertices.size(), old.indices.data(),
                             old.indices.size(), old.cmds.data(), old.cmds.size()};
        _diff_list(cur_view, old_view, box);
    }
    damage.lists.resize(size_t(data.CmdListsCount));
    for (int n = 0; n < data.CmdListsCount; ++n) _remember(damage.lists[size_t(n)], *data.CmdLists[n]);
    damage.display_pos = data.DisplayPos;
    damage.display_size = data.DisplaySize;
    damage.scale = data.FramebufferScale;
    damage.fb_w = fb_w;
    damage.fb_h = fb_h;
    damage.known = true;
    if (!known) return whole;
    box.settle();
    // Pixels a triangle touches lie within its bounds; one pixel more for the edge of its coverage.
    Gl_Damage_Region region;
    for (int i = 0; i < box.count; ++i) {
        const _Box& b = box.boxes[i];
        Gl_Damage_Rect r;
        r.x0 = std::max(0, int(std::floor((b.x0 - data.DisplayPos.x) * data.FramebufferScale.x)) - 1);
        r.y0 = std::max(0, int(std::floor((b.y0 - data.DisplayPos.y) * data.FramebufferScale.y)) - 1);
        r.x1 = std::min(fb_w, int(std::ceil((b.x1 - data.DisplayPos.x) * data.FramebufferScale.x)) + 1);
        r.y1 = std::min(fb_h, int(std::ceil((b.y1 - data.DisplayPos.y) * data.FramebufferScale.y)) + 1);
        if (!r.empty()) region.rects[region.count++] = r;
    }
    return region;
}

void gl_damage_forget(Gl_Damage& damage) { damage.known = false; }

}  // namespace vantle
