// Headless UI test harness: an ImGui context with the program's fonts (atlas rasterised, no GL), a
// frame runner with a fixed display size and time step, mouse and keyboard input through ImGui
// 1.86's IO record, items found by their identifier text through the probe, and what a frame drew
// (texts decoded from the glyph quads of the draw lists, vertex colours) read back.
//
// Usage:
//
//   Ui_Harness h;
//   harness_init(h);                                   // 1280x800, scale 1.0, real fonts, style
//   bool clicked = false;
//   auto draw = [&] {
//       if (ui_button("##QClearDone", "Clear done", Ui_Icon::Trash, {}, 1.0f)) clicked = true;
//   };
//   harness_frame(h, draw);                            // one frame; items and output recorded
//   const Harness_Item* item = harness_item(h, "##QClearDone");
//   ASSERT_NE(item, nullptr);                          // item->min / max: its screen rectangle
//   EXPECT_TRUE(harness_click(h, "##QClearDone", draw)); // hover, press, release over 3 frames
//   EXPECT_TRUE(clicked);
//   EXPECT_NE(harness_find_text(h, "Clear done"), nullptr);
//   harness_key_tap(h, SDL_SCANCODE_ESCAPE, draw);    // press in one frame, release in the next
//
// ImGui's own timing applies: a new popup, combo list or tooltip measures itself in its first frame
// and shows in the next (run one more frame before reading its items or texts), and a tab bar
// lays its tabs out at the end of a frame (their rectangles are known from the second frame).
//
// The draw callback is the body of one frame. By default it runs inside a borderless root window
// "##HarnessRoot" covering the display (Harness_Options::root_window = false leaves windows to the
// callback, as the application's own layout does). Only one harness may exist at a time (ImGui's
// current context and the probe are process-wide). The harness is not thread-safe; run it on the
// test's thread.
#pragma once
#include <SDL_scancode.h>
#include <imgui.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "libs/imgui/imgui_input.h"
#include "libs/imgui/probe.h"

namespace vantle {

struct Harness_Options {
    float width = 1280;
    float height = 800;
    float scale = 1.0f;               // effective UI scale for fonts and style
    float delta_time = 1.0f / 60.0f;  // seconds per frame
    bool real_fonts = true;           // false: ImGui's built-in font only (fast, no Hangul)
    bool root_window = true;
};

// One item as the probe saw it in the last frame.
struct Harness_Item {
    std::string label;
    Probe_Kind kind = Probe_Kind::Button;
    ImGuiID id = 0;
    ImVec2 min, max;
    bool enabled = true, hovered = false, active = false;
    bool result = false;  // what the widget returned (clicked, changed, open, selected)
    std::string window;
    ImVec2 center() const { return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2); }
    ImVec2 size() const { return ImVec2(max.x - min.x, max.y - min.y); }
};

// One run of glyphs drawn in the last frame: one line of one text, in one colour. Spaces between
// glyphs are restored from the pen advance; glyphs partly clipped by the CPU are dropped. Two texts
// drawn side by side on one baseline in one colour, less than eight spaces apart, read as one run
// (use harness_find_text_containing for such a part).
struct Harness_Text {
    std::string text;  // UTF-8
    ImVec2 min, max;   // bounding box of the glyph quads
    ImVec2 origin;     // the position the text was drawn at (pen start, top of the line)
    ImU32 color = 0;
    const ImFont* font = nullptr;
    std::string window;  // owner window of the draw list ("##Tooltip_00" for a tooltip)
};

// One vertex of the last frame's draw data that is not part of a glyph.
struct Harness_Vertex {
    ImVec2 pos;
    ImVec2 uv;
    ImU32 color = 0;
    ImTextureID texture = nullptr;
};

struct _Harness_Glyph {
    const ImFont* font;
    const ImFontGlyph* glyph;
};

struct Ui_Harness {
    Harness_Options options;
    ImGuiContext* context = nullptr;
    Ui_Probe probe;
    int frame_count = 0;

    // Input state applied at the start of each frame.
    ImVec2 mouse_pos = ImVec2(-FLT_MAX, -FLT_MAX);
    bool mouse_down[5] = {};
    float mouse_wheel = 0;
    bool keys_down[512] = {};
    bool key_ctrl = false, key_shift = false, key_alt = false, key_super = false;
    std::string typed_text;
    std::string clipboard;
    // SDL events as the program's loop queues them (harness_sdl_event). Once one was given, each
    // frame takes the keyboard and mouse from this queue, as the program does, and the fields above
    // no longer apply.
    Imgui_Input_Queue sdl_input;
    bool sdl_input_on = false;

    // Output of the last frame.
    std::vector<Harness_Item> items;
    std::vector<Harness_Text> texts;
    std::vector<Harness_Vertex> vertices;

    // Internals.
    std::vector<Harness_Item> _frame_items;
    std::unordered_map<unsigned long long, _Harness_Glyph> _glyphs;
    const void* _glyphs_atlas_pixels = nullptr;

