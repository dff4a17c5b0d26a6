// The staging card's frame: the per-frame preview copy, the card's own fields tied to one preview,
// the write-backs under the lock, and the inspecting and error faces. The ready face is in
// ui_staging_ready.cpp, its format table and playlist list in ui_staging_lists.cpp.
#include "ui_staging.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app.h"
#include "i18n.h"
#include "libs/imgui/imgui_layer.h"
#include "text.h"
#include "theme.h"
#include "ui_panel_text.h"
#include "ui_widgets.h"
#include "ytdlp_format.h"
#include "ytdlp_ops.h"

namespace vantle {

// Copies the record and its generation under one hold of the lock, so the two belong together. The
// copy is complete before the guard lets go. The pointer is written unchecked and must not be
// null.
Staging _take_staging_snapshot(Downloader& d, int64_t* generation) {
    std::lock_guard<std::mutex> hold(d.lock);
    *generation = d.inspect_generation;
    return d.staging;
}

// Touches the App fields alone, not the Downloader's record. The seen generation is left to the
// caller, and each text is emptied by ending it at its first byte.
void _reset_staging_local_state(App& app) {
    std::string().swap(app.staging_seen_url);
    app.trim_enabled = false;
    app.trim_from[0] = 0;
    app.trim_to[0] = 0;
    app.playlist_filter[0] = 0;
}

float _staging_extra_height(const Staging& snap, float s) {
    // One header plus a row per entry, held between 96 and 178 before 8 of gap is added. At s = 1
    // one entry gives 66, raised to 96; three give 122; from five on (38 + 140 = 178) the section
    // stops growing.
    if (snap.is_playlist) {
        const float n = static_cast<float>(snap.entries.size());
        return 8.0f * s + std::min(178.0f * s, std::max(96.0f * s, 38.0f * s + 28.0f * s * n));
    }
    // Reached for a single item only, as a playlist shows its list under the custom preset too. At
    // s = 1 two formats give 86, raised to 110, and six give 194, cut to 176.
    if (snap.preset == Custom_Format) {
        const float n = static_cast<float>(snap.formats.size());
        return 8.0f * s + std::min(176.0f * s, std::max(110.0f * s, 32.0f * s + 27.0f * s * n));
    }
    return 0.0f;
}

float _staging_ready_height(const Staging& snap, float s) {
    // The fixed parts come to 194 at s = 1; a refused clip makes that 218, and a warning on top
    // 244. The ready card places its rows by fixed offsets from the top and its footer from this
    // total, so a change here has to be matched there.
    return 10.0f * s + 10.0f * s + 130.0f * s + _staging_clip_height(snap, s) + _staging_extra_height(snap, s) +
           _staging_hint_height(snap, s) + 44.0f * s;
}

std::string _staging_clip_message(const Staging& snap, App_Language lang) {
    // The check runs on the snapshot, as it does for _staging_clip_height and the red field frame,
    // so message, reserved room and marking agree within a frame.
    switch (ytdlp_check_staging_clip(snap)) {
        case Clip_Check::Bad_From: return i18n_text(lang, Clip_Bad_From);
        case Clip_Check::Bad_To: return i18n_text(lang, Clip_Bad_To);
        case Clip_Check::Not_Ordered: return i18n_text(lang, Clip_Not_Ordered);
        case Clip_Check::Past_End: {
            char buf[256];
            std::snprintf(buf, sizeof buf, i18n_text(lang, Clip_Past_End_Fmt), format_duration(snap.duration).c_str());
            return buf;
        }
        case Clip_Check::None:
        case Clip_Check::Ok: break;
    }
    return {};
}

float _staging_clip_height(const Staging& snap, float s) {
    return ytdlp_clip_refused(ytdlp_check_staging_clip(snap)) ? 24.0f * s : 0.0f;
}

float _staging_hint_height(const Staging& snap, float s) { return snap.warning.empty() ? 0.0f : 26.0f * s;
}

// Collects the known parts first and joins them afterwards, so a missing one leaves no stray
// separator.
std::string _staging_facts_line(const Staging& snap, App_Language lang) {
    std::vector<std::string> parts;
    if (!snap.channel.empty()) parts.push_back(snap.channel);
    char buf[128];
    if (snap.is_playlist) {
        std::snprintf(buf, sizeof buf, i18n_text(lang, Staging_Playlist_Count_Fmt),
                      static_cast<int>(snap.entries.size()));
        parts.emplace_back(buf);
    } else {
        std::string views = format_view_count(snap.view_count, lang);
        if (!views.empty()) parts.push_back(std::move(views));
        std::string date = format_upload_date(snap.upload_date);
        if (!date.empty()) parts.push_back(std::move(date));
        if (!snap.formats.empty()) {
            std::snprintf(buf, sizeof buf, i18n_text(lang, Staging_Formats_Count_Fmt),
                          static_cast<int>(snap.formats.size()));
            parts.emplace_back(buf);
        }
    }
    std::string line;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) line += "  |  ";
        line += parts[i];
    }
    return line;
}

