// The thumbnail box (cached picture cropped to cover, or a breathing placeholder with a play badge)
// and the per-download speed sparkline.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frame.h"
#include "i18n.h"
#include "libs/imgui/imgui_texture.h"
#include "libs/imgui/probe.h"
#include "theme.h"
#include "thumbnail.h"
#include "ui_widgets.h"
#include "ytdlp_format.h"

namespace vantle {

namespace {

// Draws two immediate-mode widgets into the current ImGui window's draw list, so both must be
// called while a window is open. Nothing is kept here between frames: the picture comes from the
// cache, the samples and speed from the caller. Draw order is stacking order, so backgrounds go
// first and labels later. The thumbnail only draws and leaves the layout cursor alone; the
// sparkline also places an invisible item for its tooltip, then puts the cursor back.
ImU32 _hex(unsigned rgb, unsigned alpha = 0xFF) {
    return IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, alpha);
}

void _play_badge(ImDrawList* dl, ImVec2 min, ImVec2 max, float s) {
    float cx = (min.x + max.x) / 2, cy = (min.y + max.y) / 2;
    float r = 0.18f * std::min(max.x - min.x, max.y - min.y);
    dl->AddCircleFilled(ImVec2(cx, cy), r, _hex(0x0E1015, 0xCC), 24);
    dl->AddCircle(ImVec2(cx, cy), r, _hex(0x3B4459), 24, std::max(1.2f * s, 1.0f));
    // In a 160 x 90 box r is 16.2 and m about 5.2, so the triangle stays well inside the circle.
    float m = 0.95f * 0.34f * r;
    dl->AddTriangleFilled(ImVec2(cx + s - 0.65f * m, cy - 0.92f * m), ImVec2(cx + s - 0.65f * m, cy + 0.92f * m),
                          ImVec2(cx + s + m, cy), _hex(0x64748B));
}

// A text in a small rounded box inset 6·s from a bottom corner of the thumbnail.
void _corner_label(ImDrawList* dl, ImFont* font, const char* text, ImVec2 min, ImVec2 max, float s,
                   bool left, ImU32 fill) {
    // The font must be current before the text is measured, or the box would fit another font's
    // width. A null font keeps the current one, and then nothing may be popped.
    bool pushed = font != nullptr;
    if (pushed) ImGui::PushFont(font);
    ImVec2 ts = ImGui::CalcTextSize(text);
    float w = ts.x + 10 * s, h = ts.y + 4 * s;
    float x0 = left ? min.x + 6 * s : max.x - 6 * s - w;
    float y1 = max.y - 6 * s;
    ImVec2 a(x0, y1 - h), b(x0 + w, y1);
    dl->AddRectFilled(a, b, fill, 4 * s);
    dl->AddText(ImVec2(a.x + 5 * s, a.y + 2 * s), _hex(0xF1F5F9), text);
    if (pushed) ImGui::PopFont();
}

}  // namespace

void ui_thumbnail(Thumbnail_Cache& cache, const char* key, ImVec2 min, ImVec2 max, float scale,
                  const char* duration, const char* badge, ImVec4 badge_color, bool loading) {
    float s = scale, rounding = 6 * s;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(min, max, _hex(0x0E1015), rounding);

    Thumbnail_View view;
    if (key && *key) view = thumbnail_cache_lookup(cache, key);
    // The size test also keeps the aspect division below from dividing by zero; a picture that
    // fails one of these tests gets the placeholder.
    if (view.found && view.state == Thumb_State::Ready && view.texture != 0 && view.width > 0 && view.height > 0) {
        float bw = std::max(max.x - min.x, 1.0f), bh = std::max(max.y - min.y, 1.0f);
        float box_aspect = bw / bh;
        float image_aspect = (float)view.width / (float)view.height;
        ImVec2 uv0(0, 0), uv1(1, 1);
        if (image_aspect > box_aspect) {
            // A 16:9 picture in a square box gives (1 - 1 / 1.778) / 2 = 0.219, so u runs from
            // 0.219 to 0.781 and both sides lose the same amount. Equal aspects take neither
            // branch and show the whole picture.
            float cut = (1 - box_aspect / image_aspect) / 2;
            uv0.x = cut;
            uv1.x = 1 - cut;
        } else if (image_aspect < box_aspect) {
            float cut = (1 - image_aspect / box_aspect) / 2;
            uv0.y = cut;
            uv1.y = 1 - cut;
        }
        dl->AddImageRounded(imgui_texture_id(view.texture), min, max, uv0, uv1, IM_COL32_WHITE, rounding);
    } else {
        ImVec4 fill = theme_col_frame_bg;
        if (loading || (view.found && view.state == Thumb_State::Queued)) {
            frame_animate_within(0);  // the loading placeholder breathes
            // e swings between 0 and 1 about every 1.57 s, which takes red from 0.114 to 0.144.
            // The shared ImGui clock keeps several placeholders in step.
            float e = std::sin((float)ImGui::GetTime() * 4) * 0.5f + 0.5f;
            fill = ImVec4(0.114f + 0.03f * e, 0.129f + 0.035f * e, 0.176f + 0.05f * e, 1);
        }
        dl->AddRectFilled(min, max, ui_pack_color(fill), rounding);
        _play_badge(dl, min, max, s);
    }
    dl->AddRect(min, max, _hex(0x2A3040), rounding, 0, std::max(s, 1.0f));

    if (badge && *badge) {
        ImVec4 c = badge_color;
        c.w *= 0.92f;
        _corner_label(dl, theme_font_bold, badge, min, max, s, true, ui_pack_color(c));
    }
    if (duration && *duration) _corner_label(dl, theme_font_mono, duration, min, max, s, false, _hex(0x0E1015, 0xE0));
}