    Ui_Harness() = default;
    Ui_Harness(const Ui_Harness&) = delete;
    Ui_Harness& operator=(const Ui_Harness&) = delete;
    ~Ui_Harness();
};

using Harness_Draw = std::function<void()>;

// Creates the context, builds the fonts (theme_build_font_atlas at options.scale), applies the
// style (theme_apply_style), maps the keys like the SDL backend and installs the probe.
void harness_init(Ui_Harness& h, const Harness_Options& options = {});
// Destroys the context, removes the probe and runs theme_shutdown; also run by the destructor.
void harness_shutdown(Ui_Harness& h);
// Rebuilds the fonts and style at another scale between frames.
void harness_set_scale(Ui_Harness& h, float scale);

// Runs one frame: applies the input, NewFrame, draw(), Render, then records items and output.
void harness_frame(Ui_Harness& h, const Harness_Draw& draw);
void harness_frames(Ui_Harness& h, int count, const Harness_Draw& draw);

// ---- Input (takes effect at the next frame) ---------------------------------------------------
void harness_mouse_move(Ui_Harness& h, ImVec2 pos);
void harness_mouse_button(Ui_Harness& h, int button, bool down);
void harness_mouse_wheel(Ui_Harness& h, float steps);
void harness_key(Ui_Harness& h, int scancode, bool down);  // io.KeysDown index = SDL scancode
void harness_mods(Ui_Harness& h, bool ctrl, bool shift, bool alt = false, bool super = false);
void harness_type(Ui_Harness& h, const char* utf8);  // AddInputCharactersUTF8 at the next frame
// Queues an SDL event for the program's input queue (see sdl_input); true from then on when
// harness_sdl_input_waiting says events still wait for a later frame.
void harness_sdl_event(Ui_Harness& h, const SDL_Event& event);
bool harness_sdl_input_waiting(const Ui_Harness& h);

// ---- Gestures (each runs frames) ---------------------------------------------------------------
// Moves onto the item found by `id` (running a frame first if it was not seen yet), presses and
// releases the button over three frames. Returns the item's result in the release frame: true
// when the widget reported a click. False when the item does not exist.
bool harness_click(Ui_Harness& h, const char* id, const Harness_Draw& draw, int button = 0);
// Clicks at a screen position (press and release over two frames after one frame of hover).
void harness_click_at(Ui_Harness& h, ImVec2 pos, const Harness_Draw& draw, int button = 0);
// Two clicks on the item within ImGui's double-click time; false when the item does not exist.
bool harness_double_click(Ui_Harness& h, const char* id, const Harness_Draw& draw);
// Presses at `from`, moves to `to` over `steps` frames, releases there (sliders, scrollbars).
void harness_drag(Ui_Harness& h, ImVec2 from, ImVec2 to, const Harness_Draw& draw, int steps = 4);
// Moves onto the item and runs `frames` frames; false when the item does not exist.
bool harness_hover(Ui_Harness& h, const char* id, const Harness_Draw& draw, int frames = 2);
// Key down for one frame, then up for one frame.
void harness_key_tap(Ui_Harness& h, int scancode, const Harness_Draw& draw);

// ---- Reading the last frame ---------------------------------------------------------------------
// The first item whose label equals `id`, or whose "##" suffix equals `id` when `id` starts with
// "##" (so "##QClearDone" finds "Clear done##QClearDone"). Null when none was placed.
const Harness_Item* harness_item(const Ui_Harness& h, const char* id);
std::vector<const Harness_Item*> harness_items(const Ui_Harness& h, const char* id);

// The first text run equal to `text`, or null; harness_find_text_containing matches a part.
const Harness_Text* harness_find_text(const Ui_Harness& h, const char* text);
const Harness_Text* harness_find_text_containing(const Ui_Harness& h, const char* part);
// Texts whose boxes lie inside the rectangle (a card, a button), in drawing order.
std::vector<const Harness_Text*> harness_texts_in_rect(const Ui_Harness& h, ImVec2 min, ImVec2 max);
// The texts drawn inside the item's rectangle joined by single spaces ("" when none or no item).
std::string harness_item_text(const Ui_Harness& h, const char* id);
// All texts drawn in tooltip windows, joined by newlines (empty when no tooltip showed).
std::string harness_tooltip_text(const Ui_Harness& h);
// True when a window of that name was drawn in the last frame.
bool harness_window_active(const Ui_Harness& h, const char* name);

// Distinct colours of the non-glyph vertices inside the rectangle (edges included).
std::vector<ImU32> harness_colors_in_rect(const Ui_Harness& h, ImVec2 min, ImVec2 max);
// Bounding box of the non-glyph vertices of exactly this colour; false when there are none.
bool harness_color_bounds(const Ui_Harness& h, ImU32 color, ImVec2* min, ImVec2* max);
int harness_count_color(const Ui_Harness& h, ImU32 color);

// Packs like the widgets do (channel x 255 + 0.5).
ImU32 harness_rgba(float r, float g, float b, float a = 1.0f);

}  // namespace vantle