std::string _staging_target_text(const Staging& snap, App_Language lang) {
    const int64_t n = static_cast<int64_t>(snap.formats.size());
    // Compared as signed numbers before use, so -1 or a row beyond the list falls through to the
    // preset badge. With 12 formats, 0 to 11 name a row.
    if (snap.preset == Custom_Format && snap.selected_format >= 0 && snap.selected_format < n) {
        const Format_Row& row = snap.formats[static_cast<size_t>(snap.selected_format)];
        char buf[512];
        std::snprintf(buf, sizeof buf, i18n_text(lang, Staging_Custom_Fmt_Desc_Fmt), row.format_id.c_str(),
                      row.ext.c_str(), row.resolution.c_str());
        return buf;
    }
    return preset_badge_text(lang, snap.preset, snap.match_source_format);
}

std::vector<size_t> _staging_filtered_entries(const Staging& snap, const char* filter) {
    // A null filter counts as an empty one, and an empty term keeps all entries.
    const std::string term = ascii_lower(_ytdlp_trim(filter ? filter : ""));
    std::vector<size_t> keep;
    keep.reserve(snap.entries.size());
    // Keeps positions in snap.entries rather than copies, so a filtered row can still write back
    // to its entry and show its original number. Titles Intro, Live and Outro with the filter "
    // TRO " give 0 and 2, unless Live's channel matches too.
    for (size_t i = 0; i < snap.entries.size(); ++i) {
        const Playlist_Entry& e = snap.entries[i];
        if (term.empty() || ascii_lower(e.title).find(term) != std::string::npos ||
            ascii_lower(e.channel).find(term) != std::string::npos)
            keep.push_back(i);
    }
    return keep;
}

void _staging_write_options(Downloader& d, bool embed_thumbnail, bool embed_subtitles, bool sponsorblock_skip,
                            bool match_source_format) {
    std::lock_guard<std::mutex> hold(d.lock);
    d.staging.embed_thumbnail = embed_thumbnail;
    d.staging.embed_subtitles = embed_subtitles;
    d.staging.sponsorblock_skip = sponsorblock_skip;
    d.staging.match_source_format = match_source_format;
}

void _staging_write_trim(Downloader& d, const char* from, const char* to) {
    std::lock_guard<std::mutex> hold(d.lock);
    // The whole buffer is copied whatever the length of the text, so both pointers need
    // ytdlp_trim_text_size readable bytes; a short string literal would be read past its end.
    std::memcpy(d.staging.trim_from, from, ytdlp_trim_text_size);
    std::memcpy(d.staging.trim_to, to, ytdlp_trim_text_size);
    d.staging.trim_from[ytdlp_trim_text_size - 1] = 0;
    d.staging.trim_to[ytdlp_trim_text_size - 1] = 0;
}

void _staging_select_format(Downloader& d, int64_t index) {
    std::lock_guard<std::mutex> hold(d.lock);
    d.staging.selected_format = index;
}

void _staging_select_entry(Downloader& d, size_t index, bool selected) {
    std::lock_guard<std::mutex> hold(d.lock);
    // The index comes from a snapshot, and the record may have been replaced since by one with
    // fewer entries, so it is checked again under the lock.
    if (index < d.staging.entries.size() && ytdlp_entry_selectable(d.staging.entries[index]))
        d.staging.entries[index].selected = selected;
}

int64_t _staging_selected_count(const Staging& snap) {
    return std::count_if(snap.entries.begin(), snap.entries.end(), [](const Playlist_Entry& e) { return e.selected; });
}

