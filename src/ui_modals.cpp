// The frame both modals share, and the settings modal itself: header, the tab bar around the three
// tab bodies (ui_modals_settings.cpp, ui_modals_engines.cpp) and the footer with its three actions.
#include "ui_modals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app.h"
#include "libs/imgui/imgui_layer.h"
#include "theme.h"
#include "ui_panel_text.h"
#include "ui_widgets.h"
#include "ytdlp.h"

namespace vantle {

// Brackets each modal's body between two calls: _begin_modal pushes two style variables and two
// colours, _end_modal pops the same numbers, so both must run in one frame even when the popup did
// not begin. A local `open` flag collects the reasons to close (title bar button, Escape, footer),
// and _end_modal's result decides whether App.settings_open is cleared. Between them the settings
// modal draws its header, a child region that leaves the footer its room, then the footer. The
// folder and template texts wait in App's edit buffers until _save_and_close copies them into the
// config.
bool _begin_modal(const char* title, float max_w, float max_h, float s, bool& open) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // A work area 600 wide gives min(700, 576) = 576, a 12 pixel margin on each side. The floor
    // wins on a tiny one: 300 wide gives 320, which is wider than the view.
    const float w = std::min(max_w, std::max(vp->WorkSize.x - 24.0f, 320.0f));
    const float h = std::min(max_h, std::max(vp->WorkSize.y - 24.0f, 260.0f));
    // Centred only on the frame the modal appears, so the user can drag it afterwards; the size
    // below is set every frame and so follows the viewport and the scale.
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                            ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(w, h));
    // Called every frame because the App flag decides whether the modal is up. ImGui keeps a popup
    // that is opened again on consecutive frames instead of restarting it.
    ImGui::OpenPopup(title);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20.0f * s, 18.0f * s));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10.0f * s, 8.0f * s));
    imgui_push_style_color(Ui_Col::WindowBg, theme_col_child_bg);
    imgui_push_style_color(Ui_Col::PopupBg, theme_col_child_bg);
    const bool began =
        ImGui::BeginPopupModal(title, &open, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
    if (began && imgui_key_pressed(Ui_Key::Escape, false)) open = false;
    return began;
}

bool _end_modal(bool began, bool open) {
    if (began) {
        // Has to come before EndPopup, since ImGui closes the popup whose scope is current.
        if (!open) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    // Popped outside the test because the pushes happen before BeginPopupModal; a push added there
    // needs its count raised here.
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(2);
    return began && open;
}

// Clamps first, then multiplies by the display's scale: 1.25 on a display at 1.5 gives 1.875.
// Fonts are only marked dirty, and nothing is saved; that is left to the caller.
void _settings_apply_user_scale(App& app, float user_scale) {
    app.config.user_scale = std::clamp(user_scale, app_user_scale_min, app_user_scale_max);
    app.ui_scale = app.config.user_scale * app.display_scale;
    theme_apply_style(app.ui_scale);
    app.fonts_dirty = true;
}

namespace {

void _settings_header(App& app, float s) {
    const App_Language lang = app.config.language;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ui_draw_icon(ImGui::GetWindowDrawList(), Ui_Icon::Gear, ImVec2(p.x + 10.0f * s, p.y + 12.0f * s), 18.0f * s,
                 theme_col_accent);
    ImGui::SetCursorScreenPos(ImVec2(p.x + 26.0f * s, p.y));
    {
        Ui_Font_Scope title(theme_font_title);
        ui_text_colored(theme_col_text, i18n_text(lang, Modal_Settings_Title));
    }
    ImGui::SetCursorScreenPos(ImVec2(p.x, ImGui::GetCursorScreenPos().y));
    ui_text_colored(theme_col_text_muted, i18n_text(lang, Modal_Settings_Sub));
    ImGui::Spacing();
}

// pending: the tab the modal was asked to open on this frame (-1: none).
void _settings_tab(App& app, const char* label_fmt, Str_Key key, Settings_Tab tab, int pending,
                   void (*body)(App&, float), float s) {
    // The part from ### on is the whole ImGui id, so a change of language renames the tab without
    // making it a new one.
    char label[128];
    std::snprintf(label, sizeof label, label_fmt, i18n_text(app.config.language, key));
    const ImGuiTabItemFlags flags = pending == tab ? ImGuiTabItemFlags_SetSelected : 0;
    // Only the tab being shown gets past this line, so one body runs per frame; ImGui wants the
    // end call only after a begin that returned true.
    if (!imgui_begin_tab_item(label, nullptr, flags)) return;
    // The requested tab shows from the next frame; until then the old one must not undo the request.
    if (pending < 0 || pending == tab) app.settings_tab = tab;
    body(app, s);
    imgui_end_tab_item();
}

void _settings_body(App& app, float s) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4.0f * s, 6.0f * s));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10.0f * s, 6.0f * s));
    imgui_push_style_color(Ui_Col::ChildBg, theme_col_child_bg);
    // Room for what follows the body: separator, spacing and the 32s footer row, each with the
    // modal's item spacing, so that the modal itself never needs a scroll bar.
    const float footer = 32.0f * s + 3.0f * (8.0f * s) + std::max(s, 1.0f);
    // At s = 1 the footer needs 32 + 24 + 1 = 57, so 500 available leaves 443 for the tabs. With
    // 250 available the 220 floor wins over 193 and the content outgrows the modal.
    const float h = std::max(ImGui::GetContentRegionAvail().y - std::max(48.0f * s, footer), 220.0f * s);
    if (imgui_begin_child("##SettingsTabBody", ImVec2(0.0f, h), Ui_Child_None)) {
        if (imgui_begin_tab_bar("##SettingsTabs")) {
            // Taken before the tabs run: the one shown first would otherwise overwrite the request.
            const int pending = app.settings_tab_pending ? static_cast<int>(app.settings_tab) : -1;
            // Cleared only once the tab bar has begun, so a request made while it could not be
            // drawn waits for a later frame.
            app.settings_tab_pending = false;
            _settings_tab(app, "%s###TabGeneral", Tab_General, General, pending, _render_settings_general, s);
            _settings_tab(app, "%s###TabDownloads", Tab_Downloads, Downloads, pending, _render_settings_downloads, s);
            _settings_tab(app, "%s###TabAdvanced", Tab_Advanced, Advanced, pending, _render_settings_advanced, s);
            _settings_tab(app, "%s###TabEngines", Tab_Engines, Engines, pending, _render_settings_engines, s);
            imgui_end_tab_bar();
        }
    }
    imgui_end_child();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
}