namespace {

struct _Graph {
    float left, right, top, bottom;
    float width() const { return right - left; }
    float height() const { return bottom - top; }
};

// Needs at least two samples: the spacing divides by n - 1 and the end dot reads the last point.
// The caller's count test ensures that.
void _spark_curve(ImDrawList* dl, const _Graph& g, const float* samples, int count, float peak,
                  bool downloading, float s) {
    // The 15% headroom puts a peak of 10 at 87% of the height. The floor of 1 keeps slow transfers
    // low: a peak of 0.2 reaches only a fifth of it.
    float top_of_scale = std::max(1.15f * peak, 1.0f);
    ImVec2 pts[60];
    int n = std::min(count, 60);
    for (int i = 0; i < n; i++) {
        float v = std::clamp(samples[i] / top_of_scale, 0.0f, 1.0f);
        pts[i] = ImVec2(g.left + i * g.width() / (n - 1), g.bottom - v * g.height());
    }
    ImU32 fill = _hex(0x38BDF8, downloading ? 0x33 : 0x1A);
    // Filled as one quad per pair of neighbours, because the area under a curve is usually not
    // convex, as ImGui's convex fill requires.
    for (int i = 0; i + 1 < n; i++)
        dl->AddQuadFilled(pts[i], pts[i + 1], ImVec2(pts[i + 1].x, g.bottom), ImVec2(pts[i].x, g.bottom), fill);
    dl->AddPolyline(pts, n, _hex(0x38BDF8, downloading ? 0xFF : 0x8C), 0, std::max(1.8f * s, 1.5f));
    ImVec2 end = pts[n - 1];
    if (downloading) {
        dl->AddCircleFilled(end, 1.9f * 2.8f * s, _hex(0x38BDF8, 0x44), 16);
        dl->AddCircleFilled(end, 2.8f * s, _hex(0x38BDF8), 16);
    } else {
        dl->AddCircleFilled(end, 2.8f * s, _hex(0x38BDF8, 0xA6), 16);
    }
}

}  // namespace

void ui_speed_sparkline(ImVec2 min, ImVec2 size, const float* samples, int count,
                        double current_speed, bool downloading, float scale, App_Language language) {
    float s = scale;
    count = std::clamp(count, 0, 60);
    if (!samples) count = 0;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 max(min.x + size.x, min.y + size.y);
    dl->AddRectFilled(min, max, _hex(0x0E1015), 6 * s);
    dl->AddRect(min, max, _hex(0x2A3040), 6 * s, 0, std::max(s, 1.0f));
    bool pushed = theme_font_mono != nullptr;
    if (pushed) ImGui::PushFont(theme_font_mono);

    // Height kept free for the label above the plot. At scale 1 a 14 pixel font gives 21, an 18
    // pixel font 23.
    float band = std::max(ImGui::GetFontSize() + 5 * s, 21 * s);
    _Graph g{min.x + 6 * s, max.x - 6 * s, min.y + band, max.y - 5 * s};
    // A box too low for the label band still gets a plot one pixel high, so the height never turns
    // negative and flips the curve.
    if (g.bottom - g.top < 1) g.top = g.bottom - 1;
    ImU32 grid = _hex(0x2A3040, 0x73);
    float mid = (g.top + g.bottom) / 2;
    dl->AddLine(ImVec2(g.left, mid), ImVec2(g.right, mid), grid, 1);
    dl->AddLine(ImVec2(g.left, g.bottom), ImVec2(g.right, g.bottom), grid, 1);

    float peak = 0;
    for (int i = 0; i < count; i++) peak = std::max(peak, samples[i]);
    // A single sample makes no line, so it gets the flat baseline too, though its peak can still
    // appear in the label.
    if (count >= 2 && peak > 0.001f) {
        _spark_curve(dl, g, samples, count, peak, downloading, s);
    } else {
        dl->AddLine(ImVec2(g.left, g.bottom - 1), ImVec2(g.right, g.bottom - 1), _hex(0x64748B, 0x59),
                    std::max(1.2f * s, 1.0f));
    }

    ImVec2 label_pos(g.left, min.y + 3 * s);
    if (downloading && current_speed > 0) {
        std::string text = format_speed(current_speed);
        dl->AddText(label_pos, _hex(0x38BDF8), text.c_str());
    } else if (peak > 0.01f) {
        char text[64];
        // Each translation must take exactly one floating-point value here; longer text is cut to
        // fit the buffer.
        std::snprintf(text, sizeof text, i18n_text(language, Spark_Peak_Fmt), peak);
        dl->AddText(label_pos, _hex(0x94A3B8), text);
    } else {
        dl->AddText(label_pos, _hex(0x64748B), i18n_text(language, Spark_Throughput_Idle));
    }
    // Popped before the tooltip, so that its text is not set in the mono font.
    if (pushed) ImGui::PopFont();

    ImVec2 cursor = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(min);
    // ImGui asserts on an invisible button with a zero side. The button's ID is fixed, so several
    // sparklines in one window need an ID scope of their own from the caller.
    if (size.x > 0 && size.y > 0) {
        ImGui::InvisibleButton("##Spark", size);
        probe_last_item("##Spark", Probe_Kind::Invisible_Button, false);
        if (ImGui::IsItemHovered()) {
            if (count > 0) {
                std::string speed = format_speed(current_speed);
                char tip[256];
                // The arguments are a string, a floating-point value and an int, in that order; a
                // translation must keep it.
                std::snprintf(tip, sizeof tip, i18n_text(language, Spark_Tip_Live_Fmt), speed.c_str(), peak, count);
                ui_tooltip(tip);
            } else {
                ui_tooltip(i18n_text(language, Spark_Tip_Idle));
            }
        }
    }
    ImGui::SetCursorScreenPos(cursor);
}

}  // namespace vantle
