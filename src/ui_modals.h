// The settings modal (General, Downloads and Engines tabs, the engine cards and jobs) and the item
// log modal, drawn after the root window; both close on Escape and on their own buttons.
#pragma once
#include <imgui.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "i18n.h"
#include "ytdlp.h"

namespace vantle {

struct App;

void render_settings_modal(App& app, float s);
void render_item_log_modal(App& app, float s);
// "Add N links?" while App.pending_links holds links (ui_modals_links.cpp).
void render_links_confirm_modal(App& app, float s);

// The per-frame copy of one queue item's log (ui_modals_log.cpp).
struct Log_Snapshot {
    bool found = false;
    std::string title;
    std::string url;
    std::string output_dir;
    std::string output_path;
    std::string error;
    std::vector<std::string> lines;  // oldest first
};
Log_Snapshot _take_log_snapshot(Downloader& d, int64_t id);
// The colour of one item-log line: red, green, sky or grey by how it starts or what it holds.
ImVec4 _log_line_color(std::string_view line);

// The frame both modals share: size and place, the "###" title, Escape. _begin_modal returns
// whether the body should be drawn; _end_modal closes when `open` was cleared and reports whether
// the modal is still open (false: the caller clears its App flag).
bool _begin_modal(const char* title, float max_w, float max_h, float s, bool& open);
bool _end_modal(bool began, bool open);

// The install button's label key for what is missing.
Str_Key _settings_install_label(bool ytdlp_found, bool ffmpeg_found);

// The settings tabs' bodies (ui_modals_settings.cpp, ui_modals_engines.cpp).
void _render_settings_general(App& app, float s);
void _render_settings_downloads(App& app, float s);
void _render_settings_engines(App& app, float s);
void _render_settings_advanced(App& app, float s);
// The download options' fields from the settings (modal opening, defaults restored).
void _settings_options_load(App& app);
// Checks the fields and stores them in the settings; false (with an error notice) when one is refused.
bool _settings_options_store(App& app);
// The file name a template gives the current preview (or a sample video when there is none), with
// yt-dlp's "NA" for fields it would not know; and the line under the template field that shows it.
std::string _settings_template_preview(App& app, std::string_view tpl);
void _render_template_preview(App& app);
// The history's keep setting, at the end of the Downloads tab (ui_modals_history.cpp).
void _render_settings_history_keep(App& app, float s);
// The user's scale factor, clamped to 0.75..2.0, with the effective scale, style and fonts following.
void _settings_apply_user_scale(App& app, float user_scale);

}  // namespace vantle