// Takes effect and is saved at once, so Close does not bring the old settings back.
void _reset_defaults(App& app) {
    config_destroy(app.config);
    app.config = config_default();
    // The edit fields must follow the new config: _save_and_close reads them, and stale text would
    // put the old folder and template back over the defaults.
    _copy_to_buffer(app.settings_output_dir, app.config.output_dir);
    _copy_to_buffer(app.settings_output_template, app.config.output_template);
    _settings_options_load(app);
    _settings_apply_user_scale(app, app.config.user_scale);
    app_save_config(app);
    app_set_notice(app, i18n_text(app.config.language, Notice_Defaults_Restored), Notice_Kind::Success);
}

// Returns false, saving nothing and keeping the modal open, when the template would write outside
// the download folder or a download option is refused.
bool _save_and_close(App& app) {
    const std::string_view tpl = _ytdlp_trim(app.settings_output_template);
    // Checked before anything is stored, so a refused template leaves the config as it was.
    if (!config_template_is_safe(tpl)) {
        app_set_notice(app, i18n_text(app.config.language, Notice_Template_Refused), Notice_Kind::Error);
        return false;
    }
    if (!_settings_options_store(app)) return false;
    const std::string_view dir = _ytdlp_trim(app.settings_output_dir);
    // A field left blank after trimming keeps the value already in the config instead of emptying
    // it; the template below does the same.
    if (!dir.empty()) app.config.output_dir = std::string(dir);
    if (!tpl.empty()) app.config.output_template = std::string(tpl);
    app_save_config(app);
    app_set_notice(app, i18n_text(app.config.language, Notice_Settings_Saved), Notice_Kind::Success);
    return true;
}

// Returns false when the modal should close.
bool _settings_footer(App& app, float s) {
    const App_Language lang = app.config.language;
    const char* reset = i18n_text(lang, Btn_Reset_Defaults);
    const char* close = i18n_text(lang, Btn_Close);
    const char* save = i18n_text(lang, Btn_Save_Close);
    // Each width is the label plus 44, with a floor: a label 60 wide at s = 1 gives 104, raised to
    // 120. Save is measured in the bold font.
    const float rd = std::max(ImGui::CalcTextSize(reset).x + 44.0f * s, 120.0f * s);
    const float cl = std::max(ImGui::CalcTextSize(close).x + 44.0f * s, 88.0f * s);
    const float sv = std::max(ui_text_width_in(theme_font_bold, save) + 44.0f * s, 128.0f * s);
    const ImVec2 p0 = ImGui::GetCursorPos();
    const float avail = ImGui::GetContentRegionAvail().x;
    const float h = 32.0f * s;
    bool keep_open = true;

    if (ui_button("##SettingsDefaults", reset, Ui_Icon::Refresh, ImVec2(rd, h), s, Button_Style::Neutral))
        _reset_defaults(app);
    // Right-aligns the last two buttons: with 660 available and widths of 88 and 128, Close starts
    // at 660 - 226 = 434. When space is short the second bound wins and keeps them 16 clear of the
    // reset button.
    ImGui::SetCursorPos(ImVec2(std::max(p0.x + avail - (10.0f * s + cl + sv), p0.x + rd + 16.0f * s), p0.y));
    if (ui_button("##SettingsCancel", close, Ui_Icon::Close, ImVec2(cl, h), s, Button_Style::Ghost)) keep_open = false;
    ImGui::SameLine(0.0f, 10.0f * s);
    if (ui_button("##SettingsSaveClose", save, Ui_Icon::Check, ImVec2(sv, h), s, Button_Style::Primary, true, true)) {
        // A refused save leaves keep_open true, so the user can correct the field.
        if (_save_and_close(app)) keep_open = false;
    }
    return keep_open;
}

}  // namespace

// Covers two tools only; _engine_actions handles Deno itself before it falls back to this.
Str_Key _settings_install_label(bool ytdlp_found, bool ffmpeg_found) {
    if (!ytdlp_found && !ffmpeg_found) return Btn_Install_Both;
    if (!ytdlp_found) return Btn_Install_Ytdlp;
    if (!ffmpeg_found) return Btn_Install_Ffmpeg;
    return Btn_Engines_Installed;
}

void render_settings_modal(App& app, float s) {
    if (!app.settings_open) return;
    char title[128];
    std::snprintf(title, sizeof title, "%s###SettingsModal", i18n_text(app.config.language, Modal_Settings_Title));
    bool open = app.settings_open;
    const bool began = _begin_modal(title, 700.0f * s, 636.0f * s, s, open);
    if (began) {
        _settings_header(app, s);
        _settings_body(app, s);
        // _settings_body reserves height for this separator and spacing, so its footer sum must
        // change along with them.
        ImGui::Separator();
        ImGui::Spacing();
        if (!_settings_footer(app, s)) open = false;
    }
    if (!_end_modal(began, open)) app.settings_open = false;
}

}  // namespace vantle
