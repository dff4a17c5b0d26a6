// The ready face of the staging card: thumbnail, title with Load Full Playlist, facts line, the
// four option chips, clip trim, the extra section, and the footer with summary, Dismiss and Add.
#include <algorithm>
#include <cstdio>

#include "app.h"
#include "i18n.h"
#include "libs/imgui/imgui_layer.h"
#include "theme.h"
#include "ui_panel_text.h"
#include "ui_staging.h"
#include "ui_widgets.h"
#include "ytdlp_format.h"
#include "ytdlp_ops.h"

namespace vantle {

namespace {

// The button appears only while a single item with playlist_hint set is shown, and the title gives
// up room for it.
void _draw_title_line(App& app, const Staging& snap, float right, float tw, float s) {
    const App_Language lang = app.config.language;
    float title_w = tw;
    if (snap.playlist_hint && !snap.is_playlist) {
        const char* label = i18n_text(lang, Btn_Load_Full_Playlist);
        const float lw = std::max(ImGui::CalcTextSize(label).x + 44.0f * s, 140.0f * s);
        ImGui::SetCursorPos(ImVec2(right - lw, 10.0f * s));
        if (ui_button("##LoadFullPlaylistBtn", label, Ui_Icon::Download, ImVec2(lw, 28.0f * s), s,
                      Button_Style::Neutral, true, false, i18n_text(lang, Tip_Load_Full_Playlist)))
            ytdlp_start_inspect(app.downloader, app.engine, app.config, &app.thumbnails, snap.url, true);
        // With tw 754 and a button of 140 the title keeps 754 - 140 - 10 = 604 at s = 1.
        title_w = std::max(tw - lw - 10.0f * s, 160.0f * s);
    }
    // Set after the button, so that the button's label is measured in the usual font and not in
    // the title's.
    Ui_Font_Scope title_font(theme_font_title);
    ui_text_at(ImVec2(246.0f * s, 10.0f * s), theme_col_text, ui_truncate_text_to_width(snap.title.c_str(), title_w));
}

// Works on local copies of the four flags, taken from the snapshot, and writes them back as a set
// after a click. Frames without a click leave the record alone.
void _draw_options_row(App& app, const Staging& snap, float s) {
    const App_Language lang = app.config.language;
    bool thumb = snap.embed_thumbnail, subs = snap.embed_subtitles, sponsor = snap.sponsorblock_skip,
         match = snap.match_source_format;
    bool clicked = false;
    const float h = 28.0f * s;
    ImGui::SetCursorPos(ImVec2(246.0f * s, 68.0f * s));
    // The |= evaluates its right side whatever clicked holds, so each chip is drawn; a
    // short-circuiting || would drop the chips after the clicked one for a frame.
    clicked |= ui_toggle_chip("##StageEmbedThumb", i18n_text(lang, Toggle_Embed_Thumb), thumb, h, s, theme_col_accent, nullptr);
    ImGui::SameLine(0.0f, 8.0f * s);
    clicked |= ui_toggle_chip("##StageSubtitles", i18n_text(lang, Toggle_Subtitles), subs, h, s, theme_col_sky, nullptr);
    ImGui::SameLine(0.0f, 8.0f * s);
    clicked |= ui_toggle_chip("##StageSponsorBlock", i18n_text(lang, Toggle_SponsorBlock), sponsor, h, s,
                              theme_col_amber, nullptr);
    ImGui::SameLine(0.0f, 8.0f * s);
    clicked |= ui_toggle_chip("##StageMatchSource", i18n_text(lang, Toggle_Match_Source), match, h, s, theme_col_green,
                              i18n_text(lang, Tip_Stage_Match_Source));
    if (clicked) _staging_write_options(app.downloader, thumb, subs, sponsor, match);
}

// One labelled time field of the trim row; a field at fault gets a red frame.
bool _trim_field(const char* label, const char* id, const char* hint, char* text, size_t size, bool fault, float s) {
    ui_text_colored(theme_col_text_muted, label);
    ImGui::SameLine(0.0f, 6.0f * s);
    Ui_Font_Scope mono(theme_font_mono);
    ImGui::SetNextItemWidth(82.0f * s);
    // Colour and border size are pushed and popped under the same flag. The size is needed too,
    // since a border of size 0 would not show its colour.
    if (fault) {
        imgui_push_style_color(Ui_Col::Border, theme_col_error);
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, std::max(s, 1.0f));
    }
    const bool changed = imgui_input_text_with_hint(id, hint, text, size);
    if (fault) {
        ImGui::PopStyleVar();
        ImGui::PopStyleColor();
    }
    return changed;
}

// Which field the refusal is about: 1 the start, 2 the end, 0 neither.
int _clip_fault_field(const Staging& snap) {
    switch (ytdlp_check_staging_clip(snap)) {
        case Clip_Check::Bad_From: return 1;
        case Clip_Check::Bad_To:
        case Clip_Check::Not_Ordered: return 2;
        case Clip_Check::Past_End: {
            const Clip_Time from = ytdlp_parse_clip_time(snap.trim_from);
            // A start at or beyond the duration is itself at fault; otherwise the end is. With a
            // duration of 120, a start of 130 marks the first field, while 60 to 150, or an empty
            // start, marks the second.
            return !from.empty && from.seconds >= static_cast<double>(snap.duration) ? 1 : 2;
        }
        case Clip_Check::None:
        case Clip_Check::Ok: break;
    }
    return 0;
}

// The typed texts live in App and are copied to the record on a change or when the box is ticked.
// Unticking empties the record's copy but keeps the texts in App, so ticking again brings them
// back until a new preview resets them.
void _draw_trim_row(App& app, const Staging& snap, float s) {
    const App_Language lang = app.config.language;
    // Pads the font to a row of 28: at s = 1 a font of 16 gets 6 above and below.
    const float pad_y = std::max((28.0f * s - ImGui::GetFontSize()) * 0.5f, 2.0f * s);
    char label[128];
    std::snprintf(label, sizeof label, "%s##StageClipTrim", i18n_text(lang, Chk_Clip_Trim));

    ImGui::SetCursorPos(ImVec2(246.0f * s, 104.0f * s));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6.0f * s, pad_y));
    ui_push_check_colors();
    const bool toggled = imgui_checkbox(label, &app.trim_enabled);
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar();
    if (toggled && !app.trim_enabled) {
        // A zeroed buffer of full size, because _staging_write_trim copies that many bytes
        // regardless of the text.
        const char empty[ytdlp_trim_text_size] = {};
        _staging_write_trim(app.downloader, empty, empty);
    }

    ImGui::SameLine(0.0f, 12.0f * s);
    if (!app.trim_enabled) {
        // On the box's line the text already sits on the box's text baseline, centred on the 28s row.
        ui_text_colored(theme_col_text_disabled, i18n_text(lang, Hint_Clip_Trim));
        return;
    }
    // The snapshot holds what was typed up to the last frame: the message follows one frame later.
    const int fault = _clip_fault_field(snap);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8.0f * s, pad_y));
    ImGui::AlignTextToFramePadding();
    bool changed = _trim_field(i18n_text(lang, Label_From), "##ClipFrom", "0:00", app.trim_from, sizeof app.trim_from,
                               fault == 1, s);
    ImGui::SameLine(0.0f, 10.0f * s);
    // The |= draws the end field even in the frame in which the start changed.
    changed |= _trim_field(i18n_text(lang, Label_To), "##ClipTo", "1:30", app.trim_to, sizeof app.trim_to, fault == 2, s);
    ImGui::PopStyleVar();
    // toggled counts as well, so that texts kept from before the box was unticked reach the record
    // without a keystroke.
    if (toggled || changed) _staging_write_trim(app.downloader, app.trim_from, app.trim_to);
    // Drawn at 138, under the row that ends at 132 for s = 1. _staging_clip_height supplies the
    // room by adding 24 to the card.
    const std::string message = _staging_clip_message(snap, lang);
    if (!message.empty())
        ui_text_at(ImVec2(246.0f * s, 138.0f * s), theme_col_error,
                   ui_truncate_text_to_width(message.c_str(), std::max(ImGui::GetWindowContentRegionMax().x - 246.0f * s,
                                                                        160.0f * s)));
}

