// The queue panel (download cards, filter tabs, queue actions) and the live console drawer.
#pragma once

namespace vantle {

struct App;

// Fills width x height at the cursor.
void render_queue_panel(App& app, float width, float height, float s);
// The drawer: its header strip, and 160s of console below it while config.show_console_drawer is on.
void render_console_drawer(App& app, float width, float s);

}  // namespace vantle
