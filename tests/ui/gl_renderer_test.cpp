// The renderer's arithmetic without a GPU: projection, framebuffer size and the scissor box with
// its y flip, plus the texture-identifier round trip.
#include <gtest/gtest.h>

#include "gl_renderer.h"
#include "libs/imgui/imgui_texture.h"

namespace vantle {
namespace {

// Does the matrix product by hand so no GL context is needed. Dividing by w compares what GL would
// see after its own divide, and the 1e-5 tolerance absorbs float rounding.
void expect_maps(const Gl_Mat4& m, float x, float y, float clip_x, float clip_y) {
    // Column-major: clip = M * (x, y, 0, 1).
    float cx = m.m[0] * x + m.m[4] * y + m.m[12];
    float cy = m.m[1] * x + m.m[5] * y + m.m[13];
    float cw = m.m[3] * x + m.m[7] * y + m.m[15];
    EXPECT_NEAR(cx / cw, clip_x, 1e-5);
    EXPECT_NEAR(cy / cw, clip_y, 1e-5);
}

TEST(GlProjection, MapsTheDisplayRectangleOntoClipSpace) {
    struct Row {
        const char* name;
        ImVec2 pos, size;
    } rows[] = {
        {"origin", {0, 0}, {1340, 980}},
        {"offset_display", {100, 50}, {800, 600}},
    };
    // The offset row catches a translation that ignores the display position: with x running from
    // 100 to 900 and y from 50 to 650, the centre (500, 350) must still land on (0, 0).
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Gl_Mat4 m = gl_projection_matrix(row.pos, row.size);
        const float L = row.pos.x, T = row.pos.y, R = L + row.size.x, B = T + row.size.y;
        expect_maps(m, L, T, -1, 1);  // top-left is up in GL
        expect_maps(m, R, B, 1, -1);
        expect_maps(m, (L + R) / 2, (T + B) / 2, 0, 0);
        // expect_maps ignores z, so the depth terms are checked directly: z is only negated, x
        // does not leak into it and there is no depth offset.
        EXPECT_FLOAT_EQ(m.m[10], -1.0f);
        EXPECT_FLOAT_EQ(m.m[2], 0.0f);
        EXPECT_FLOAT_EQ(m.m[14], 0.0f);
    }
}

// The kept picture holds the display's top row in GL row 0.
TEST(GlProjection, FromTopPutsTheTopRowFirst) {
    // Same rectangle as the offset row above, but only the sign of clip y changes: the top-left
    // (100, 50) now goes to (-1, -1) instead of (-1, 1).
    Gl_Mat4 m = gl_projection_matrix({100, 50}, {800, 600}, Gl_Rows::From_Top);
    expect_maps(m, 100, 50, -1, -1);
    expect_maps(m, 900, 650, 1, 1);
    expect_maps(m, 500, 350, 0, 0);
}

TEST(GlProjection, ColumnsAreTheDocumentedOnes) {
    Gl_Mat4 m = gl_projection_matrix({0, 0}, {200, 100});
    // Each group of four is one column. The scales are 2/200 = 0.01 and -2/100 = -0.02, and the
    // last column shifts by -1 and 1, so x = 200 gives 0.01 * 200 - 1 = 1. A transposed matrix
    // would fail here.
    const float expected[16] = {0.01f, 0, 0, 0, 0, -0.02f, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
    for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(m.m[i], expected[i]) << "element " << i;
}

TEST(GlFramebuffer, SizeIsTruncatedAndEmptyIsRefused) {
    struct Row {
        const char* name;
        ImVec2 size, scale;
        bool ok;
        int w, h;
    } rows[] = {
        {"unscaled", {1340, 980}, {1, 1}, true, 1340, 980},
        {"retina", {670, 490}, {2, 2}, true, 1340, 980},
        {"fractional_truncates", {100.9f, 50.5f}, {1.5f, 1.5f}, true, 151, 75},
        {"minimised_width", {0, 980}, {1, 1}, false, 0, 980},
        {"minimised_height", {1340, 0}, {1, 1}, false, 1340, 0},
        {"zero_scale", {1340, 980}, {0, 0}, false, 0, 0},
    };
    // Truncation comes after scaling: 100.9 * 1.5 = 151.35 gives 151, while truncating first would
    // give 150. A refused size still reports its numbers, such as 0 x 980.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starting from -1, a value no row expects, shows that both outputs are written even when
        // the function returns false.
        int w = -1, h = -1;
        EXPECT_EQ(gl_framebuffer_size(row.size, row.scale, w, h), row.ok);
        EXPECT_EQ(w, row.w);
        EXPECT_EQ(h, row.h);
    }
}

TEST(GlScissor, ProjectsClipRectanglesWithTheYFlip) {
    struct Row {
        const char* name;
        ImVec4 clip;
        ImVec2 pos, scale;
        int fb_h;
        bool drawn;
        Gl_Scissor box;
        // The default lets the flipped rows leave the order out; only the From_Top rows name it.
        Gl_Rows order = Gl_Rows::From_Bottom;
    } rows[] = {
        {"scale_2", {10, 20, 110, 70}, {0, 0}, {2, 2}, 800, true, {20, 660, 200, 100}},
        {"unscaled_full", {0, 0, 1340, 980}, {0, 0}, {1, 1}, 980, true, {0, 0, 1340, 980}},
        {"display_offset", {110, 60, 210, 160}, {100, 50}, {1, 1}, 600, true, {10, 490, 100, 100}},
        {"fractions_truncate", {10.7f, 20.2f, 50.9f, 40.6f}, {0, 0}, {1, 1}, 100, true, {10, 59, 40, 20}},
        {"beyond_framebuffer_not_clamped", {-10, -10, 2000, 1200}, {0, 0}, {1, 1}, 980, true, {-10, -220, 2010, 1210}},
        {"no_width", {50, 10, 50, 90}, {0, 0}, {1, 1}, 980, false, {}},
        {"no_height", {10, 50, 90, 50}, {0, 0}, {1, 1}, 980, false, {}},
        {"inverted", {90, 90, 10, 10}, {0, 0}, {1, 1}, 980, false, {}},
        {"left_of_and_above_origin", {-50, -50, -60, -60}, {0, 0}, {1, 1}, 980, false, {}},
        // Rows from the top (the kept picture): no flip.
        {"top_scale_2", {10, 20, 110, 70}, {0, 0}, {2, 2}, 800, true, {20, 40, 200, 100}, Gl_Rows::From_Top},
        {"top_display_offset", {110, 60, 210, 160}, {100, 50}, {1, 1}, 600, true, {10, 10, 100, 100}, Gl_Rows::From_Top},
        {"top_fractions_truncate", {10.7f, 20.2f, 50.9f, 40.6f}, {0, 0}, {1, 1}, 100, true, {10, 20, 40, 20},
         Gl_Rows::From_Top},
        {"top_no_height", {10, 50, 90, 50}, {0, 0}, {1, 1}, 980, false, {}, Gl_Rows::From_Top},
    };
    // The flip measures y from the bottom edge of the clip: in scale_2 the bottom is 70 * 2 = 140,
    // so y = 800 - 140 = 660, while top_scale_2 keeps the top, 20 * 2 = 40. Truncation follows the
    // flip: 100 - 40.6 = 59.4 gives 59.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Gl_Scissor box;
        // ASSERT ends the whole test on a mismatch, so a box that was not filled as expected is
        // never compared.
        ASSERT_EQ(gl_scissor_box(row.clip, row.pos, row.scale, row.fb_h, box, row.order), row.drawn);
        if (!row.drawn) continue;
        EXPECT_EQ(box.x, row.box.x);
        EXPECT_EQ(box.y, row.box.y);
        EXPECT_EQ(box.width, row.box.width);
        EXPECT_EQ(box.height, row.box.height);
    }
}

