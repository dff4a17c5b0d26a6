// Colour-slot, key and child-flag bridging between ImGui 1.86 and the 1.91 names the program uses,
// the text-field release helper, and the probe-reporting wrappers around ImGui's stock widgets.
#include "libs/imgui/imgui_layer.h"

#include <SDL_scancode.h>
#include <imgui_internal.h>

#include "libs/imgui/imgui_focus.h"
#include "libs/imgui/probe.h"

namespace vantle {

// Maps the program's own colour and key names to what ImGui 1.86 understands, and wraps ImGui's
// child windows, text fields and stock widgets. A wrapper draws its widget first; text fields,
// buttons, checkboxes and selectables then join the Tab order, and for those that are not text
// fields an Enter press on the focused item counts as a press. The final result goes to the probe
// last. That order matters, because the focus calls and probe_last_item work on the item just
// drawn, so nothing else may be drawn between them. Colours and keys without a counterpart come
// out as -1, which the helpers here absorb.
int imgui_col_slot(Ui_Col col) {
    switch (col) {
        case Ui_Col::Text: return ImGuiCol_Text;
        case Ui_Col::TextDisabled: return ImGuiCol_TextDisabled;
        case Ui_Col::WindowBg: return ImGuiCol_WindowBg;
        case Ui_Col::ChildBg: return ImGuiCol_ChildBg;
        case Ui_Col::PopupBg: return ImGuiCol_PopupBg;
        case Ui_Col::Border: return ImGuiCol_Border;
        case Ui_Col::BorderShadow: return ImGuiCol_BorderShadow;
        case Ui_Col::FrameBg: return ImGuiCol_FrameBg;
        case Ui_Col::FrameBgHovered: return ImGuiCol_FrameBgHovered;
        case Ui_Col::FrameBgActive: return ImGuiCol_FrameBgActive;
        case Ui_Col::TitleBg: return ImGuiCol_TitleBg;
        case Ui_Col::TitleBgActive: return ImGuiCol_TitleBgActive;
        case Ui_Col::TitleBgCollapsed: return ImGuiCol_TitleBgCollapsed;
        case Ui_Col::MenuBarBg: return ImGuiCol_MenuBarBg;
        case Ui_Col::ScrollbarBg: return ImGuiCol_ScrollbarBg;
        case Ui_Col::ScrollbarGrab: return ImGuiCol_ScrollbarGrab;
        case Ui_Col::ScrollbarGrabHovered: return ImGuiCol_ScrollbarGrabHovered;
        case Ui_Col::ScrollbarGrabActive: return ImGuiCol_ScrollbarGrabActive;
        case Ui_Col::CheckMark: return ImGuiCol_CheckMark;
        case Ui_Col::SliderGrab: return ImGuiCol_SliderGrab;
        case Ui_Col::SliderGrabActive: return ImGuiCol_SliderGrabActive;
        case Ui_Col::Button: return ImGuiCol_Button;
        case Ui_Col::ButtonHovered: return ImGuiCol_ButtonHovered;
        case Ui_Col::ButtonActive: return ImGuiCol_ButtonActive;
        case Ui_Col::Header: return ImGuiCol_Header;
        case Ui_Col::HeaderHovered: return ImGuiCol_HeaderHovered;
        case Ui_Col::HeaderActive: return ImGuiCol_HeaderActive;
        case Ui_Col::Separator: return ImGuiCol_Separator;
        case Ui_Col::SeparatorHovered: return ImGuiCol_SeparatorHovered;
        case Ui_Col::SeparatorActive: return ImGuiCol_SeparatorActive;
        case Ui_Col::ResizeGrip: return ImGuiCol_ResizeGrip;
        case Ui_Col::ResizeGripHovered: return ImGuiCol_ResizeGripHovered;
        case Ui_Col::ResizeGripActive: return ImGuiCol_ResizeGripActive;
        case Ui_Col::TabHovered: return ImGuiCol_TabHovered;
        case Ui_Col::Tab: return ImGuiCol_Tab;
        // The two versions part ways in naming here: a selected tab is Active in 1.86 and a dimmed
        // one Unfocused; further down, NavCursor is NavHighlight.
        case Ui_Col::TabSelected: return ImGuiCol_TabActive;
        case Ui_Col::TabDimmed: return ImGuiCol_TabUnfocused;
        case Ui_Col::TabDimmedSelected: return ImGuiCol_TabUnfocusedActive;
        case Ui_Col::PlotLines: return ImGuiCol_PlotLines;
        case Ui_Col::PlotLinesHovered: return ImGuiCol_PlotLinesHovered;
        case Ui_Col::PlotHistogram: return ImGuiCol_PlotHistogram;
        case Ui_Col::PlotHistogramHovered: return ImGuiCol_PlotHistogramHovered;
        case Ui_Col::TableHeaderBg: return ImGuiCol_TableHeaderBg;
        case Ui_Col::TableBorderStrong: return ImGuiCol_TableBorderStrong;
        case Ui_Col::TableBorderLight: return ImGuiCol_TableBorderLight;
        case Ui_Col::TableRowBg: return ImGuiCol_TableRowBg;
        case Ui_Col::TableRowBgAlt: return ImGuiCol_TableRowBgAlt;
        case Ui_Col::TextSelectedBg: return ImGuiCol_TextSelectedBg;
        case Ui_Col::DragDropTarget: return ImGuiCol_DragDropTarget;
        case Ui_Col::NavCursor: return ImGuiCol_NavHighlight;
        case Ui_Col::NavWindowingHighlight: return ImGuiCol_NavWindowingHighlight;
        case Ui_Col::NavWindowingDimBg: return ImGuiCol_NavWindowingDimBg;
        case Ui_Col::ModalWindowDimBg: return ImGuiCol_ModalWindowDimBg;
        // 1.86 has no tab overlines, no link colour and no docking.
        case Ui_Col::TabSelectedOverline:
        case Ui_Col::TabDimmedSelectedOverline:
        case Ui_Col::TextLink:
        case Ui_Col::DockingPreview:
        case Ui_Col::DockingEmptyBg:
        case Ui_Col::Count: return -1;
    }
    // Only a value that matches no enumerator gets here. The switch has no default, so a compiler
    // that checks enum switches can point out a colour added without a case.
    return -1;
}

// Writes into the given style for good, with nothing to pop later. A colour that 1.86 lacks is
// skipped, since -1 must not index the array.
void imgui_set_style_color(ImGuiStyle& style, Ui_Col col, const ImVec4& value) {
    int slot = imgui_col_slot(col);
    if (slot >= 0) style.Colors[slot] = value;
}

// Pushes exactly one entry whatever the colour, so callers can count their pops without knowing
// which colours 1.86 has.
void imgui_push_style_color(Ui_Col col, const ImVec4& value) {
    int slot = imgui_col_slot(col);
    if (slot >= 0) {
        ImGui::PushStyleColor(slot, value);
    } else {
        // Pushing the text colour over itself changes nothing on screen but keeps the stack
        // balanced; without it, the caller's matching pop would remove someone else's colour.
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_Text));
    }
}