void _staging_select_all_entries(Downloader& d, bool selected) {
    std::lock_guard<std::mutex> hold(d.lock);
    // Writes each entry rather than skipping some: with selected true an unselectable entry ends
    // up false, and with selected false all are cleared.
    for (Playlist_Entry& e : d.staging.entries) e.selected = selected && ytdlp_entry_selectable(e);
}

namespace {

void _draw_inspecting(App& app, const Staging& snap, float W, float s) {
    ImVec4 border = theme_col_sky;
    border.w = 0.5f;
    if (ui_begin_card("##StagingInspecting", ImVec2(W, 146.0f * s), ImVec2(14.0f * s, 12.0f * s), theme_col_child_bg,
                      &border)) {
        const App_Language lang = app.config.language;
        // Screen position of the card: the thumbnail and progress bar are given screen
        // coordinates, while text and cursor are placed relative to the window.
        const ImVec2 win = ImGui::GetWindowPos();
        const float right = ImGui::GetWindowContentRegionMax().x;
        const ImVec2 tmin(win.x + 14.0f * s, win.y + 12.0f * s);
        ui_thumbnail(app.thumbnails, snap.thumb_key.c_str(), tmin, ImVec2(tmin.x + 216.0f * s, tmin.y + 122.0f * s), s,
                     nullptr, nullptr, theme_col_accent, true);

        const char* cancel = i18n_text(lang, Btn_Cancel);
        const float cw = std::max(ImGui::CalcTextSize(cancel).x + 44.0f * s, 92.0f * s);
        // Room between the text column at 246 and the button: right 1000 and a button of 92 leave
        // 1000 - 92 - 14 - 246 = 648 at s = 1.
        const float tw = std::max(right - cw - 14.0f * s - 246.0f * s, 160.0f * s);
        {
            Ui_Font_Scope bold(theme_font_bold);
            ui_text_at(ImVec2(246.0f * s, 30.0f * s), theme_col_text, i18n_text(lang, Staging_Inspecting_Title));
        }
        {
            Ui_Font_Scope mono(theme_font_mono);
            ui_text_at(ImVec2(246.0f * s, 56.0f * s), theme_col_text_muted, ui_truncate_text_to_width(snap.url.c_str(), tw));
        }
        ui_progress_bar(ImVec2(win.x + 246.0f * s, win.y + 88.0f * s), ImVec2(std::min(420.0f * s, tw), 10.0f * s),
                        0.0f, theme_col_sky, s, true, false);
        ImGui::SetCursorPos(ImVec2(right - cw, 57.0f * s));
        if (ui_button("##CancelInspect", cancel, Ui_Icon::Close, ImVec2(cw, 32.0f * s), s, Button_Style::Danger))
            ytdlp_clear_staging(app.downloader);
    }
    // Outside the if because the child window has to be ended even when ui_begin_card returned
    // false.
    imgui_end_child();
}

void _draw_failed(App& app, const Staging& snap, float W, float s) {
    ImVec4 border = theme_col_accent;
    border.w = 0.7f;
    if (ui_begin_card("##StagingError", ImVec2(W, 104.0f * s), ImVec2(14.0f * s, 12.0f * s), theme_col_child_bg,
                      &border)) {
        const App_Language lang = app.config.language;
        const ImVec2 win = ImGui::GetWindowPos();
        const float right = ImGui::GetWindowContentRegionMax().x;
        const char* retry = i18n_text(lang, Btn_Retry);
        const char* dismiss = i18n_text(lang, Btn_Dismiss);
        const float rw = std::max(ImGui::CalcTextSize(retry).x + 44.0f * s, 88.0f * s);
        const float dw = std::max(ImGui::CalcTextSize(dismiss).x + 44.0f * s, 92.0f * s);
        const float tw = std::max(ImGui::GetContentRegionAvail().x - (rw + 8.0f * s + dw) - 42.0f * s, 180.0f * s);

        ui_draw_icon(ImGui::GetWindowDrawList(), Ui_Icon::Warning, ImVec2(win.x + 24.0f * s, win.y + 26.0f * s),
                     18.0f * s, theme_col_accent);
        {
            Ui_Font_Scope bold(theme_font_bold);
            ui_text_at(ImVec2(42.0f * s, 14.0f * s), theme_col_error, i18n_text(lang, Staging_Inspect_Failed_Title));
        }
        // With a hint the reason keeps one line, so the explanation fits below it.
        const bool hinted = snap.hint.found();
        // Without a hint the reason may fill two lines, hence the cut at twice tw; the wrap
        // position set below breaks it into them.
        const std::string error = ui_truncate_text_to_width(snap.error.c_str(), hinted ? tw : 2.0f * tw);
        ImGui::SetCursorPos(ImVec2(42.0f * s, 40.0f * s));
        ImGui::PushTextWrapPos(42.0f * s + tw);
        ui_text_colored(hinted ? theme_col_error : theme_col_text_muted, error);
        if (hinted) {
            ImGui::SetCursorPos(ImVec2(42.0f * s, 64.0f * s));
            ui_text_colored(theme_col_text_muted,
                            ui_truncate_text_to_width(hint_text(snap.hint.key, lang), 2.0f * tw));
        }
        ImGui::PopTextWrapPos();
        // Retry is left out because the card has its own Retry button, drawn below.
        if (hinted && snap.hint.action != Hint_Action::None && snap.hint.action != Hint_Action::Retry) {
            const char* label = hint_action_label(snap.hint.action, lang);
            // At least as wide as Retry, the gap and Dismiss together. At s = 1 it spans 72 to 98,
            // under their 36 to 68.
            const float aw = std::max(ImGui::CalcTextSize(label).x + 44.0f * s, rw + 8.0f * s + dw);
            ImGui::SetCursorPos(ImVec2(right - aw, 72.0f * s));
            if (ui_button("##StagingHintAction", label, Ui_Icon::Info, ImVec2(aw, 26.0f * s), s, Button_Style::Ghost))
                app_run_hint_action(app, snap.hint.action, 0);
        }

        ImGui::SetCursorPos(ImVec2(right - (rw + 8.0f * s + dw), 36.0f * s));
        if (ui_button("##StagingRetryBtn", retry, Ui_Icon::Refresh, ImVec2(rw, 32.0f * s), s, Button_Style::Neutral))
            ytdlp_start_inspect(app.downloader, app.engine, app.config, &app.thumbnails, snap.url, false);
        ImGui::SetCursorPos(ImVec2(right - dw, 36.0f * s));
        if (ui_button("##StagingErrDismiss", dismiss, Ui_Icon::Close, ImVec2(dw, 32.0f * s), s, Button_Style::Ghost))
            ytdlp_clear_staging(app.downloader);
    }
    imgui_end_child();
}

}  // namespace

