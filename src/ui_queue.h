// The queue panel (filter tabs, queue actions, one card per download, the empty state) and the
// live console drawer, with the per-frame copies they draw from.
#pragma once
#include <imgui.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "i18n.h"
#include "ytdlp.h"

namespace vantle {

struct App;

// Fills width x height at the cursor.
void render_queue_panel(App& app, float width, float height, float s);
// The least height that still shows the tab row (one line, or two when the actions wrap below the
// filter tabs) and one whole card.
float queue_panel_min_height(App& app, float width, float s);
// The drawer: its header strip, and 160s of console below it while config.show_console_drawer is on.
// height: the drawer's whole card; 0 (or more than it needs) draws it at its own height, less shows
// fewer lines, down to the header alone.
void render_console_drawer(App& app, float width, float s, float height = 0.0f);

// ---- The per-frame copy of the queue (ui_queue.cpp) ---------------------------------------------

// The display copy of one Queue_Item; nothing in it points into the shared records.
struct Queue_Row {
    int64_t id = 0;
    std::string url;
    std::string thumb_key;
    std::string title;
    std::string channel;
    int64_t duration = 0;
    Quality_Preset preset = Best_1080p_MP4;
    bool match_source_format = false;
    std::string output_dir;
    std::string output_path;
    Item_Status status = Item_Status::Queued;
    float progress = 0.0f;  // display_progress clamped to 0..1
    int64_t downloaded_bytes = 0;
    int64_t total_bytes = 0;
    double speed = 0.0;  // bytes per second
    int64_t eta = 0;
    float speed_samples[ytdlp_speed_history_slots] = {};  // oldest first, MiB per second
    int64_t speed_sample_count = 0;
    std::string error;
    Hint hint;
    bool file_exists = false;
};

struct Queue_Snapshot {
    std::vector<Queue_Row> rows;  // the items that pass the filter, in queue order
    int64_t total_count = 0;
    int64_t active_count = 0;
    int64_t queued_count = 0;
    int64_t completed_count = 0;
    int64_t failed_count = 0;  // Failed or Cancelled
    int64_t finished_count = 0;
    bool paused = false;
};

// filter: 0 All, 1 Active, 2 Completed, 3 Failed (and Cancelled); any other value keeps all.
Queue_Snapshot _take_queue_snapshot(Downloader& d, int filter);

// ---- Card pieces, shared by the panel and its tests (ui_queue_card.cpp) ------------------------

struct Queue_Status_Theme {
    Str_Key pill = Status_Queued;
    ImVec4 accent, tint, bar;
    bool pulse = false;
};
// A value outside Item_Status is drawn like Queued.
Queue_Status_Theme _queue_status_theme(Item_Status status);

// "%d%%" of progress rounded to whole percent, or "100%" while merging.
std::string _queue_percent_text(Item_Status status, float progress);

struct Queue_Detail_Line {
    std::string text;
    ImVec4 color;
};
Queue_Detail_Line _queue_detail_line(const Queue_Row& row, App_Language lang);

// Local positions inside one card of width wc (all in pixels).
struct Queue_Card_Geometry {
    bool wide = false;
    float slot_x[4] = {};  // the four 30s x 30s row-action slots, at y = 34s
    float spark_x = 0, spark_w = 0;
    float text_w = 0;  // text column width from x = 166s
};
Queue_Card_Geometry _queue_card_geometry(float wc, float s);

inline constexpr float queue_card_height = 98.0f;  // base pixels

// Draws one card at the cursor of the list region.
void _draw_queue_card(App& app, const Queue_Row& row, float wc, float s);

// ---- Empty state (ui_queue.cpp) -----------------------------------------------------------------

struct Queue_Empty_Layout {
    float icon = 0, gap_icon = 0, gap_line = 0, gap_button = 0;
    bool show_subtitle = false;
    bool show_hints = false;
};
// Sizes for a list region of height h.
Queue_Empty_Layout _queue_empty_layout(float h, float s);

// ---- Console drawer (ui_queue_console.cpp) -------------------------------------------------------

struct Console_Copy {
    int64_t count = 0;               // lines in the console
    int64_t appended = 0;            // lines ever appended (Downloader::console_appended)
    std::vector<std::string> lines;  // every line while open, else only the last one (if any)
};
Console_Copy _take_console_copy(Downloader& d, bool open);
// The colour of one console line: red, green, blue or grey by its content (red tested first).
ImVec4 _console_line_color(std::string_view line);

}  // namespace vantle