// Unpacks the colour to floats in 0 to 1 and takes the path above, so the one-push rule holds here
// too. With ImGui's default packing, 0xFF0000FF becomes (1, 0, 0, 1), opaque red.
void imgui_push_style_color(Ui_Col col, ImU32 value) {
    imgui_push_style_color(col, ImGui::ColorConvertU32ToFloat4(value));
}

// ---- Keys ------------------------------------------------------------------------------------

int imgui_key_index(Ui_Key key) {
    // GetKeyIndex looks the key up in the current context's io.KeyMap, so a context must exist. A
    // key the platform backend did not map gives -1, the same answer as an unknown key.
    switch (key) {
        case Ui_Key::Tab: return ImGui::GetKeyIndex(ImGuiKey_Tab);
        case Ui_Key::Left_Arrow: return ImGui::GetKeyIndex(ImGuiKey_LeftArrow);
        case Ui_Key::Right_Arrow: return ImGui::GetKeyIndex(ImGuiKey_RightArrow);
        case Ui_Key::Up_Arrow: return ImGui::GetKeyIndex(ImGuiKey_UpArrow);
        case Ui_Key::Down_Arrow: return ImGui::GetKeyIndex(ImGuiKey_DownArrow);
        case Ui_Key::Page_Up: return ImGui::GetKeyIndex(ImGuiKey_PageUp);
        case Ui_Key::Page_Down: return ImGui::GetKeyIndex(ImGuiKey_PageDown);
        case Ui_Key::Home: return ImGui::GetKeyIndex(ImGuiKey_Home);
        case Ui_Key::End: return ImGui::GetKeyIndex(ImGuiKey_End);
        case Ui_Key::Insert: return ImGui::GetKeyIndex(ImGuiKey_Insert);
        case Ui_Key::Delete: return ImGui::GetKeyIndex(ImGuiKey_Delete);
        case Ui_Key::Backspace: return ImGui::GetKeyIndex(ImGuiKey_Backspace);
        case Ui_Key::Space: return ImGui::GetKeyIndex(ImGuiKey_Space);
        case Ui_Key::Enter: return ImGui::GetKeyIndex(ImGuiKey_Enter);
        case Ui_Key::Escape: return ImGui::GetKeyIndex(ImGuiKey_Escape);
        case Ui_Key::Keypad_Enter: return ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter);
        case Ui_Key::A: return ImGui::GetKeyIndex(ImGuiKey_A);
        case Ui_Key::C: return ImGui::GetKeyIndex(ImGuiKey_C);
        case Ui_Key::V: return ImGui::GetKeyIndex(ImGuiKey_V);
        case Ui_Key::X: return ImGui::GetKeyIndex(ImGuiKey_X);
        case Ui_Key::Y: return ImGui::GetKeyIndex(ImGuiKey_Y);
        case Ui_Key::Z: return ImGui::GetKeyIndex(ImGuiKey_Z);
        // ImGui 1.86 names none of the keys from here on, so their SDL scancodes are returned
        // directly. This works because _give in imgui_input.cpp indexes io.KeysDown by scancode. A
        // scancode stands for a position on the keyboard: on another layout, Equal is the key that
        // sits where a US keyboard has "=".
        case Ui_Key::Equal: return SDL_SCANCODE_EQUALS;
        case Ui_Key::Minus: return SDL_SCANCODE_MINUS;
        case Ui_Key::Keypad_Add: return SDL_SCANCODE_KP_PLUS;
        case Ui_Key::Keypad_Subtract: return SDL_SCANCODE_KP_MINUS;
        case Ui_Key::Key_0: return SDL_SCANCODE_0;
        case Ui_Key::Keypad_0: return SDL_SCANCODE_KP_0;
        case Ui_Key::F5: return SDL_SCANCODE_F5;
    }
    return -1;
}