float staging_card_height(Downloader& d, float s) {
    // Measures the live record without copying it. std::mutex is not recursive, so the height
    // helpers called here must not lock d.lock themselves.
    std::lock_guard<std::mutex> hold(d.lock);
    // The two fixed heights repeat those given to ui_begin_card in _draw_inspecting and
    // _draw_failed; change them in pairs.
    switch (d.staging.state) {
        case Staging_State::Inspecting: return 146.0f * s;
        case Staging_State::Failed: return 104.0f * s;
        case Staging_State::Ready: return _staging_ready_height(d.staging, s);
        case Staging_State::Idle: break;
    }
    return 0.0f;
}

void render_staging_card(App& app, float W, float s) {
    int64_t generation = 0;
    // The card is drawn from this one copy, so a change by another thread cannot mix two states in
    // a frame. Clicks and typing go to the live record and show in a later snapshot.
    const Staging snap = _take_staging_snapshot(app.downloader, &generation);
    if (snap.state == Staging_State::Idle) {
        app.staging_seen_generation = generation;
        _reset_staging_local_state(app);
        return;
    }
    if (generation != app.staging_seen_generation || snap.url != app.staging_seen_url) {
        // The reset comes first because it empties staging_seen_url. Storing the address before it
        // would make the next frame look like a new preview and wipe the typed trim and filter
        // again.
        _reset_staging_local_state(app);
        app.staging_seen_generation = generation;
        app.staging_seen_url = snap.url;
    }
    switch (snap.state) {
        case Staging_State::Inspecting: _draw_inspecting(app, snap, W, s); break;
        case Staging_State::Failed: _draw_failed(app, snap, W, s); break;
        case Staging_State::Ready: _draw_staging_ready(app, snap, W, s); break;
        case Staging_State::Idle: break;
    }
}

}  // namespace vantle
