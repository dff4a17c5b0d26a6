// A test page of every widget and icon in every style, English and Korean, drawn in a real SDL
// window with the GL renderer under a private Xvfb and saved as a screenshot
// (build/screenshots/widget_page_*.png) for a person to look at; a few pixels are checked.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <imgui_internal.h>

#include <cmath>
#include <memory>

#include "backends/imgui_impl_sdl.h"
#include "gl_renderer.h"
#include "i18n.h"
#include "libs/imgui/probe.h"
#include "platform_win.h"
#include "theme.h"
#include "thumbnail.h"
#include "ui_widgets.h"
#include "xvfb_session.h"

namespace {

using namespace vantle;
using namespace vantle_test;

// Item rectangles of the page, for pointing the mouse and checking pixels.
struct Page_Items {
    // Entries stay in drawing order and labels may repeat; find returns the first match. The
    // pointer it returns goes into this vector, so it is valid only until the next item is
    // recorded or the list is cleared.
    std::vector<std::pair<std::string, ImRect>> items;
    std::vector<std::string> hovered;
    const ImRect* find(const std::string& label) const {
        for (const auto& [l, r] : items)
            if (l == label) return &r;
        return nullptr;
    }
};

// Probe callback: user is the Page_Items pointer that render_page stores in its Ui_Probe. A
// hovered item goes into both lists, so its rectangle can be found as well as its hover state.
void _record(void* user, const Probe_Item& item) {
    Page_Items* page = static_cast<Page_Items*>(user);
    page->items.emplace_back(item.label, ImRect(item.min, item.max));
    if (item.hovered) page->hovered.emplace_back(item.label);
}

// The returned name is both the visible label and the tail of the widget ids: "##Btn" plus
// "Primary" gives "##BtnPrimary", which render_page and the pixel checks look up. Changing a name
// here breaks those lookups.
const char* style_name(Button_Style s) {
    switch (s) {
        case Button_Style::Neutral: return "Neutral";
        case Button_Style::Primary: return "Primary";
        case Button_Style::Selected: return "Selected";
        case Button_Style::Ghost: return "Ghost";
        case Button_Style::Danger: return "Danger";
        case Button_Style::Warning: return "Warning";
    }
    return "?";
}

// Indexed by the numeric value of Ui_Icon, so the order must follow that enum. A name too many
// fails to compile, but one too few leaves a null pointer that draw_icons would pass on to the
// text functions.
const char* icon_names[Ui_Icon_Count] = {"None",  "Dot",     "Clipboard", "Search",  "Plus",       "Minus",
                                         "Folder", "Download", "Audio",    "Sliders", "Gear",       "Play",
                                         "Pause", "Stop",    "Refresh",   "Close",   "Trash",      "Check",
                                         "Warning", "Up",     "Down",      "Left",    "Right",      "Log",
                                         "Info"};

// A font that is not loaded is null, and the current font is then kept. The push and the pop test
// the same condition so that the font stack stays balanced.
void heading(const char* text) {
    if (theme_font_bold) ImGui::PushFont(theme_font_bold);
    ImGui::TextUnformatted(text);
    if (theme_font_bold) ImGui::PopFont();
}

void draw_buttons(float s) {
    heading("Buttons  버튼");
    const Ui_Icon icons[] = {Ui_Icon::Clipboard, Ui_Icon::Plus, Ui_Icon::Check, Ui_Icon::Refresh, Ui_Icon::Trash,
                             Ui_Icon::Warning};
    // Each pass casts i to a style and draws one row, so the bound and the icons array must both
    // match the six styles named in style_name.
    for (int i = 0; i < 6; i++) {
        Button_Style st = (Button_Style)i;
        char id[64];
        std::snprintf(id, sizeof id, "##Btn%s", style_name(st));
        ui_button(id, style_name(st), icons[i], {120 * s, 0}, s, st, true, st == Button_Style::Primary, "Tooltip");
        // SameLine keeps the next widget on this row. None follows the last button of a pass,
        // which is what starts a new row for the next style.
        ImGui::SameLine(0, 8 * s);
        std::snprintf(id, sizeof id, "##BtnKo%s", style_name(st));
        ui_button(id, i18n_text(Korean, Btn_Quick_Add), icons[i], {}, s, st, true, true);
        ImGui::SameLine(0, 8 * s);
        std::snprintf(id, sizeof id, "##BtnOff%s", style_name(st));
        ui_button(id, "Disabled", Ui_Icon::None, {}, s, st, false);
        ImGui::SameLine(0, 8 * s);
        std::snprintf(id, sizeof id, "##Icon%s", style_name(st));
        ui_icon_button(id, icons[i], {30 * s, 30 * s}, s, st, style_name(st));
        ImGui::SameLine(0, 8 * s);
        std::snprintf(id, sizeof id, "##IconOff%s", style_name(st));
        ui_icon_button(id, icons[i], {30 * s, 30 * s}, s, st, nullptr, false);
        ImGui::SameLine(0, 8 * s);
        // One id buffer is refilled for every widget. The differing prefixes keep ids apart within
        // a row and the style name keeps them apart between rows.
        std::snprintf(id, sizeof id, "##Narrow%s", style_name(st));
        ui_button(id, "Too narrow for this", Ui_Icon::Folder, {70 * s, 0}, s, st);
    }
}

void draw_icons(float s) {
    heading("Icons  아이콘");
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 p = ImGui::GetCursorScreenPos();
    const float cell = 64 * s, row = 58 * s;
    for (int i = 1; i < Ui_Icon_Count; i++) {
        int col = (i - 1) % 12, line = (i - 1) / 12;
        ImVec2 c(p.x + col * cell + cell / 2, p.y + line * row + 18 * s);
        ui_draw_icon(dl, (Ui_Icon)i, c, 28 * s, theme_col_text);
        if (theme_font_mono) ImGui::PushFont(theme_font_mono);
        // Measured after the mono font is pushed, because the width has to be that of the font the
        // name is drawn in. Half of it is then subtracted to centre the name under the icon.
        ImVec2 ts = ImGui::CalcTextSize(icon_names[i]);
        dl->AddText(ImVec2(c.x - ts.x / 2, c.y + 20 * s), ui_pack_color(theme_col_text_disabled), icon_names[i]);
        if (theme_font_mono) ImGui::PopFont();
    }
    // Drawing through the draw list does not move the layout cursor, so Dummy reserves the space.
    // Two rows of twelve hold icons 1 to 24; more icons would need a taller block or they would
    // overlap what follows.
    ImGui::Dummy(ImVec2(12 * cell, 2 * row));
    // The same icons small and in the accent, as buttons use them.
    p = ImGui::GetCursorScreenPos();
    // The centre is offset by 7, half the icon size of 14, so the first icon starts flush with the
    // cursor. The step of 26 leaves a gap of 12.
    for (int i = 1; i < Ui_Icon_Count; i++)
        ui_draw_icon(dl, (Ui_Icon)i, ImVec2(p.x + (i - 1) * 26 * s + 7 * s, p.y + 7 * s), 14 * s, theme_col_accent);
    ImGui::Dummy(ImVec2(22 * 26 * s, 16 * s));
}

void draw_pills(float s) {
    heading("Pills and chips  상태 표시");
    // Colours are fractions of 255: this green is about (52, 211, 153).
    const ImVec4 green{0.204f, 0.827f, 0.6f, 1}, amber{0.984f, 0.749f, 0.141f, 1}, red{1, 0.231f, 0.306f, 1};
    const ImVec4 bg{0.086f, 0.098f, 0.133f, 1}, border{0.165f, 0.188f, 0.251f, 1};
    ui_status_pill("yt-dlp 2023.03.04##PillA", "yt-dlp 2023.03.04##PillA", green, theme_col_text, bg, border, 26 * s, s,
                   true, "Ready", true);
    ImGui::SameLine(0, 8 * s);
    ui_status_pill("##PillB", i18n_text(Korean, Pill_Ffmpeg_Missing), red, theme_col_text, bg, border, 26 * s, s, true,
                   nullptr, false);
    ImGui::SameLine(0, 8 * s);
    ui_status_pill("##PillC", i18n_text(English, Pill_Ytdlp_Probing), amber, theme_col_text, bg, border, 26 * s, s,
                   false, nullptr, true);
    ImGui::SameLine(0, 16 * s);
    // Static, so the two values outlive a single frame instead of being set again on each draw.
    static bool on = true, off = false;
    ui_toggle_chip("##ChipOn", i18n_text(English, Toggle_Clipboard_On), on, 26 * s, s, green, nullptr);
    ImGui::SameLine(0, 8 * s);
    ui_toggle_chip("##ChipOff", i18n_text(Korean, Toggle_Match_Source), off, 26 * s, s, green, nullptr);
}

void draw_progress(float s) {
    heading("Progress  진행률");
    const ImVec4 accent = theme_col_accent, green{0.204f, 0.827f, 0.6f, 1};
    struct Bar { float f; bool ind, pulse; ImVec4 c; };
    // The small fractions test the thin end: in a bar 160 wide, 0.001 is 0.16 pixels and 0.01 is
    // 1.6 pixels at scale 1. The last two entries have fraction 0 and set one flag each.
    const Bar bars[] = {{0, false, false, accent},    {0.001f, false, false, accent}, {0.01f, false, false, accent},
                        {0.45f, false, false, accent}, {1, false, false, green},      {0, true, false, accent},
                        {0, false, true, green}};
    ImVec2 p = ImGui::GetCursorScreenPos();
    // A step of 170 for a width of 160 leaves gaps of 10. The seventh bar ends at 6 * 170 + 160 =
    // 1180 from the cursor, inside the 1340 wide window. The bound of 7 must match the bars array.
    for (int i = 0; i < 7; i++) ui_progress_bar(ImVec2(p.x + i * 170 * s, p.y), ImVec2(160 * s, 8 * s), bars[i].f, bars[i].c, s, bars[i].ind, bars[i].pulse);
    ImGui::Dummy(ImVec2(7 * 170 * s, 10 * s));
}

void draw_sparklines(float s) {
    heading("Sparklines  속도 그래프");
    static float live[60];
    // Refilled on each frame from the index alone, so the curve is the same in every frame and
    // every run. Values stay between 0.5 and 4.7: 2 plus or minus 1.5, plus at most 6 * 0.2.
    for (int i = 0; i < 60; i++) live[i] = 2.0f + 1.5f * std::sin(i * 0.3f) + (i % 7) * 0.2f;
    const float tiny[] = {0.001f, 0.005f, 0.002f, 0.004f};
    const float one[] = {3.0f};
    const float zero[] = {0, 0, 0};
    ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 size(230 * s, 70 * s);
    struct Case { const float* v; int n; double speed; bool down; App_Language lang; };
    // The count beside each array must equal its length, since the widget receives only a pointer
    // and that count. The short arrays cover very small values, a single sample and a series with
    // no peak above zero.
    const Case cases[] = {{live, 60, 3.4 * 1048576, true, English}, {live, 60, 0, false, Korean},
                          {tiny, 4, 0, false, English},            {one, 1, 0, false, English},
                          {zero, 3, 0, false, Korean}};
    for (int i = 0; i < 5; i++) {
        // The sparkline call takes no id, so the loop index on the ImGui id stack tells the five
        // graphs apart.
        ImGui::PushID(i);
        ui_speed_sparkline(ImVec2(p.x + i * (size.x + 10 * s), p.y), size, cases[i].v, cases[i].n, cases[i].speed,
                           cases[i].down, s, cases[i].lang);
        ImGui::PopID();
    }
    ImGui::Dummy(ImVec2(5 * (size.x + 10 * s), size.y));
}

void draw_thumbnails(float s, Thumbnail_Cache& cache) {
    heading("Thumbnails  썸네일");
    ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 size(192 * s, 108 * s);
    struct Case { const char* key; const char* duration; const char* badge; bool loading; };
    // demo_a and demo_b must match the keys render_page seeds. Nothing here seeds "missing", so
    // the last two boxes show a thumbnail without a picture, first idle and then with the loading
    // flag set.
    const Case cases[] = {{"demo_a", "12:34", "1080p", false}, {"demo_b", "1:02:03", "MP3", false},
                          {"missing", nullptr, nullptr, false}, {"missing", "3:21", "4K", true}};
    for (int i = 0; i < 4; i++) {
        ImVec2 a(p.x + i * (size.x + 12 * s), p.y);
        ui_thumbnail(cache, cases[i].key, a, ImVec2(a.x + size.x, a.y + size.y), s, cases[i].duration, cases[i].badge,
                     theme_col_accent, cases[i].loading);
    }
    // A tall box shows the crop of a wide picture.
    ImVec2 a(p.x + 4 * (size.x + 12 * s), p.y);
    ui_thumbnail(cache, "demo_a", a, ImVec2(a.x + 70 * s, a.y + size.y), s, nullptr, nullptr, {}, false);
    ImGui::Dummy(ImVec2(4 * (size.x + 12 * s) + 70 * s, size.y));
}

void draw_text(float s) {
    heading("Fonts and fitting  글꼴");
    struct Role { ImFont* f; const char* name; };
    const Role roles[] = {{theme_font_regular, "Regular"}, {theme_font_bold, "Bold"}, {theme_font_title, "Title"},
                          {theme_font_mono, "Mono"}};
    for (const Role& r : roles) {
        if (r.f) ImGui::PushFont(r.f);
        ImGui::Text("%s: Add to Queue — 대기열에 추가 · 한국어 (Korean) 0123", r.name);
        if (r.f) ImGui::PopFont();
    }
    const char* long_title = "A very long video title that will not fit — 아주 긴 동영상 제목입니다";
    // The text is fitted to the scaled width but labelled with the unscaled one, so the pages for
    // both scales carry the same labels. The width of 12 tests a space too small for more than a
    // character or so.
    for (float w : {420.0f, 260.0f, 120.0f, 12.0f}) {
        std::string t = ui_truncate_text_to_width(long_title, w * s);
        ImGui::Text("[%3.0f] %s", w, t.c_str());
    }
    (void)s;
}

void draw_page(float s, Thumbnail_Cache& cache) {
    // The ImGui window fills the whole viewport, so item rectangles can serve directly as SDL
    // window coordinates for the mouse warp and as pixel positions in the screenshot.
    ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::Begin("##WidgetPage", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    if (theme_font_title) ImGui::PushFont(theme_font_title);
    ImGui::TextUnformatted("Vantle widget page  위젯 테스트 페이지");
    if (theme_font_title) ImGui::PopFont();
    draw_buttons(s);
    draw_icons(s);
    draw_pills(s);
    draw_progress(s);
    draw_sparklines(s);
    draw_thumbnails(s, cache);
    draw_text(s);
    ImGui::End();
}

// These two adapt the renderer's functions to the callback shape of Thumbnail_Gl. The unnamed
// first argument is its user pointer, which is null here. Both need the GL context to be current.
uint32_t _create_texture(void*, const uint8_t* rgba, int32_t w, int32_t h) { return gl_texture_create_rgba(rgba, w, h); }
void _delete_texture(void*, uint32_t t) { gl_texture_delete(t); }

// Opens the window at `scale`, draws the page for a few frames with the mouse on the Primary
// button, and writes the last frame to `path`.
bool render_page(float scale, const std::string& path, Page_Items& items, std::string& error) {
    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before either. They ask for a double-buffered 3.3 core context.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    const int w = (int)(1340 * scale), h = (int)(1100 * scale);
    SDL_Window* window = SDL_CreateWindow("Widget page", 0, 0, w, h, SDL_WINDOW_OPENGL);
    if (!window) { error = SDL_GetError(); return false; }
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    // An early return skips the cleanup at the end of the function, so the window is destroyed
    // here. The error is copied first, before another SDL call can replace it.
    if (!gl) { error = SDL_GetError(); SDL_DestroyWindow(window); return false; }
    SDL_GL_MakeCurrent(window, gl);
    // Function pointers are looked up once the context is current and before gl_init or any g_gl
    // call needs them.
    gl_load_procs(SDL_GL_GetProcAddress);
    ImGuiContext* ctx = ImGui::CreateContext();
    // Without a file name ImGui neither reads nor writes its layout file, so no state carries over
    // from one run to the next.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplSDL2_InitForOpenGL(window, gl);
    gl_init();
    theme_load_fonts(scale);
    theme_apply_style(scale);

    auto cache = std::make_unique<Thumbnail_Cache>();
    cache->gl = Thumbnail_Gl{_create_texture, _delete_texture, nullptr};
    const uint8_t a1[3] = {236, 72, 153}, b1[3] = {59, 130, 246}, c1[3] = {250, 204, 21};
    const uint8_t a2[3] = {16, 185, 129}, b2[3] = {15, 23, 42}, c2[3] = {56, 189, 248};
    // The keys are the ones draw_thumbnails asks for; a renamed key would make its box fall back
    // to having no picture.
    thumbnail_cache_seed_demo_art(*cache, "demo_a", a1, b1, c1);
    thumbnail_cache_seed_demo_art(*cache, "demo_b", a2, b2, c2);

    // The probe holds a raw pointer to items and is itself a local variable, so it must be
    // uninstalled before this function returns.
    Ui_Probe probe{_record, &items};
    probe_install(&probe);
    // The pointer is warped onto the Primary button once the page is laid out; the X server's
    // motion event arrives some frames later (many on a loaded machine, so the bound is time, not
    // frames), and the tooltip shows one frame after the hover.
    int hovered_frames = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The loop ends once three frames in total have seen the hover, not necessarily in a row. On
    // timeout it still saves the current frame and the function returns true, leaving the verdict
    // to the pixel checks in the test.
    for (int frame = 0; hovered_frames < 3; frame++) {
        const bool last = std::chrono::steady_clock::now() > deadline;
        SDL_Event e;
        while (SDL_PollEvent(&e)) ImGui_ImplSDL2_ProcessEvent(&e);
        // Pending thumbnail pictures are uploaded before the page is drawn, on the thread that
        // holds the GL context.
        thumbnail_cache_pump_uploads(*cache);
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        // Cleared before each draw, so after the loop the list describes exactly the last frame,
        // which is the one in the screenshot.
        items.items.clear();
        items.hovered.clear();
        draw_page(scale, *cache);
        bool hovered = std::find(items.hovered.begin(), items.hovered.end(), "##BtnPrimary") != items.hovered.end();
        hovered_frames += hovered;
        ImGui::Render();
        // Frame 0 only lays the page out, so the first warp comes on frame 1. While the button is
        // not hovered the warp is repeated on frames 30, 60 and so on, in case an earlier one had
        // no effect.
        if (frame == 1 || (frame > 1 && frame % 30 == 0 && !hovered)) {
            if (const ImRect* r = items.find("##BtnPrimary"))
                SDL_WarpMouseInWindow(window, (int)r->GetCenter().x, (int)r->GetCenter().y);
        }
        g_gl.Viewport(0, 0, w, h);
        // As bytes this is (14, 16, 21), the same background the test expects near the lower right
        // corner.
        g_gl.ClearColor(0.055f, 0.063f, 0.082f, 1.0f);
        g_gl.Clear(GL_COLOR_BUFFER_BIT);
        gl_render_draw_data(ImGui::GetDrawData());
        // Saved before the swap, because the contents of the back buffer are undefined afterwards.
        // The count can equal 3 in one frame only, since the loop then ends.
        if (hovered_frames == 3 || last) gl_save_screenshot_png(path, w, h);
        SDL_GL_SwapWindow(window);
        if (last) break;
    }
    // Teardown runs roughly in reverse: the probe goes first, then whatever owns GL textures while
    // the context still exists, then the SDL backend before the ImGui context it belongs to, and
    // finally the GL context and the window.
    probe_install(nullptr);
    thumbnail_cache_shutdown(*cache);
    theme_shutdown();
    gl_shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(ctx);
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(window);
    return true;
}

void expect_pixel(const Picture& shot, ImVec2 at, int r, int g, int b, const char* what) {
    // Coordinates are truncated to whole pixels. The 3 is the allowance for each colour, which
    // absorbs rounding in blending and in the float colours.
    expect_rgb_near(shot.at((int)at.x, (int)at.y), {r, g, b}, 3, what);
}

class Widget_Page : public ::testing::TestWithParam<float> {};

TEST_P(Widget_Page, DrawsEveryWidgetInARealWindow) {
    const float scale = GetParam();
    // Declared first so that the X server outlives all SDL use; its destructor runs only when the
    // test body is left.
    Xvfb x("2560x1600x24");
    ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
    // SDL picks its driver and display during SDL_Init, so both variables must be set before it.
    // The final 1 replaces a value already in the environment.
    setenv("DISPLAY", x.display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();

    const std::string dir = std::string(VANTLE_BINARY_DIR) + "/screenshots";
    platform_create_dirs(dir);
    char name[64];
    // The scale becomes a percentage, 1.0 giving 100 and 1.5 giving 150, so the two runs write
    // separate files.
    std::snprintf(name, sizeof name, "/widget_page_%03d.png", (int)(scale * 100));
    const std::string path = dir + name;
    Page_Items items;
    std::string error;
    bool ok = render_page(scale, path, items, error);
    // Called before the assertion on ok, because a failing ASSERT leaves the test at once and
    // would skip it.
    SDL_Quit();
    ASSERT_TRUE(ok) << error;

    Picture shot;
    ASSERT_TRUE(load_png(path, shot)) << path;
    EXPECT_EQ(shot.width, (int)(1340 * scale));
    EXPECT_EQ(shot.height, (int)(1100 * scale));
    // This spot, 20 pixels in from the lower right corner, must stay free of widgets; a page that
    // grows into it breaks the check.
    expect_pixel(shot, ImVec2(shot.width - 20.0f, shot.height - 20.0f), 14, 16, 21, "window background");

    // Button fills, sampled inside the left padding where no icon or text is drawn.
    auto inside_left = [&](const char* id) {
        const ImRect* r = items.find(id);
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value. A missing item is reported and (0, 0) is sampled instead, so the remaining checks
        // still run.
        EXPECT_NE(r, nullptr) << id;
        return r ? ImVec2(r->Min.x + 4 * scale, r->GetCenter().y) : ImVec2(0, 0);
    };
    // The hover colour is expected because render_page normally saves the frame with the mouse on
    // this button.
    expect_pixel(shot, inside_left("##BtnPrimary"), 255, 84, 101, "primary, hovered");  // (1, 0.329, 0.396)
    // The disabled check below follows from this fill: halfway between 29, 33, 45 and the
    // background 14, 16, 21 is 21.5, 24.5, 33, rounded to 22, 25, 33.
    expect_pixel(shot, inside_left("##BtnNeutral"), 29, 33, 45, "neutral");            // (0.114, 0.129, 0.176)
    expect_pixel(shot, inside_left("##BtnDanger"), 51, 18, 23, "danger");              // (0.2, 0.07, 0.09)
    // Disabled neutral at half alpha over the window background.
    expect_pixel(shot, inside_left("##BtnOffNeutral"), 22, 25, 33, "neutral, disabled");
    // Only the pointer is compared. By now render_page has called theme_shutdown, so this also
    // depends on that call leaving the pointer set.
    EXPECT_NE(theme_font_regular, nullptr);
}

// Test names may hold only letters, digits and underscores, so 1.5 cannot appear as it is. Every
// scale other than 1.0 gets the second name, and GoogleTest rejects duplicates, so a third scale
// needs a name of its own.
INSTANTIATE_TEST_SUITE_P(Scales, Widget_Page, ::testing::Values(1.0f, 1.5f),
                         [](const auto& info) { return info.param == 1.0f ? std::string("one") : std::string("one_and_a_half"); });

}  // namespace