// True in every frame the key is held; a key without an index reads as up.
bool imgui_key_down(Ui_Key key) {
    int index = imgui_key_index(key);
    return index >= 0 && ImGui::IsKeyDown(index);
}

// True in the frame the key goes down and, with `repeat`, again at ImGui's repeat rate while it
// stays held.
bool imgui_key_pressed(Ui_Key key, bool repeat) {
    int index = imgui_key_index(key);
    return index >= 0 && ImGui::IsKeyPressed(index, repeat);
}

// ---- Child windows ---------------------------------------------------------------------------

bool imgui_begin_child(const char* id, const ImVec2& size, int child_flags,
                       ImGuiWindowFlags window_flags) {
    // ImGui 1.86 gives a child without a border no padding unless this window flag is set, so the
    // child flag is carried over to it.
    if (child_flags & Ui_Child_Always_Use_Window_Padding)
        window_flags |= ImGuiWindowFlags_AlwaysUseWindowPadding;
    bool visible = ImGui::BeginChild(id, size, (child_flags & Ui_Child_Borders) != 0, window_flags);
    if (probe_active()) {
        // BeginChild has made the child the current window, even when it returned false, so its
        // own rectangle is read here and the name reported as its container has to come from the
        // parent.
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        Probe_Item item;
        item.label = id;
        item.kind = Probe_Kind::Child;
        item.id = window->ID;
        item.min = window->Pos;
        item.max = ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y);
        item.hovered = ImGui::IsWindowHovered();
        item.result = visible;
        item.window = window->ParentWindow ? window->ParentWindow->Name : "";
        probe_item(item);
    }
    return visible;
}

