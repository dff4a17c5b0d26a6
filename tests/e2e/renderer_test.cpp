// The renderer on a real GL 3.3 context under a private Xvfb: filled shapes through the font
// atlas, a user texture, clipping, user callbacks, texture updates and the screenshot's row order.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <string>
#include <vector>

#include "gl_occlusion.h"
#include "gl_present.h"
#include "gl_renderer.h"
#include "imgui.h"
#include "libs/imgui/imgui_texture.h"
#include "theme.h"
#include "window.h"
#include "xvfb_session.h"

// In sanitizer builds the GL driver and libdbus keep allocations until exit (and the driver is
// unloaded, so they cannot be suppressed by name); memory errors still fail.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

using namespace vantle;
using namespace vantle_test;

constexpr int W = 320;
constexpr int H = 240;
const Rgb background = {14, 16, 21};

class Renderer : public ::testing::Test {
protected:
    Xvfb xvfb{"640x480x24"};
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    ImGuiContext* ui = nullptr;

    void SetUp() override {
        ASSERT_FALSE(xvfb.display.empty());
        setenv("DISPLAY", xvfb.display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window = SDL_CreateWindow("renderer test", 0, 0, W, H, SDL_WINDOW_OPENGL);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        context = SDL_GL_CreateContext(window);
        ASSERT_NE(context, nullptr) << SDL_GetError();
        SDL_GL_MakeCurrent(window, context);
        ASSERT_EQ(gl_load_procs(SDL_GL_GetProcAddress), 0);
        ui = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(W, H);
        io.DeltaTime = 1.0f / 60.0f;
        gl_init();
        ASSERT_NE(g_gl_renderer.program, 0u);
        ASSERT_NE(g_gl_renderer.font_texture, 0u);
        EXPECT_EQ(imgui_texture_gl_name(io.Fonts->TexID), g_gl_renderer.font_texture);
    }

    void TearDown() override {
        if (ui) {
            gl_shutdown();
            ImGui::DestroyContext(ui);
        }
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // Clears like the frame loop and draws whatever `draw` puts on the foreground list.
    template <typename Draw>
    void render(Draw draw) {
        ImGui::NewFrame();
        draw(ImGui::GetForegroundDrawList());
        ImGui::Render();
        g_gl.Viewport(0, 0, W, H);
        g_gl.ClearColor(0.055f, 0.063f, 0.082f, 1.0f);
        g_gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl_render_draw_data(ImGui::GetDrawData());
    }

    // Back-buffer pixel at (x, y) counted from the top, as the UI counts.
    Rgb pixel(int x, int y) {
        unsigned char p[3] = {};
        g_gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        g_gl.ReadBuffer(GL_BACK);
        g_gl.ReadPixels(x, H - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }
};

void expect_rgb(Rgb got, Rgb want, const char* where) { expect_rgb_near(got, want, 2, where); }

TEST_F(Renderer, DrawsShapesTexturesAndClipsByTheScissorBox) {
    const unsigned char green[4 * 4] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    uint32_t texture = gl_texture_create_rgba(green, 2, 2);
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(gl_texture_create_rgba(green, 0, 2), 0u);
    render([&](ImDrawList* dl) {
        dl->AddRectFilled(ImVec2(10, 10), ImVec2(50, 50), IM_COL32(255, 0, 0, 255));
        dl->AddImage(imgui_texture_id(texture), ImVec2(60, 10), ImVec2(100, 50));
        dl->PushClipRect(ImVec2(120, 10), ImVec2(140, 50));
        dl->AddRectFilled(ImVec2(110, 10), ImVec2(160, 50), IM_COL32(0, 0, 255, 255));
        dl->PopClipRect();
        dl->AddRectFilled(ImVec2(10, 200), ImVec2(30, 220), IM_COL32(255, 255, 255, 128));
    });
    expect_rgb(pixel(30, 30), {255, 0, 0}, "filled rectangle");
    expect_rgb(pixel(80, 30), {0, 255, 0}, "user texture");
    expect_rgb(pixel(130, 30), {0, 0, 255}, "inside the clip rectangle");
    expect_rgb(pixel(115, 30), background, "clipped on the left");
    expect_rgb(pixel(150, 30), background, "clipped on the right");
    expect_rgb(pixel(5, 5), background, "outside everything");
    // Half-transparent white over the background: source-alpha blending.
    expect_rgb(pixel(20, 210), {(255 + 14) / 2, (255 + 16) / 2, (255 + 21) / 2}, "blended");

    const unsigned char magenta[4 * 4] = {255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255};
    gl_texture_update_rgba(texture, magenta, 2, 2);
    render([&](ImDrawList* dl) { dl->AddImage(imgui_texture_id(texture), ImVec2(60, 10), ImVec2(100, 50)); });
    expect_rgb(pixel(80, 30), {255, 0, 255}, "updated texture");
    gl_texture_delete(texture);
}

int g_callback_calls = 0;

TEST_F(Renderer, UserCallbacksRunInsteadOfDrawing) {
    g_callback_calls = 0;
    render([](ImDrawList* dl) {
        dl->AddRectFilled(ImVec2(10, 10), ImVec2(50, 50), IM_COL32(255, 0, 0, 255));
        dl->AddCallback([](const ImDrawList*, const ImDrawCmd*) { g_callback_calls++; }, nullptr);
        dl->AddRectFilled(ImVec2(60, 10), ImVec2(100, 50), IM_COL32(0, 0, 255, 255));
    });
    EXPECT_EQ(g_callback_calls, 1);
    expect_rgb(pixel(30, 30), {255, 0, 0}, "before the callback");
    expect_rgb(pixel(80, 30), {0, 0, 255}, "after the callback");
}

TEST_F(Renderer, ScreenshotIsWrittenTopDownIntoANewFolder) {
    Temp_Dir dir;
    render([](ImDrawList* dl) {
        dl->AddRectFilled(ImVec2(0, 0), ImVec2(20, 20), IM_COL32(255, 0, 0, 255));
        dl->AddRectFilled(ImVec2(W - 20, H - 20), ImVec2(W, H), IM_COL32(0, 0, 255, 255));
    });
    const std::string path = dir.path + "/a/b/shot.png";
    gl_save_screenshot_png(path, W, H);
    Picture shot;
    const bool rgb = load_png(path, shot);  // false also when the picture has an alpha channel
    ASSERT_FALSE(shot.rgb.empty());
    EXPECT_EQ(shot.width, W);
    EXPECT_EQ(shot.height, H);
    EXPECT_TRUE(rgb) << "channels";
    expect_rgb(shot.at(5, 5), {255, 0, 0}, "top-left stays top-left");
    expect_rgb(shot.at(W - 5, H - 5), {0, 0, 255}, "bottom-right stays bottom-right");
    expect_rgb(shot.at(W / 2, H / 2), background, "middle");
}

// Frames with changes: a growing bar, a figure gaining a digit (what follows it shifts), a hover
// colour, something gone, far-apart changes at once, and a picture whose pixels change under the
// same texture (from frame 12 on).
void changing_frame(int i, uint32_t texture) {
    ImGui::NewFrame();
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    dl->AddRectFilled(ImVec2(10, 10), ImVec2(310, 60), IM_COL32(40, 44, 52, 255), 6.0f);
    dl->AddRectFilled(ImVec2(20, 20), ImVec2(20 + 25.0f * float(i % 11), 30), IM_COL32(60, 200, 120, 255));
    const std::string figure = std::to_string(i * 7 % 13) + "." + std::to_string(i % 10) + "%";
    dl->AddText(ImVec2(20, 36), IM_COL32(230, 230, 230, 255), figure.c_str());
    dl->AddText(ImVec2(120, 36), IM_COL32(150, 150, 160, 255), "of 413.6 MB");
    if (i % 3 != 2) dl->AddCircleFilled(ImVec2(290, 35), 8.0f, IM_COL32(250, 90, 80, 255));
    dl->AddRectFilled(ImVec2(10, 200), ImVec2(150, 230), i % 2 ? IM_COL32(80, 80, 200, 255) : IM_COL32(90, 90, 90, 255));
    dl->AddImage(imgui_texture_id(texture), ImVec2(250, 180), ImVec2(300, 230));
    ImGui::Render();
}

const unsigned char k_green[4 * 4] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
const unsigned char k_blue[4 * 4] = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};

std::vector<unsigned char> back_buffer_pixels(int w = W, int h = H) {
    std::vector<unsigned char> p(size_t(w) * size_t(h) * 3);
    g_gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    g_gl.ReadBuffer(GL_BACK);
    g_gl.ReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, p.data());
    return p;
}

// Pixels of the w x h window at the screen's corner that differ from the back buffer, looked at
// until none do (the X server takes a copy in its own time) or for 5 s.
size_t window_differs_from_back_buffer(const std::string& display, const std::string& dir, int w, int h) {
    const std::vector<unsigned char> held = back_buffer_pixels(w, h);  // rows from the bottom
    const std::string shot = dir + "/window.png";
    const std::string crop = std::to_string(w) + "x" + std::to_string(h) + "+0+0";
    size_t differ = 0;
    for (int look = 0; look < 50; ++look) {
        if (run_program({"import", "-window", "root", "-crop", crop, shot}, {"DISPLAY=" + display}, dir, 60).exit_code != 0)
            return size_t(-1);
        Picture seen;
        if (!load_png(shot, seen) || seen.width != w || seen.height != h) return size_t(-1);
        differ = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = &held[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * 3];
                const Rgb s = seen.at(x, y);
                if (s.r != p[0] || s.g != p[1] || s.b != p[2]) ++differ;
            }
        if (differ == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return differ;
}

// The frame loop's drawing redraws only what changed, in a picture it keeps or in place in a back
// buffer that is never swapped; each frame must come out exactly as drawing it whole would.
TEST_F(Renderer, FramesRedrawnInPartMatchTheWholeDrawingEveryFrame) {
    const ImVec4 back(0.055f, 0.063f, 0.082f, 1.0f);
    for (bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "kept picture");
        const uint32_t texture = gl_texture_create_rgba(k_green, 2, 2);
        gl_forget_frame();
        for (int i = 0; i < 24; ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            if (i == 12) gl_texture_update_rgba(texture, k_blue, 2, 2);
            changing_frame(i, texture);
            const Gl_Damage_Rect changed = gl_render_frame(ImGui::GetDrawData(), back, in_place);
            const std::vector<unsigned char> partly = back_buffer_pixels();
            EXPECT_EQ(g_gl_renderer.canvas_fbo != 0, !in_place);
            if (in_place && i > 0 && i != 12) {
                // Only the changing middle: not the corners, which stay the same every frame.
                EXPECT_GT(changed.x0, 0);
                EXPECT_LT(changed.y1, H);
            }
            gl_forget_frame();
            gl_render_frame(ImGui::GetDrawData(), back, in_place);
            const std::vector<unsigned char> whole = back_buffer_pixels();
            ASSERT_TRUE(partly == whole);
            if (!in_place) SDL_GL_SwapWindow(window);  // the back buffer holds nothing after this
        }
        expect_rgb(pixel(275, 205), {0, 0, 255}, "the picture's new pixels");
        expect_rgb(pixel(5, 100), background, "the background");
        gl_texture_delete(texture);
    }
}

// Under Xvfb the GL driver is a software one with GLX_MESA_copy_sub_buffer: frames are drawn in
// place and only their changed part is copied to the window, which must then show each frame as
// the back buffer holds it: after the window lost its pixels, and after it grew or shrank (the
// driver takes a new size only at a swap).
TEST_F(Renderer, InPlaceFramesReachTheWindowInPart) {
    Gl_Present present;
    gl_present_start(present, window);
    ASSERT_TRUE(present.in_place) << "software GLX with copy_sub_buffer";
    const ImVec4 back(0.055f, 0.063f, 0.082f, 1.0f);
    const uint32_t texture = gl_texture_create_rgba(k_green, 2, 2);
    Temp_Dir dir;
    struct Step {
        int w, h;
        bool lost;
    } steps[] = {{W, H, false}, {W, H, false}, {W, H, false}, {W, H, true}, {W, H, false},
                 {W + 60, H + 40, false}, {W + 60, H + 40, false}, {W - 50, H - 60, false}, {W, H, false}};
    int i = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("frame " + std::to_string(i) + " at " + std::to_string(step.w) + "x" + std::to_string(step.h));
        int fb_w = 0, fb_h = 0;
        SDL_GL_GetDrawableSize(window, &fb_w, &fb_h);
        if (fb_w != step.w || fb_h != step.h) {
            SDL_SetWindowSize(window, step.w, step.h);
            for (int wait = 0; wait < 500 && (fb_w != step.w || fb_h != step.h); ++wait) {
                SDL_PumpEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                SDL_GL_GetDrawableSize(window, &fb_w, &fb_h);
            }
            ASSERT_EQ(fb_w, step.w);
            ASSERT_EQ(fb_h, step.h);
        }
        ImGui::GetIO().DisplaySize = ImVec2(float(step.w), float(step.h));
        if (step.lost) gl_present_lost(present);
        const bool whole = gl_present_prepare(present, window, step.w, step.h);
        EXPECT_EQ(whole, i == 0 || step.w != steps[i - 1].w || step.h != steps[i - 1].h);
        if (whole) gl_forget_frame();
        changing_frame(i, texture);
        const Gl_Damage_Rect changed = gl_render_frame(ImGui::GetDrawData(), back, true);
        EXPECT_TRUE(gl_present_frame(present, window, changed, step.w, step.h));
        EXPECT_EQ(window_differs_from_back_buffer(xvfb.display, dir.path, step.w, step.h), 0u);
        ++i;
    }
    ImGui::GetIO().DisplaySize = ImVec2(W, H);
    gl_texture_delete(texture);
}

