// The staging card's extra section: the custom-format table with selectable rows, and the playlist
// entry list with its count, Select All / None, filter field and check boxes.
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

namespace vantle {

namespace {

void _format_row(App& app, const Format_Row& row, int i, bool selected) {
    // The index keeps the rows' ids apart even when two formats have the same format_id.
    ImGui::PushID(i);
    ImGui::TableNextRow();
    // Has to follow TableNextRow, as it colours the current row. RowBg1 is painted over RowBg0,
    // the layer used for the table's striping.
    if (selected) ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, IM_COL32(0x38, 0x14, 0x1B, 0xE6));
    ImGui::TableSetColumnIndex(0);
    char label[160];
    std::snprintf(label, sizeof label, "%s##FmtRow", row.format_id.c_str());
    // The selected row keeps its dark red: the selectable's own highlight would paint grey over it.
    if (selected) imgui_push_style_color(Ui_Col::Header, IM_COL32(0x38, 0x14, 0x1B, 0xE6));
    // SpanAllColumns makes the whole row clickable though the selectable sits in the first cell.
    // The label's part from ## on is not displayed.
    const bool clicked = imgui_selectable(label, selected, ImGuiSelectableFlags_SpanAllColumns);
    if (selected) ImGui::PopStyleColor();
    if (clicked) _staging_select_format(app.downloader, i);
    ImGui::TableSetColumnIndex(1);
    ui_text_colored(row.audio_only ? theme_col_sky : theme_col_text, row.ext.c_str());
    ImGui::TableSetColumnIndex(2);
    ui_text_colored(theme_col_text, row.resolution.c_str());
    ImGui::TableSetColumnIndex(3);
    // A rate of 0 or less shows as dashes. Others are rounded to whole numbers: 29.97 reads 30.
    if (row.fps > 0.0f) {
        char fps[32];
        std::snprintf(fps, sizeof fps, "%.0f", row.fps);
        ui_text_colored(theme_col_text_muted, fps);
    } else {
        ui_text_colored(theme_col_text_disabled, "--");
    }
    ImGui::TableSetColumnIndex(4);
    ui_text_colored(theme_col_text_muted, row.audio_only ? row.acodec.c_str() : row.vcodec.c_str());
    ImGui::TableSetColumnIndex(5);
    std::string size = format_bytes(row.filesize);
    if (!row.note.empty()) size += "  (" + row.note + ")";
    ui_text_colored(theme_col_text_muted, size.c_str());
    ImGui::PopID();
}

// Count and buttons work on the whole playlist, not on the entries the filter leaves in view: with
// 40 entries and a filter matching 3, Select All still ticks the selectable ones among all 40.
void _playlist_header(App& app, const Staging& snap, float s) {
    const App_Language lang = app.config.language;
    const float right = ImGui::GetWindowContentRegionMax().x;
    const int selected = static_cast<int>(_staging_selected_count(snap));
    char count[160];
    std::snprintf(count, sizeof count, i18n_text(lang, Playlist_Selected_Fmt), selected,
                  static_cast<int>(snap.entries.size()));

    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8.0f * s, 4.0f * s));
    ImGui::AlignTextToFramePadding();
    ui_text_colored(theme_col_text, count);
    ImGui::SameLine(0.0f, 12.0f * s);
    const char* all = i18n_text(lang, Btn_Select_All);
    const char* none = i18n_text(lang, Btn_Select_None);
    const float wa = std::max(ImGui::CalcTextSize(all).x + 44.0f * s, 88.0f * s);
    const float wn = std::max(ImGui::CalcTextSize(none).x + 44.0f * s, 92.0f * s);
    if (ui_button("##PlSelectAll", all, Ui_Icon::Check, ImVec2(wa, 26.0f * s), s))
        _staging_select_all_entries(app.downloader, true);
    ImGui::SameLine(0.0f, 6.0f * s);
    if (ui_button("##PlSelectNone", none, Ui_Icon::Close, ImVec2(wn, 26.0f * s), s))
        _staging_select_all_entries(app.downloader, false);
    // Item rectangles are in screen coordinates; taking off the window position gives the
    // window-relative x that SameLine expects.
    const float none_right = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x;
    // The field takes the room left after the buttons, from 120 to 220. With s = 1, right 900 and
    // none_right 400, 484 is cut to 220 and the field starts at 680. With less room it starts 12
    // after the button instead of covering it.
    const float fw = std::clamp(right - none_right - 16.0f * s, 120.0f * s, 220.0f * s);
    ImGui::SameLine(std::max(right - fw, none_right + 12.0f * s));
    ImGui::SetNextItemWidth(fw);
    // Types straight into the App's buffer. _draw_staging_playlist filters after this header, so a
    // new letter takes effect in the same frame.
    imgui_input_text_with_hint("##PlFilter", i18n_text(lang, Hint_Filter_Playlist), app.playlist_filter,
                               sizeof app.playlist_filter);
    ImGui::PopStyleVar();
}

