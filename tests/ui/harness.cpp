// Headless UI test harness: context and fonts, the frame runner, input, gestures, and reading back
// items (through the probe) and texts and colours (from the draw lists).
#include "harness.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "libs/imgui/imgui_texture.h"
#include "theme.h"

namespace vantle {

namespace {

// Runs once per item the probe reports while the draw callback is active. Copies go into
// _frame_items rather than items, so a lookup made inside the callback still sees the previous
// complete frame until harness_frame swaps the two.
void _probe_report(void* user, const Probe_Item& item) {
    Ui_Harness* h = static_cast<Ui_Harness*>(user);
    Harness_Item out;
    out.label = item.label;
    out.kind = item.kind;
    out.id = item.id;
    out.min = item.min;
    out.max = item.max;
    out.enabled = item.enabled;
    out.hovered = item.hovered;
    out.active = item.active;
    out.result = item.result;
    out.window = item.window;
    h->_frame_items.push_back(std::move(out));
}

// The returned pointer belongs to the harness's string and stays good only until the clipboard is
// next changed. The setter stores null as an empty text.
const char* _get_clipboard(void* user) { return static_cast<Ui_Harness*>(user)->clipboard.c_str(); }
void _set_clipboard(void* user, const char* text) { static_cast<Ui_Harness*>(user)->clipboard = text ? text : ""; }

// The SDL2 backend of 1.86 maps ImGui's named keys to SDL scancodes; so does the harness.
void _map_keys(ImGuiIO& io) {
    // The values are indices into io.KeysDown, which harness_frame fills by scancode. A named key
    // without an entry here would not react to harness_key.
    io.KeyMap[ImGuiKey_Tab] = SDL_SCANCODE_TAB;
    io.KeyMap[ImGuiKey_LeftArrow] = SDL_SCANCODE_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = SDL_SCANCODE_RIGHT;
    io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
    io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
    io.KeyMap[ImGuiKey_PageUp] = SDL_SCANCODE_PAGEUP;
    io.KeyMap[ImGuiKey_PageDown] = SDL_SCANCODE_PAGEDOWN;
    io.KeyMap[ImGuiKey_Home] = SDL_SCANCODE_HOME;
    io.KeyMap[ImGuiKey_End] = SDL_SCANCODE_END;
    io.KeyMap[ImGuiKey_Insert] = SDL_SCANCODE_INSERT;
    io.KeyMap[ImGuiKey_Delete] = SDL_SCANCODE_DELETE;
    io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
    io.KeyMap[ImGuiKey_Space] = SDL_SCANCODE_SPACE;
    io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
    io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
    io.KeyMap[ImGuiKey_KeyPadEnter] = SDL_SCANCODE_KP_ENTER;
    io.KeyMap[ImGuiKey_A] = SDL_SCANCODE_A;
    io.KeyMap[ImGuiKey_C] = SDL_SCANCODE_C;
    io.KeyMap[ImGuiKey_V] = SDL_SCANCODE_V;
    io.KeyMap[ImGuiKey_X] = SDL_SCANCODE_X;
    io.KeyMap[ImGuiKey_Y] = SDL_SCANCODE_Y;
    io.KeyMap[ImGuiKey_Z] = SDL_SCANCODE_Z;
}

// Rebuilds the atlas for the current options; harness_init and harness_set_scale both come through
// here, before the next NewFrame.
void _build_fonts(Ui_Harness& h) {
    ImGuiIO& io = ImGui::GetIO();
    if (h.options.real_fonts) {
        theme_build_font_atlas(h.options.scale);
    } else {
        io.Fonts->Clear();
        io.Fonts->AddFontDefault();
        unsigned char* pixels;
        int w, hh;
        // Called for its side effect: it rasterises the atlas, which NewFrame requires. The
        // returned pixels are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &hh);
        // All four theme fonts point at the one built-in font, so widgets that ask for bold or
        // mono text still find a font.
        theme_font_regular = theme_font_bold = theme_font_title = theme_font_mono = io.Fonts->Fonts[0];
        io.FontDefault = theme_font_regular;
    }
    // Any non-zero id will do: nothing samples the texture.
    io.Fonts->SetTexID(imgui_texture_id(1));
    // The index holds pointers to fonts and glyphs of the old atlas. Dropping it here forces a
    // rebuild even if the new bitmap happens to get the old address.
    h._glyphs.clear();
    h._glyphs_atlas_pixels = nullptr;
}

// Packs the exact bits of both floats, u in the high half and v in the low: (0.5, 0.25) gives
// 0x3F0000003E800000. Exact comparison works because unclipped glyph vertices carry the glyph's
// own UVs unchanged.
unsigned long long _uv_key(float u, float v) {
    unsigned a, b;
    std::memcpy(&a, &u, 4);
    std::memcpy(&b, &v, 4);
    return ((unsigned long long)a << 32) | b;
}

void _index_glyphs(Ui_Harness& h) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    // The bitmap's address stands for the atlas version, so the walk over the glyphs is skipped
    // while it stays the same.
    if (h._glyphs_atlas_pixels == atlas->TexPixelsAlpha8 && !h._glyphs.empty()) return;
    h._glyphs.clear();
    // Invisible glyphs such as the space produce no quad and are left out. If two glyphs share a
    // UV corner, emplace keeps the first.
    for (const ImFont* font : atlas->Fonts)
        for (const ImFontGlyph& g : font->Glyphs)
            if (g.Visible) h._glyphs.emplace(_uv_key(g.U0, g.V0), _Harness_Glyph{font, &g});
    h._glyphs_atlas_pixels = atlas->TexPixelsAlpha8;
}

void _append_utf8(std::string& out, unsigned c) {
    // Room for the longest UTF-8 sequence, four bytes, and the terminator.
    char buf[5];
    out += ImTextCharToUtf8(buf, c);
}

// Glyph quads are written by ImFont::RenderText as four vertices (x0,y0) (x1,y0) (x1,y1) (x0,y1)
// whose UVs are exactly the glyph's; anything else in the list is a shape.
struct _Run_State {
    // Points into h.texts, so it is taken again after each push_back, which may move the vector.
    Harness_Text* run = nullptr;
    float pen_end = 0;  // where the next glyph's pen would start
    float baseline = 0;
    float scale = 1;
};

// Splits one draw list into text runs and loose vertices. It first finds each vertex's texture,
// then walks the vertices in order, turning glyph quads back into characters. The run state is
// local, so a run never continues from one draw list into another.
void _read_draw_list(Ui_Harness& h, const ImDrawList* list) {
    ImTextureID font_tex = ImGui::GetIO().Fonts->TexID;
    const ImDrawVert* v = list->VtxBuffer.Data;
    int n = list->VtxBuffer.Size;
    // A vertex does not know its texture, only the command that indexes it does. Vertices that no
    // command uses keep null and so are not read as glyphs unless the font texture is null too.
    std::vector<ImTextureID> texture(n, nullptr);
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
        if (cmd.UserCallback) continue;
        for (unsigned i = 0; i < cmd.ElemCount; i++) {
            // Indices count from the command's own base: index 5 with a VtxOffset of 1000 means
            // vertex 1005.
            unsigned idx = list->IdxBuffer[cmd.IdxOffset + i] + cmd.VtxOffset;
            if ((int)idx < n) texture[idx] = cmd.TextureId;
        }
    }
    _Run_State st;
    const char* owner = list->_OwnerName ? list->_OwnerName : "";
    for (int i = 0; i < n; i++) {
        if (texture[i] == font_tex && i + 3 < n) {
            auto it = h._glyphs.find(_uv_key(v[i].uv.x, v[i].uv.y));
            if (it != h._glyphs.end()) {
                const ImFontGlyph* g = it->second.glyph;
                const ImDrawVert* q = v + i;
                // One matching UV corner is not proof. The opposite UV corner must match too and
                // the sides must be upright; otherwise the vertex falls through and is stored as a
                // shape vertex.
                bool quad = q[2].uv.x == g->U1 && q[2].uv.y == g->V1 && q[1].pos.y == q[0].pos.y &&
                            q[3].pos.x == q[0].pos.x && q[2].pos.x == q[1].pos.x;
                if (quad) {
                    float gh = g->Y1 - g->Y0;
                    // The drawn height against the glyph's own gives the text scale: a glyph 10
                    // high drawn 20 high gives 2. A glyph without height counts as unscaled.
                    float scale = gh > 0 ? (q[2].pos.y - q[0].pos.y) / gh : 1.0f;
                    // Takes the glyph's left bearing back out: a quad at x = 103 with X0 = 1.5 and
                    // scale 2 means the pen stood at 100.
                    float pen = q[0].pos.x - g->X0 * scale;
                    // Y0 is measured from the top of the line, so this value is that top, and tall
                    // and short letters of one line agree on it.
                    float baseline = q[0].pos.y - g->Y0 * scale;
                    const ImFont* font = it->second.font;
                    const ImFontGlyph* space = font->FindGlyphNoFallback(' ');
                    float space_w = (space ? space->AdvanceX : font->FontSize * 0.3f) * scale;
                    // Colour and line must match, and the gap must stay under 8.5 spaces: with a
                    // space 4 wide, a gap of 33 joins and one of 34 starts a new run. The 0.75
                    // allows a small step back between glyphs. The font is not compared, so a
                    // joined run keeps the font of its first glyph.
                    bool joins = st.run && st.run->color == q[0].col && std::fabs(baseline - st.baseline) < 0.5f &&
                                 pen >= st.pen_end - 0.75f && pen - st.pen_end < space_w * 8.5f;
                    if (!joins) {
                        h.texts.push_back(Harness_Text{});
                        st.run = &h.texts.back();
                        st.run->min = q[0].pos;
                        st.run->origin = ImVec2(pen, q[0].pos.y - g->Y0 * scale);
                        st.run->max = q[2].pos;
                        st.run->color = q[0].col;
                        st.run->font = font;
                        st.run->window = owner;
                    } else if (space_w > 0) {
                        // The gap is rounded to whole spaces: 9 over a width of 4 is 2.25, so two
                        // are added. A slightly negative gap adds none.
                        int spaces = (int)std::lround((pen - st.pen_end) / space_w);
                        for (int k = 0; k < spaces; k++) st.run->text.push_back(' ');
                    }
                    _append_utf8(st.run->text, g->Codepoint);
                    // Only the box grows; origin stays at the first glyph's pen.
                    st.run->min = ImVec2(std::min(st.run->min.x, q[0].pos.x), std::min(st.run->min.y, q[0].pos.y));
                    st.run->max = ImVec2(std::max(st.run->max.x, q[2].pos.x), std::max(st.run->max.y, q[2].pos.y));
                    st.pen_end = pen + g->AdvanceX * scale;
                    st.baseline = baseline;
                    // Together with the loop's own step this passes all four vertices, so none of
                    // them is recorded as a shape.
                    i += 3;
                    continue;
                }
            }
        }
        h.vertices.push_back(Harness_Vertex{v[i].pos, v[i].uv, v[i].col, texture[i]});
    }
}

