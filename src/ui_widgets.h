// The program's own controls, drawn on the current window's draw list: buttons in six colour
// schemes, icon buttons, status pills, toggle chips, progress bars, thumbnail boxes, the speed
// sparkline, text fitting with an ellipsis, and the vector icons. UI thread, inside a frame.
#pragma once
#include <imgui.h>

#include <string>

#include "config.h"

namespace vantle {

struct Thumbnail_Cache;

enum class Ui_Icon : int {
    None = 0,
    Dot = 1,
    Clipboard = 2,
    Search = 3,
    Plus = 4,
    Minus = 5,
    Folder = 6,
    Download = 7,
    Audio = 8,
    Sliders = 9,
    Gear = 10,
    Play = 11,
    Pause = 12,
    Stop = 13,
    Refresh = 14,
    Close = 15,
    Trash = 16,
    Check = 17,
    Warning = 18,
    Chevron_Up = 19,
    Chevron_Down = 20,
    Chevron_Left = 21,
    Chevron_Right = 22,
    Log = 23,
    Info = 24,
};
inline constexpr int Ui_Icon_Count = 25;

enum class Button_Style : int {
    Neutral = 0,
    Primary = 1,
    Selected = 2,
    Ghost = 3,
    Danger = 4,
    Warning = 5,
};

struct Button_Colors {
    ImVec4 background, border, text;
};

// Colours of a style; active (mouse held on the item) wins over hovered for the background,
// border and text follow the hovered flag only.
Button_Colors _button_colors(Button_Style style, bool hovered, bool active);

// A rounded button with an optional icon left of the label. The label may end in a "##" suffix,
// which is neither measured nor drawn. Size components <= 0 mean automatic.
bool ui_button(const char* id, const char* label, Ui_Icon icon, ImVec2 size, float scale,
               Button_Style style = Button_Style::Neutral, bool enabled = true, bool bold = false,
               const char* tooltip = nullptr);

// An icon-only button of exactly the given size. While disabled it shows `disabled_tip` (why it
// cannot be used) on hover, when one is given.
bool ui_icon_button(const char* id, Ui_Icon icon, ImVec2 size, float scale,
                    Button_Style style = Button_Style::Neutral, const char* tooltip = nullptr,
                    bool enabled = true, const char* disabled_tip = nullptr);

// A tooltip with the theme's padding, whatever padding the current window draws with.
// A wrap_width above 0 wraps the text at that many pixels (a long path or title).
void ui_tooltip(const char* text, float wrap_width = 0.0f);

// A fully rounded pill: dot, then label. Never clicked when not clickable.
bool ui_status_pill(const char* id, const char* label, ImVec4 dot_color, ImVec4 text_color,
                    ImVec4 bg_color, ImVec4 border_color, float height, float scale, bool clickable,
                    const char* tooltip, bool glow);

// A pill that flips `value` when clicked.
bool ui_toggle_chip(const char* id, const char* label, bool& value, float height, float scale,
                    ImVec4 accent, const char* tooltip);

// Draws a bar at a screen position; reserves no layout space.
void ui_progress_bar(ImVec2 pos, ImVec2 size, float fraction, ImVec4 color, float scale,
                     bool indeterminate, bool pulse);

// Draws a thumbnail box in a screen rectangle; reserves no layout space. `duration` and `badge`
// may be null.
void ui_thumbnail(Thumbnail_Cache& cache, const char* key, ImVec2 min, ImVec2 max, float scale,
                  const char* duration, const char* badge, ImVec4 badge_color, bool loading);

// The text shortened with "..." to fit `max_width` pixels in the current font.
std::string ui_truncate_text_to_width(const char* text, float max_width);
// The same from the start ("...Vantle/clip.mp4"), for paths, whose end says the most.
std::string ui_truncate_text_start_to_width(const char* text, float max_width);

// The speed graph of one queue item: samples in MiB/s oldest first (at most 60), current speed in
// bytes per second.
void ui_speed_sparkline(ImVec2 min, ImVec2 size, const float* samples, int count,
                        double current_speed, bool downloading, float scale, App_Language language);

// One icon centred at `center`; nothing for None, an unknown value or a null draw list.
void ui_draw_icon(ImDrawList* draw_list, Ui_Icon icon, ImVec2 center, float size, ImVec4 color);

// Packs a colour for the draw list (channel x 255 + 0.5, clamped).
ImU32 ui_pack_color(ImVec4 color);

}  // namespace vantle
