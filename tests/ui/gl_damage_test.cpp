// The changed region of a frame from its draw lists, without a GPU: nothing for an unchanged
// frame, only what moved (old and new place) otherwise, a figure that gains a digit costs only
// its own glyphs, far-apart changes stay separate regions, and whole when the picture is unknown.
#include <gtest/gtest.h>

#include <vector>

#include "gl_damage.h"

namespace vantle {
namespace {

constexpr int W = 400, H = 300;

// A quad of one colour, drawn as two triangles, as the UI library emits a filled rectangle.
struct Quad {
    float x0, y0, x1, y1;
    ImU32 col = IM_COL32(200, 10, 10, 255);
};

struct Frame {
    std::vector<Quad> quads;
    std::vector<ImVec4> clips;  // one command per clip: quads split evenly between them; default one
    ImTextureID texture = reinterpret_cast<ImTextureID>(intptr_t(1));
};

struct Built {
    ImDrawList list{nullptr};
    ImDrawList* lists[1] = {&list};
    ImDrawData data;
};

void _build(const Frame& f, Built& b) {
    ImDrawList& l = b.list;
    for (const Quad& q : f.quads) {
        const ImDrawIdx base = ImDrawIdx(l.VtxBuffer.Size);
        for (ImVec2 p : {ImVec2(q.x0, q.y0), ImVec2(q.x1, q.y0), ImVec2(q.x1, q.y1), ImVec2(q.x0, q.y1)})
            l.VtxBuffer.push_back(ImDrawVert{p, ImVec2(0, 0), q.col});
        for (int k : {0, 1, 2, 0, 2, 3}) l.IdxBuffer.push_back(ImDrawIdx(base + k));
    }
    std::vector<ImVec4> clips = f.clips.empty() ? std::vector<ImVec4>{ImVec4(0, 0, W, H)} : f.clips;
    const unsigned per = unsigned(f.quads.size() / clips.size()) * 6;
    for (size_t i = 0; i < clips.size(); ++i) {
        ImDrawCmd c;
        c.ClipRect = clips[i];
        c.TextureId = f.texture;
        c.IdxOffset = unsigned(i) * per;
        c.ElemCount = i + 1 == clips.size() ? unsigned(l.IdxBuffer.Size) - c.IdxOffset : per;
        l.CmdBuffer.push_back(c);
    }
    b.data.Valid = true;
    b.data.CmdLists = b.lists;
    b.data.CmdListsCount = 1;
    b.data.DisplayPos = ImVec2(0, 0);
    b.data.DisplaySize = ImVec2(W, H);
    b.data.FramebufferScale = ImVec2(1, 1);
}

Gl_Damage_Region _update(Gl_Damage& d, const Frame& f) {
    Built b;
    _build(f, b);
    return gl_damage_update(d, b.data, W, H);
}

// The changed pixels must lie inside the regions, and the regions not much beyond them.
void _expect_covers(const Gl_Damage_Region& r, int x0, int y0, int x1, int y1, const char* what) {
    bool inside = false;
    for (int i = 0; i < r.count; ++i) {
        const Gl_Damage_Rect& c = r.rects[i];
        if (c.x0 <= x0 && c.y0 <= y0 && c.x1 >= x1 && c.y1 >= y1) inside = true;
    }
    EXPECT_TRUE(inside) << what;
}

int _area(const Gl_Damage_Region& r) {
    int a = 0;
    for (int i = 0; i < r.count; ++i) a += (r.rects[i].x1 - r.rects[i].x0) * (r.rects[i].y1 - r.rects[i].y0);
    return a;
}

Frame _cards() {
    Frame f;
    f.quads = {{10, 10, 390, 40}, {10, 50, 200, 60}, {10, 100, 390, 130}, {10, 250, 100, 290}};
    return f;
}

TEST(GlDamage, FirstFrameNewSizeAndForgottenPictureAreWhole) {
    Gl_Damage d;
    Gl_Damage_Region r = _update(d, _cards());
    ASSERT_EQ(r.count, 1);
    EXPECT_EQ(_area(r), W * H) << "first frame";
    EXPECT_EQ(_update(d, _cards()).count, 0) << "the same frame again changes nothing";
    gl_damage_forget(d);
    EXPECT_EQ(_area(_update(d, _cards())), W * H) << "after forget";
    Built b;
    _build(_cards(), b);
    EXPECT_EQ(_area(gl_damage_update(d, b.data, W, H - 1)), W * (H - 1)) << "a new framebuffer size";
    b.data.DisplaySize = ImVec2(W, H - 10);
    EXPECT_EQ(_area(gl_damage_update(d, b.data, W, H - 1)), W * (H - 1)) << "a new display size";
}

TEST(GlDamage, OnlyWhatChangedBothWhereItWasAndWhereItIs) {
    struct Case {
        const char* what;
        Frame next;
        int x0, y0, x1, y1;  // must be covered
        int most;            // pixels at most
        int ax0 = 0, ay0 = 0, ax1 = 0, ay1 = 0;  // and this too, when given
    };
    Frame grown = _cards();
    grown.quads[1].x1 = 260;  // a progress bar grows
    Frame recoloured = _cards();
    recoloured.quads[2].col = IM_COL32(10, 200, 10, 255);  // a hover fade
    Frame moved = _cards();
    moved.quads[3] = {300, 250, 390, 290};
    Frame gone = _cards();
    gone.quads.erase(gone.quads.begin() + 2);
    Frame added = _cards();
    added.quads.insert(added.quads.begin() + 2, Quad{210, 50, 220, 60});  // a digit more: later indices shift
    const Case cases[] = {
        {"a bar grows", grown, 10, 50, 260, 60, 260 * 20},
        {"a colour changes", recoloured, 10, 100, 390, 130, 390 * 40},
        {"a box moves", moved, 10, 250, 100, 290, 2 * 100 * 50, 300, 250, 390, 290},
        {"a box goes", gone, 10, 100, 390, 130, 390 * 40},
        {"a glyph comes in the middle", added, 210, 50, 220, 60, 20 * 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Gl_Damage d;
        _update(d, _cards());
        const Gl_Damage_Region r = _update(d, c.next);
        ASSERT_GE(r.count, 1);
        _expect_covers(r, c.x0, c.y0, c.x1, c.y1, c.what);
        if (c.ax1 > 0) _expect_covers(r, c.ax0, c.ay0, c.ax1, c.ay1, c.what);
        EXPECT_LE(_area(r), c.most);
        EXPECT_EQ(_update(d, c.next).count, 0) << "and nothing the frame after";
    }
}

TEST(GlDamage, FarApartChangesStaySeparateRegions) {
    Gl_Damage d;
    _update(d, _cards());
    Frame f = _cards();
    f.quads[0].col = IM_COL32(1, 2, 3, 255);  // top
    f.quads[3].col = IM_COL32(1, 2, 3, 255);  // bottom, 210 px below
    const Gl_Damage_Region r = _update(d, f);
    EXPECT_EQ(r.count, 2);
    _expect_covers(r, 10, 10, 390, 40, "top");
    _expect_covers(r, 10, 250, 100, 290, "bottom");
    EXPECT_LT(_area(r), 390 * 40 + 100 * 50) << "not the rows between";
}

TEST(GlDamage, FiguresChangingLengthFarApartLeaveWhatLiesBetween) {
    // Two cards' figures: one gains a glyph, the other loses one; the card between them is the same.
    Frame before;
    before.quads = {{10, 10, 50, 20}, {60, 10, 100, 20}, {10, 100, 390, 200}, {20, 110, 380, 190},
                    {10, 250, 50, 260}, {60, 250, 100, 260}, {10, 280, 390, 290}};
    Frame after = before;
    after.quads.insert(after.quads.begin() + 2, Quad{105, 10, 115, 20});
    after.quads.erase(after.quads.begin() + 6);
    Gl_Damage d;
    _update(d, before);
    const Gl_Damage_Region r = _update(d, after);
    _expect_covers(r, 105, 10, 115, 20, "the glyph that came");
    _expect_covers(r, 60, 250, 100, 260, "the glyph that went");
    for (int i = 0; i < r.count; ++i)
        EXPECT_FALSE(r.rects[i].y0 < 190 && r.rects[i].y1 > 110) << "the card between is untouched";
    EXPECT_EQ(_update(d, after).count, 0);
}

TEST(GlDamage, ClipOrTextureChangesRedrawTheirTriangles) {
    Frame two = _cards();
    two.clips = {ImVec4(0, 0, W, 70), ImVec4(0, 70, W, H)};
    Frame clipped = two;
    clipped.clips[1] = ImVec4(0, 70, 200, H);  // the lower command's clip narrows
    Frame retextured = _cards();
    retextured.texture = reinterpret_cast<ImTextureID>(intptr_t(2));
    Gl_Damage d;
    _update(d, two);
    Gl_Damage_Region r = _update(d, clipped);
    _expect_covers(r, 10, 100, 390, 130, "the lower command's first box");
    _expect_covers(r, 10, 250, 100, 290, "the lower command's second box");
    for (int i = 0; i < r.count; ++i) EXPECT_GE(r.rects[i].y0, 90) << "the upper command is untouched";
    Gl_Damage e;
    _update(e, _cards());
    r = _update(e, retextured);
    for (const Quad& q : _cards().quads) _expect_covers(r, int(q.x0), int(q.y0), int(q.x1), int(q.y1), "every box");
}

}  // namespace
}  // namespace vantle