void _read_draw_data(Ui_Harness& h) {
    // Cleared before the null check, so a frame without draw data reads as empty instead of
    // showing older output.
    h.texts.clear();
    h.vertices.clear();
    ImDrawData* data = ImGui::GetDrawData();
    if (!data) return;
    _index_glyphs(h);
    for (int i = 0; i < data->CmdListsCount; i++) _read_draw_list(h, data->CmdLists[i]);
}

// The item, running a frame first when it was not seen yet; null when it still does not exist.
const Harness_Item* _item_after_frame(Ui_Harness& h, const char* id, const Harness_Draw& draw) {
    // The result points into h.items, so callers take what they need from it, such as the centre,
    // before running another frame.
    if (!harness_item(h, id)) harness_frame(h, draw);
    return harness_item(h, id);
}

// The suffix starts at the first "##" in the label: "Save##A##B" is found by "##A##B" but not by
// "##B". An id without a leading "##" has to equal the whole label.
bool _label_matches(const std::string& label, const char* id) {
    if (label == id) return true;
    if (std::strncmp(id, "##", 2) != 0) return false;
    size_t at = label.find("##");
    return at != std::string::npos && label.compare(at, std::string::npos, id) == 0;
}

}  // namespace

Ui_Harness::~Ui_Harness() { harness_shutdown(*this); }

