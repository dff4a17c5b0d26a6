// Keyboard focus in reading order across windows (see imgui_focus.h), over ImGui 1.86's nav state.
#include "libs/imgui/imgui_focus.h"

#include <imgui_internal.h>

#include <algorithm>
#include <vector>

#include "libs/imgui/imgui_layer.h"

namespace vantle {

namespace {

struct Focus_Order {
    std::vector<ImGuiID> last, now;  // the order drawn in the last frame, and in this one
    ImGuiID want = 0;                // to focus when drawn
    int want_frames = 0;             // frames left to find it
};

Focus_Order _order;

// Wraps at both ends. With three entries, going backwards from index 0 gives (0 + 3 - 1) % 3 = 2;
// adding n first keeps the unsigned index from underflowing. An id not in the list starts at the
// first entry, or at the last when going backwards.
ImGuiID _next_in(const std::vector<ImGuiID>& order, ImGuiID current, bool backwards) {
    if (order.empty()) return 0;
    const auto at = std::find(order.begin(), order.end(), current);
    const size_t n = order.size();
    if (at == order.end()) return backwards ? order[n - 1] : order[0];
    const size_t i = static_cast<size_t>(at - order.begin());
    return order[backwards ? (i + n - 1) % n : (i + 1) % n];
}

}  // namespace

// Has to run once per frame before any item is drawn: it turns the order collected in the last
// frame into the one Tab walks, and starts an empty one.
void imgui_focus_frame_begin() {
    ImGuiContext& g = *GImGui;
    _order.last.swap(_order.now);
    _order.now.clear();
    // Drops a request whose item never appears. The countdown runs before Tab is handled, so a
    // request made below gets this frame and the next two.
    if (_order.want_frames > 0 && --_order.want_frames == 0) _order.want = 0;

    if (g.IO.KeyCtrl || g.IO.KeyAlt || !imgui_key_pressed(Ui_Key::Tab)) return;
    if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) return;
    // This order replaces ImGui's own tabbing, which stays inside one window.
    if (g.NavMoveSubmitted || g.NavMoveScoringItems) ImGui::NavMoveRequestCancel();
    // While a text field is edited, the step starts from that field. The id is read before the
    // field is released below.
    const ImGuiID current = imgui_any_text_field_active() ? g.ActiveId : g.NavId;
    const ImGuiID next = _next_in(_order.last, current, g.IO.KeyShift);
    if (next == 0) return;
    imgui_release_active_text_field();
    imgui_focus_request(next);
}

// Only records the wish; the focus moves when imgui_tab_stop meets this id. A newer request
// replaces a pending one.
void imgui_focus_request(ImGuiID id) {
    _order.want = id;
    _order.want_frames = 3;
}

void imgui_push_no_tab_stop() { ImGui::PushItemFlag(ImGuiItemFlags_NoTabStop, true); }
void imgui_pop_no_tab_stop() { ImGui::PopItemFlag(); }

// Call it right after submitting the item, since it reads ImGui's last item data. The order of
// these calls is the Tab order, and items under imgui_push_no_tab_stop are left out.
void imgui_tab_stop(bool text_field) {
    ImGuiContext& g = *GImGui;
    const ImGuiID id = g.LastItemData.ID;
    if (id == 0 || (g.LastItemData.InFlags & ImGuiItemFlags_NoTabStop)) return;
    _order.now.push_back(id);
    if (id == _order.want) imgui_focus_last_item(text_field);
}

// Focuses at once and cancels any pending request, so an older one cannot take the focus back
// later.
void imgui_focus_last_item(bool text_field) {
    ImGuiContext& g = *GImGui;
    const ImGuiID id = g.LastItemData.ID;
    if (id == 0) return;
    _order.want = 0;
    _order.want_frames = 0;
    ImGuiWindow* window = g.CurrentWindow;
    ImGui::FocusWindow(window);
    ImGui::SetFocusID(id, window);
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
    g.NavInputSource = ImGuiInputSource_Keyboard;  // a text field starts editing on a keyboard activation
    ImGui::ScrollToRect(window, g.LastItemData.Rect, ImGuiScrollFlags_KeepVisibleEdgeY);
    // ImGui queues the activation and carries it out when the item is next submitted, so editing
    // starts a frame later.
    if (text_field) ImGui::ActivateItem(id);
}

bool imgui_item_focused() {
    ImGuiContext& g = *GImGui;
    return g.LastItemData.ID != 0 && g.NavId == g.LastItemData.ID && !g.NavDisableHighlight &&
           g.NavWindow == g.CurrentWindow;
}

bool imgui_item_entered() {
    ImGuiContext& g = *GImGui;
    // While any item is active, such as a field being edited, Enter is not taken as a press on the
    // focused item.
    if (!imgui_item_focused() || g.ActiveId != 0) return false;
    return imgui_key_pressed(Ui_Key::Enter, false) || imgui_key_pressed(Ui_Key::Keypad_Enter, false);
}

// The line is at least 2 pixels thick: scale 1.5 gives t = 3 and an offset of 4, scale 0.5 still
// gives 2 and 3. The rounding grows by the same offset, so the corners follow the item's own.
void imgui_draw_focus_ring(ImVec2 min, ImVec2 max, float rounding, float scale) {
    const float t = std::max(2.0f * scale, 2.0f);
    const float out = t + 1.0f;
    ImGui::GetWindowDrawList()->AddRect(ImVec2(min.x - out, min.y - out), ImVec2(max.x + out, max.y + out),
                                        ImGui::GetColorU32(ImGuiCol_NavHighlight), rounding + out, 0, t);
}

// May be non-zero while the highlight is hidden; imgui_focus_visible checks both.
ImGuiID imgui_focused_id() { return GImGui->NavId; }

bool imgui_focus_visible() { return GImGui->NavId != 0 && !GImGui->NavDisableHighlight; }

}  // namespace vantle