// A window idle for a while gives back what the renderer keeps between frames: the kept picture
// (the frame after that makes a new one, drawn whole, and the frames after it are redrawn in part
// again) and the vertex buffers; drawing in place keeps the back buffer, which the window shows.
// Every frame of a run with a release now and then is byte-identical to the same frame of a run
// without one.
TEST_F(Renderer, FramesAfterAnIdleReleaseMatchTheRunWithout) {
    const ImVec4 back(0.055f, 0.063f, 0.082f, 1.0f);
    const uint32_t texture = gl_texture_create_rgba(k_green, 2, 2);
    for (bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "kept picture");
        auto run = [&](bool release) {
            std::vector<std::vector<unsigned char>> shots;
            gl_idle_release();
            gl_forget_frame();
            for (int i = 0; i < 12; ++i) {
                if (release && i % 4 == 3) {
                    EXPECT_TRUE(gl_idle_release_pending()) << "frame " << i;
                    gl_idle_release();
                    EXPECT_FALSE(gl_idle_release_pending()) << "frame " << i;
                    EXPECT_EQ(g_gl_renderer.canvas_fbo, 0u) << "frame " << i;
                    gl_idle_release();  // twice is harmless
                }
                changing_frame(i, texture);
                gl_render_frame(ImGui::GetDrawData(), back, in_place);
                EXPECT_TRUE(gl_idle_release_pending()) << "frame " << i;
                shots.push_back(back_buffer_pixels());
                if (!in_place) SDL_GL_SwapWindow(window);
            }
            return shots;
        };
        const auto kept = run(false);
        const auto released = run(true);
        ASSERT_EQ(kept.size(), released.size());
        for (size_t i = 0; i < kept.size(); ++i) EXPECT_TRUE(kept[i] == released[i]) << "frame " << i;
        expect_rgb(pixel(5, 100), background, "the background");
    }
    gl_texture_delete(texture);
    // The whole window's drawing still works after a release emptied the buffers.
    gl_idle_release();
    render([](ImDrawList* dl) { dl->AddRectFilled(ImVec2(10, 10), ImVec2(50, 50), IM_COL32(255, 0, 0, 255)); });
    expect_rgb(pixel(30, 30), {255, 0, 0}, "drawn after the release");
}