void harness_init(Ui_Harness& h, const Harness_Options& options) {
    // Allows a second init on the same harness without leaking the first context.
    harness_shutdown(h);
    h.options = options;
    h.context = ImGui::CreateContext();
    ImGui::SetCurrentContext(h.context);
    ImGuiIO& io = ImGui::GetIO();
    // Without these names ImGui keeps no settings or log file, so one run cannot influence the
    // next.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.DisplaySize = ImVec2(options.width, options.height);
    io.DeltaTime = options.delta_time;
    io.BackendPlatformName = "vantle_ui_harness";
    io.GetClipboardTextFn = _get_clipboard;
    io.SetClipboardTextFn = _set_clipboard;
    // ImGui and the probe keep this address, so the harness must stay where it is until shutdown;
    // its copying is deleted for that reason too.
    io.ClipboardUserData = &h;
    _map_keys(io);
    _build_fonts(h);
    theme_apply_style(options.scale);
    h.probe.report = _probe_report;
    h.probe.user = &h;
    probe_install(&h.probe);
}

void harness_shutdown(Ui_Harness& h) {
    // Makes repeated calls harmless, including the destructor's after an explicit shutdown.
    if (!h.context) return;
    // Removes the probe only while it is still this harness's, so one installed by someone else is
    // left in place.
    if (g_ui_probe == &h.probe) probe_install(nullptr);
    ImGui::DestroyContext(h.context);
    h.context = nullptr;
    theme_shutdown();
    // The context owned the atlas, so these globals and the glyph index below would otherwise
    // point at freed fonts.
    theme_font_regular = theme_font_bold = theme_font_title = theme_font_mono = nullptr;
    h.items.clear();
    h.texts.clear();
    h.vertices.clear();
    h._glyphs.clear();
}

