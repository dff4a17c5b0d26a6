// The main window: the borderless root window, the header bar with the logo, the tool pills and
// the header buttons, and the workspace body that stacks the panels; the modals come after it.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app.h"
#include "i18n.h"
#include "libs/imgui/imgui_layer.h"
#include "theme.h"
#include "ui_modals.h"
#include "ui_queue.h"
#include "ui_staging.h"
#include "ui_widgets.h"

namespace vantle {

float _layout_text_width(ImFont* font, const char* text) {
    ImFont* f = font ? font : ImGui::GetFont();
    const char* end = std::strstr(text, "##");
    return f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, text, end).x;
}

namespace {

void _draw_logo(ImDrawList* dl, ImVec2 origin, float s) {
    const float side = 28.0f * s;
    const ImVec2 a(origin.x + 12.0f * s, origin.y + 12.0f * s);
    const ImVec2 b(a.x + side, a.y + side);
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

// Draws one tool pill at the cursor; returns its right edge.
float _tool_pill(App& app, const std::string& label, const Pill_Look& look, const std::string& tip, bool glow,
                 float s) {
    if (ui_status_pill(label.c_str(), label.c_str(), look.dot, look.text, look.background, look.border,
                       28.0f * s, app.ui_scale, true, tip.c_str(), glow))
        _open_settings(app, Settings_Tab::Engines);
    return ImGui::GetItemRectMax().x;
}

std::string _fmt2(const char* fmt, const std::string& a, const std::string& b) {
    char buf[2048];
    std::snprintf(buf, sizeof buf, fmt, a.c_str(), b.c_str());
    return buf;
}

float _draw_tool_pills(App& app, const Engine_Snapshot& snap, float x, float y, float s) {
    const App_Language lang = app.config.language;
    const float pill_y = y + (52.0f - 28.0f) * 0.5f * s;
    ImGui::SetCursorScreenPos(ImVec2(x, pill_y));
    float end;
    if (snap.probing) {
        end = _tool_pill(app, std::string(i18n_text(lang, Pill_Ytdlp_Probing)) + "##YtPill", pill_probing,
                         i18n_text(lang, Tip_Ytdlp_Probing), false, s);
    } else if (snap.ytdlp_found) {
        end = _tool_pill(app, "yt-dlp " + std::string(snap.ytdlp_version) + "##YtPill", pill_ready,
                         _fmt2(i18n_text(lang, Tip_Ytdlp_Ready_Fmt), snap.ytdlp_version, snap.ytdlp_path), true, s);
    } else {
        end = _tool_pill(app, std::string(i18n_text(lang, Pill_Ytdlp_Missing)) + "##YtPill", pill_ytdlp_missing,
                         i18n_text(lang, Tip_Ytdlp_Missing), false, s);
    }
    ImGui::SetCursorScreenPos(ImVec2(end + 8.0f * s, pill_y));
    if (snap.probing) {
        end = _tool_pill(app, std::string(i18n_text(lang, Pill_Ffmpeg_Probing)) + "##FfPill", pill_probing,
                         i18n_text(lang, Tip_Ffmpeg_Probing), false, s);
    } else if (snap.ffmpeg_found) {
        const std::string version(snap.ffmpeg_version);
        const std::string word = (!version.empty() && version.size() <= 10)
                                     ? version
                                     : std::string(i18n_text(lang, Pill_Ffmpeg_Ready_Word));
        end = _tool_pill(app, "FFmpeg " + word + "##FfPill", pill_ready,
                         _fmt2(i18n_text(lang, Tip_Ffmpeg_Ready_Fmt), snap.ffmpeg_version, snap.ffmpeg_path), true, s);
    } else {
        end = _tool_pill(app, std::string(i18n_text(lang, Pill_Ffmpeg_Missing)) + "##FfPill", pill_ffmpeg_missing,
                         i18n_text(lang, Tip_Ffmpeg_Missing), false, s);
    }
    return end;
}

void _draw_header_buttons(App& app, const Engine_Snapshot& snap, float x, float y, float w, float pills_end,
                          float s) {
    const App_Language lang = app.config.language;
    const char* lang_label = lang == English ? "한국어" : "English";
    const bool attention = !snap.probing && (!snap.ytdlp_found || !snap.ffmpeg_found);
    const char* setup_label = i18n_text(lang, Btn_Engine_Setup);
    const char* settings_label = i18n_text(lang, Btn_Settings);
    const float lang_w = std::max(68.0f * s, _layout_text_width(nullptr, lang_label) + 24.0f * s);
    const float setup_w =
        std::max(96.0f * s, _layout_text_width(attention ? theme_font_bold : nullptr, setup_label) + 44.0f * s);
    const float settings_w = std::max(80.0f * s, _layout_text_width(nullptr, settings_label) + 44.0f * s);
    const float total = lang_w + setup_w + settings_w + 16.0f * s;
    float bx = std::max(x + w - 12.0f * s - total, pills_end + 16.0f * s);
    const float by = y + 10.0f * s;
    const float bh = 32.0f * s;

    ImGui::SetCursorScreenPos(ImVec2(bx, by));
    if (ui_button("##TopLangBtn", lang_label, Ui_Icon::None, ImVec2(lang_w, bh), app.ui_scale, Button_Style::Neutral,
                  true, false, "Switch Language / 언어 전환 (English / 한국어)")) {
        app.config.language = lang == English ? Korean : English;
        app_save_config(app);
    }
    bx += lang_w + 8.0f * s;
    ImGui::SetCursorScreenPos(ImVec2(bx, by));
    if (ui_button("##TopEngineSetup", setup_label, attention ? Ui_Icon::Download : Ui_Icon::Sliders,
                  ImVec2(setup_w, bh), app.ui_scale, attention ? Button_Style::Warning : Button_Style::Neutral, true,
                  attention, i18n_text(lang, Tip_Engine_Setup)))
        _open_settings(app, Settings_Tab::Engines);
    bx += setup_w + 8.0f * s;
    ImGui::SetCursorScreenPos(ImVec2(bx, by));
    if (ui_button("##TopSettingsBtn", settings_label, Ui_Icon::Gear, ImVec2(settings_w, bh), app.ui_scale,
                  Button_Style::Neutral, true, false, i18n_text(lang, Tip_Settings)))
        _open_settings(app, Settings_Tab::General);
}

void _render_workspace_body(App& app, float body_h, float s) {
    ImGui::SetCursorPos(ImVec2(0, 52.0f * s));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12.0f * s, 10.0f * s));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * s, 10.0f * s));
    imgui_push_style_color(Ui_Col::ChildBg, theme_col_window_bg);
    if (imgui_begin_child("##MainWorkspaceBody", ImVec2(0, body_h), Ui_Child_Always_Use_Window_Padding,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
        const float body_w = ImGui::GetWindowWidth();
        const float deck_w = std::max(body_w - 24.0f * s, 320.0f * s);
        _render_engine_banner(app, deck_w, s);
        _render_input_deck(app, deck_w, s);
        render_staging_card(app, deck_w, s);
        const float console_h = app.config.show_console_drawer ? 160.0f * s : 0.0f;
        const float queue_h =
            std::max(ImGui::GetWindowHeight() - ImGui::GetCursorPosY() - (console_h + 32.0f * s) - 20.0f * s, 140.0f * s);
        render_queue_panel(app, deck_w, queue_h, s);
        render_console_drawer(app, deck_w, s);
    }
    imgui_end_child();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
}

}  // namespace

