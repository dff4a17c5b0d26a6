// The settings modal's General tab (language, save folder, default preset, UI scale, workspace
// switches, desktop notifications) and Downloads tab (parallel downloads, file-name template,
// cookies, default options).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "app.h"
#include "libs/imgui/imgui_layer.h"
#include "theme.h"
#include "ui_modals.h"
#include "ui_panel_text.h"
#include "ui_widgets.h"

namespace vantle {

namespace {

// Builds two settings tabs from row helpers that run again on every frame. A row reads its value
// from app.config, draws a label and a control, and writes a change straight back into App. The
// save folder and the file-name template are edited in character buffers on App instead, and the
// UI scale goes through _settings_apply_user_scale. The language row also calls app_save_config as
// soon as a choice is made. Sizes are base pixels multiplied by s.
void _label(const char* text, const ImVec4& color = theme_col_text) { ui_text_colored(color, text); }

// Writes through value and returns whether this frame changed it; the tabs ignore the result,
// since the config field is already updated. The id after "##" is not displayed but keeps check
// boxes apart even if two translations read the same.
bool _checkbox(App& app, Str_Key key, const char* id, bool* value) {
    char label[160];
    // snprintf cuts from the end, so a translation that fills the 160 bytes would lose the id
    // first; label and id together must stay within 159 bytes.
    std::snprintf(label, sizeof label, "%s%s", i18n_text(app.config.language, key), id);
    ui_push_check_colors();
    const bool changed = imgui_checkbox(label, value);
    ImGui::PopStyleColor(4);
    return changed;
}

// Pads a text field to the 32 * s height of the button beside it: at s = 1 a 16 px font gets (32 -
// 16) / 2 = 8 above and below. The floor of 2 * s keeps some padding under a large font. It
// measures the current font, so push the font first, and pop one style var after the field.
void _push_field_padding(float s) {
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(10.0f * s, std::max((32.0f * s - ImGui::GetFontSize()) * 0.5f, 2.0f * s)));
}

void _language_row(App& app) {
    const App_Language lang = app.config.language;
    _label(i18n_text(lang, Set_Language));
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    // imgui_end_combo() belongs inside this branch: it is called only when the list is open.
    if (imgui_begin_combo("##SetLanguage", language_name_text(lang, app.config.language))) {
        const App_Language choices[2] = {English, Korean};
        const Str_Key names[2] = {Lang_English, Lang_Korean};
        for (int i = 0; i < 2; ++i) {
            char item[96];
            std::snprintf(item, sizeof item, "%s##SetLang%d", i18n_text(lang, names[i]), i);
            // Compares with the live config rather than lang, so once English is picked at i = 0,
            // Korean is already unmarked at i = 1 in the same frame.
            if (imgui_selectable(item, app.config.language == choices[i])) {
                app.config.language = choices[i];
                app_save_config(app);
            }
        }
        imgui_end_combo();
    }
}

void _folder_row(App& app, float s) {
    const App_Language lang = app.config.language;
    _label(i18n_text(lang, Set_Save_Folder));
    const char* browse = i18n_text(lang, Btn_Browse);
    // The button fits its translated label but is at least 100 * s wide: at s = 1 a 70 px label
    // gives 114, a 40 px label gives 100.
    const float bw = std::max(ImGui::CalcTextSize(browse).x + 44.0f * s, 100.0f * s);
    _push_field_padding(s);
    // Leaves room for the 10 * s gap and the button. The width applies to the next item only, so
    // it must be set right before the field.
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - (10.0f * s + bw));
    imgui_input_text("##SetOutDir", app.settings_output_dir, sizeof app.settings_output_dir);
    ImGui::PopStyleVar();
    ImGui::SameLine(0.0f, 10.0f * s);
    if (ui_button("##SetBrowseDir", browse, Ui_Icon::Folder, ImVec2(bw, 32.0f * s), s))
        app_open_folder_dialog(app, app_folder_target_settings);
}

void _preset_row(App& app) {
    const App_Language lang = app.config.language;
    _label(i18n_text(lang, Set_Default_Preset));
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    if (imgui_begin_combo("##SetDefaultPreset", preset_label_text(lang, app.config.default_preset))) {
        // Walks the enum by number, both ends included, so the presets must stay consecutive and a
        // new one must lie between these two to be listed.
        for (int p = Best_1080p_MP4; p <= Custom_Format; ++p) {
            const Quality_Preset preset = static_cast<Quality_Preset>(p);
            char item[160];
            std::snprintf(item, sizeof item, "%s##SetPreset%d", preset_label_text(lang, preset), p);
            if (imgui_selectable(item, app.config.default_preset == preset)) app.config.default_preset = preset;
        }
        imgui_end_combo();
    }
}

