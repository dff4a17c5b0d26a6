// Whether the UI library needs one more frame to show what the last one built. It sizes tooltips,
// popups and menus from the contents of the frame before, and keeps a popup hidden for the frame
// in which it first measures itself; a loop that draws only when something changes must draw once
// more after such a frame, or a popup a posted change opened stays hidden and a tooltip whose text
// changed (a new language or scale) keeps the old text's size.
#pragma once

namespace vantle {

// After ImGui::Render: a window drawn this frame is hidden while it measures, still fitting
// itself, or sized for contents it no longer has.
bool imgui_windows_unsettled();

}  // namespace vantle
