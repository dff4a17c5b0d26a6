// Keyboard focus in reading order. ImGui 1.86 tabs only between text fields, and only inside one
// window, while the main window is made of many child windows; here every widget that takes part
// adds itself to an order as it is drawn, and Tab / Shift+Tab move along last frame's order across
// windows. The focused item shows a ring, Space or Enter presses it, and arrow keys keep ImGui's
// own movement inside a window. UI thread, inside a frame.
#pragma once
#include <imgui.h>

namespace vantle {

// Once a frame, before the widgets: reads Tab / Shift+Tab (not while a popup or modal is open,
// where ImGui's own navigation applies) and picks the item to focus.
void imgui_focus_frame_begin();
// The item just drawn joins the order; `text_field` items start editing when tabbed to.
void imgui_tab_stop(bool text_field = false);
// Items drawn between these take no part in the order (a display that only shows a tooltip).
void imgui_push_no_tab_stop();
void imgui_pop_no_tab_stop();
// Focuses the item with this identifier when it is next drawn (within two frames).
void imgui_focus_request(ImGuiID id);
// Focuses the item just drawn (and scrolls it into view), as a Tab onto it would.
void imgui_focus_last_item(bool text_field = false);
// The item just drawn holds the keyboard focus, with its ring showing.
bool imgui_item_focused();
// Enter was pressed on the item just drawn while it held the focus (Space goes through ImGui).
bool imgui_item_entered();
// Draws the focus ring around a rectangle, on the current window.
void imgui_draw_focus_ring(ImVec2 min, ImVec2 max, float rounding, float scale);
// The focused item's identifier and whether the keyboard moved there (the ring shows).
ImGuiID imgui_focused_id();
bool imgui_focus_visible();

}  // namespace vantle
