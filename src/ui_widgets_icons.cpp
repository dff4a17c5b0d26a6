// The vector icons: every icon is drawn from lines, rectangles, circles, triangles and arcs, so
// the program ships no icon images. Sizes are fractions of the icon size x, with pixel floors.
#include <algorithm>
#include <cmath>

#include "ui_widgets.h"

namespace vantle {

namespace {

// Draws the icons in screen pixels around a centre point. ui_draw_icon packs the colour once, puts
// it into a _Pen with the draw list, centre and size, and picks the function for the icon; that
// function scales its fractions by the size and adds shapes straight to the draw list. Nothing is
// kept between calls, and no layout space is taken.
struct _Pen {
    ImDrawList* dl;
    float cx, cy, x;
    ImU32 col;

    // Offsets are from the icon's centre in pixels, and a positive dy points down, as on the
    // screen.
    ImVec2 at(float dx, float dy) const { return ImVec2(cx + dx, cy + dy); }
    // The floor keeps strokes visible in small icons: 0.11 with a floor of 1.3 gives 1.54 px at
    // size 14, but 1.3 instead of 1.1 at size 10.
    float thick(float a, float floor) const { return std::max(a * x, floor); }
    void line(ImVec2 a, ImVec2 b, float t) const { dl->AddLine(a, b, col, t); }
    // The points are passed on as an array that lives only for this call. `closed` also joins the
    // last point to the first.
    void polyline(std::initializer_list<ImVec2> pts, bool closed, float t) const {
        dl->AddPolyline(pts.begin(), (int)pts.size(), col, closed ? ImDrawFlags_Closed : 0, t);
    }
};

void _clipboard(const _Pen& p) {
    float z = 0.42f * p.x, b = p.thick(0.11f, 1.3f);
    p.dl->AddRect(p.at(-0.78f * z, -0.72f * z), p.at(0.78f * z, 0.95f * z), p.col, 0.1f * p.x, 0, b);
    // The filled clip spans the sheet's top edge at -0.72 z, so it hides the outline there and
    // stands out above it.
    p.dl->AddRectFilled(p.at(-0.4f * z, -z), p.at(0.4f * z, -0.48f * z), p.col, 0.06f * p.x);
    p.line(p.at(-0.42f * z, -0.05f * z), p.at(0.42f * z, -0.05f * z), b);
    p.line(p.at(-0.42f * z, 0.4f * z), p.at(0.25f * z, 0.4f * z), b);
}

void _search(const _Pen& p) {
    float r = 0.26f * p.x, t = p.thick(0.12f, 1.5f);
    ImVec2 c = p.at(-0.1f * p.x, -0.1f * p.x);
    p.dl->AddCircle(c, r, p.col, 18, t);
    // The handle starts 0.72 r along both axes, about 1.02 r from the lens centre, which is right
    // on the ring. At size 100 it runs from 8.72 to 38 on both axes.
    p.line(ImVec2(c.x + 0.72f * r, c.y + 0.72f * r), p.at(0.38f * p.x, 0.38f * p.x), 1.15f * t);
}

void _plus_minus(const _Pen& p, bool plus) {
    float l = 0.42f * p.x, t = p.thick(0.14f, 1.6f);
    p.line(p.at(-l, 0), p.at(l, 0), t);
    // Plus is the minus with one more stroke, so the two match in size and weight when placed side
    // by side.
    if (plus) p.line(p.at(0, -l), p.at(0, l), t);
}

void _folder(const _Pen& p) {
    float z = 0.42f * p.x;
    // Clockwise from the top left: the raised tab, its slope down to the lower top edge, then the
    // body. Closing the line draws the left side.
    p.polyline({p.at(-z, -0.72f * z), p.at(-0.28f * z, -0.72f * z), p.at(-0.04f * z, -0.4f * z),
                p.at(z, -0.4f * z), p.at(z, 0.78f * z), p.at(-z, 0.78f * z)},
               true, p.thick(0.11f, 1.3f));
}

void _download(const _Pen& p) {
    float d = 0.38f * p.x, t = p.thick(0.12f, 1.5f);
    p.line(p.at(0, -d), p.at(0, 0.35f * d), t);
    // Both barbs end at 0.42 d, just below the shaft's end at 0.35 d, so the tip is closed. The
    // tray below is left open at the top.
    p.line(p.at(-0.52f * d, -0.08f * d), p.at(0, 0.42f * d), t);
    p.line(p.at(0.52f * d, -0.08f * d), p.at(0, 0.42f * d), t);
    p.polyline({p.at(-0.9f * d, 0.45f * d), p.at(-0.9f * d, 0.9f * d), p.at(0.9f * d, 0.9f * d),
                p.at(0.9f * d, 0.45f * d)},
               false, t);
}

void _audio(const _Pen& p) {
    // The three bars share the baseline `yb` and differ only in their tops; the middle one is the
    // tallest.
    float h = 0.38f * p.x, yb = 0.85f * h, t = p.thick(0.14f, 1.6f);
    p.line(p.at(-0.26f * p.x, yb), p.at(-0.26f * p.x, -0.2f * h), t);
    p.line(p.at(0, yb), p.at(0, -0.88f * h), t);
    p.line(p.at(0.26f * p.x, yb), p.at(0.26f * p.x, -0.48f * h), t);
}

void _sliders(const _Pen& p) {
    // The knob's radius has a larger floor than the track's thickness, so the knobs still stand
    // out at small sizes. ks[i] is the knob's place on track ys[i].
    float o = 0.4f * p.x, t = p.thick(0.1f, 1.3f), knob = p.thick(0.12f, 1.8f);
    const float ys[3] = {-0.65f * o, 0, 0.65f * o};
    const float ks[3] = {-0.35f * o, 0.38f * o, -0.1f * o};
    for (int i = 0; i < 3; i++) p.line(p.at(-o, ys[i]), p.at(o, ys[i]), t);
    for (int i = 0; i < 3; i++) p.dl->AddCircleFilled(p.at(ks[i], ys[i]), knob, p.col, 12);
}

void _gear(const _Pen& p) {
    float t = p.thick(0.11f, 1.4f);
    p.dl->AddCircle(p.at(0, 0), 0.25f * p.x, p.col, 16, t);
    p.dl->AddCircleFilled(p.at(0, 0), 0.11f * p.x, p.col, 12);
    // Eight teeth, 45 degrees apart. They start at 0.22 of the size, inside the ring's radius of
    // 0.25, so no gap shows between ring and tooth.
    for (int k = 0; k < 8; k++) {
        float a = k * 3.14159265f / 4;
        float ca = std::cos(a), sa = std::sin(a);
        p.line(p.at(0.22f * p.x * ca, 0.22f * p.x * sa), p.at(0.42f * p.x * ca, 0.42f * p.x * sa), 1.15f * t);
    }
}

void _play(const _Pen& p) {
    float v = 0.34f * p.x;
    // The tip reaches further from the centre than the back edge, which puts the triangle's centre
    // of mass only 0.1 v left of the middle.
    p.dl->AddTriangleFilled(p.at(-0.65f * v, -0.92f * v), p.at(-0.65f * v, 0.92f * v), p.at(v, 0), p.col);
}

void _pause(const _Pen& p) {
    float u = 0.32f * p.x, w = 0.07f * p.x, t = p.thick(0.16f, 2.0f);
    // The bars grow outwards from a fixed inner edge, so the gap stays 0.14 of the size even when
    // the 2 px floor widens them.
    p.dl->AddRectFilled(p.at(-w - t, -u), p.at(-w, u), p.col, 0.25f * t);
    p.dl->AddRectFilled(p.at(w, -u), p.at(w + t, u), p.col, 0.25f * t);
}

void _stop(const _Pen& p) {
    float h = 0.29f * p.x;
    p.dl->AddRectFilled(p.at(-h, -h), p.at(h, h), p.col, 0.08f * p.x);
}

void _refresh(const _Pen& p) {
    float v = 0.34f * p.x;
    const float deg = 3.14159265f / 180;
    // With y pointing down, angles grow clockwise: from the upper left over the top and right to
    // the lower left, 252 degrees, leaving the gap on the left.
    p.dl->PathArcTo(p.at(0, 0), v, -135 * deg, 117 * deg, 16);
    // PathStroke draws the collected points and empties the path. Without it they would stay in
    // the draw list and join the next shape built there.
    p.dl->PathStroke(p.col, 0, p.thick(0.12f, 1.5f));
    ImVec2 a = p.at(0.8271f * v, -0.7571f * v);
    p.dl->AddTriangleFilled(a, ImVec2(a.x - 0.52f * v, a.y - 0.08f * v), ImVec2(a.x - 0.05f * v, a.y - 0.52f * v), p.col);
}

void _close(const _Pen& p) {
    float h = 0.3f * p.x, t = p.thick(0.12f, 1.5f);
    p.line(p.at(-h, -h), p.at(h, h), t);
    p.line(p.at(-h, h), p.at(h, -h), t);
}

void _trash(const _Pen& p) {
    float r = 0.36f * p.x, t = p.thick(0.1f, 1.3f);
    p.line(p.at(-0.92f * r, -0.48f * r), p.at(0.92f * r, -0.48f * r), t);
    p.line(p.at(-0.34f * r, -0.78f * r), p.at(0.34f * r, -0.78f * r), t);
    // The body starts at -0.45 r, right under the lid line at -0.48 r, so the two strokes meet.
    p.dl->AddRect(p.at(-0.66f * r, -0.45f * r), p.at(0.66f * r, 0.88f * r), p.col, 0.06f * p.x, 0, t);
    p.line(p.at(-0.22f * r, -0.14f * r), p.at(-0.22f * r, 0.58f * r), 0.9f * t);
    p.line(p.at(0.22f * r, -0.14f * r), p.at(0.22f * r, 0.58f * r), 0.9f * t);
}

void _check(const _Pen& p) {
    float r = 0.36f * p.x;
    // One polyline instead of two lines, so that the strokes are joined at the bend.
    p.polyline({p.at(-0.9f * r, 0.05f * r), p.at(-0.2f * r, 0.75f * r), p.at(0.95f * r, -0.65f * r)},
               false, p.thick(0.13f, 1.6f));
}

void _warning(const _Pen& p) {
    float c = 0.42f * p.x, t = p.thick(0.11f, 1.4f);
    p.polyline({p.at(0, -0.9f * c), p.at(0.95f * c, 0.78f * c), p.at(-0.95f * c, 0.78f * c)}, true, t);
    p.line(p.at(0, -0.3f * c), p.at(0, 0.24f * c), t);
    // The dot sits below the end of the stroke, and its radius has a floor of its own so that it
    // does not vanish in small icons.
    p.dl->AddCircleFilled(p.at(0, 0.5f * c), p.thick(0.07f, 1.1f), p.col, 8);
}

void _info(const _Pen& p) {
    float r = 0.4f * p.x, t = p.thick(0.1f, 1.3f);
    p.dl->AddCircle(p.at(0, 0), r, p.col, 20, t);
    p.dl->AddCircleFilled(p.at(0, -0.45f * r), p.thick(0.06f, 1.1f), p.col, 8);
    // The stem starts below the dot with a gap: at size 14 the dot is centred at -2.52 and the
    // stem begins at -0.67.
    p.line(p.at(0, -0.12f * r), p.at(0, 0.55f * r), t);
}

void _chevron(const _Pen& p, Ui_Icon icon) {
    float l = 0.28f * p.x, t = p.thick(0.12f, 1.5f);
    switch (icon) {
        case Ui_Icon::Chevron_Up:
            p.polyline({p.at(-l, 0.45f * l), p.at(0, -0.55f * l), p.at(l, 0.45f * l)}, false, t);
            break;
        case Ui_Icon::Chevron_Down:
            p.polyline({p.at(-l, -0.45f * l), p.at(0, 0.55f * l), p.at(l, -0.45f * l)}, false, t);
            break;
        case Ui_Icon::Chevron_Left:
            p.polyline({p.at(0.45f * l, -l), p.at(-0.55f * l, 0), p.at(0.45f * l, l)}, false, t);
            break;
        // Right is the default, so any icon other than the three above would be drawn as a right
        // chevron; ui_draw_icon passes only the four chevrons.
        default:
            p.polyline({p.at(-0.45f * l, -l), p.at(0.55f * l, 0), p.at(-0.45f * l, l)}, false, t);
            break;
    }
}

void _log(const _Pen& p) {
    float c = 0.42f * p.x, t = p.thick(0.1f, 1.3f);
    p.dl->AddRect(p.at(-c, -0.78f * c), p.at(c, 0.78f * c), p.col, 0.1f * p.x, 0, t);
    p.polyline({p.at(-0.56f * c, -0.28f * c), p.at(-0.18f * c, 0), p.at(-0.56f * c, 0.28f * c)}, false, t);
    // This line lies level with the lower end of the arrow beside it, like a cursor after a
    // prompt.
    p.line(p.at(0.04f * c, 0.28f * c), p.at(0.56f * c, 0.28f * c), t);
}

}  // namespace

void ui_draw_icon(ImDrawList* draw_list, Ui_Icon icon, ImVec2 center, float size, ImVec4 color) {
    if (!draw_list) return;
    _Pen p{draw_list, center.x, center.y, size, ui_pack_color(color)};
    // A new Ui_Icon value needs a case here; until it has one it falls to the default and nothing
    // appears.
    switch (icon) {
        case Ui_Icon::Dot: draw_list->AddCircleFilled(center, 0.25f * size, p.col, 16); break;
        case Ui_Icon::Clipboard: _clipboard(p); break;
        case Ui_Icon::Search: _search(p); break;
        case Ui_Icon::Plus: _plus_minus(p, true); break;
        case Ui_Icon::Minus: _plus_minus(p, false); break;
        case Ui_Icon::Folder: _folder(p); break;
        case Ui_Icon::Download: _download(p); break;
        case Ui_Icon::Audio: _audio(p); break;
        case Ui_Icon::Sliders: _sliders(p); break;
        case Ui_Icon::Gear: _gear(p); break;
        case Ui_Icon::Play: _play(p); break;
        case Ui_Icon::Pause: _pause(p); break;
        case Ui_Icon::Stop: _stop(p); break;
        case Ui_Icon::Refresh: _refresh(p); break;
        case Ui_Icon::Close: _close(p); break;
        case Ui_Icon::Trash: _trash(p); break;
        case Ui_Icon::Check: _check(p); break;
        case Ui_Icon::Warning: _warning(p); break;
        case Ui_Icon::Chevron_Up:
        case Ui_Icon::Chevron_Down:
        case Ui_Icon::Chevron_Left:
        case Ui_Icon::Chevron_Right: _chevron(p, icon); break;
        case Ui_Icon::Log: _log(p); break;
        case Ui_Icon::Info: _info(p); break;
        case Ui_Icon::None:
        default: break;
    }
}

}  // namespace vantle