void _draw_extra_section(App& app, const Staging& snap, float s) {
    const float extra = _staging_extra_height(snap, s);
    if (extra <= 0.0f) return;
    // The height includes 8 of gap, taken off again for the content. With three playlist entries
    // and no clip message extra is 130, so the section spans 142 to 264 and the footer's line
    // falls at 274 for s = 1.
    ImGui::SetCursorPos(ImVec2(14.0f * s, 142.0f * s + _staging_clip_height(snap, s)));
    imgui_push_style_color(Ui_Col::ChildBg, theme_col_window_bg);
    if (snap.is_playlist)
        _draw_staging_playlist(app, snap, extra - 8.0f * s, s);
    else
        _draw_staging_format_table(app, snap, extra - 8.0f * s, s);
    ImGui::PopStyleColor();
}

// yt-dlp's first warning (a missing runtime, a failed challenge) as one amber line above the footer.
void _draw_warning_hint(const Staging& snap, float Hc, float right, float s) {
    if (snap.warning.empty()) return;
    // Starts 24 above the footer's line, inside the 26 that _staging_hint_height added to the
    // card.
    ui_text_at(ImVec2(14.0f * s, Hc - 50.0f * s - 24.0f * s), theme_col_amber,
               ui_truncate_text_to_width(("yt-dlp: " + snap.warning).c_str(), std::max(right - 14.0f * s, 120.0f * s)));
}