// A window of the UI library's own widgets, as the program's panels are made: nested panels and
// cards (rounded, bordered), buttons, text, a bar, a picture, a see-through fill over an opaque one,
// an opaque fill clipped small, and from frame 3 a modal window over a dimmed background (whose
// dimming the library draws first from the end of the modal's list).
void widget_frame(int i, uint32_t texture) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##root", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 6.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 4.0f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(30, 34, 44, 255));
    ImGui::BeginChild("##panel", ImVec2(0, 110), true);
    ImGui::Button("Paste");
    ImGui::SameLine();
    ImGui::Button(i % 2 ? "Inspect" : "Inspecting");
    ImGui::ProgressBar(float(i % 10) / 10.0f, ImVec2(-1, 0));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(44, 50, 64, 255));
    ImGui::BeginChild("##card", ImVec2(0, 0), true);
    ImGui::Image(imgui_texture_id(texture), ImVec2(40, 24));
    ImGui::SameLine();
    ImGui::Text("Frame %d of a card", i);
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::EndChild();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(ImVec2(10, 130), ImVec2(300, 200), IM_COL32(70, 60, 120, 255), 8.0f);
    dl->AddRectFilled(ImVec2(40, 140), ImVec2(200, 190), IM_COL32(250, 250, 250, 90), 4.0f);
    dl->PushClipRect(ImVec2(220, 150), ImVec2(260, 170));
    dl->AddRectFilled(ImVec2(0, 0), ImVec2(320, 240), IM_COL32(200, 90, 40, 255));
    dl->PopClipRect();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    if (i == 3) ImGui::OpenPopup("##modal");
    ImGui::SetNextWindowPos(ImVec2(60, 60));
    ImGui::SetNextWindowSize(ImVec2(200, 120));
    if (ImGui::BeginPopupModal("##modal", nullptr, ImGuiWindowFlags_NoDecoration)) {
        ImGui::Text("Settings");
        ImGui::Button("Save & Close");
        ImGui::EndPopup();
    }
    ImGui::End();
    ImGui::Render();
}

