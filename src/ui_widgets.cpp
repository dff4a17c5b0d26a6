// Buttons, icon buttons, status pills, toggle chips, progress bars and text fitting. Icons are in
// ui_widgets_icons.cpp, the thumbnail box and the sparkline in ui_widgets_media.cpp.
#include "ui_widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "frame.h"
#include "libs/imgui/imgui_focus.h"
#include "libs/imgui/probe.h"
#include "theme.h"
#include "text.h"

namespace vantle {

namespace {

// Each control here follows the same path: it measures its label, notes the layout cursor, submits
// one ImGui item that takes the space, asks ImGui about that item, and then paints over it on the
// window's draw list. The questions refer to the last submitted item, so they have to come before
// another item is added. Press, hover and focus come from ImGui on each call; the toggle's value
// belongs to the caller. The progress bar and the text-fitting functions submit no item: the first
// only paints, the others only measure and build strings.
ImVec4 _rgb(float r, float g, float b, float a = 1.0f) { return ImVec4(r, g, b, a); }

// Replaces the alpha rather than scaling it, so the result does not depend on how opaque the given
// colour was.
ImVec4 _with_alpha(ImVec4 c, float a) { return ImVec4(c.x, c.y, c.z, a); }

// Alpha is a separate argument, not a fourth byte of `rgb`: 0x252A38 gives red 37, green 42, blue
// 56 and full opacity.
ImU32 _hex(unsigned rgb, unsigned alpha = 0xFF) {
    return IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, alpha);
}

// A null label measures as zero, so the width sums below work without a special case. The final
// true stops measuring at "##": "Play##row3" is as wide as "Play".
ImVec2 _label_size(const char* label) {
    return label ? ImGui::CalcTextSize(label, nullptr, true) : ImVec2(0, 0);
}

// Walks the string up to "##" or its end, so it needs a non-null label; _draw_label checks that
// first.
const char* _label_end(const char* label) { return ImGui::FindRenderedTextEnd(label); }

void _draw_label(ImDrawList* dl, ImVec2 pos, ImU32 color, const char* label) {
    // AddText draws whatever range it is given, "##" included, so the visible end has to be passed
    // explicitly.
    if (label && *label) dl->AddText(pos, color, label, _label_end(label));
}

}  // namespace

// ImGui's global style alpha is not applied here, so any dimming must already be in the colour's
// own alpha.
ImU32 ui_pack_color(ImVec4 c) { return ImGui::ColorConvertFloat4ToU32(c); }

Button_Colors _button_colors(Button_Style style, bool hovered, bool active) {
    auto pick = [&](ImVec4 idle, ImVec4 hover, ImVec4 act) { return active ? act : hovered ? hover : idle; };
    Button_Colors c;
    switch (style) {
        case Button_Style::Primary:
            c.background = pick(theme_col_accent, theme_col_accent_light, _rgb(0.878f, 0.169f, 0.239f));
            c.border = theme_col_accent_light;
            c.text = theme_col_text;
            break;
        case Button_Style::Selected:
            c.background = pick(theme_col_tint_error, _rgb(0.26f, 0.085f, 0.12f), _rgb(0.28f, 0.09f, 0.13f));
            c.border = theme_col_accent;
            c.text = theme_col_text;
            break;
        case Button_Style::Ghost:
            // At rest the fill has alpha 0, so only the translucent border and the muted text
            // show; a fill appears on hover or press.
            c.background = pick(_rgb(0, 0, 0, 0), theme_col_frame_bg, theme_col_frame_hover);
            c.border = hovered ? theme_col_slate : _rgb(0.165f, 0.188f, 0.251f, 0.55f);
            c.text = hovered ? theme_col_text : theme_col_text_muted;
            break;
        case Button_Style::Danger:
            c.background = pick(_rgb(0.2f, 0.07f, 0.09f), _rgb(0.27f, 0.08f, 0.11f), _rgb(0.34f, 0.09f, 0.12f));
            c.border = hovered ? theme_col_accent : _rgb(0.55f, 0.18f, 0.23f);
            c.text = theme_col_error;
            break;
        case Button_Style::Warning:
            c.background = pick(theme_col_tint_amber, _rgb(0.24f, 0.18f, 0.07f), _rgb(0.28f, 0.21f, 0.07f));
            c.border = theme_col_amber;
            c.text = theme_col_amber;
            break;
        case Button_Style::Neutral:
        // A value outside the enum also lands here, so it gets a visible button instead of the
        // zeroed, transparent colours that `c` starts with.
        default:
            c.background = pick(theme_col_frame_bg, theme_col_frame_hover, _rgb(0.18f, 0.21f, 0.28f));
            c.border = hovered ? theme_col_slate : theme_col_border;
            c.text = theme_col_text;
            break;
    }
    return c;
}

