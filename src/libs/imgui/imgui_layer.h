// The one place that bridges the ImGui we build with (1.86) and the names the program is written
// against (1.91): colour slots, keys, child-window flags, text-field release, and the thin wrappers
// around ImGui's stock widgets that report each item to the test probe (libs/imgui/probe.h).
#pragma once
#include <imgui.h>

#include <cstddef>
#include <string>

namespace vantle {

// ---- Colour slots, by their 1.91 names -------------------------------------------------------
// 1.86 calls TabSelected TabActive, TabDimmed TabUnfocused, TabDimmedSelected TabUnfocusedActive
// and NavCursor NavHighlight. It has no TabSelectedOverline, TabDimmedSelectedOverline, TextLink,
// DockingPreview or DockingEmptyBg: writes to those are skipped.
enum class Ui_Col : int {
    Text, TextDisabled, WindowBg, ChildBg, PopupBg, Border, BorderShadow,
    FrameBg, FrameBgHovered, FrameBgActive, TitleBg, TitleBgActive, TitleBgCollapsed, MenuBarBg,
    ScrollbarBg, ScrollbarGrab, ScrollbarGrabHovered, ScrollbarGrabActive,
    CheckMark, SliderGrab, SliderGrabActive, Button, ButtonHovered, ButtonActive,
    Header, HeaderHovered, HeaderActive, Separator, SeparatorHovered, SeparatorActive,
    ResizeGrip, ResizeGripHovered, ResizeGripActive,
    TabHovered, Tab, TabSelected, TabSelectedOverline, TabDimmed, TabDimmedSelected,
    TabDimmedSelectedOverline, DockingPreview, DockingEmptyBg,
    PlotLines, PlotLinesHovered, PlotHistogram, PlotHistogramHovered,
    TableHeaderBg, TableBorderStrong, TableBorderLight, TableRowBg, TableRowBgAlt,
    TextLink, TextSelectedBg, DragDropTarget, NavCursor, NavWindowingHighlight, NavWindowingDimBg,
    ModalWindowDimBg,
    Count
};

// The 1.86 slot for a 1.91 name, or -1 when 1.86 has no such slot.
int imgui_col_slot(Ui_Col col);
// Writes a slot of a style record; does nothing for a slot 1.86 lacks.
void imgui_set_style_color(ImGuiStyle& style, Ui_Col col, const ImVec4& value);
// Pushes a colour; a slot 1.86 lacks pushes Text unchanged so that pop counts still match.
void imgui_push_style_color(Ui_Col col, const ImVec4& value);
void imgui_push_style_color(Ui_Col col, ImU32 value);

// ---- Keys ------------------------------------------------------------------------------------
// 1.86 reads keys from io.KeysDown indexed by SDL scancode. Keys that have an ImGuiKey name go
// through GetKeyIndex (never pass an ImGuiKey to IsKeyPressed directly: ImGuiKey_Escape is index 14,
// the K key); the rest are read by scancode.
enum class Ui_Key : int {
    Tab, Left_Arrow, Right_Arrow, Up_Arrow, Down_Arrow, Page_Up, Page_Down, Home, End,
    Insert, Delete, Backspace, Space, Enter, Escape, Keypad_Enter,
    A, C, V, X, Y, Z,
    Equal, Minus, Keypad_Add, Keypad_Subtract, Key_0, Keypad_0, F5,
};

int imgui_key_index(Ui_Key key);  // the io.KeysDown index
bool imgui_key_down(Ui_Key key);
bool imgui_key_pressed(Ui_Key key, bool repeat = true);

// ---- Child windows ---------------------------------------------------------------------------
// 1.91 child flags; 1.86 takes a border bool and the window flag AlwaysUseWindowPadding instead.
enum Ui_Child_Flags : int {
    Ui_Child_None = 0,
    Ui_Child_Borders = 1 << 0,
    Ui_Child_Always_Use_Window_Padding = 1 << 1,
};

bool imgui_begin_child(const char* id, const ImVec2& size, int child_flags,
                       ImGuiWindowFlags window_flags = 0);
void imgui_end_child();

// ---- Text fields -----------------------------------------------------------------------------
// An active text field edits its own copy of the buffer and ignores what the program writes into
// it. Before replacing a field's text from code, release the field so the new text shows.
void imgui_release_text_field(ImGuiID id);
// Releases whatever text field holds the keyboard right now.
void imgui_release_active_text_field();
bool imgui_any_text_field_active();
// Seconds until the active text field's caret next shows or hides; negative when none is active.
float imgui_caret_next_toggle();

// ---- Stock widgets, reporting to the probe ---------------------------------------------------
bool imgui_input_text(const char* label, char* buf, size_t buf_size, ImGuiInputTextFlags flags = 0);
bool imgui_input_text_with_hint(const char* label, const char* hint, char* buf, size_t buf_size,
                                ImGuiInputTextFlags flags = 0);
// The same over a string that grows with its text: no length limit.
bool imgui_input_text_with_hint(const char* label, const char* hint, std::string& text, ImGuiInputTextFlags flags = 0);
bool imgui_input_text_multiline(const char* label, char* buf, size_t buf_size, const ImVec2& size,
                                ImGuiInputTextFlags flags = 0);
bool imgui_input_int(const char* label, int* value, int step = 1, int step_fast = 100,
                     ImGuiInputTextFlags flags = 0);
bool imgui_checkbox(const char* label, bool* value);
bool imgui_radio_button(const char* label, bool active);
bool imgui_begin_combo(const char* label, const char* preview, ImGuiComboFlags flags = 0);
void imgui_end_combo();
bool imgui_combo(const char* label, int* current, const char* const items[], int count,
                 int max_height_items = -1);
bool imgui_slider_float(const char* label, float* value, float min, float max,
                        const char* format = "%.3f", ImGuiSliderFlags flags = 0);
bool imgui_slider_int(const char* label, int* value, int min, int max, const char* format = "%d",
                      ImGuiSliderFlags flags = 0);
bool imgui_selectable(const char* label, bool selected, ImGuiSelectableFlags flags = 0,
                      const ImVec2& size = ImVec2(0, 0));
bool imgui_begin_tab_bar(const char* id, ImGuiTabBarFlags flags = 0);
void imgui_end_tab_bar();
bool imgui_begin_tab_item(const char* label, bool* open = nullptr, ImGuiTabItemFlags flags = 0);
void imgui_end_tab_item();
bool imgui_button(const char* label, const ImVec2& size = ImVec2(0, 0));
bool imgui_invisible_button(const char* id, const ImVec2& size, ImGuiButtonFlags flags = 0);
bool imgui_menu_item(const char* label, const char* shortcut = nullptr, bool selected = false,
                     bool enabled = true);

}  // namespace vantle
