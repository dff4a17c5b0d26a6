// Item probe: fills a Probe_Item from ImGui's last-item record and hands it to the installed probe.
#include "libs/imgui/probe.h"

#include <imgui_internal.h>

namespace vantle {

Ui_Probe* g_ui_probe = nullptr;

void probe_install(Ui_Probe* probe) { g_ui_probe = probe; }

// Checks `report` as well as the probe, because the inline wrapper tests only the pointer and a
// Ui_Probe starts with a null callback.
void _probe_report(const Probe_Item& item) {
    Ui_Probe* probe = g_ui_probe;
    if (probe && probe->report) probe->report(probe->user, item);
}

void _probe_report_last_item(const char* label, Probe_Kind kind, bool result, bool enabled) {
    Ui_Probe* probe = g_ui_probe;
    if (!probe || !probe->report) return;
    ImGuiContext& g = *GImGui;
    Probe_Item item;
    item.label = label ? label : "";
    item.kind = kind;
    // Must run before another item is submitted, which would overwrite this record.
    item.id = g.LastItemData.ID;
    item.min = g.LastItemData.Rect.Min;
    item.max = g.LastItemData.Rect.Max;
    // Either source can disable the item: enabled = true inside a BeginDisabled block still
    // reports false.
    item.enabled = enabled && (g.LastItemData.InFlags & ImGuiItemFlags_Disabled) == 0;
    item.hovered = ImGui::IsItemHovered();
    item.active = ImGui::IsItemActive();
    item.result = result;
    item.window = g.CurrentWindow ? g.CurrentWindow->Name : "";
    probe->report(probe->user, item);
}

}  // namespace vantle
