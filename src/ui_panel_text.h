// Small helpers the panels share: pushing a font that may be absent, measuring in a font, coloured
// text (at the cursor, at a window-local position, as a clipped list of lines), check box colours
// and the card frame.
#pragma once
#include <imgui.h>

#include <cfloat>
#include <string>
#include <string_view>
#include <vector>

#include "libs/imgui/imgui_layer.h"
#include "theme.h"

namespace vantle {

// A font handle that is null (before the first atlas build) is simply not pushed.
struct Ui_Font_Scope {
    bool pushed = false;
    explicit Ui_Font_Scope(ImFont* font) {
        if (font) {
            ImGui::PushFont(font);
            pushed = true;
        }
    }
    ~Ui_Font_Scope() {
        if (pushed) ImGui::PopFont();
    }
    Ui_Font_Scope(const Ui_Font_Scope&) = delete;
    Ui_Font_Scope& operator=(const Ui_Font_Scope&) = delete;
};

// Width of a text in a font (the current font when null); a "##" suffix is not measured.
inline float ui_text_width_in(ImFont* font, const char* text) {
    if (!font) return ImGui::CalcTextSize(text, nullptr, true).x;
    const char* end = text;
    while (*end && !(end[0] == '#' && end[1] == '#')) ++end;
    return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text, end).x;
}

inline float ui_text_height_in(ImFont* font) { return font ? font->FontSize : ImGui::GetFontSize(); }

// Coloured text at the cursor, as a text item.
inline void ui_text_colored(const ImVec4& color, std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
}

// Coloured text at a position local to the current window; a text item, so it moves the cursor.
inline void ui_text_at(ImVec2 local, const ImVec4& color, std::string_view text) {
    ImGui::SetCursorPos(local);
    ui_text_colored(color, text);
}

// Coloured text in a font (null: the current one) on the window's draw list at a screen position;
// no layout item, so it never changes what a scrolling region measures.
inline void ui_draw_text(ImFont* font, ImVec2 screen, ImU32 color, const char* text) {
    ImFont* f = font ? font : ImGui::GetFont();
    ImGui::GetWindowDrawList()->AddText(f, font ? font->FontSize : ImGui::GetFontSize(), screen, color, text);
}

// One text item per line, coloured by its content. Only the lines in view are laid out; the rest
// take their height, so a thousand lines cost what a screenful does.
inline void ui_colored_lines(const std::vector<std::string>& lines, ImVec4 (*color_of)(std::string_view)) {
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(lines.size()));
    while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const std::string& line = lines[static_cast<size_t>(i)];
            ui_text_colored(color_of(line), line);
        }
}

// The lines joined by newlines, as the clipboard takes them.
inline std::string ui_join_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        text += lines[i];
    }
    return text;
}

// The four frame colours of a check box on a card; pop 4 afterwards.
inline void ui_push_check_colors() {
    imgui_push_style_color(Ui_Col::FrameBg, theme_col_window_bg);
    imgui_push_style_color(Ui_Col::FrameBgHovered, theme_col_frame_bg);
    imgui_push_style_color(Ui_Col::FrameBgActive, ImVec4(0.145f, 0.165f, 0.22f, 1.0f));
    imgui_push_style_color(Ui_Col::Border, ImVec4(0.231f, 0.267f, 0.349f, 1.0f));
}

// The frame of a card or panel: a bordered child of a fixed size with its own padding and
// background (and border colour, when given) that never scrolls. Always followed by
// imgui_end_child(), whatever it returns.
inline bool ui_begin_card(const char* id, ImVec2 size, ImVec2 padding, const ImVec4& bg,
                          const ImVec4* border = nullptr) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
    imgui_push_style_color(Ui_Col::ChildBg, bg);
    if (border) imgui_push_style_color(Ui_Col::Border, *border);
    const bool visible = imgui_begin_child(id, size, Ui_Child_Borders,
                                           ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleColor(border ? 2 : 1);
    ImGui::PopStyleVar();
    return visible;
}

}  // namespace vantle