void harness_set_scale(Ui_Harness& h, float scale) {
    // Stored first because _build_fonts reads the scale from the options.
    h.options.scale = scale;
    _build_fonts(h);
    theme_apply_style(scale);
}

void harness_frame(Ui_Harness& h, const Harness_Draw& draw) {
    ImGui::SetCurrentContext(h.context);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(h.options.width, h.options.height);
    io.DeltaTime = h.options.delta_time;
    if (h.sdl_input_on) {
        imgui_input_frame(h.sdl_input);
    } else {
        // The whole input state is written each frame, so a button or key stays down until the
        // test releases it.
        io.MousePos = h.mouse_pos;
        for (int i = 0; i < 5; i++) io.MouseDown[i] = h.mouse_down[i];
        io.MouseWheel = h.mouse_wheel;
        for (int i = 0; i < 512; i++) io.KeysDown[i] = h.keys_down[i];
        io.KeyCtrl = h.key_ctrl;
        io.KeyShift = h.key_shift;
        io.KeyAlt = h.key_alt;
        io.KeySuper = h.key_super;
        if (!h.typed_text.empty()) io.AddInputCharactersUTF8(h.typed_text.c_str());
    }
    // Typed text and wheel steps are one-time input, unlike held keys; left in place they would
    // repeat in the next frame.
    h.typed_text.clear();
    h.mouse_wheel = 0;

    h._frame_items.clear();
    ImGui::NewFrame();
    if (h.options.root_window) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("##HarnessRoot", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoBringToFrontOnFocus);
    }
    // An empty callback is allowed and gives a frame without content; calling it unchecked would
    // throw.
    if (draw) draw();
    if (h.options.root_window) ImGui::End();
    ImGui::Render();
    // Publishes the finished frame. Item pointers taken earlier now refer to the buffer that the
    // next frame clears, so look items up again after each frame.
    h.items.swap(h._frame_items);
    // Has to follow Render, which is what produces the draw data.
    _read_draw_data(h);
    h.frame_count++;
}

void harness_frames(Ui_Harness& h, int count, const Harness_Draw& draw) {
    for (int i = 0; i < count; i++) harness_frame(h, draw);
}

void harness_mouse_move(Ui_Harness& h, ImVec2 pos) { h.mouse_pos = pos; }

void harness_sdl_event(Ui_Harness& h, const SDL_Event& event) {
    h.sdl_input_on = true;
    imgui_input_push(h.sdl_input, event);
}

