// The staging card: the preview of the inspected link with its options, format table and playlist.
#pragma once

namespace vantle {

struct App;

// Draws the card at the cursor, width wide, as tall as it needs; nothing while no preview exists.
void render_staging_card(App& app, float width, float s);

}  // namespace vantle