// Must follow every imgui_begin_child, also one that returned false; the combo, tab bar and tab
// item pairs differ, as they end only after a true.
void imgui_end_child() { ImGui::EndChild(); }

// ---- Text fields -----------------------------------------------------------------------------

void imgui_release_text_field(ImGuiID id) {
    ImGuiContext& g = *GImGui;
    // ActiveId is 0 while nothing is active, so a zero `id` is refused rather than matched. If
    // another item has become active since, it keeps its state.
    if (id != 0 && g.ActiveId == id) ImGui::ClearActiveID();
}

bool imgui_any_text_field_active() {
    ImGuiContext& g = *GImGui;
    // InputTextState keeps the identifier of the last edited field after that field is released,
    // so it has to equal the active item as well. The zero test covers the time before any field
    // was edited, when both are 0.
    return g.ActiveId != 0 && g.InputTextState.ID == g.ActiveId;
}

// Seconds until the caret next appears or disappears, or -1 when no text field is active.
float imgui_caret_next_toggle() {
    if (!imgui_any_text_field_active()) return -1.0f;
    // 1.86 shows the caret while its timer is at or below zero, then 0.8 s lit in every 1.2 s.
    const float t = GImGui->InputTextState.CursorAnim;
    // The caret stays lit through the negative part and the first 0.8 s after it: at t = -0.3 it
    // goes out in 1.1 s.
    if (t <= 0.0f) return 0.8f - t;
    const float m = ImFmod(t, 1.2f);
    // At t = 1.5, m is 0.3 and the lit caret goes out in 0.5 s; at t = 2.2, m is 1.0 and the dark
    // caret returns in 0.2 s.
    return m <= 0.8f ? 0.8f - m : 1.2f - m;
}

// For callers that don't know the field's identifier; an active item that is no text field, such
// as a held button, is left alone.
void imgui_release_active_text_field() {
    if (imgui_any_text_field_active()) ImGui::ClearActiveID();
}

// ---- Stock widgets ---------------------------------------------------------------------------

bool imgui_input_text(const char* label, char* buf, size_t buf_size, ImGuiInputTextFlags flags) {
    bool r = ImGui::InputText(label, buf, buf_size, flags);
    // Passing true makes a Tab onto the field start editing at once.
    imgui_tab_stop(true);
    probe_last_item(label, Probe_Kind::Input_Text, r);
    return r;
}

bool imgui_input_text_with_hint(const char* label, const char* hint, char* buf, size_t buf_size,
                                ImGuiInputTextFlags flags) {
    bool r = ImGui::InputTextWithHint(label, hint, buf, buf_size, flags);
    imgui_tab_stop(true);
    probe_last_item(label, Probe_Kind::Input_Text, r);
    return r;
}

namespace {

// The field asks for room as the text grows; it writes into the string's own storage.
int _grow_string(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag != ImGuiInputTextFlags_CallbackResize) return 0;
    auto* text = static_cast<std::string*>(data->UserData);
    // BufSize counts the terminating zero and capacity() does not, hence the + 1. With a capacity
    // of 15, text of 20 characters arrives with BufSize 21, and 16 < 21 reserves more.
    if (text->capacity() + 1 < static_cast<size_t>(data->BufSize)) text->reserve(static_cast<size_t>(data->BufSize));
    text->resize(static_cast<size_t>(data->BufTextLen));
    // reserve or resize may have moved the storage. ImGui copies the new text to data->Buf after
    // this callback, so an old pointer would make it write into freed memory.
    data->Buf = text->data();
    return 0;
}

}  // namespace