bool harness_sdl_input_waiting(const Ui_Harness& h) { return !h.sdl_input.pending.empty(); }

void harness_mouse_button(Ui_Harness& h, int button, bool down) {
    // A button outside 0 to 4 is ignored instead of writing past the array; harness_key guards its
    // scancodes the same way.
    if (button >= 0 && button < 5) h.mouse_down[button] = down;
}

// Adds up until the next frame: two calls with 1 scroll by 2.
void harness_mouse_wheel(Ui_Harness& h, float steps) { h.mouse_wheel += steps; }

void harness_key(Ui_Harness& h, int scancode, bool down) {
    if (scancode >= 0 && scancode < 512) h.keys_down[scancode] = down;
}

void harness_mods(Ui_Harness& h, bool ctrl, bool shift, bool alt, bool super) {
    h.key_ctrl = ctrl;
    h.key_shift = shift;
    h.key_alt = alt;
    h.key_super = super;
}

void harness_type(Ui_Harness& h, const char* utf8) { h.typed_text += utf8 ? utf8 : ""; }

bool harness_click(Ui_Harness& h, const char* id, const Harness_Draw& draw, int button) {
    const Harness_Item* item = _item_after_frame(h, id, draw);
    if (!item) return false;
    harness_click_at(h, item->center(), draw, button);
    // The frames just run have replaced the items, so the old pointer must not be read. An item
    // that is gone by the release frame gives false.
    item = harness_item(h, id);
    return item && item->result;
}

// Press and release need a frame each because the fields hold state, not events: set both before
// one frame and only the release would be seen.
void harness_click_at(Ui_Harness& h, ImVec2 pos, const Harness_Draw& draw, int button) {
    harness_mouse_move(h, pos);
    harness_frame(h, draw);
    harness_mouse_button(h, button, true);
    harness_frame(h, draw);
    harness_mouse_button(h, button, false);
    harness_frame(h, draw);
}

bool harness_double_click(Ui_Harness& h, const char* id, const Harness_Draw& draw) {
    const Harness_Item* item = _item_after_frame(h, id, draw);
    if (!item) return false;
    harness_mouse_move(h, item->center());
    harness_frame(h, draw);
    // Both presses hit the same point two frames apart, about 0.033 s at the default time step,
    // well within ImGui's default double-click time of 0.3 s. A much larger delta_time would break
    // this.
    for (int i = 0; i < 2; i++) {
        harness_mouse_button(h, 0, true);
        harness_frame(h, draw);
        harness_mouse_button(h, 0, false);
        harness_frame(h, draw);
    }
    return true;
}

void harness_drag(Ui_Harness& h, ImVec2 from, ImVec2 to, const Harness_Draw& draw, int steps) {
    harness_mouse_move(h, from);
    harness_frame(h, draw);
    harness_mouse_button(h, 0, true);
    harness_frame(h, draw);
    // With zero or fewer steps the pointer would never reach the target. Going from 0 to 100 in 4
    // steps visits 25, 50, 75 and 100, and the release gets its own frame there.
    steps = std::max(steps, 1);
    for (int i = 1; i <= steps; i++) {
        float t = (float)i / steps;
        harness_mouse_move(h, ImVec2(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t));
        harness_frame(h, draw);
    }
    harness_mouse_button(h, 0, false);
    harness_frame(h, draw);
}

bool harness_hover(Ui_Harness& h, const char* id, const Harness_Draw& draw, int frames) {
    const Harness_Item* item = _item_after_frame(h, id, draw);
    if (!item) return false;
    harness_mouse_move(h, item->center());
    harness_frames(h, frames, draw);
    return true;
}

void harness_key_tap(Ui_Harness& h, int scancode, const Harness_Draw& draw) {
    harness_key(h, scancode, true);
    harness_frame(h, draw);
    harness_key(h, scancode, false);
    harness_frame(h, draw);
}

const Harness_Item* harness_item(const Ui_Harness& h, const char* id) {
    for (const Harness_Item& item : h.items)
        if (_label_matches(item.label, id)) return &item;
    return nullptr;
}