// A large fill is drawn only where no later opaque fill covers it: every frame, drawn whole or in
// part, must be byte-identical to drawing every fill whole, and the plan must leave out most of
// the fills' area.
TEST_F(Renderer, FillsLeftOutUnderLaterOnesChangeNoPixel) {
    ASSERT_TRUE(g_gl_renderer.white_opaque) << "the built-in atlas's white texel is opaque";
    theme_apply_style(1.0f);  // the program's colours: opaque windows, panels and buttons
    const ImVec4 back(0.055f, 0.063f, 0.082f, 1.0f);
    const uint32_t texture = gl_texture_create_rgba(k_green, 2, 2);
    for (bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "kept picture");
        gl_forget_frame();
        for (int i = 0; i < 10; ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            widget_frame(i, texture);
            g_gl_renderer.occlusion = true;
            gl_render_frame(ImGui::GetDrawData(), back, in_place);
            const std::vector<unsigned char> partly = back_buffer_pixels();
            gl_forget_frame();
            gl_render_frame(ImGui::GetDrawData(), back, in_place);
            const std::vector<unsigned char> whole = back_buffer_pixels();
            g_gl_renderer.occlusion = false;
            gl_forget_frame();
            gl_render_frame(ImGui::GetDrawData(), back, in_place);
            const std::vector<unsigned char> every_fill = back_buffer_pixels();
            ASSERT_TRUE(whole == every_fill);
            ASSERT_TRUE(partly == every_fill);
            if (!in_place) SDL_GL_SwapWindow(window);

            Gl_Occlusion plan;
            const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
            gl_occlusion_plan(plan, *ImGui::GetDrawData(), W, H, atlas->TexID, atlas->TexUvWhitePixel, true);
            long hidden = 0;
            for (const Gl_Occlusion_Run& run : plan.runs) {
                hidden += long(run.bounds.x1 - run.bounds.x0) * (run.bounds.y1 - run.bounds.y0);
                for (int p = run.first_piece; p < run.first_piece + run.piece_count; ++p) {
                    const Gl_Damage_Rect& c = plan.pieces[size_t(p)];
                    hidden -= long(c.x1 - c.x0) * (c.y1 - c.y0);
                }
            }
            EXPECT_GT(hidden, W * H / 3) << "the root window's fill is mostly covered";
        }
        g_gl_renderer.occlusion = true;
    }
    gl_texture_delete(texture);
}