void _scale_row(App& app, float s) {
    const App_Language lang = app.config.language;
    char label[160];
    // The translation is itself the format and must take exactly two ints, display scale then UI
    // scale. Adding 0.5 rounds to the nearest percent: 1.496 becomes 150.1 and prints 150.
    std::snprintf(label, sizeof label, i18n_text(lang, Set_Ui_Scale_Fmt),
                  static_cast<int>(app.display_scale * 100.0f + 0.5f), static_cast<int>(app.ui_scale * 100.0f + 0.5f));
    _label(label);
    const char* reset = i18n_text(lang, Btn_Reset_1x);
    const float rw = std::max(ImGui::CalcTextSize(reset).x + 24.0f * s, 100.0f * s);
    // A drag shows its value and applies it once, on release: applying as it moves would rebuild
    // the fonts every frame and grow the slider under the pointer.
    float value = app.scale_slider_held ? app.scale_slider_value : app.config.user_scale;
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - (10.0f * s + rw));
    // AlwaysClamp holds a number typed with Ctrl+click to the same limits as a drag.
    imgui_slider_float("##SetUiScale", &value, app_user_scale_min, app_user_scale_max, "%.2fx",
                       ImGuiSliderFlags_AlwaysClamp);
    // This and IsItemActive() ask about the last item, so both must come before the reset button
    // is drawn.
    const bool released = ImGui::IsItemDeactivatedAfterEdit();
    app.scale_slider_held = ImGui::IsItemActive();
    // Kept for the next frame, which reads it while the slider is held. On the release frame the
    // value still comes from here, is applied once, and later frames read the config again.
    app.scale_slider_value = value;
    if (released) _settings_apply_user_scale(app, value);
    ImGui::SameLine(0.0f, 10.0f * s);
    // Enabled only when the scale is more than 0.01 away from 1: 1.25 can be reset, 1.005 counts
    // as 1 already.
    if (ui_button("##SetScaleReset", reset, Ui_Icon::None, ImVec2(rw, ImGui::GetFrameHeight()), s,
                  Button_Style::Neutral, std::fabs(app.config.user_scale - 1.0f) > 0.01f))
        _settings_apply_user_scale(app, 1.0f);
}

void _concurrency_row(App& app, float s) {
    const App_Language lang = app.config.language;
    _label(i18n_text(lang, Set_Max_Concurrent));
    // The clamp affects only what is shown: a stored 9 highlights button 4 and stays 9 until a
    // button is clicked. As n is read before the loop, a click moves the highlight on the next
    // frame.
    const int n = std::clamp(app.config.max_concurrent, 1, 4);
    const float row_y = ImGui::GetCursorPosY();
    for (int k = 1; k <= 4; ++k) {
        char id[32], label[8];
        std::snprintf(id, sizeof id, "##SetConcBtn_%d", k);
        std::snprintf(label, sizeof label, "%d", k);
        if (k > 1) ImGui::SameLine(0.0f, 6.0f * s);
        if (ui_button(id, label, Ui_Icon::None, ImVec2(54.0f * s, 30.0f * s), s,
                      k == n ? Button_Style::Selected : Button_Style::Neutral, true, k == n))
            app.config.max_concurrent = k;
    }
    ImGui::SameLine(0.0f, 12.0f * s);
    {
        Ui_Font_Scope mono(theme_font_mono);
        char text[64];
        std::snprintf(text, sizeof text, i18n_text(lang, Slider_Concurrent_Fmt), n);
        // Centres the text on the 30 * s buttons, using the mono font pushed above: a 14 px font
        // at s = 1 starts 8 px below row_y.
        ImGui::SetCursorPosY(row_y + (30.0f * s - ImGui::GetFontSize()) * 0.5f);
        _label(text);
    }
    // The lowered text moved the cursor, so the hint is placed from row_y, just under the buttons.
    ImGui::SetCursorPosY(row_y + 30.0f * s + ImGui::GetStyle().ItemSpacing.y);
    _label(i18n_text(lang, Set_Concurrent_Hint), theme_col_text_disabled);
}