std::vector<const Harness_Item*> harness_items(const Ui_Harness& h, const char* id) {
    std::vector<const Harness_Item*> out;
    for (const Harness_Item& item : h.items)
        if (_label_matches(item.label, id)) out.push_back(&item);
    return out;
}

const Harness_Text* harness_find_text(const Ui_Harness& h, const char* text) {
    for (const Harness_Text& t : h.texts)
        if (t.text == text) return &t;
    return nullptr;
}

const Harness_Text* harness_find_text_containing(const Ui_Harness& h, const char* part) {
    for (const Harness_Text& t : h.texts)
        if (t.text.find(part) != std::string::npos) return &t;
    return nullptr;
}

std::vector<const Harness_Text*> harness_texts_in_rect(const Ui_Harness& h, ImVec2 min, ImVec2 max) {
    // The box must lie wholly inside, with half a pixel of slack for rounding: a text starting at
    // 99.6 still counts for an edge at 100. A text that sticks out further is left out.
    std::vector<const Harness_Text*> out;
    for (const Harness_Text& t : h.texts)
        if (t.min.x >= min.x - 0.5f && t.min.y >= min.y - 0.5f && t.max.x <= max.x + 0.5f && t.max.y <= max.y + 0.5f)
            out.push_back(&t);
    return out;
}

std::string harness_item_text(const Ui_Harness& h, const char* id) {
    const Harness_Item* item = harness_item(h, id);
    if (!item) return std::string();
    std::string out;
    // Selects by position only, so text that something else draws over the item's rectangle is
    // included.
    for (const Harness_Text* t : harness_texts_in_rect(h, item->min, item->max)) {
        if (!out.empty()) out += ' ';
        out += t->text;
    }
    return out;
}

std::string harness_tooltip_text(const Ui_Harness& h) {
    std::string out;
    for (const Harness_Text& t : h.texts) {
        // Searching backwards from position 0 can only match at the start, which makes this a
        // prefix test.
        if (t.window.rfind("##Tooltip_", 0) != 0) continue;
        if (!out.empty()) out += '\n';
        out += t.text;
    }
    return out;
}

bool harness_window_active(const Ui_Harness& h, const char* name) {
    ImGui::SetCurrentContext(h.context);
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    // ImGui keeps a window's record after it stops being drawn, so finding it is not enough;
    // Active tells whether it was submitted in the last frame.
    return w && w->Active;
}

std::vector<ImU32> harness_colors_in_rect(const Ui_Harness& h, ImVec2 min, ImVec2 max) {
    std::vector<ImU32> out;
    for (const Harness_Vertex& v : h.vertices) {
        // Looks at vertices, not filled area: a background whose corners all lie outside the
        // rectangle is not reported even though it covers it.
        if (v.pos.x < min.x || v.pos.y < min.y || v.pos.x > max.x || v.pos.y > max.y) continue;
        if (std::find(out.begin(), out.end(), v.color) == out.end()) out.push_back(v.color);
    }
    return out;
}

bool harness_color_bounds(const Ui_Harness& h, ImU32 color, ImVec2* min, ImVec2* max) {
    bool any = false;
    // Starts inverted so the first match sets both corners. Without a match the outputs stay
    // untouched, and either pointer may be null.
    ImVec2 lo(FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX);
    for (const Harness_Vertex& v : h.vertices) {
        if (v.color != color) continue;
        any = true;
        lo = ImVec2(std::min(lo.x, v.pos.x), std::min(lo.y, v.pos.y));
        hi = ImVec2(std::max(hi.x, v.pos.x), std::max(hi.y, v.pos.y));
    }
    if (any) {
        if (min) *min = lo;
        if (max) *max = hi;
    }
    return any;
}

int harness_count_color(const Ui_Harness& h, ImU32 color) {
    int n = 0;
    // Counts vertices, not shapes: a plain filled rectangle without rounding adds four.
    for (const Harness_Vertex& v : h.vertices) n += v.color == color;
    return n;
}

ImU32 harness_rgba(float r, float g, float b, float a) {
    // Sharing ImGui's own packing makes exact colour comparison possible: 0.5 becomes 0.5 * 255 +
    // 0.5 = 128.
    return ImGui::ColorConvertFloat4ToU32(ImVec4(r, g, b, a));
}

}  // namespace vantle
