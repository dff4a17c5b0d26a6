// Theme state, the style sizes and the dark palette. Fonts live in theme_fonts*.cpp, the glyph
// list in theme_glyphs.cpp.
#include "theme.h"

#include <algorithm>

#include "libs/imgui/imgui_layer.h"

namespace vantle {

// Turns one scale factor into ImGui's global style and holds the font pointers, glyph ranges and
// window padding that outlive a single call. Applying the style computes paddings, roundings and
// borders from fixed base sizes, publishes the padding, then copies a constant colour table into
// the style. It needs a current ImGui context, and can be run again whenever the scale changes.
// Shutdown empties the glyph ranges and hands over to the font lookup's own release.
ImFont* theme_font_regular = nullptr;
ImFont* theme_font_bold = nullptr;
ImFont* theme_font_title = nullptr;
ImFont* theme_font_mono = nullptr;
std::vector<ImWchar> theme_glyph_ranges;

namespace {

struct _Palette_Entry {
    Ui_Col slot;
    // Red, green, blue and opacity, each from 0 to 1: {1, 0.231f, 0.306f, 0.28f} is about 255, 59,
    // 78 at 28% opacity.
    ImVec4 value;
};

// Slots not listed keep ImGui's dark defaults.
const _Palette_Entry _palette[] = {
    {Ui_Col::Text, theme_col_text},
    {Ui_Col::TextDisabled, theme_col_text_disabled},
    {Ui_Col::WindowBg, theme_col_window_bg},
    {Ui_Col::ChildBg, theme_col_child_bg},
    {Ui_Col::PopupBg, {0.071f, 0.082f, 0.114f, 0.99f}},
    {Ui_Col::Border, theme_col_border},
    {Ui_Col::BorderShadow, {0, 0, 0, 0}},
    {Ui_Col::FrameBg, theme_col_frame_bg},
    {Ui_Col::FrameBgHovered, theme_col_frame_hover},
    {Ui_Col::FrameBgActive, {0.176f, 0.204f, 0.275f, 1}},
    {Ui_Col::TitleBg, theme_col_header_bg},
    {Ui_Col::TitleBgActive, theme_col_header_bg},
    {Ui_Col::TitleBgCollapsed, theme_col_header_bg},
    {Ui_Col::MenuBarBg, theme_col_header_bg},
    {Ui_Col::ScrollbarBg, {0.055f, 0.063f, 0.082f, 0.65f}},
    {Ui_Col::ScrollbarGrab, theme_col_border},
    {Ui_Col::ScrollbarGrabHovered, theme_col_slate},
    {Ui_Col::ScrollbarGrabActive, theme_col_text_disabled},
    {Ui_Col::CheckMark, theme_col_accent},
    {Ui_Col::SliderGrab, theme_col_accent},
    {Ui_Col::SliderGrabActive, theme_col_accent_light},
    {Ui_Col::Button, theme_col_frame_bg},
    {Ui_Col::ButtonHovered, theme_col_frame_hover},
    {Ui_Col::ButtonActive, {0.184f, 0.212f, 0.286f, 1}},
    {Ui_Col::Header, theme_col_frame_bg},
    {Ui_Col::HeaderHovered, theme_col_frame_hover},
    {Ui_Col::HeaderActive, theme_col_slate},
    {Ui_Col::Separator, theme_col_border},
    {Ui_Col::SeparatorHovered, theme_col_slate},
    {Ui_Col::SeparatorActive, theme_col_accent},
    {Ui_Col::ResizeGrip, {0.165f, 0.188f, 0.251f, 0.5f}},
    {Ui_Col::ResizeGripHovered, theme_col_accent_light},
    {Ui_Col::ResizeGripActive, theme_col_accent},
    {Ui_Col::TabHovered, theme_col_frame_hover},
    {Ui_Col::Tab, theme_col_frame_bg},
    {Ui_Col::TabSelected, theme_col_tint_error},
    {Ui_Col::TabSelectedOverline, theme_col_accent},
    {Ui_Col::TabDimmed, theme_col_header_bg},
    {Ui_Col::TabDimmedSelected, theme_col_frame_bg},
    {Ui_Col::TabDimmedSelectedOverline, theme_col_slate},
    {Ui_Col::TableHeaderBg, theme_col_header_bg},
    {Ui_Col::TableBorderStrong, theme_col_border},
    {Ui_Col::TableBorderLight, {0.165f, 0.188f, 0.251f, 0.55f}},
    {Ui_Col::TableRowBg, {0, 0, 0, 0}},
    {Ui_Col::TableRowBgAlt, {0.114f, 0.129f, 0.176f, 0.35f}},
    {Ui_Col::TextLink, theme_col_sky},
    {Ui_Col::TextSelectedBg, {1, 0.231f, 0.306f, 0.28f}},
    {Ui_Col::NavCursor, theme_col_accent},
    {Ui_Col::ModalWindowDimBg, {0.02f, 0.024f, 0.035f, 0.72f}},
};

}  // namespace

// Starts at the scale 1 value, so a read before the first theme_apply_style still gets a usable
// padding.
ImVec2 theme_window_padding = ImVec2(14, 12);

// Every size is a literal times the factor, never the style's present value times it, so repeated
// calls do not compound: 1.5 and then 1 ends at a padding of 14 by 12 again.
void theme_apply_style(float scale) {
    float s = std::max(scale, 0.5f);
    // Borders have a higher floor than the other sizes, so they never get thinner than one pixel:
    // at scale 0.75 a window's rounding shrinks to 6 while its border stays 1.
    float b = std::max(scale, 1.0f);
    ImGuiStyle& st = ImGui::GetStyle();
    st.WindowPadding = ImVec2(14 * s, 12 * s);
    // A copy, so it keeps the theme's padding while a pushed style variable temporarily changes
    // the style's own.
    theme_window_padding = st.WindowPadding;
    st.WindowRounding = 8 * s;
    st.WindowBorderSize = b;
    st.ChildRounding = 8 * s;
    st.ChildBorderSize = b;
    st.PopupRounding = 6 * s;
    st.PopupBorderSize = b;
    st.FramePadding = ImVec2(10 * s, 6 * s);
    st.FrameRounding = 6 * s;
    st.FrameBorderSize = b;
    st.ItemSpacing = ImVec2(8 * s, 8 * s);
    st.ItemInnerSpacing = ImVec2(6 * s, 4 * s);
    st.CellPadding = ImVec2(8 * s, 6 * s);
    st.ScrollbarSize = 11 * s;
    st.ScrollbarRounding = 6 * s;
    st.GrabMinSize = 10 * s;
    st.GrabRounding = 6 * s;
    st.TabRounding = 6 * s;
    st.ButtonTextAlign = ImVec2(0.5f, 0.5f);
    // Keeps ImGui from multiplying text size a second way; the scale passed in acts here on the
    // style sizes only.
    ImGui::GetIO().FontGlobalScale = 1.0f;
    for (const _Palette_Entry& e : _palette) imgui_set_style_color(st, e.slot, e.value);
}

void theme_shutdown() {
    theme_glyph_ranges.clear();
    // clear() alone keeps the vector's capacity; this asks for the memory back too.
    theme_glyph_ranges.shrink_to_fit();
    _theme_font_lookup_release();
}

}  // namespace vantle
