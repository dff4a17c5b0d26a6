// Small text helpers the panels share: pushing a font that may be absent, measuring in a font,
// and placing coloured text at a window-local position.
#pragma once
#include <imgui.h>

#include <cfloat>
#include <string>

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

// Coloured text at a position local to the current window; a text item, so it moves the cursor.
inline void ui_text_at(ImVec2 local, const ImVec4& color, const char* text) {
    ImGui::SetCursorPos(local);
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

inline void ui_text_at(ImVec2 local, const ImVec4& color, const std::string& text) {
    ui_text_at(local, color, text.c_str());
}

// Coloured text in a font (null: the current one) on the window's draw list at a screen position;
// no layout item, so it never changes what a scrolling region measures.
inline void ui_draw_text(ImFont* font, ImVec2 screen, ImU32 color, const char* text) {
    ImFont* f = font ? font : ImGui::GetFont();
    ImGui::GetWindowDrawList()->AddText(f, font ? font->FontSize : ImGui::GetFontSize(), screen, color, text);
}

}  // namespace vantle
