// The staging card: the preview of the inspected link (inspecting, failed or ready) with its
// options, clip trim, format table or playlist list, summary line, Dismiss and Add.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "config.h"
#include "ytdlp.h"

namespace vantle {

struct App;

// Draws the card at the cursor, width wide, as tall as it needs; nothing while no preview exists.
void render_staging_card(App& app, float width, float s);
// The card's height as render_staging_card would draw it now; 0 while no preview exists.
float staging_card_height(Downloader& d, float s);

// The per-frame copy of the preview (the record owns all it holds, so the copy shares nothing with
// it) and the inspection generation it belongs to.
Staging _take_staging_snapshot(Downloader& d, int64_t* generation);
// Forgets the card's own fields: trim off, empty trim texts and filter, no preview seen.
void _reset_staging_local_state(App& app);

// Heights in pixels of the ready card and of its extra section (format table or playlist list;
// 0 for neither).
float _staging_extra_height(const Staging& snap, float s);
// The warning hint line's height (0 without a warning).
float _staging_hint_height(const Staging& snap, float s);
float _staging_ready_height(const Staging& snap, float s);
// What is wrong with the typed clip range, as shown under its fields ("" when it may be queued),
// and the height of that line (0 without one).
std::string _staging_clip_message(const Staging& snap, App_Language lang);
float _staging_clip_height(const Staging& snap, float s);

// The facts line of the ready card ("" when no part is known; the card then shows the address).
std::string _staging_facts_line(const Staging& snap, App_Language lang);
// The summary's target: the chosen format row for the custom preset, else the preset badge.
std::string _staging_target_text(const Staging& snap, App_Language lang);
// Entries whose title or channel contains the filter term (trimmed, any letter case), by index.
std::vector<size_t> _staging_filtered_entries(const Staging& snap, const char* filter);
int64_t _staging_selected_count(const Staging& snap);

// ---- Write-backs: each takes the lock once and changes whatever preview is current ---------------
void _staging_write_options(Downloader& d, bool embed_thumbnail, bool embed_subtitles, bool sponsorblock_skip,
                            bool match_source_format);
void _staging_write_trim(Downloader& d, const char* from, const char* to);  // 32-byte buffers
void _staging_select_format(Downloader& d, int64_t index);
// Out-of-range and unavailable entries are left alone; Select All passes over the unavailable ones.
void _staging_select_entry(Downloader& d, size_t index, bool selected);
void _staging_select_all_entries(Downloader& d, bool selected);

// The ready card's parts (ui_staging_ready.cpp, ui_staging_lists.cpp).
void _draw_staging_ready(App& app, const Staging& snap, float width, float s);
void _draw_staging_format_table(App& app, const Staging& snap, float height, float s);
void _draw_staging_playlist(App& app, const Staging& snap, float list_height, float s);

}  // namespace vantle