// The default would answer for Available too, but _playlist_entry asks only about entries that are
// not Available.
Str_Key _availability_key(Entry_Availability a) {
    switch (a) {
        case Entry_Availability::Restricted: return Entry_Restricted;
        case Entry_Availability::Upcoming: return Entry_Upcoming;
        case Entry_Availability::Deleted: return Entry_Deleted;
        case Entry_Availability::Private: return Entry_Private;
        default: return Entry_Unavailable;
    }
}

// An entry the list says cannot be downloaded: a box that cannot be ticked, the title dimmed, and
// the reason where the duration goes (yt-dlp's own words on hover when it gave any).
void _playlist_entry(App& app, const Playlist_Entry& e, size_t i, float s) {
    const App_Language lang = app.config.language;
    const bool selectable = ytdlp_entry_selectable(e);
    // i is the position in the full playlist, not in the filtered view, so the id, the write-back
    // and the number shown stay with the entry while the filter changes.
    ImGui::PushID(static_cast<int>(i));
    // The box flips this local value; the record changes only through _staging_select_entry, which
    // checks index and entry again.
    bool value = e.selected && selectable;
    ui_push_check_colors();
    // Dimmer than ImGui's default for disabled items, which leaves this box looking like any other.
    if (!selectable) {
        // Pushed before BeginDisabled because that call is what applies the alpha.
        ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, 0.3f);
        ImGui::BeginDisabled();
    }
    if (imgui_checkbox("##PlChk", &value)) _staging_select_entry(app.downloader, i, value);
    if (!selectable) {
        ImGui::EndDisabled();
        ImGui::PopStyleVar();
    }
    ImGui::PopStyleColor(4);
    ImGui::SameLine(0.0f, 8.0f * s);
    char pos[24];
    // Numbers start at 1 with at least two digits: index 4 gives #05, index 99 gives #100.
    std::snprintf(pos, sizeof pos, "#%02d", static_cast<int>(i + 1));
    ImGui::AlignTextToFramePadding();
    ui_text_colored(theme_col_text_disabled, pos);
    ImGui::SameLine(0.0f, 8.0f * s);
    const bool plain = e.availability == Entry_Availability::Available;
    const char* note = plain ? "" : i18n_text(lang, _availability_key(e.availability));
    const float note_w = plain ? 0.0f : ImGui::CalcTextSize(note).x;
    // Leaves 72 plus the note's width at the right: with 600 available and a note of 80 the title
    // is cut at 448 for s = 1.
    const float room = std::max(ImGui::GetContentRegionAvail().x - 72.0f * s - note_w, 120.0f * s);
    const char* title = !e.title.empty() ? e.title.c_str() : i18n_text(lang, Entry_Unreadable_Title);
    const ImVec4 title_col = !selectable ? theme_col_slate : e.selected ? theme_col_text : theme_col_text_disabled;
    ui_text_colored(title_col, ui_truncate_text_to_width(title, room).c_str());
    const float title_end = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x;
    if (!selectable) {
        ImGui::SameLine(std::max(ImGui::GetWindowWidth() - note_w - 18.0f * s, title_end + 8.0f * s));
        ui_text_colored(theme_col_error, note);
        // IsItemHovered asks about the item just drawn, so this has to stay directly after the
        // note.
        if (!e.reason.empty() && ImGui::IsItemHovered()) ui_tooltip(e.reason.c_str());
        // The early return needs its own PopID to match the PushID above.
        ImGui::PopID();
        return;
    }
    // Still selectable but not plainly available: the note follows the title in amber, and the
    // duration is shown as well.
    if (!plain) {
        ImGui::SameLine(0.0f, 10.0f * s);
        ui_text_colored(theme_col_amber, note);
    }
    // The last item is the note if one was drawn, else the title. The duration starts 74 before
    // the window's edge, or 8 after that text if it reaches further.
    const float text_end = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x;
    ImGui::SameLine(std::max(ImGui::GetWindowWidth() - 56.0f * s - 18.0f * s, text_end + 8.0f * s));
    Ui_Font_Scope mono(theme_font_mono);
    ui_text_colored(theme_col_text_muted, format_duration(e.duration).c_str());
    ImGui::PopID();
}

}  // namespace