void _draw_footer(App& app, const Staging& snap, float Hc, float right, float s) {
    const App_Language lang = app.config.language;
    const ImVec2 win = ImGui::GetWindowPos();
    // Buttons 32 high from here leave 10 below them, and the dividing line lies 8 above.
    const float fy = Hc - 42.0f * s;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(win.x + 14.0f * s, win.y + Hc - 50.0f * s),
                                        ImVec2(win.x + right, win.y + Hc - 50.0f * s), IM_COL32(0x2A, 0x30, 0x40, 0xFF),
                                        std::max(s, 1.0f));

    char add_label[128];
    bool add_enabled = true;
    if (snap.is_playlist) {
        // Label and enabled state use the same count from the snapshot; with nothing ticked Add is
        // off.
        const int64_t n = _staging_selected_count(snap);
        std::snprintf(add_label, sizeof add_label, i18n_text(lang, Btn_Add_Selected_Fmt), static_cast<int>(n));
        add_enabled = n > 0;
    } else {
        std::snprintf(add_label, sizeof add_label, "%s", i18n_text(lang, Btn_Add_To_Queue));
    }
    // Has to follow the branch above, which sets add_enabled from the selection: a refused clip
    // blocks Add even when entries are ticked.
    if (ytdlp_clip_refused(ytdlp_check_staging_clip(snap))) add_enabled = false;
    const char* dismiss = i18n_text(lang, Btn_Dismiss);
    const float aw = std::max(ui_text_width_in(theme_font_bold, add_label) + 44.0f * s, 140.0f * s);
    const float dw = std::max(ImGui::CalcTextSize(dismiss).x + 44.0f * s, 92.0f * s);

    {
        Ui_Font_Scope mono(theme_font_mono);
        char summary[1024];
        std::snprintf(summary, sizeof summary, i18n_text(lang, Staging_Summary_Fmt),
                      _staging_target_text(snap, lang).c_str(), app.config.output_dir.c_str());
        const float avail = right - 14.0f * s;
        // With right 1000 and buttons of 92 and 140 the text gets 986 - 240 - 16 = 730 at s = 1.
        // The cut is made inside the mono scope, the font the line is drawn in.
        const std::string text =
            ui_truncate_text_to_width(summary, std::max(avail - (dw + 8.0f * s + aw) - 16.0f * s, 140.0f * s));
        ui_text_at(ImVec2(14.0f * s, fy + (32.0f * s - ImGui::GetFontSize()) * 0.5f), theme_col_text_muted, text);
    }

    ImGui::SetCursorPos(ImVec2(right - (dw + 8.0f * s + aw), fy));
    if (ui_button("##StagingDismiss", dismiss, Ui_Icon::Close, ImVec2(dw, 32.0f * s), s, Button_Style::Ghost))
        ytdlp_clear_staging(app.downloader);
    ImGui::SetCursorPos(ImVec2(right - aw, fy));
    if (ui_button("##StagingAddToQueue", add_label, Ui_Icon::Plus, ImVec2(aw, 32.0f * s), s, Button_Style::Primary,
                  add_enabled, true)) {
        int64_t dups = 0;
        // Queues from the live record, not from snap, so it takes what is current at the click.
        const int64_t n = ytdlp_enqueue_from_staging(app.downloader, app.config, &app.thumbnails, &dups);
        // With nothing added the card is not cleared here, and the notice appears only if
        // duplicates were the cause.
        if (n == 0 && dups > 0) app_set_notice(app, i18n_text(lang, Notice_Already_Queued), Notice_Kind::Warning);
        if (n > 0) {
            // Comes after the enqueue, which needs the record that this call drops.
            ytdlp_clear_staging(app.downloader);
            const Engine_Snapshot engine = engine_get_snapshot(app.engine);
            char notice[256];
            // An n of 3 with dups of 2 takes the message with both numbers. Without yt-dlp the
            // items are queued all the same, and the notice becomes a warning.
            if (engine.ytdlp_found && dups > 0)
                std::snprintf(notice, sizeof notice, i18n_text(lang, Notice_Added_Some_Queued_Fmt), static_cast<int>(n),
                              static_cast<int>(dups));
            else if (engine.ytdlp_found)
                std::snprintf(notice, sizeof notice, i18n_text(lang, Notice_Added_Count_Fmt), static_cast<int>(n));
            else
                std::snprintf(notice, sizeof notice, "%s", i18n_text(lang, Notice_Queued_Need_Engine));
            app_set_notice(app, notice, engine.ytdlp_found ? Notice_Kind::Success : Notice_Kind::Warning);
        }
    }
}

}  // namespace

