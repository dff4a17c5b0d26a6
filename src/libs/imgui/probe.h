// Item probe: widgets report each item they place (label, identity, rectangle, state) to an
// installed observer. Only tests install one; with none installed a report is one pointer test.
#pragma once
#include <imgui.h>

namespace vantle {

enum class Probe_Kind : int {
    Button,
    Icon_Button,
    Status_Pill,
    Toggle_Chip,
    Invisible_Button,
    Input_Text,
    Checkbox,
    Radio_Button,
    Combo,
    Slider,
    Selectable,
    Tab_Item,
    Child,
    Menu_Item,
};

// What one item looked like when it was placed. `label` is the identifier text exactly as the
// widget received it (for example "Clear##QClearDone"); it is only valid during the report.
struct Probe_Item {
    const char* label = "";
    Probe_Kind kind = Probe_Kind::Button;
    ImGuiID id = 0;
    ImVec2 min, max;
    bool enabled = true;
    bool hovered = false;
    bool active = false;
    bool result = false;  // what the widget returned this frame: clicked, changed, open or selected
    const char* window = "";  // name of the window that holds the item
};

struct Ui_Probe {
    void (*report)(void* user, const Probe_Item& item) = nullptr;
    void* user = nullptr;
};

// The installed probe, or null. Set only by tests, on the UI thread, between frames.
extern Ui_Probe* g_ui_probe;

void probe_install(Ui_Probe* probe);
inline bool probe_active() { return g_ui_probe != nullptr; }

// Reports a fully described item (for widgets whose last-item record is not the item itself).
void _probe_report(const Probe_Item& item);
inline void probe_item(const Probe_Item& item) {
    if (g_ui_probe) _probe_report(item);
}

// Reports the last item placed with ImGui (its id, rectangle, hovered and active state).
void _probe_report_last_item(const char* label, Probe_Kind kind, bool result, bool enabled);

inline void probe_last_item(const char* label, Probe_Kind kind, bool result, bool enabled = true) {
    if (g_ui_probe) _probe_report_last_item(label, kind, result, enabled);
}

}  // namespace vantle