void _template_row(App& app, float s) {
    const App_Language lang = app.config.language;
    _label(i18n_text(lang, Set_Out_Tpl));
    const char* reset = i18n_text(lang, Btn_Default);
    const float dw = std::max(ImGui::CalcTextSize(reset).x + 44.0f * s, 100.0f * s);
    {
        // The font goes on before the padding is worked out, so the field height suits the mono
        // font; the scope ends before the reset button, whose width was measured in the normal
        // font.
        Ui_Font_Scope mono(theme_font_mono);
        _push_field_padding(s);
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - (10.0f * s + dw));
        imgui_input_text("##SetOutTpl", app.settings_output_template, sizeof app.settings_output_template);
        ImGui::PopStyleVar();
    }
    ImGui::SameLine(0.0f, 10.0f * s);
    if (ui_button("##SetResetTpl", reset, Ui_Icon::Refresh, ImVec2(dw, 32.0f * s), s)) {
        // A text field being edited keeps its own copy of the text and would write it back over
        // the default, so it is released before the buffer is replaced.
        imgui_release_active_text_field();
        _copy_to_buffer(app.settings_output_template, ytdlp_default_output_template);
    }
    _render_template_preview(app);
}

void _cookie_row(App& app) {
    const App_Language lang = app.config.language;
    _label(i18n_text(lang, Set_Cookie_Browser));
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    if (imgui_begin_combo("##SetCookieBrowser", cookie_browser_text(lang, app.config.cookie_browser))) {
        // Cookie_Browser values must run from 0 without gaps for this loop to list them all.
        for (int b = 0; b < config_cookie_browser_count; ++b) {
            const Cookie_Browser browser = static_cast<Cookie_Browser>(b);
            char item[128];
            std::snprintf(item, sizeof item, "%s##SetCookie%d", cookie_browser_text(lang, browser), b);
            if (imgui_selectable(item, app.config.cookie_browser == browser)) app.config.cookie_browser = browser;
        }
        imgui_end_combo();
    }
    _label(i18n_text(lang, Set_Cookie_Hint), theme_col_text_disabled);
}

void _notify_row(App& app) {
    const App_Language lang = app.config.language;
    // Listed in the order of the Notify_Mode values, because the mode's number is the index here
    // and the index is cast back to a mode on selection.
    const Str_Key names[3] = {Notify_Always, Notify_When_Unfocused, Notify_Never};
    Notify_Mode& mode = app.config.options.notify;
    _label(i18n_text(lang, Set_Notify));
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    // The clamp guards the array lookup: a stored value of 7 would show the last name, while no
    // entry in the open list is marked.
    if (imgui_begin_combo("##SetNotify", i18n_text(lang, names[std::clamp(int(mode), 0, 2)]))) {
        for (int i = 0; i < 3; ++i) {
            char item[128];
            std::snprintf(item, sizeof item, "%s##SetNotify%d", i18n_text(lang, names[i]), i);
            if (imgui_selectable(item, int(mode) == i)) mode = Notify_Mode(i);
        }
        imgui_end_combo();
    }
}

}  // namespace

// Each row reads the language when it starts, so after a new choice in the first row the rows
// below it are already drawn in the new language that frame.
void _render_settings_general(App& app, float s) {
    _language_row(app);
    ImGui::Spacing();
    _folder_row(app, s);
    ImGui::Spacing();
    _preset_row(app);
    ImGui::Spacing();
    _scale_row(app, s);
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    _label(i18n_text(app.config.language, Set_Workspace_Header));
    _checkbox(app, Chk_Clipboard_Watch, "##SetClipWatch", &app.config.clipboard_watch);
    _checkbox(app, Chk_Show_Console, "##SetShowConsole", &app.config.show_console_drawer);
    ImGui::Spacing();
    _notify_row(app);
}

void _render_settings_downloads(App& app, float s) {
    // Each Dummy adds these 2 * s on top of the normal item spacing, which sets the groups
    // slightly apart.
    const ImVec2 gap(0.0f, 2.0f * s);
    _concurrency_row(app, s);
    ImGui::Dummy(gap);
    _template_row(app, s);
    ImGui::Dummy(gap);
    _cookie_row(app);
    ImGui::Dummy(gap);
    ImGui::Separator();
    _label(i18n_text(app.config.language, Set_Default_Opts_Header));
    _checkbox(app, Chk_Match_Source, "##SetMatchSource", &app.config.match_source_format);
    _checkbox(app, Chk_Embed_Thumb, "##SetEmbedThumb", &app.config.embed_thumbnail);
    _checkbox(app, Chk_Embed_Subs, "##SetEmbedSubs", &app.config.embed_subtitles);
    _checkbox(app, Chk_SponsorBlock, "##SetSponsorBlock", &app.config.sponsorblock_skip);
    _render_settings_history_keep(app, s);
}

}  // namespace vantle