bool imgui_input_text_with_hint(const char* label, const char* hint, std::string& text, ImGuiInputTextFlags flags) {
    // The field is offered the string's whole storage, terminator included. CallbackResize is
    // added whatever the caller passed; without it, typing would stop at the current capacity and
    // the string's size would not follow the text.
    bool r = ImGui::InputTextWithHint(label, hint, text.data(), text.capacity() + 1,
                                      flags | ImGuiInputTextFlags_CallbackResize, _grow_string, &text);
    imgui_tab_stop(true);
    probe_last_item(label, Probe_Kind::Input_Text, r);
    return r;
}

bool imgui_input_text_multiline(const char* label, char* buf, size_t buf_size, const ImVec2& size,
                                ImGuiInputTextFlags flags) {
    bool r = ImGui::InputTextMultiline(label, buf, buf_size, size, flags);
    imgui_tab_stop(true);
    probe_last_item(label, Probe_Kind::Input_Text, r);
    return r;
}

bool imgui_input_int(const char* label, int* value, int step, int step_fast,
                     ImGuiInputTextFlags flags) {
    // A step above 0 adds - and + buttons, and `step_fast` is the step used with Ctrl held.
    bool r = ImGui::InputInt(label, value, step, step_fast, flags);
    imgui_tab_stop(true);
    probe_last_item(label, Probe_Kind::Input_Text, r);
    return r;
}

bool imgui_checkbox(const char* label, bool* value) {
    bool r = ImGui::Checkbox(label, value);
    imgui_tab_stop();
    // ImGui has toggled the value itself when `r` is true, so Enter is only looked at otherwise; a
    // second toggle in the same frame would undo the first. The box is already drawn by now, so a
    // change made by Enter shows from the next frame.
    if (!r && imgui_item_entered()) {
        *value = !*value;
        r = true;
    }
    probe_last_item(label, Probe_Kind::Checkbox, r);
    return r;
}

bool imgui_radio_button(const char* label, bool active) {
    // True on a press, even if the button was already active; storing the choice is up to the
    // caller.
    bool r = ImGui::RadioButton(label, active);
    probe_last_item(label, Probe_Kind::Radio_Button, r);
    return r;
}

// An open combo has begun its popup window by the time BeginCombo returns, so the frame's
// identity and rectangle are taken before the call.
bool imgui_begin_combo(const char* label, const char* preview, ImGuiComboFlags flags) {
    if (!probe_active()) return ImGui::BeginCombo(label, preview, flags);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    Probe_Item item;
    item.label = label;
    item.kind = Probe_Kind::Combo;
    // Hashes the label on the same ID stack BeginCombo will use, so both arrive at the same
    // identifier.
    item.id = window->GetID(label);
    item.min = window->DC.CursorPos;
    // Repeats BeginCombo's own sizing: without a preview only the square arrow button remains. A
    // cursor at (100, 50), a width of 200 and a frame height of 20 give a rectangle ending at
    // (300, 70).
    float width = (flags & ImGuiComboFlags_NoPreview) ? ImGui::GetFrameHeight() : ImGui::CalcItemWidth();
    item.max = ImVec2(item.min.x + width, item.min.y + ImGui::GetFrameHeight());
    item.window = window->Name;
    item.enabled = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
    bool open = ImGui::BeginCombo(label, preview, flags);
    // Only a closed combo still has its frame as the last item. For an open one these calls would
    // describe the popup, so both fields keep their defaults.
    if (!open) {
        item.hovered = ImGui::IsItemHovered();
        item.active = ImGui::IsItemActive();
    }
    item.result = open;
    probe_item(item);
    return open;
}

void imgui_end_combo() { ImGui::EndCombo(); }

