// The main window: the borderless root window, the header bar with the logo, the tool pills and
// the header buttons, and the workspace body that stacks the panels; the modals come after it.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app.h"
#include "i18n.h"
#include "libs/imgui/imgui_focus.h"
#include "libs/imgui/imgui_layer.h"
#include "theme.h"
#include "ui_modals.h"
#include "ui_queue.h"
#include "ui_staging.h"
#include "ui_widgets.h"

namespace vantle {

// Draws the main window anew each frame: _render_main_layout opens a root window over the whole
// work area, puts header, body and status bar at fixed offsets in it, and draws the open modals
// after it. Header and body both measure first and draw second: _fit_header picks the least
// reduced look that fits the width, and _plan_workspace shares the body height among top, queue
// and console. What is measured has to agree with what the drawing functions use, or parts overlap
// or get clipped. Sizes are base pixels times s, the UI scale held at 0.5 or more.
float _layout_text_width(ImFont* font, const char* text) {
    ImFont* f = font ? font : ImGui::GetFont();
    // Text after "##" is an ImGui id and is not shown, so it is not measured. Without "##" the end
    // is null, and CalcTextSizeA then measures the whole string.
    const char* end = std::strstr(text, "##");
    return f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, text, end).x;
}

namespace {

void _draw_logo(ImDrawList* dl, ImVec2 origin, float s) {
    const float side = 28.0f * s;
    const ImVec2 a(origin.x + 12.0f * s, origin.y + 12.0f * s);
    const ImVec2 b(a.x + side, a.y + side);
    // Packed colours hold alpha in the highest byte and red in the lowest: 0xff4e3bff is red 255,
    // green 59, blue 78, the same tone as the border 1, 0.231, 0.306 of pill_ytdlp_missing.
    dl->AddRectFilled(a, b, 0xff4e3bff, 0.25f * side);
    dl->AddRect(a, b, 0xd96554ff, 0.25f * side, 0, std::max(0.05f * side, 1.0f));
    const float t = 0.23f * side;
    const float cx = a.x + 0.5f * side, cy = a.y + 0.48f * side;
    dl->AddTriangleFilled(ImVec2(cx - 0.55f * t, cy - 0.9f * t), ImVec2(cx - 0.55f * t, cy + 0.9f * t),
                          ImVec2(cx + 1.05f * t, cy), 0xfff9f5f1);
    const float h = std::max(0.09f * side, 1.5f);
    dl->AddRectFilled(ImVec2(a.x + 0.24f * side, a.y + 0.78f * side), ImVec2(a.x + 0.76f * side, a.y + 0.78f * side + h),
                      0xebf9f5f1, h * 0.5f);
}

struct Pill_Look {
    ImVec4 dot, text, background, border;
};

const Pill_Look pill_probing = {theme_col_sky, theme_col_text_muted, theme_col_frame_bg, theme_col_border};
const Pill_Look pill_ready = {theme_col_green, theme_col_text, theme_col_tint_green,
                              {0.204f, 0.827f, 0.6f, 0.45f}};
const Pill_Look pill_ytdlp_missing = {theme_col_accent, theme_col_error, theme_col_tint_error,
                                      {1, 0.231f, 0.306f, 0.55f}};
const Pill_Look pill_ffmpeg_missing = {theme_col_amber, theme_col_amber, theme_col_tint_amber,
                                       {0.984f, 0.749f, 0.141f, 0.55f}};
// An outdated tool still works: amber, like a missing optional one.
const Pill_Look pill_outdated = pill_ffmpeg_missing;

// One tool pill of the header: its full label, the short one (the tool's name) for a narrow
// header, and the tooltip that always tells the whole state.
struct Header_Pill {
    // Joined to the visible text in _draw_tool_pills. It keeps the pills apart for ImGui when they
    // are drawn as dots and their visible text is empty.
    const char* id;  // "##YtPill"
    std::string full, brief;
    // Points at one of the constants above, so a pill may be copied and moved freely.
    const Pill_Look* look;
    std::string tip;
    // True just for a tool that is ready.
    bool glow;
};

// fmt may use at most the two strings passed, in this order; a further conversion in a translation
// would be undefined behaviour. A result over 2047 bytes is cut off.
std::string _fmt2(const char* fmt, const std::string& a, const std::string& b) {
    char buf[2048];
    std::snprintf(buf, sizeof buf, fmt, a.c_str(), b.c_str());
    return buf;
}

std::string _fmt3(const char* fmt, const std::string& a, const std::string& b, const std::string& c) {
    char buf[2048];
    std::snprintf(buf, sizeof buf, fmt, a.c_str(), b.c_str(), c.c_str());
    return buf;
}

// "update available" when the latest release is known to be newer, "outdated" by age otherwise.
Header_Pill _ytdlp_outdated_pill(App_Language lang, const Engine_Snapshot& snap) {
    // Strictly greater: with equal stamps the pill falls back to the wording by age.
    const bool known = engine_version_stamp(snap.ytdlp_latest) > engine_version_stamp(snap.ytdlp_version);
    char label[256];
    std::snprintf(label, sizeof label, i18n_text(lang, known ? Pill_Ytdlp_Update_Fmt : Pill_Ytdlp_Outdated_Fmt),
                  snap.ytdlp_version.c_str());
    const std::string tip = known ? _fmt3(i18n_text(lang, Tip_Ytdlp_Update_Fmt), snap.ytdlp_version,
                                          snap.ytdlp_latest, snap.ytdlp_path)
                                  : _fmt2(i18n_text(lang, Tip_Ytdlp_Outdated_Fmt), snap.ytdlp_version, snap.ytdlp_path);
    // The label buffer is copied into the pill's std::string, so it may end with this function.
    return {"##YtPill", label, "yt-dlp", &pill_outdated, tip, false};
}

Header_Pill _deno_pill(App_Language lang, const Engine_Snapshot& snap) {
    // There is no default case: Missing breaks out to the return at the end, which also gives the
    // function a result for a value outside the enum. A missing Deno gets the amber look, not the
    // red one of a missing yt-dlp.
    switch (engine_deno_status(snap)) {
        case Tool_Status::Probing:
            return {"##DenoPill", i18n_text(lang, Pill_Deno_Probing), "Deno", &pill_probing,
                    i18n_text(lang, Tip_Deno_Probing), false};
        case Tool_Status::Ready:
            return {"##DenoPill", "Deno " + snap.deno_version, "Deno", &pill_ready,
                    _fmt2(i18n_text(lang, Tip_Deno_Ready_Fmt), snap.deno_version, snap.deno_path), true};
        case Tool_Status::Outdated: {
            char label[256];
            std::snprintf(label, sizeof label, i18n_text(lang, Pill_Deno_Old_Fmt), snap.deno_version.c_str());
            return {"##DenoPill", label, "Deno", &pill_outdated,
                    _fmt2(i18n_text(lang, Tip_Deno_Old_Fmt), snap.deno_version, snap.deno_path), false};
        }
        case Tool_Status::Missing: break;
    }
    return {"##DenoPill", i18n_text(lang, Pill_Deno_Missing), "Deno", &pill_ffmpeg_missing,
            i18n_text(lang, Tip_Deno_Missing), false};
}

// The header's pills in their order; a further tool is one more entry here.
std::vector<Header_Pill> _header_pills(App& app, const Engine_Snapshot& snap) {
    const App_Language lang = app.config.language;
    std::vector<Header_Pill> pills;
    // The order of the tests matters. While probing, the found flags are not looked at, and
    // Outdated comes before found because an outdated yt-dlp would otherwise take the green pill.
    if (snap.probing)
        pills.push_back({"##YtPill", i18n_text(lang, Pill_Ytdlp_Probing), "yt-dlp", &pill_probing,
                         i18n_text(lang, Tip_Ytdlp_Probing), false});
    else if (engine_ytdlp_status(snap, engine_today_stamp()) == Tool_Status::Outdated)
        pills.push_back(_ytdlp_outdated_pill(lang, snap));
    else if (snap.ytdlp_found)
        pills.push_back({"##YtPill", "yt-dlp " + std::string(snap.ytdlp_version), "yt-dlp", &pill_ready,
                         _fmt2(i18n_text(lang, Tip_Ytdlp_Ready_Fmt), snap.ytdlp_version, snap.ytdlp_path), true});
    else
        pills.push_back({"##YtPill", i18n_text(lang, Pill_Ytdlp_Missing), "yt-dlp", &pill_ytdlp_missing,
                         i18n_text(lang, Tip_Ytdlp_Missing), false});
    if (snap.probing) {
        pills.push_back({"##FfPill", i18n_text(lang, Pill_Ffmpeg_Probing), "FFmpeg", &pill_probing,
                         i18n_text(lang, Tip_Ffmpeg_Probing), false});
    } else if (snap.ffmpeg_found) {
        const std::string version(snap.ffmpeg_version);
        // A version of up to 10 characters is shown as it is, so "6.1.1" gives "FFmpeg 6.1.1". An
        // empty one or a 20-character build name gives way to the ready word, while the tooltip
        // still gets the full version.
        const std::string word = (!version.empty() && version.size() <= 10)
                                     ? version
                                     : std::string(i18n_text(lang, Pill_Ffmpeg_Ready_Word));
        pills.push_back({"##FfPill", "FFmpeg " + word, "FFmpeg", &pill_ready,
                         _fmt2(i18n_text(lang, Tip_Ffmpeg_Ready_Fmt), snap.ffmpeg_version, snap.ffmpeg_path), true});
    } else {
        pills.push_back({"##FfPill", i18n_text(lang, Pill_Ffmpeg_Missing), "FFmpeg", &pill_ffmpeg_missing,
                         i18n_text(lang, Tip_Ffmpeg_Missing), false});
    }
    pills.push_back(_deno_pill(lang, snap));
    return pills;
}

// How much the header gives up to fit its width, step by step: the buttons become icons, the
// pills shorten to the tool's name, the title goes (the logo stays), the pills become dots.
struct Header_Fit {
    // The flags add up: a header with dot_pills has the other three set as well, so code that
    // reads them must test dot_pills before brief_pills.
    bool icon_buttons = false, brief_pills = false, no_title = false, dot_pills = false;
};

enum class Pill_Text { Full, Brief, Dot };

// At scale 1 a dot pill is 20 + 7.2 + 7 = 34.2 wide, and a text adds its own width. If
// ui_status_pill changes its padding this must follow, or _fit_header accepts a look that overruns
// the header.
float _pill_width(const Header_Pill& pill, Pill_Text text, float s) {
    const float bare = 2 * 10 * s + 2 * 3.6f * s + 7 * s;  // as ui_status_pill measures it
    if (text == Pill_Text::Dot) return bare;
    return bare + ImGui::CalcTextSize((text == Pill_Text::Full ? pill.full : pill.brief).c_str(), nullptr, true).x;
}

float _pills_width(const std::vector<Header_Pill>& pills, Pill_Text text, float s) {
    float w = 0;
    for (const Header_Pill& pill : pills) w += _pill_width(pill, text, s) + 8.0f * s;
    return pills.empty() ? 0 : w - 8.0f * s;
}

struct Header_Buttons {
    const char* lang_label;
    // Both language texts name the language a click switches to, not the current one.
    const char* lang_brief;
    bool attention;
    float lang_w, setup_w, settings_w;
};

// Called for the fit and again for the drawing, so both work with the same widths. The texts
// differ by language and by attention, which is why the widths are worked out and not fixed.
Header_Buttons _header_buttons(App& app, const Engine_Snapshot& snap, bool icons, float s) {
    const App_Language lang = app.config.language;
    Header_Buttons b;
    b.lang_label = lang == English ? "한국어" : "English";
    b.lang_brief = lang == English ? "한" : "EN";
    // Held back while probing, so that the setup button does not warn before the search for the
    // tools has ended.
    b.attention = !snap.probing && (!snap.ytdlp_found || !snap.ffmpeg_found || !engine_deno_ready(snap) ||
                                    engine_ytdlp_status(snap, engine_today_stamp()) == Tool_Status::Outdated);
    if (icons) {
        b.lang_w = std::max(40.0f * s, _layout_text_width(nullptr, b.lang_brief) + 20.0f * s);
        // As wide as the buttons are high (32), which makes the icon buttons square.
        b.setup_w = b.settings_w = 32.0f * s;
        return b;
    }
    b.lang_w = std::max(68.0f * s, _layout_text_width(nullptr, b.lang_label) + 24.0f * s);
    // Measured in bold when attention is set, because the button is then drawn in bold.
    b.setup_w = std::max(96.0f * s, _layout_text_width(b.attention ? theme_font_bold : nullptr,
                                                       i18n_text(lang, Btn_Engine_Setup)) +
                                        44.0f * s);
    b.settings_w = std::max(80.0f * s, _layout_text_width(nullptr, i18n_text(lang, Btn_Settings)) + 44.0f * s);
    return b;
}

// The 16 stands for the two gaps of 8 between the three buttons.
float _buttons_width(const Header_Buttons& b, float s) { return b.lang_w + b.setup_w + b.settings_w + 16.0f * s; }

// left_full / left_bare: where the pills start with and without the title.
Header_Fit _fit_header(App& app, const Engine_Snapshot& snap, const std::vector<Header_Pill>& pills, float w,
                       float left_full, float left_bare, float s) {
    const float wide = _buttons_width(_header_buttons(app, snap, false, s), s);
    const float narrow = _buttons_width(_header_buttons(app, snap, true, s), s);
    // Left part, pills, a gap of 16, buttons and a right margin of 12 must fit in w. At scale 1
    // without the title, the left part is 50 + 1 + 14 = 65; with three dots and buttons at their
    // least width (40 + 32 + 32 + 16 = 120) the header needs 65 + 118.6 + 16 + 120 + 12 = 331.6.
    auto fits = [&](const Header_Fit& f) {
        const Pill_Text text = f.dot_pills ? Pill_Text::Dot : f.brief_pills ? Pill_Text::Brief : Pill_Text::Full;
        const float left = f.no_title ? left_bare : left_full;
        return left + _pills_width(pills, text, s) + 16.0f * s + (f.icon_buttons ? narrow : wide) + 12.0f * s <= w;
    };
    Header_Fit f;
    if (fits(f)) return f;
    f.icon_buttons = true;
    if (fits(f)) return f;
    f.brief_pills = true;
    if (fits(f)) return f;
    f.no_title = true;
    if (fits(f)) return f;
    // The last step is returned without a check, as nothing is left to give up. In a still
    // narrower header _draw_header_buttons keeps the buttons off the pills.
    f.dot_pills = true;
    return f;
}

// Returns the right edge of the last pill, which the header buttons must not cross. A click on a
// pill opens the engine settings whatever the tool's state.
float _draw_tool_pills(App& app, const std::vector<Header_Pill>& pills, const Header_Fit& fit, float x, float y,
                       float s) {
    const float pill_y = y + (52.0f - 28.0f) * 0.5f * s;
    float end = x;
    for (const Header_Pill& pill : pills) {
        const std::string& text = fit.brief_pills ? pill.brief : pill.full;
        const std::string label = (fit.dot_pills ? std::string() : text) + pill.id;
        ImGui::SetCursorScreenPos(ImVec2(end, pill_y));
        if (ui_status_pill(label.c_str(), label.c_str(), pill.look->dot, pill.look->text, pill.look->background,
                           pill.look->border, 28.0f * s, app.ui_scale, true, pill.tip.c_str(), pill.glow))
            _open_settings(app, Settings_Tab::Engines);
        // The next pill starts from the edge really drawn, not from _pill_width. GetItemRectMax
        // speaks of the last item, so no other item may be submitted between the pill and this
        // line.
        end = ImGui::GetItemRectMax().x + 8.0f * s;
    }
    return end - 8.0f * s;
}

void _draw_header_buttons(App& app, const Engine_Snapshot& snap, const Header_Fit& fit, float x, float y, float w,
                          float pills_end, float s) {
    const App_Language lang = app.config.language;
    const Header_Buttons b = _header_buttons(app, snap, fit.icon_buttons, s);
    // Aligned to the right edge, but at least 16 after the pills: in a header that is too narrow
    // the buttons run out on the right and are clipped instead of covering the pills.
    float bx = std::max(x + w - 12.0f * s - _buttons_width(b, s), pills_end + 16.0f * s);
    const float by = y + 10.0f * s;
    const float bh = 32.0f * s;
    const char* lang_tip = "Switch Language / 언어 전환 (English / 한국어)";

    ImGui::SetCursorScreenPos(ImVec2(bx, by));
    if (ui_button("##TopLangBtn", fit.icon_buttons ? b.lang_brief : b.lang_label, Ui_Icon::None, ImVec2(b.lang_w, bh),
                  app.ui_scale, Button_Style::Neutral, true, false, lang_tip)) {
        // lang was read before, so the two buttons that follow keep the old language for this
        // frame and still match the widths in b.
        app.config.language = lang == English ? Korean : English;
        app_save_config(app);
    }
    bx += b.lang_w + 8.0f * s;
    ImGui::SetCursorScreenPos(ImVec2(bx, by));
    const Ui_Icon setup_icon = b.attention ? Ui_Icon::Download : Ui_Icon::Sliders;
    const Button_Style setup_style = b.attention ? Button_Style::Warning : Button_Style::Neutral;
    const bool setup = fit.icon_buttons
                           ? ui_icon_button("##TopEngineSetup", setup_icon, ImVec2(b.setup_w, bh), app.ui_scale,
                                            setup_style, i18n_text(lang, Tip_Engine_Setup))
                           : ui_button("##TopEngineSetup", i18n_text(lang, Btn_Engine_Setup), setup_icon,
                                       ImVec2(b.setup_w, bh), app.ui_scale, setup_style, true, b.attention,
                                       i18n_text(lang, Tip_Engine_Setup));
    if (setup) _open_settings(app, Settings_Tab::Engines);
    bx += b.setup_w + 8.0f * s;
    ImGui::SetCursorScreenPos(ImVec2(bx, by));
    const bool settings = fit.icon_buttons
                              ? ui_icon_button("##TopSettingsBtn", Ui_Icon::Gear, ImVec2(b.settings_w, bh),
                                               app.ui_scale, Button_Style::Neutral, i18n_text(lang, Tip_Settings))
                              : ui_button("##TopSettingsBtn", i18n_text(lang, Btn_Settings), Ui_Icon::Gear,
                                          ImVec2(b.settings_w, bh), app.ui_scale, Button_Style::Neutral, true, false,
                                          i18n_text(lang, Tip_Settings));
    if (settings) _open_settings(app, Settings_Tab::General);
}

// The top of the body: banner, deck and the preview's viewport, which scrolls when the plan gives
// the preview less than its own height.
void _render_workspace_top(App& app, const Workspace_Plan& plan, float preview_natural, float w, float s) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    const ImGuiWindowFlags still = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    imgui_push_style_color(Ui_Col::ChildBg, ImVec4(0, 0, 0, 0));
    if (imgui_begin_child("##WorkspaceTop", ImVec2(w, plan.top_h), Ui_Child_None, plan.top_scrolls ? 0 : still)) {
        // The scrollbar takes its width from the content, so the panels are drawn narrower by that
        // much when the whole top scrolls.
        const float inner_w = plan.top_scrolls ? w - ImGui::GetStyle().ScrollbarSize : w;
        _render_engine_banner(app, inner_w, s);
        _render_input_deck(app, inner_w, s);
        if (preview_natural > 0.0f) {
            // The half pixel absorbs rounding: a planned height of 299.7 for a preview of 300 gets
            // no scrollbar, one of 292 does.
            const bool scrolls = plan.preview_h + 0.5f < preview_natural;
            if (imgui_begin_child("##StagingViewport", ImVec2(inner_w, plan.preview_h), Ui_Child_None,
                                  scrolls ? 0 : still))
                render_staging_card(app, scrolls ? inner_w - ImGui::GetStyle().ScrollbarSize : inner_w, s);
            imgui_end_child();
        }
    }
    // ImGui wants the end call even when the begin call returned false, so it stands outside the
    // if.
    imgui_end_child();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
}

