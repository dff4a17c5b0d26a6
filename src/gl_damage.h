// What part of the window a frame changes. The UI library rebuilds all of its geometry every
// frame, but a download's progress moves a bar and a few figures: a software renderer that
// shades the whole window for that spends tens of milliseconds of CPU a frame. Comparing this
// frame's geometry with the last one's gives the region whose pixels can differ; the renderer
// redraws only that region of a picture it keeps.
#pragma once
#include <vector>

#include "imgui.h"

namespace vantle {

// A region in framebuffer pixels, y downward as the UI has it; empty when x0 >= x1 or y0 >= y1.
struct Gl_Damage_Rect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// Where a frame differs: separate regions (four cards' bars and figures and the status line below
// them need not redraw everything between them); none when nothing changed.
inline constexpr int gl_damage_max_rects = 16;
struct Gl_Damage_Region {
    Gl_Damage_Rect rects[gl_damage_max_rects];
    int count = 0;
};

struct Gl_Damage_Cmd {
    ImVec4 clip;
    ImTextureID texture = nullptr;
    unsigned int elem_count = 0;
    unsigned int idx_offset = 0;
};

// One draw list as the last frame had it.
struct Gl_Damage_List {
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawIdx> indices;
    std::vector<Gl_Damage_Cmd> cmds;
};

struct Gl_Damage {
    std::vector<Gl_Damage_List> lists;
    ImVec2 display_pos, display_size, scale;
    int fb_w = 0, fb_h = 0;
    bool known = false;  // false: the next frame is drawn whole
};

// The regions of a fb_w x fb_h framebuffer that this frame's draw data may paint differently from
// the last frame's (all of it for a first frame, a new size or after gl_damage_forget), then
// remembers this frame. The regions do not overlap.
Gl_Damage_Region gl_damage_update(Gl_Damage& damage, const ImDrawData& data, int fb_w, int fb_h);

// The picture the last frame left can no longer be trusted (a texture changed under it).
void gl_damage_forget(Gl_Damage& damage);

}  // namespace vantle
