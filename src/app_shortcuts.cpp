// Keyboard shortcuts of the main window: paste (Ctrl+V, Ctrl+Shift+V) and the UI scale keys.
// Enter and Ctrl+Enter belong to the URL bar itself (app_layout_deck.cpp).
#include <imgui.h>

#include "app.h"
#include "libs/imgui/imgui_layer.h"

namespace vantle {

namespace {

bool _pressed(Ui_Key key) { return imgui_key_pressed(key, false); }

}  // namespace

void _handle_shortcuts(App& app) {
    const ImGuiIO& io = ImGui::GetIO();
    if (!io.KeyCtrl || io.KeyAlt) return;
    const bool shift = io.KeyShift;
    if (_pressed(Ui_Key::V)) {
        if (shift) {
            app_paste_from_clipboard(app);
        } else {
            // With a text field active, plain Ctrl+V is the field's own paste.
            const bool modal_open = app.settings_open || app.log_item_id != 0;
            if (!modal_open && !io.WantTextInput && !imgui_any_text_field_active()) app_paste_from_clipboard(app);
        }
    }
    if (shift) return;
    if (_pressed(Ui_Key::Equal) || _pressed(Ui_Key::Keypad_Add)) app_scale_step(app, 0.1f);
    if (_pressed(Ui_Key::Minus) || _pressed(Ui_Key::Keypad_Subtract)) app_scale_step(app, -0.1f);
    if (_pressed(Ui_Key::Key_0) || _pressed(Ui_Key::Keypad_0)) app_scale_reset(app);
}

}  // namespace vantle