void _render_header_bar(App& app, float s) {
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
        dl->AddText(title_font, title_font->FontSize, ImVec2(p.x + 50.0f * s, p.y + (h - title_size.y) * 0.5f),
                    ImGui::GetColorU32(theme_col_text), title);
        const float rule_x = p.x + 50.0f * s + title_size.x + 14.0f * s;
        dl->AddRectFilled(ImVec2(rule_x, p.y + (h - 22.0f * s) * 0.5f), ImVec2(rule_x + line, p.y + (h + 22.0f * s) * 0.5f),
                          0xff40302a);

        const Engine_Snapshot snap = engine_get_snapshot(app.engine);
        const float pills_end = _draw_tool_pills(app, snap, rule_x + line + 14.0f * s, p.y, s);
        _draw_header_buttons(app, snap, p.x, p.y, w, pills_end, s);
    }
    imgui_end_child();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
}

void _render_main_layout(App& app) {
    const float s = std::max(app.ui_scale, 0.5f);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->WorkPos);
    ImGui::SetNextWindowSize(vp->WorkSize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    imgui_push_style_color(Ui_Col::WindowBg, theme_col_window_bg);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                   ImGuiWindowFlags_NoNavFocus;
    ImGui::Begin("##VantleRoot", nullptr, flags);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);

    _render_header_bar(app, s);
    const float body_h = std::max(vp->WorkSize.y - 92.0f * s, 260.0f * s);
    _render_workspace_body(app, body_h, s);
    // The 6s between body and bar put the bar flush with the bottom of the work area.
    ImGui::SetCursorPos(ImVec2(0, 52.0f * s + body_h + 6.0f * s));
    _render_bottom_status_bar(app);
    ImGui::End();

    if (app.settings_open) render_settings_modal(app, s);
    if (app.log_item_id != 0) render_item_log_modal(app, s);
    if (!app.pending_links.empty()) render_links_confirm_modal(app, s);
}

}  // namespace vantle