// Collects the height each panel wants, lets _plan_workspace share out body_h, then draws with the
// planned heights.
void _render_workspace_body(App& app, float body_h, float s) {
    Workspace_Needs needs;
    needs.body_h = body_h;
    needs.banner_h = _engine_banner_height(app, s);
    // The 24 is the body's padding of 12 on both sides, which is pushed only further down. Below
    // 320 the panels stop shrinking and are clipped.
    const float deck_w = std::max(ImGui::GetContentRegionAvail().x - 24.0f * s, 320.0f * s);
    needs.deck_h = _input_deck_height(app, deck_w, s);
    needs.preview_h = staging_card_height(app.downloader, s);
    needs.queue_min = queue_panel_min_height(app, deck_w, s);
    needs.console_open = app.config.show_console_drawer;
    const Workspace_Plan plan = _plan_workspace(needs, s);

    ImGui::SetCursorPos(ImVec2(0, 52.0f * s));
    // The plan counts its padding and gaps as part of the height. They are pushed as ImGui's own
    // spacing here so that the stacked panels take up exactly what was planned.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12.0f * s, plan.pad_y));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * s, plan.gap));
    imgui_push_style_color(Ui_Col::ChildBg, theme_col_window_bg);
    if (imgui_begin_child("##MainWorkspaceBody", ImVec2(0, body_h), Ui_Child_Always_Use_Window_Padding,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
        _render_workspace_top(app, plan, needs.preview_h, deck_w, s);
        render_queue_panel(app, deck_w, plan.queue_h, s);
        render_console_drawer(app, deck_w, s, plan.console_h);
    }
    imgui_end_child();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
}

}  // namespace