// A disabled button's colours are the enabled ones faded by `alpha`.
static Button_Colors _faded(Button_Colors c, float alpha) {
    // Multiplying keeps the relative transparency: the Ghost border at 0.55 becomes 0.275 with an
    // alpha of 0.5, and its clear fill stays clear.
    c.background.w *= alpha;
    c.border.w *= alpha;
    c.text.w *= alpha;
    return c;
}

void ui_tooltip(const char* text, float wrap_width) {
    // The padding is read when the tooltip window begins, so it must be pushed before
    // BeginTooltip. The pop comes after the end, which keeps the style stack balanced.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, theme_window_padding);
    ImGui::BeginTooltip();
    if (wrap_width > 0) ImGui::PushTextWrapPos(wrap_width);
    // Unformatted output shows a "%" in a path or title as it is instead of reading it as a
    // format.
    ImGui::TextUnformatted(text);
    if (wrap_width > 0) ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
    ImGui::PopStyleVar();
}

// Places the invisible button of a ui_button or ui_icon_button and reads its state; a disabled
// button still takes its place but never reports a click or a hover, and shows only the reason
// it is disabled (when given) as its tooltip.
static bool _place_button(const char* id, ImVec2 size, bool enabled, const char* tooltip,
                          Probe_Kind kind, bool* hovered, bool* active, const char* disabled_tip = nullptr) {
    if (!enabled) ImGui::BeginDisabled();
    bool pressed = ImGui::InvisibleButton(id, size);
    if (enabled) {
        // These helpers and the hover and active queries all concern the item just submitted, so
        // nothing may be submitted between the button and them.
        imgui_tab_stop();
        // An entered item counts as a press just like a mouse click; callers see one flag for
        // both.
        if (imgui_item_entered()) pressed = true;
        *hovered = ImGui::IsItemHovered();
        *active = ImGui::IsItemActive();
        if (*hovered && tooltip) ui_tooltip(tooltip);
    } else {
        // ImGui reports a disabled item as not hovered unless this flag is passed, so without it
        // the reason would not appear.
        if (disabled_tip && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ui_tooltip(disabled_tip);
        ImGui::EndDisabled();
        *hovered = *active = false;
        pressed = false;
    }
    // Reported last, so that the probe sees the final result, including a press by entering the
    // item and the reset for a disabled button.
    probe_last_item(id, kind, pressed, enabled);
    return pressed;
}

bool ui_button(const char* id, const char* label, Ui_Icon icon, ImVec2 size, float scale,
               Button_Style style, bool enabled, bool bold, const char* tooltip) {
    // The bold font is optional: without one loaded the label uses the current font. The flag is
    // kept so that the pop matches the push, and the font stays pushed from measuring to drawing
    // so that the width fits the glyphs.
    bool pushed_font = bold && theme_font_bold;
    if (pushed_font) ImGui::PushFont(theme_font_bold);
    ImVec2 label_size = _label_size(label);
    bool has_icon = icon != Ui_Icon::None;
    float wi = has_icon ? 14 * scale : 0;
    float gap = has_icon ? 6 * scale : 0;
    // The automatic width is 12 px padding on both sides, the icon, the gap and the label. At
    // scale 1 with an icon and a 50 px label: 24 + 14 + 6 + 50 = 94.
    float width = size.x > 0 ? size.x : 2 * 12 * scale + wi + gap + label_size.x;
    float height = size.y > 0 ? size.y : ImGui::GetFrameHeight();

    // Read before the item is submitted, because submitting it moves the layout cursor on.
    ImVec2 p = ImGui::GetCursorScreenPos();
    bool hovered = false, active = false;
    bool pressed = _place_button(id, ImVec2(width, height), enabled, tooltip, Probe_Kind::Button,
                                 &hovered, &active);
    // The draw list takes packed colours as they are, so ImGui's own dimming of disabled items
    // does not reach them and the fade is applied here.
    const Button_Colors c = _faded(_button_colors(style, hovered, active), enabled ? 1.0f : 0.5f);

    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 q(p.x + width, p.y + height);
    dl->AddRectFilled(p, q, ui_pack_color(c.background), 6 * scale);
    if (c.border.w > 0) {
        // The floors keep outlines visible at small scales: at 0.8 a Selected border would be 1.2
        // px and is raised to 1.5, the others are raised from 0.8 to 1.
        float t = style == Button_Style::Selected ? std::max(1.5f * scale, 1.5f) : std::max(scale, 1.0f);
        dl->AddRect(p, q, ui_pack_color(c.border), 6 * scale, 0, t);
    }
    // Centres icon and label as one group but keeps at least 6 px on the left at scale 1. With 70
    // px of content in a 60 px button the centred offset would be -5; it becomes 6 and the text
    // runs out on the right only.
    float x = p.x + std::max((width - (label_size.x + wi + gap)) / 2, 6 * scale);
    if (has_icon) {
        ui_draw_icon(dl, icon, ImVec2(x + wi / 2, p.y + height / 2), wi, c.text);
        x += wi + gap;
    }
    _draw_label(dl, ImVec2(x, p.y + (height - label_size.y) / 2), ui_pack_color(c.text), label);
    if (pushed_font) ImGui::PopFont();
    // Painting submits no items, so the last item is still this button. The ring comes last to lie
    // on top of the fill and border.
    if (enabled && imgui_item_focused()) imgui_draw_focus_ring(p, q, 6 * scale, scale);
    return pressed;
}

bool ui_icon_button(const char* id, Ui_Icon icon, ImVec2 size, float scale, Button_Style style,
                    const char* tooltip, bool enabled, const char* disabled_tip) {
    ImVec2 p = ImGui::GetCursorScreenPos();
    bool hovered = false, active = false;
    // The size goes to ImGui unchanged, with no automatic size as in ui_button; InvisibleButton
    // does not accept a zero width or height.
    bool pressed =
        _place_button(id, size, enabled, tooltip, Probe_Kind::Icon_Button, &hovered, &active, disabled_tip);
    const Button_Colors c = _faded(_button_colors(style, hovered, active), enabled ? 1.0f : 0.4f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 q(p.x + size.x, p.y + size.y);
    dl->AddRectFilled(p, q, ui_pack_color(c.background), 6 * scale);
    dl->AddRect(p, q, ui_pack_color(c.border), 6 * scale, 0, std::max(scale, 1.0f));
    // Sized from the shorter side so that it fits a non-square button: 32 x 24 gives an icon of
    // about 12.5 px.
    ui_draw_icon(dl, icon, ImVec2(p.x + size.x / 2, p.y + size.y / 2), 0.52f * std::min(size.x, size.y), c.text);
    if (enabled && imgui_item_focused()) imgui_draw_focus_ring(p, q, 6 * scale, scale);
    return pressed;
}

bool ui_status_pill(const char* id, const char* label, ImVec4 dot_color, ImVec4 text_color,
                    ImVec4 bg_color, ImVec4 border_color, float height, float scale, bool clickable,
                    const char* tooltip, bool glow) {
    float s = scale, h = height;
    float r = 3.6f * s;
    ImVec2 label_size = _label_size(label);
    // Padding, dot, gap, label, padding. At scale 1 with a 40 px label: 20 + 7.2 + 7 + 40 = 74.2.
    // The dot and label positions below repeat these terms, so change them together.
    float width = 2 * 10 * s + 2 * r + 7 * s + label_size.x;
    ImVec2 p = ImGui::GetCursorScreenPos();
    bool clicked = false;
    bool focused = false;
    if (clickable) {
        clicked = ImGui::InvisibleButton(id, ImVec2(width, h));
        imgui_tab_stop();
        if (imgui_item_entered()) clicked = true;
        focused = imgui_item_focused();
    } else {
        // A Dummy takes the same space without being pressable or focusable, yet it can still be
        // hovered, so the tooltip works for both kinds.
        ImGui::Dummy(ImVec2(width, h));
    }
    bool hovered = ImGui::IsItemHovered();
    if (hovered && tooltip) ui_tooltip(tooltip);
    probe_last_item(id, Probe_Kind::Status_Pill, clicked);

    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 q(p.x + width, p.y + h);
    // Only a clickable pill lights up; the lit fill and border are fixed colours that replace the
    // caller's.
    bool lit = clickable && hovered;
    dl->AddRectFilled(p, q, lit ? _hex(0x252A38) : ui_pack_color(bg_color), h / 2);
    dl->AddRect(p, q, lit ? _hex(0x3B4459) : ui_pack_color(border_color), h / 2, 0, std::max(s, 1.0f));
    ImVec2 dot(p.x + 10 * s + r, p.y + h / 2);
    // The halo takes the dot's red, green and blue but a fixed alpha of 0x44, about 27 percent,
    // whatever alpha the caller gave. It is drawn first so that the dot lies over it.
    if (glow) dl->AddCircleFilled(dot, 1.9f * r, (ui_pack_color(dot_color) & ~IM_COL32_A_MASK) | IM_COL32(0, 0, 0, 0x44), 16);
    dl->AddCircleFilled(dot, r, ui_pack_color(dot_color), 16);
    _draw_label(dl, ImVec2(p.x + 10 * s + 2 * r + 7 * s, p.y + (h - label_size.y) / 2),
                ui_pack_color(text_color), label);
    if (focused) imgui_draw_focus_ring(p, q, h / 2, s);
    return clicked;
}

bool ui_toggle_chip(const char* id, const char* label, bool& value, float height, float scale,
                    ImVec4 accent, const char* tooltip) {
    float s = scale, h = height;
    float r = 3.4f * s;
    ImVec2 label_size = _label_size(label);
    float width = 2 * 10 * s + 2 * r + 6 * s + label_size.x;
    ImVec2 p = ImGui::GetCursorScreenPos();
    bool clicked = ImGui::InvisibleButton(id, ImVec2(width, h));
    imgui_tab_stop();
    // Click and entering share one flag, so both in the same frame still flip the value once.
    if (imgui_item_entered()) clicked = true;
    const bool focused = imgui_item_focused();
    // Flipped before the colours are chosen, so the chip shows its new state in the very frame of
    // the click. The return value says that it changed, not what it is now.
    if (clicked) value = !value;
    bool hovered = ImGui::IsItemHovered();
    if (hovered && tooltip) ui_tooltip(tooltip);
    probe_last_item(id, Probe_Kind::Toggle_Chip, clicked);

    ImVec4 bg, border, text, dot;
    float thickness;
    if (value) {
        bg = _with_alpha(accent, hovered ? 0.22f : 0.14f);
        border = accent;
        thickness = std::max(1.3f * s, 1.2f);
        text = theme_col_text;
        dot = accent;
    } else {
        bg = hovered ? theme_col_frame_hover : theme_col_frame_bg;
        border = hovered ? theme_col_slate : theme_col_border;
        thickness = std::max(s, 1.0f);
        text = theme_col_text_muted;
        dot = theme_col_text_disabled;
    }
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 q(p.x + width, p.y + h);
    dl->AddRectFilled(p, q, ui_pack_color(bg), h / 2);
    dl->AddRect(p, q, ui_pack_color(border), h / 2, 0, thickness);
    ImVec2 c(p.x + 10 * s + r, p.y + h / 2);
    if (value) dl->AddCircleFilled(c, 1.9f * r, (ui_pack_color(accent) & ~IM_COL32_A_MASK) | IM_COL32(0, 0, 0, 0x44), 16);
    dl->AddCircleFilled(c, r, ui_pack_color(dot), 16);
    _draw_label(dl, ImVec2(p.x + 10 * s + 2 * r + 6 * s, p.y + (h - label_size.y) / 2),
                ui_pack_color(text), label);
    if (focused) imgui_draw_focus_ring(p, q, h / 2, s);
    return clicked;
}

// The highlight band that sweeps across a pulsing or indeterminate bar, clipped 1 px inside.
static void _progress_band(ImDrawList* dl, ImVec2 p, ImVec2 q, float band_frac, ImU32 color, float rounding) {
    float w = q.x - p.x;
    frame_animate_within(0);  // the band moves: the next frame at the display's pace
    // About 1.18 seconds per sweep. The whole part is removed in double, which keeps the motion
    // smooth as the running time grows, and since the clock is shared, bars on screen move in
    // step.
    double t = ImGui::GetTime() * 0.85;
    float phase = (float)(t - std::floor(t));
    float b = band_frac * w;
    // The band starts wholly left of the bar and ends wholly right of it, so the wrap from phase 1
    // to 0 is not seen. With w = 200 and b = 60 its left edge goes from -60 through 70 at half
    // time to 200.
    float x0 = p.x + (w + b) * phase - b;
    float x1 = x0 + b;
    x0 = std::max(x0, p.x + 1);
    x1 = std::min(x1, q.x - 1);
    // At both ends of the sweep clipping leaves nothing, and then no rectangle is drawn.
    if (x1 > x0) dl->AddRectFilled(ImVec2(x0, p.y + 1), ImVec2(x1, q.y - 1), color, rounding);
}

void ui_progress_bar(ImVec2 pos, ImVec2 size, float fraction, ImVec4 color, float scale,
                     bool indeterminate, bool pulse) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    float h = size.y, rounding = h / 2;
    ImVec2 q(pos.x + size.x, pos.y + size.y);
    dl->AddRectFilled(pos, q, _hex(0x0E1015), rounding);
    dl->AddRect(pos, q, _hex(0x2A3040), rounding, 0, std::max(scale, 1.0f));
    ImU32 col = ui_pack_color(color);
    // Pulse wins over indeterminate, and both ignore `fraction`. Only these two go through the
    // band and so ask for further frames.
    if (pulse) {
        dl->AddRectFilled(pos, q, col, rounding);
        _progress_band(dl, pos, q, 0.28f, _hex(0xFDE68A, 0x73), rounding);
    } else if (indeterminate) {
        _progress_band(dl, pos, q, 0.3f, col, rounding);
    } else {
        float f = std::clamp(fraction, 0.0f, 1.0f);
        if (f > 0.005f) {
            // The fill is never narrower than the bar is high, so its rounded ends keep their
            // shape: 2 percent of a 200 x 8 bar is 4 px but is drawn 8 px wide. It never passes
            // the right edge.
            float right = std::min(pos.x + std::max(f * size.x, h), q.x);
            dl->AddRectFilled(pos, ImVec2(right, q.y), col, rounding);
        }
    }
}

// ---- Text fitting ----------------------------------------------------------------------------

namespace {

// Here "##" counts as ordinary text, since a file name may contain it. A null `end` measures up to
// the terminator.
float _text_width(const char* begin, const char* end) { return ImGui::CalcTextSize(begin, end).x; }

}  // namespace

std::string ui_truncate_text_to_width(const char* text, float max_width) {
    if (!text || !*text) return std::string();
    // Checked before measuring, so at 12 px or less even a text that would fit becomes the
    // ellipsis.
    if (max_width <= 12) return "...";
    size_t n = std::strlen(text);
    if (_text_width(text, text + n) <= max_width) return std::string(text, n);

    float budget = std::max(max_width - _text_width("...", nullptr), 4.0f);
    const std::string_view s(text, n);
    // `starts` holds the byte offset of each character and `cps` the code point at the same index.
    // Cuts are made at these offsets only, so a multi-byte character is not split.
    std::vector<size_t> starts;
    std::vector<uint32_t> cps;
    for (size_t i = 0; i < n;) {
        uint32_t cp = 0;
        size_t len = utf8_decode(s, i, cp);
        if (len == 0) {  // an undecodable byte counts as one character of one byte
            len = 1;
            cp = 0xFFFD;
        }
        starts.push_back(i);
        cps.push_back(cp);
        i += len;
    }
    // With the end added, starts[k] is the byte length of the first k characters: "héllo" gives 0,
    // 1, 3, 4, 5, 6.
    starts.push_back(n);

    size_t best = 0;
    bool found = false;
    long low = 0, high = (long)starts.size() - 1;
    // Binary search for the most characters whose width is within the budget; it relies on a
    // longer prefix not being narrower than a shorter one.
    while (low <= high) {
        long mid = low + (high - low) / 2;
        size_t k = starts[mid];
        if (k < 1) { low = mid + 1; continue; }
        if (_text_width(text, text + k) <= budget) {
            best = (size_t)mid;
            found = true;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    if (!found) return "...";
    // `best` indexes `starts`; drop trailing white space character by character.
    while (best > 0 && utf8_is_space(cps[best - 1])) best--;
    // Only white space was left. Otherwise a cut after "Hello " steps back one character and gives
    // "Hello...".
    if (best == 0) return "...";
    return std::string(text, starts[best]) + "...";
}

std::string ui_truncate_text_start_to_width(const char* text, float max_width) {
    if (!text || !*text) return std::string();
    const size_t n = std::strlen(text);
    if (_text_width(text, text + n) <= max_width) return std::string(text, n);
    // May be negative in a very narrow column; then no tail fits, `best` stays at n and the result
    // is the ellipsis alone.
    const float budget = max_width - _text_width("...", nullptr);
    std::vector<size_t> starts;  // each character's first byte
    for (size_t i = 0; i < n; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    // The longest tail that fits: the tails' widths fall as the start moves right.
    size_t low = 0, high = starts.size(), best = n;
    // A tail that fits moves `high` left to try a longer one. With tails of "abcd" measuring 40,
    // 30, 20 and 10 and a budget of 25, offset 2 fits, offset 1 does not, and the result is
    // "...cd".
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (_text_width(text + starts[mid], text + n) <= budget) {
            best = starts[mid];
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return "..." + std::string(text + best, n - best);
}

}  // namespace vantle
