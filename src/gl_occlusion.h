// Which parts of a frame's large fills stay hidden. The UI paints back to front: the window's
// background, then panels, cards, fields and buttons over it, each an opaque fill, so a software
// renderer shades about three and a half times the window's area for a whole frame, nearly all of
// it one-colour fills that a later fill paints over. A large fill is drawn here only in the parts
// of its bounds that no later opaque fill covers, when that hides most of it (each piece is one
// more draw for the driver to set up and keep), as a few scissored draws of the same triangles:
// every pixel that shows is shaded by the same triangles in the same order as before, so the frame
// comes out byte for byte the same.
#pragma once
#include <vector>

#include "gl_damage.h"
#include "imgui.h"

namespace vantle {

// One fill's triangles in a list's index buffer (within one command) and where it still shows.
struct Gl_Occlusion_Run {
    int list = 0, cmd = 0;
    unsigned idx_start = 0, idx_end = 0;
    Gl_Damage_Rect bounds;  // every pixel it may shade
    int first_piece = 0, piece_count = 0;  // into Gl_Occlusion::pieces; none: wholly hidden
};

// A fill that hides what is under it: pixels fully inside it, clipped as it is, from a moment in
// the draw order on (triangles drawn before it in the frame). The draw order is the commands'
// order, which need not be their indices' (the UI library moves a modal window's dimming to the
// front of its list).
struct Gl_Occluder {
    Gl_Damage_Rect rect;
    unsigned order = 0;
};

struct Gl_Occlusion {
    std::vector<Gl_Occlusion_Run> runs;   // in draw order (list, command, index); only fills mostly hidden
    std::vector<Gl_Damage_Rect> pieces;   // framebuffer pixels, rows downward; disjoint per run
    std::vector<Gl_Occluder> occluders;   // in draw order
};

// Fills worth splitting, and fills worth counting as cover, by the pixels of their bounds.
inline constexpr int gl_occlusion_min_run_area = 8192;
inline constexpr int gl_occlusion_min_cover_area = 1024;
// A fill's visible part in at most this many rectangles; past that the smaller covers are ignored.
inline constexpr int gl_occlusion_max_pieces = 16;

// Plans a frame of `data` on an fb_w x fb_h framebuffer. A fill is a fan of one command's
// triangles on the atlas's white pixel (`white_uv`, in `atlas`); it hides what is under it only when
// opaque: every vertex of one colour at full alpha, and the white texel itself opaque
// (`white_opaque`). With callbacks in the lists nothing is planned (they may draw anything).
void gl_occlusion_plan(Gl_Occlusion& plan, const ImDrawData& data, int fb_w, int fb_h, ImTextureID atlas,
                       ImVec2 white_uv, bool white_opaque);

// Frees the plan and the working storage the planning keeps between frames (an idle window).
void gl_occlusion_drop(Gl_Occlusion& plan);

// The parts of `rect` that the plan's occluders leave visible when it is drawn before all of them
// (the background), appended to `out`: disjoint, and at most gl_occlusion_max_pieces of them (then
// covering more than shows).
void gl_occlusion_visible_under_all(const Gl_Occlusion& plan, Gl_Damage_Rect rect, std::vector<Gl_Damage_Rect>& out);

// Whether the atlas's pixels are fully opaque around `white_uv` (the texels a linear sample there
// reads), so that a fill drawn with it replaces what is under it.
bool gl_occlusion_white_is_opaque(const unsigned char* alpha8, int width, int height, ImVec2 white_uv);

}  // namespace vantle
