// The settings modal's Engines tab: one card per tool with its state pill, the install, update,
// re-check and open-folder actions, and the progress row of a running engine job.
#include <algorithm>
#include <cstdio>

#include "app.h"
#include "engine.h"
#include "libs/imgui/imgui_layer.h"
#include "platform_win.h"
#include "theme.h"
#include "ui_modals.h"
#include "ui_panel_text.h"
#include "ui_widgets.h"

namespace vantle {

namespace {

// Draws the whole tab from one Engine_Snapshot taken at the top of _render_settings_engines, so
// cards, buttons and job row agree within a frame. An Engine_Card holds what differs between the
// tools, and _pill_look turns it into the state shown at the card's right. The buttons start or
// cancel engine work through App, and its outcome is read from the snapshot of a later frame. The
// two checkboxes at the end bypass the modal's Save button: they change the config and save it at
// once.
struct Engine_Card {
    const char* id;
    Str_Key name, desc;
    bool found;
    // References into the snapshot, not copies: a card is built as a temporary in the call that
    // draws it and must not outlive the strings it names.
    const std::string& version;
    const std::string& path;
    ImVec4 accent;
    ImVec4 missing_text, missing_bg;  // the Missing pill's label and fill; the label colours the target too
    // The ffmpeg card leaves out this field and the two after it, so it never gets the amber pill
    // and shows its bare path.
    Tool_Status status = Tool_Status::Ready;  // Outdated gives the amber pill (with old_label)
    Str_Key old_label = Eng_Pill_Outdated_Fmt;
    int copy = 0;  // 0 path only, 1 "system: path", 2 "Vantle's own: path"
};

// The label is an owned string because _pill_look formats it in a local buffer that is gone when
// it returns.
struct Pill_Look {
    std::string label;
    ImVec4 dot, text, bg;
};

// The order of the tests is the priority: a running probe hides the previous result, Outdated
// counts only for a tool that was found, and Missing is what remains.
Pill_Look _pill_look(const Engine_Card& card, bool probing, App_Language lang) {
    if (probing) return {i18n_text(lang, Eng_Pill_Probing), theme_col_sky, theme_col_sky, theme_col_tint_sky};
    if (card.found && card.status == Tool_Status::Outdated) {
        char buf[160];
        std::snprintf(buf, sizeof buf, i18n_text(lang, card.old_label), card.version.c_str());
        return {buf, theme_col_amber, theme_col_amber, theme_col_tint_amber};
    }
    if (card.found) {
        char buf[160];
        // Without a known version the plain label is used, as the format would leave a gap where
        // the number goes.
        if (card.version.empty())
            std::snprintf(buf, sizeof buf, "%s", i18n_text(lang, Eng_Pill_Ready));
        else
            std::snprintf(buf, sizeof buf, i18n_text(lang, Eng_Pill_Ready_Ver_Fmt), card.version.c_str());
        return {buf, theme_col_green, theme_col_green, theme_col_tint_green};
    }
    // The dot has its own colour here: yt-dlp pairs the accent with error-coloured text, while
    // ffmpeg and Deno are amber throughout.
    return {i18n_text(lang, Eng_Pill_Missing), card.accent, card.missing_text, card.missing_bg};
}

// Lays out three rows at fixed offsets in a card 88 high: name and pill, description, path. A row
// that is moved or added must fit that height at every scale, since the offsets are all multiplied
// by s.
void _render_engine_card(const Engine_Card& card, bool probing, const std::string& bin_dir, float s,
                         App_Language lang) {
    if (ui_begin_card(card.id, ImVec2(0.0f, 88.0f * s), ImVec2(14.0f * s, 10.0f * s), theme_col_window_bg)) {
        const float v = ImGui::GetContentRegionAvail().x;
        const char* name = i18n_text(lang, card.name);
        float name_right;
        {
            Ui_Font_Scope bold(theme_font_bold);
            ui_text_colored(theme_col_text, name);
            // GetItemRectMax is in screen coordinates; subtracting the window position gives the
            // local x that SetCursorPos takes.
            name_right = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x;
        }
        const Pill_Look pill = _pill_look(card, probing, lang);
        const float label_w = ImGui::CalcTextSize(pill.label.c_str()).x;
        // Aligned right, but never over the name: with v = 600 and a label 70 wide the pill starts
        // at 14 + 600 - 100 = 514, and if the name ends at 520 it moves to 532.
        ImGui::SetCursorPos(ImVec2(std::max(14.0f * s + v - (30.0f * s + label_w), name_right + 12.0f * s), 8.0f * s));
        ImVec4 border = pill.dot;
        border.w = 0.45f;
        ui_status_pill("##ToolStPill", pill.label.c_str(), pill.dot, pill.text, pill.bg, border, 24.0f * s, 0.9f * s,
                       false, nullptr, card.found);

        ui_text_at(ImVec2(14.0f * s, 36.0f * s), theme_col_text_muted, i18n_text(lang, card.desc));
        // Opened before the path is shortened, so the width is measured in the font it is drawn
        // with.
        Ui_Font_Scope mono(theme_font_mono);
        std::string where;
        if (card.found && !card.path.empty() && card.copy != 0) {
            char buf[1100];
            std::snprintf(buf, sizeof buf, i18n_text(lang, card.copy == 2 ? Eng_Copy_Own_Fmt : Eng_Copy_System_Fmt),
                          card.path.c_str());
            where = buf;
        } else if (card.found && !card.path.empty()) {
            where = card.path;
        } else {
            // Also reached by a tool that was found without a path; the row then names the target
            // folder, but in the disabled colour instead of the missing one.
            char buf[1024];
            std::snprintf(buf, sizeof buf, i18n_text(lang, Eng_Target_Folder_Fmt), bin_dir.c_str());
            where = buf;
        }
        ui_text_at(ImVec2(14.0f * s, 58.0f * s), card.found ? theme_col_text_disabled : card.missing_text,
                   ui_truncate_text_to_width(where.c_str(), v));
    }
    imgui_end_child();
}

void _engine_actions(App& app, const Engine_Snapshot& snap, float s) {
    const App_Language lang = app.config.language;
    // Deno is judged by engine_deno_ready and not by deno_found, so its part in the install button
    // follows readiness.
    const bool missing = !snap.ytdlp_found || !snap.ffmpeg_found || !engine_deno_ready(snap);
    const bool idle = !snap.busy && !snap.probing;
    const float h = 32.0f * s;

    // Deno gets its own label only when it is the sole gap. With ffmpeg and Deno both lacking the
    // button names ffmpeg, yet the click hands over the whole snapshot.
    const char* install =
        i18n_text(lang, snap.ytdlp_found && snap.ffmpeg_found && !engine_deno_ready(snap)
                            ? Btn_Install_Deno
                            : _settings_install_label(snap.ytdlp_found, snap.ffmpeg_found));
    // The label is bold only while something is missing, and the width has to be measured in the
    // same font.
    const float iw = std::max(ui_text_width_in(missing ? theme_font_bold : nullptr, install) + 44.0f * s, 130.0f * s);
    if (ui_button("##SetInstallEngines", install, Ui_Icon::Download, ImVec2(iw, h), s,
                  missing ? Button_Style::Primary : Button_Style::Neutral, missing && idle, missing) &&
        missing)
        _app_install_missing_engines(app, snap);

    // Update installs the current release whenever yt-dlp's own update cannot.
    ImGui::SameLine(0.0f, 8.0f * s);
    const bool outdated = engine_ytdlp_status(snap, engine_today_stamp()) == Tool_Status::Outdated;
    const char* update = i18n_text(lang, Btn_Update_Ytdlp);
    // Takes the warning style only when nothing is missing, so that it does not compete with the
    // highlighted install button; the label stays bold either way.
    if (ui_button("##SetUpdateYtdlp", update, Ui_Icon::Refresh,
                  ImVec2(std::max(ui_text_width_in(outdated ? theme_font_bold : nullptr, update) + 44.0f * s, 120.0f * s), h),
                  s, outdated && !missing ? Button_Style::Warning : Button_Style::Neutral, snap.ytdlp_found && idle,
                  outdated))
        _app_start_engine_job(app, Engine_Job_Kind::Update, false, false);

    ImGui::SameLine(0.0f, 8.0f * s);
    const char* reprobe = i18n_text(lang, Btn_Reprobe);
    // A probe that hangs can be started over; only an install or update holds Re-probe back.
    if (ui_button("##SetReprobe", reprobe, Ui_Icon::Search,
                  ImVec2(std::max(ImGui::CalcTextSize(reprobe).x + 44.0f * s, 100.0f * s), h), s,
                  Button_Style::Neutral, !snap.busy)) {
        // The button is off while a job is busy, so this case is a probe still running: it is
        // restarted directly, unless a job override is set, which then receives the request like
        // any other job.
        if (snap.probing && !app.start_engine_job_override) engine_reprobe(app.engine);
        else _app_start_engine_job(app, Engine_Job_Kind::Probe, false, false);
    }

    ImGui::SameLine(0.0f, 8.0f * s);
    const char* open_bin = i18n_text(lang, Btn_Open_Bin);
    if (ui_button("##SetOpenBin", open_bin, Ui_Icon::Folder,
                  ImVec2(std::max(ImGui::CalcTextSize(open_bin).x + 44.0f * s, 100.0f * s), h), s)) {
        // The folder may not exist before the first install, so it is created to give the opener
        // something to show.
        if (!snap.bin_dir.empty() && !platform_dir_exists(snap.bin_dir)) platform_create_dirs(snap.bin_dir);
        opener_open(app.opener, snap.bin_dir);
    }
}

// What the last failure means and its one action, as failed downloads show it: the job's own error
// first, then yt-dlp's words from a failed -U, then a probe that went wrong.
void _engine_failure_hint(App& app, const Engine_Snapshot& snap, float s) {
    // The texts below may describe an earlier run, so no advice is given while a new one is in
    // progress.
    if (snap.busy || snap.probing) return;
    Hint hint;
    // The first text that yields a hint wins, not the first that is filled: an error without a
    // known hint falls through to the update note, then to the probe note.
    for (const std::string* text : {&snap.last_error, &snap.ytdlp_update_note, &snap.probe_note})
        if (!hint.found() && !text->empty()) hint = hint_for(*text);
    if (!hint.found()) return;
    const App_Language lang = app.config.language;
    // A wrap position of 0 breaks the text at the right edge of the content area.
    ImGui::PushTextWrapPos(0.0f);
    ui_text_colored(theme_col_text_muted, hint_text(hint.key, lang));
    ImGui::PopTextWrapPos();
    // Retry is the job's own button above; None has nothing to press.
    if (hint.action == Hint_Action::None || hint.action == Hint_Action::Retry) return;
    const char* label = hint_action_label(hint.action, lang);
    if (ui_button("##EngineHintAction", label, Ui_Icon::Info,
                  ImVec2(std::max(ImGui::CalcTextSize(label).x + 44.0f * s, 120.0f * s), 26.0f * s), s,
                  Button_Style::Ghost))
        app_run_hint_action(app, hint.action, 0);
}

// Shows either the running job or the last error, never both; the notes below are tested
// separately and can appear along with either.
void _engine_job_row(App& app, const Engine_Snapshot& snap, float s) {
    const App_Language lang = app.config.language;
    if (snap.busy || snap.probing) {
        ImGui::Spacing();
        const char* cancel = i18n_text(lang, Btn_Cancel);
        const float cw = std::max(ImGui::CalcTextSize(cancel).x + 44.0f * s, 88.0f * s);
        // Leaves room for Cancel and the gap: 600 available and a button of 88 give a bar of 502.
        // Below 120 the bar stops shrinking.
        const float pw = std::max(ImGui::GetContentRegionAvail().x - cw - 10.0f * s, 120.0f * s);
        const ImVec2 p = ImGui::GetCursorScreenPos();
        ui_progress_bar(ImVec2(p.x, p.y + 8.0f * s), ImVec2(pw, 10.0f * s), snap.progress, theme_col_sky, s,
                        snap.progress <= 0.01f, false);
        // The bar is placed by explicit coordinates; this item claims its space in the layout, so
        // that SameLine puts Cancel to its right.
        ImGui::Dummy(ImVec2(pw, 24.0f * s));
        ImGui::SameLine(0.0f, 10.0f * s);
        if (ui_button("##SetCancelEngine", cancel, Ui_Icon::Stop, ImVec2(cw, 28.0f * s), s, Button_Style::Danger))
            engine_cancel(app.engine);
        ui_text_colored(theme_col_sky, snap.status.c_str());
    } else if (!snap.last_error.empty()) {
        ImGui::Spacing();
        char buf[1024];
        std::snprintf(buf, sizeof buf, i18n_text(lang, Eng_Error_Prefix_Fmt), snap.last_error.c_str());
        ui_text_colored(theme_col_error, buf);
    }
    // yt-dlp's own words when its -U failed, and tools that did not answer.
    if (!snap.ytdlp_update_note.empty()) ui_text_colored(theme_col_amber, snap.ytdlp_update_note.c_str());
    // Hidden while a probe runs, since that probe may change the answer; an install or update does
    // not hide it.
    if (!snap.probe_note.empty() && !snap.probing) {
        char buf[1024];
        std::snprintf(buf, sizeof buf, i18n_text(lang, Eng_Probe_Note_Fmt), snap.probe_note.c_str());
        ui_text_colored(theme_col_amber, buf);
    }
    _engine_failure_hint(app, snap, s);
}

void _engine_settings_rows(App& app, const Engine_Snapshot& snap) {
    const App_Language lang = app.config.language;
    ImGui::Spacing();
    char buf[512];
    // A known release takes precedence over a lookup error, and with neither the line is left out.
    if (!snap.ytdlp_latest.empty()) {
        std::snprintf(buf, sizeof buf, i18n_text(lang, Eng_Latest_Fmt), snap.ytdlp_latest.c_str());
        ui_text_colored(theme_col_text_muted, buf);
    } else if (!snap.latest_error.empty()) {
        std::snprintf(buf, sizeof buf, i18n_text(lang, Eng_Latest_Unknown_Fmt), snap.latest_error.c_str());
        ui_text_colored(theme_col_text_muted,
                        ui_truncate_text_to_width(buf, ImGui::GetContentRegionAvail().x).c_str());
    }
    // Pushes the colours that PopStyleColor(4) removes after the second checkbox, so a change in
    // their number must be made in both places.
    ui_push_check_colors();
    std::snprintf(buf, sizeof buf, "%s##SetYtdlpNightly", i18n_text(lang, Chk_Ytdlp_Nightly));
    if (imgui_checkbox(buf, &app.config.ytdlp_nightly)) {
        {
            // The channel belongs to the engine's shared state, so it is set under the engine's
            // lock; the inner block releases that lock before the config is saved.
            std::lock_guard<std::mutex> g(app.engine.lock);
            app.engine.channel = app.config.ytdlp_nightly ? Ytdlp_Channel::Nightly : Ytdlp_Channel::Stable;
        }
        app_save_config(app);
    }
    std::snprintf(buf, sizeof buf, "%s##SetYtdlpCheck", i18n_text(lang, Chk_Ytdlp_Check_Updates));
    if (imgui_checkbox(buf, &app.config.ytdlp_check_updates)) app_save_config(app);
    ImGui::PopStyleColor(4);
}

}  // namespace

void _render_settings_engines(App& app, float s) {
    const App_Language lang = app.config.language;
    ImGui::Spacing();
    // Everything below uses this copy, so a job started by a button in this frame first shows in
    // the next one.
    const Engine_Snapshot snap = engine_get_snapshot(app.engine);
    const Tool_Status ytdlp = engine_ytdlp_status(snap, engine_today_stamp());
    // Chooses only the wording of the amber pill; whether the pill is amber depends on the status.
    // Equal stamps do not count as an update.
    const bool update_known = engine_version_stamp(snap.ytdlp_latest) > engine_version_stamp(snap.ytdlp_version);
    // The values are matched to Engine_Card's fields by position, so reordering or inserting a
    // field there means revisiting all three cards.
    _render_engine_card({"##YtdlpEngineCard", Eng_Ytdlp_Name, Eng_Ytdlp_Desc, snap.ytdlp_found, snap.ytdlp_version,
                         snap.ytdlp_path, theme_col_accent, theme_col_error, theme_col_tint_error, ytdlp,
                         update_known ? Eng_Pill_Update_Fmt : Eng_Pill_Outdated_Fmt, snap.ytdlp_own ? 2 : 1},
                        snap.probing, snap.bin_dir, s, lang);
    ImGui::Spacing();
    _render_engine_card({"##FfmpegEngineCard", Eng_Ffmpeg_Name, Eng_Ffmpeg_Desc, snap.ffmpeg_found,
                         snap.ffmpeg_version, snap.ffmpeg_path, theme_col_amber, theme_col_amber,
                         theme_col_tint_amber},
                        snap.probing, snap.bin_dir, s, lang);
    ImGui::Spacing();
    // Deno passes its own status and wording, so a copy that is found but outdated reads as too
    // old rather than as having an update.
    _render_engine_card({"##DenoEngineCard", Eng_Deno_Name, Eng_Deno_Desc, snap.deno_found, snap.deno_version,
                         snap.deno_path, theme_col_amber, theme_col_amber, theme_col_tint_amber,
                         engine_deno_status(snap), Eng_Pill_Too_Old_Fmt, snap.deno_own ? 2 : 1},
                        snap.probing, snap.bin_dir, s, lang);
    ImGui::Spacing();
    // Drawn in this order so that progress and errors appear directly under the buttons that
    // caused them.
    _engine_actions(app, snap, s);
    _engine_job_row(app, snap, s);
    _engine_settings_rows(app, snap);
}

}  // namespace vantle
