#include "libs/imgui/imgui_settle.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace vantle {

bool imgui_windows_unsettled() {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g) return false;
    for (const ImGuiWindow* w : g->Windows) {
        if (!w->Active) continue;
        // Set during this frame's Begin, counted down at the next one: the window shows then.
        if (w->HiddenFramesCannotSkipItems > 0 || w->AutoFitFramesX > 0 || w->AutoFitFramesY > 0) return true;
        if (!(w->Flags & ImGuiWindowFlags_AlwaysAutoResize)) continue;
        // The size the next Begin will fit to, as the library measures it, against this frame's.
        const ImVec2 explicit_size = w->ContentSizeExplicit;
        const float x = explicit_size.x != 0.0f ? explicit_size.x
                                                : IM_FLOOR(ImMax(w->DC.CursorMaxPos.x, w->DC.IdealMaxPos.x) - w->DC.CursorStartPos.x);
        const float y = explicit_size.y != 0.0f ? explicit_size.y
                                                : IM_FLOOR(ImMax(w->DC.CursorMaxPos.y, w->DC.IdealMaxPos.y) - w->DC.CursorStartPos.y);
        if (x != w->ContentSizeIdeal.x || y != w->ContentSizeIdeal.y) return true;
    }
    return false;
}

}  // namespace vantle
