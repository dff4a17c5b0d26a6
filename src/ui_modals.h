// The settings modal and the item log modal, drawn after the root window.
#pragma once

namespace vantle {

struct App;

void render_settings_modal(App& app, float s);
void render_item_log_modal(App& app, float s);

}  // namespace vantle