// The window's program is built in a second context that is gone before the window draws with it.
TEST_F(Renderer, ProgramBuiltInAContextOfItsOwnDrawsInTheWindowsContext) {
    gl_shutdown();
    window_build_gl_program_apart(window, context);
    ASSERT_NE(g_gl_renderer.program, 0u);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), context);
    gl_init();
    render([](ImDrawList* dl) {
        dl->AddRectFilled(ImVec2(10, 10), ImVec2(50, 50), IM_COL32(255, 0, 0, 255));
        dl->AddText(ImVec2(60, 10), IM_COL32(255, 255, 255, 255), "W");
    });
    expect_rgb(pixel(30, 30), {255, 0, 0}, "filled rectangle");
    expect_rgb(pixel(5, 5), background, "outside");
    const ImVec4 back(0.055f, 0.063f, 0.082f, 1.0f);
    ImGui::NewFrame();
    ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(100, 20), ImVec2(140, 60), IM_COL32(0, 0, 255, 255));
    ImGui::Render();
    gl_render_frame(ImGui::GetDrawData(), back, false);
    expect_rgb(pixel(120, 40), {0, 0, 255}, "through the kept picture, top side up");
    expect_rgb(pixel(120, H - 40), background, "nothing at the bottom");
}

TEST_F(Renderer, ShutdownDeletesEverythingAndInitWorksAgain) {
    gl_shutdown();
    EXPECT_EQ(g_gl_renderer.program, 0u);
    EXPECT_EQ(g_gl_renderer.vao, 0u);
    EXPECT_EQ(g_gl_renderer.font_texture, 0u);
    EXPECT_EQ(ImGui::GetIO().Fonts->TexID, nullptr);
    // The frame loop re-initialises a renderer whose program is 0.
    gl_init();
    EXPECT_NE(g_gl_renderer.program, 0u);
    render([](ImDrawList* dl) { dl->AddRectFilled(ImVec2(10, 10), ImVec2(50, 50), IM_COL32(255, 0, 0, 255)); });
    expect_rgb(pixel(30, 30), {255, 0, 0}, "after re-initialisation");
}

}  // namespace