bool imgui_combo(const char* label, int* current, const char* const items[], int count,
                 int max_height_items) {
    // An index outside the list, such as -1 for no choice, shows an empty preview instead of
    // reading past the array.
    const char* preview = (*current >= 0 && *current < count) ? items[*current] : "";
    bool changed = false;
    // The limit applies to the next window begun, which is the popup, so it is set before the
    // combo. Eight items at a line height of 17 with a padding of 8 allow 8 * 17 + 2 * 8 = 152
    // pixels.
    if (max_height_items > 0)
        ImGui::SetNextWindowSizeConstraints(
            ImVec2(0, 0), ImVec2(FLT_MAX, ImGui::GetTextLineHeightWithSpacing() * max_height_items +
                                              ImGui::GetStyle().WindowPadding.y * 2));
    if (imgui_begin_combo(label, preview)) {
        for (int i = 0; i < count; i++) {
            // The index keeps items with equal text apart; otherwise they would share one
            // identifier.
            ImGui::PushID(i);
            if (imgui_selectable(items[i], i == *current)) {
                *current = i;
                // Also set when the current item is picked again, so true means a pick was made,
                // not that the index differs.
                changed = true;
            }
            // When the popup opens, keyboard navigation starts on the current item instead of the
            // first.
            if (i == *current) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        imgui_end_combo();
    }
    return changed;
}

bool imgui_slider_float(const char* label, float* value, float min, float max, const char* format,
                        ImGuiSliderFlags flags) {
    // Ctrl+click turns the slider into a text field, and a typed value may pass `min` or `max`
    // unless `flags` has ImGuiSliderFlags_AlwaysClamp.
    bool r = ImGui::SliderFloat(label, value, min, max, format, flags);
    probe_last_item(label, Probe_Kind::Slider, r);
    return r;
}

bool imgui_slider_int(const char* label, int* value, int min, int max, const char* format,
                      ImGuiSliderFlags flags) {
    bool r = ImGui::SliderInt(label, value, min, max, format, flags);
    probe_last_item(label, Probe_Kind::Slider, r);
    return r;
}

bool imgui_selectable(const char* label, bool selected, ImGuiSelectableFlags flags,
                      const ImVec2& size) {
    bool r = ImGui::Selectable(label, selected, flags, size);
    imgui_tab_stop();
    // `selected` only affects the drawing; the caller has to act on the result, whether it came
    // from a click, Space or Enter.
    if (imgui_item_entered()) r = true;
    probe_last_item(label, Probe_Kind::Selectable, r);
    return r;
}

bool imgui_begin_tab_bar(const char* id, ImGuiTabBarFlags flags) {
    return ImGui::BeginTabBar(id, flags);
}

void imgui_end_tab_bar() { ImGui::EndTabBar(); }

bool imgui_begin_tab_item(const char* label, bool* open, ImGuiTabItemFlags flags) {
    // True while this tab is the one shown, not only when clicked. A non-null `open` adds a close
    // button that sets it to false.
    bool r = ImGui::BeginTabItem(label, open, flags);
    probe_last_item(label, Probe_Kind::Tab_Item, r);
    return r;
}

void imgui_end_tab_item() { ImGui::EndTabItem(); }

bool imgui_button(const char* label, const ImVec2& size) {
    bool r = ImGui::Button(label, size);
    imgui_tab_stop();
    if (imgui_item_entered()) r = true;
    probe_last_item(label, Probe_Kind::Button, r);
    return r;
}

bool imgui_invisible_button(const char* id, const ImVec2& size, ImGuiButtonFlags flags) {
    bool r = ImGui::InvisibleButton(id, size, flags);
    imgui_tab_stop();
    if (imgui_item_entered()) r = true;
    // An invisible button draws nothing, not even ImGui's own navigation highlight, so the ring is
    // drawn here.
    if (imgui_item_focused()) imgui_draw_focus_ring(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), 4.0f, 1.0f);
    probe_last_item(id, Probe_Kind::Invisible_Button, r);
    return r;
}

bool imgui_menu_item(const char* label, const char* shortcut, bool selected, bool enabled) {
    // `shortcut` is only text shown beside the label; ImGui does not react to those keys. A
    // disabled item never returns true, so the probe is told `enabled` separately.
    bool r = ImGui::MenuItem(label, shortcut, selected, enabled);
    probe_last_item(label, Probe_Kind::Menu_Item, r, enabled);
    return r;
}

}  // namespace vantle