void _draw_staging_ready(App& app, const Staging& snap, float W, float s) {
    // staging_card_height gets its answer from the same function, so the height it reports and the
    // card drawn here follow one rule.
    const float Hc = _staging_ready_height(snap, s);
    if (ui_begin_card("##StagingReadyCard", ImVec2(W, Hc), ImVec2(14.0f * s, 10.0f * s), theme_col_child_bg)) {
        const App_Language lang = app.config.language;
        const ImVec2 win = ImGui::GetWindowPos();
        const float right = ImGui::GetWindowContentRegionMax().x;

        // A duration of 0 or less counts as unknown, and the thumbnail then gets a null pointer
        // instead of a time.
        const std::string duration = snap.duration > 0 ? format_duration(snap.duration) : std::string();
        char badge[64] = {};
        if (snap.is_playlist)
            std::snprintf(badge, sizeof badge, i18n_text(lang, Badge_Playlist_Fmt),
                          static_cast<int>(snap.entries.size()));
        const ImVec2 tmin(win.x + 14.0f * s, win.y + 12.0f * s);
        ui_thumbnail(app.thumbnails, snap.thumb_key.c_str(), tmin, ImVec2(tmin.x + 216.0f * s, tmin.y + 122.0f * s), s,
                     duration.empty() ? nullptr : duration.c_str(), snap.is_playlist ? badge : nullptr, theme_col_accent, false);

        const float tw = std::max(right - 246.0f * s, 220.0f * s);
        _draw_title_line(app, snap, right, tw, s);
        std::string facts = _staging_facts_line(snap, lang);
        if (facts.empty()) facts = snap.url;
        ui_text_at(ImVec2(246.0f * s, 38.0f * s), theme_col_text_muted, ui_truncate_text_to_width(facts.c_str(), tw));
        // Options, trim row and extra section are placed from the top, warning and footer upward
        // from Hc. They meet without overlap only while _staging_ready_height adds up the same
        // heights.
        _draw_options_row(app, snap, s);
        _draw_trim_row(app, snap, s);
        _draw_extra_section(app, snap, s);
        _draw_warning_hint(snap, Hc, right, s);
        _draw_footer(app, snap, Hc, right, s);
    }
    // Runs even when ui_begin_card returned false, as the child window must be ended in both
    // cases.
    imgui_end_child();
}

}  // namespace vantle