// Tries four arrangements, from roomy to tight, and returns the first that fits. Example at scale
// 1: body 800, no banner, deck 126, preview 300, queue_min 200, console closed. avail is 780, the
// top takes 126 + 10 + 300 = 436, the console 32 and two gaps 20, so the queue gets the remaining
// 292.
Workspace_Plan _plan_workspace(const Workspace_Needs& n, float s) {
    Workspace_Plan p;
    p.pad_y = p.gap = 10.0f * s;
    const float head = 32.0f * s;
    const float console_natural = n.console_open ? head + 160.0f * s : head;
    // The caller's minimum is raised, if need be, to one queue card plus 66, so the queue always
    // has room for a card.
    const float queue_min = std::max(n.queue_min, 66.0f * s + queue_card_height * s);
    // Banner and preview bring their gap along only when they are there; a height of 0 means the
    // panel is absent.
    const float fixed_top = (n.banner_h > 0.0f ? n.banner_h + p.gap : 0.0f) + n.deck_h;
    const float preview_gap = n.preview_h > 0.0f ? p.gap : 0.0f;
    float avail = n.body_h - 2.0f * p.pad_y;
    p.preview_h = n.preview_h;
    p.console_h = console_natural;

    // Fills in the plan for a given preview and console; the queue takes all the height that is
    // left. avail is captured by reference, so a call after it is recomputed below would use the
    // tighter padding.
    auto settle = [&](float preview_h, float console_h) {
        p.preview_h = preview_h;
        p.console_h = console_h;
        p.top_h = fixed_top + preview_gap + preview_h;
        p.queue_h = std::max(avail - p.top_h - 2.0f * p.gap - console_h, queue_min);
        return p;
    };
    const float below = 2.0f * p.gap + queue_min;  // the gaps around the queue at its least
    if (fixed_top + preview_gap + n.preview_h + below + console_natural <= avail)
        return settle(n.preview_h, console_natural);

    // The preview gives way first, scrolling inside itself.
    const float preview_min = std::min(n.preview_h, 110.0f * s);
    const float preview_room = avail - fixed_top - preview_gap - below - console_natural;
    // With a body of 700 in the example above, avail is 680 and 688 would be needed. preview_room
    // is 680 - 126 - 10 - 220 - 32 = 292, so the preview loses 8 and scrolls, and the queue stays
    // at its 200.
    if (n.preview_h > 0.0f && preview_room >= preview_min) return settle(preview_room, console_natural);

    // Then the open console shows fewer lines, down to its header.
    const float lines = avail - fixed_top - preview_gap - preview_min - below - head;
    // The preview is at its minimum here. With 100 left for lines the console becomes 32 + 100 =
    // 132 high; with less than 48 this step is skipped.
    if (n.console_open && lines >= 48.0f * s) return settle(preview_min, head + std::min(lines, 160.0f * s));

    // Last the whole top scrolls as one region, the panels drawn closer together.
    p.pad_y = p.gap = 4.0f * s;
    // Recomputed because the padding has just shrunk from 10 to 4, which gives the panels 12 more
    // at scale 1.
    avail = n.body_h - 2.0f * p.pad_y;
    p.top_scrolls = true;
    // Back to its full height: the preview no longer scrolls inside itself, so there are no two
    // nested scroll regions.
    p.preview_h = n.preview_h;
    // An open console is cut down to its header too.
    p.console_h = head;
    p.queue_h = queue_min;
    // Never 0: a child of height 0 would fill the rest of the body.
    p.top_h = std::max(avail - 2.0f * p.gap - queue_min - head, 1.0f);
    return p;
}