void _draw_staging_format_table(App& app, const Staging& snap, float T, float s) {
    const App_Language lang = app.config.language;
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH |
                                  ImGuiTableFlags_BordersOuterH | ImGuiTableFlags_BordersOuterV |
                                  ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollY;
    // EndTable may be called only when BeginTable returned true, hence the return; child windows
    // differ and are ended either way.
    if (!ImGui::BeginTable("##CustomFormatTable", 6, flags, ImVec2(ImGui::GetContentRegionAvail().x, T))) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    // The order must match the indexes 0 to 5 that _format_row fills. The fixed columns take 194
    // at s = 1 and the others share the rest by weight: padding aside, 330 left over gives 100,
    // 110 and 120.
    ImGui::TableSetupColumn(i18n_text(lang, Col_ID), ImGuiTableColumnFlags_WidthFixed, 78.0f * s);
    ImGui::TableSetupColumn(i18n_text(lang, Col_Ext), ImGuiTableColumnFlags_WidthFixed, 60.0f * s);
    ImGui::TableSetupColumn(i18n_text(lang, Col_Resolution), ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableSetupColumn(i18n_text(lang, Col_FPS), ImGuiTableColumnFlags_WidthFixed, 56.0f * s);
    ImGui::TableSetupColumn(i18n_text(lang, Col_Codec), ImGuiTableColumnFlags_WidthStretch, 1.1f);
    ImGui::TableSetupColumn(i18n_text(lang, Col_Size_Note), ImGuiTableColumnFlags_WidthStretch, 1.2f);
    ImGui::TableHeadersRow();
    for (size_t i = 0; i < snap.formats.size(); ++i)
        _format_row(app, snap.formats[i], static_cast<int>(i), static_cast<int64_t>(i) == snap.selected_format);
    ImGui::EndTable();
}

void _draw_staging_playlist(App& app, const Staging& snap, float L, float s) {
    _playlist_header(app, snap, s);
    ImGui::SetCursorPos(ImVec2(14.0f * s, 174.0f * s));
    const std::vector<size_t> keep = _staging_filtered_entries(snap, app.playlist_filter);
    if (imgui_begin_child("##PlaylistEntriesScroll", ImVec2(ImGui::GetContentRegionAvail().x, L - 32.0f * s),
                          Ui_Child_Borders)) {
        // Rows 28s apart (a 20s box plus the item spacing), as the section's height assumes.
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                            ImVec2(4.0f * s, std::max((20.0f * s - ImGui::GetFontSize()) * 0.5f, 1.0f)));
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 8.0f * s));
        // Uniform rows: only those in view are laid out, so a long playlist costs what a short one does.
        ImGuiListClipper clipper;
        // Counts the filtered rows, and keep[k] is the entry's real index: if the filter keeps 3,
        // 7 and 9, k = 1 draws entry 7 as #08.
        clipper.Begin(static_cast<int>(keep.size()));
        while (clipper.Step())
            for (int k = clipper.DisplayStart; k < clipper.DisplayEnd; ++k)
                _playlist_entry(app, snap.entries[keep[static_cast<size_t>(k)]], keep[static_cast<size_t>(k)], s);
        ImGui::PopStyleVar(2);
    }
    imgui_end_child();
}

}  // namespace vantle