TEST(GlTextureId, GlNamesSurviveTheRoundTrip) {
    // The largest 32-bit value shows that no bits are lost or sign-extended on the way through the
    // pointer-sized identifier. Name 0 has to become the null identifier.
    for (uint32_t name : {0u, 1u, 7u, 65535u, 0xFFFFFFFFu}) {
        EXPECT_EQ(imgui_texture_gl_name(imgui_texture_id(name)), name);
    }
    EXPECT_EQ(imgui_texture_id(0), nullptr);
}

TEST(GlRenderer, AbsentDrawDataAndEmptyScreenshotsTouchNoGl) {
    // The procedure table is empty here: any GL call would crash.
    Gl_Procs empty;
    g_gl = empty;
    gl_render_draw_data(nullptr);
    ImDrawData minimised;
    // Marked valid so that the zero display size is what has to stop the draw.
    minimised.Valid = true;
    minimised.DisplaySize = ImVec2(0, 0);
    minimised.FramebufferScale = ImVec2(1, 1);
    gl_render_draw_data(&minimised);
    // Each call has one thing wrong: an empty path, a zero width, then a negative height. Passing
    // means reaching the end without a crash.
    gl_save_screenshot_png("", 100, 100);
    gl_save_screenshot_png("/nonexistent-folder-for-vantle/x.png", 0, 100);
    gl_save_screenshot_png("/nonexistent-folder-for-vantle/x.png", 100, -1);
    SUCCEED();
}

TEST(GlProcs, LoaderCountsMissingEntryPoints) {
    int asked = 0;
    // A lambda without captures can still use a static local, so the count reaches it through this
    // pointer.
    static int* counter = nullptr;
    counter = &asked;
    int missing = gl_load_procs([](const char* name) -> void* {
        ++*counter;
        // Only glClear resolves. The address 1 is merely compared with null and must never be
        // called.
        return std::string(name) == "glClear" ? reinterpret_cast<void*>(1) : nullptr;
    });
    // Written against the number of names asked for, so the test still holds when entry points are
    // added to the table.
    EXPECT_EQ(missing, asked - 1);
    EXPECT_NE(g_gl.Clear, nullptr);
    EXPECT_EQ(g_gl.Viewport, nullptr);
    // Removes the fake glClear address, so a later test in this process cannot call it.
    g_gl = Gl_Procs{};
}

}  // namespace
}  // namespace vantle