// Measures the title and pills, asks _fit_header for a look, then draws from left to right: logo,
// title, rule, pills, buttons.
void _render_header_bar(App& app, float s) {
    // Lines are at least one pixel thick, also at a scale below 1.
    const float line = std::max(app.ui_scale, 1.0f);
    const float h = 52.0f * s;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    imgui_push_style_color(Ui_Col::ChildBg, theme_col_header_bg);
    if (imgui_begin_child("##TopHeaderBar", ImVec2(0, h), Ui_Child_None,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImVec2 p = ImGui::GetWindowPos();
        const float w = ImGui::GetWindowWidth();
        dl->AddRectFilled(p, ImVec2(p.x + w, p.y + h), 0xff1d1512);
        dl->AddLine(ImVec2(p.x, p.y + h - 1), ImVec2(p.x + w, p.y + h - 1), 0xff40302a, line);
        _draw_logo(dl, p, s);

        ImFont* title_font = theme_font_title ? theme_font_title : ImGui::GetFont();
        const char* title = "Vantle";
        const ImVec2 title_size = title_font->CalcTextSizeA(title_font->FontSize, FLT_MAX, 0.0f, title);
        const float title_rule_x = p.x + 50.0f * s + title_size.x + 14.0f * s;
        const float bare_rule_x = p.x + 50.0f * s;

        // One snapshot serves the pills, the fit and the buttons. With separate ones a tool's
        // state could change in between, and the drawn widths would no longer be those that were
        // fitted.
        const Engine_Snapshot snap = engine_get_snapshot(app.engine);
        const std::vector<Header_Pill> pills = _header_pills(app, snap);
        // The fit works with widths, so the window's x is taken off both starting points. Each
        // includes the rule and the 14 after it, just as the pills are placed below.
        const Header_Fit fit = _fit_header(app, snap, pills, w, title_rule_x - p.x + line + 14.0f * s,
                                           bare_rule_x - p.x + line + 14.0f * s, s);
        if (!fit.no_title)
            dl->AddText(title_font, title_font->FontSize, ImVec2(p.x + 50.0f * s, p.y + (h - title_size.y) * 0.5f),
                        ImGui::GetColorU32(theme_col_text), title);
        const float rule_x = fit.no_title ? bare_rule_x : title_rule_x;
        dl->AddRectFilled(ImVec2(rule_x, p.y + (h - 22.0f * s) * 0.5f), ImVec2(rule_x + line, p.y + (h + 22.0f * s) * 0.5f),
                          0xff40302a);
        const float pills_end = _draw_tool_pills(app, pills, fit, rule_x + line + 14.0f * s, p.y, s);
        _draw_header_buttons(app, snap, fit, p.x, p.y, w, pills_end, s);
    }
    imgui_end_child();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
}

// Builds the whole frame. The header comes before the body, so a language switched there already
// shows in the panels below it.
void _render_main_layout(App& app) {
    const float s = std::max(app.ui_scale, 0.5f);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->WorkPos);
    ImGui::SetNextWindowSize(vp->WorkSize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    imgui_push_style_color(Ui_Col::WindowBg, theme_col_window_bg);
    // NoBringToFrontOnFocus keeps the root window, which covers the whole area, from rising over
    // other windows when it is clicked.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                   ImGuiWindowFlags_NoNavFocus;
    imgui_focus_frame_begin();
    ImGui::Begin("##VantleRoot", nullptr, flags);
    // Begin has already taken up these styles. Popping them here keeps the child windows from
    // inheriting the root's padding and border.
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);

    _render_header_bar(app, s);
    // 92 is the header's 52, the gap of 6 and 34 for the status bar. A work area 720 high at scale
    // 1 gives a body of 628 and a bar that starts at 686.
    const float body_h = std::max(vp->WorkSize.y - 92.0f * s, 0.0f);
    _render_workspace_body(app, body_h, s);
    // The 6s between body and bar put the bar flush with the bottom of the work area.
    ImGui::SetCursorPos(ImVec2(0, 52.0f * s + body_h + 6.0f * s));
    _render_bottom_status_bar(app);
    ImGui::End();

    // Outside the root window, so each modal is a window of its own. A log_item_id of 0 means that
    // no log is open.
    if (app.settings_open) render_settings_modal(app, s);
    if (app.log_item_id != 0) render_item_log_modal(app, s);
    if (!app.pending_links.empty()) render_links_confirm_modal(app, s);
}

}  // namespace vantle
