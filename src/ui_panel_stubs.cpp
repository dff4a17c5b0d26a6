// Placeholders for the staging card, queue panel, console drawer and modals until they are drawn:
// each reserves the room the main layout gives it, so the window keeps its final proportions.
#include <imgui.h>

#include "app.h"
#include "ui_modals.h"
#include "ui_queue.h"
#include "ui_staging.h"

namespace vantle {

void render_staging_card(App&, float, float) {}

void render_queue_panel(App&, float width, float height, float) {
    ImGui::Dummy(ImVec2(width, height));
}

void render_console_drawer(App& app, float width, float s) {
    const float console_height = app.config.show_console_drawer ? 160.0f * s : 0.0f;
    ImGui::Dummy(ImVec2(width, console_height + 32.0f * s));
}

void render_settings_modal(App&, float) {}

void render_item_log_modal(App&, float) {}

}  // namespace vantle
