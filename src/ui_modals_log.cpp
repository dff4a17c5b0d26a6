// The item log modal: one queue item's title, address, output and error over its coloured yt-dlp
// log, with Copy Log, Open Folder and Close; it closes by itself when the item is gone.
#include <algorithm>
#include <cstdio>

#include "app.h"
#include "libs/imgui/imgui_layer.h"
#include "platform_win.h"
#include "theme.h"
#include "ui_modals.h"
#include "ui_panel_text.h"
#include "ui_widgets.h"

namespace vantle {

// Copies everything the modal needs under the lock, so drawing, clipboard and folder actions run
// without holding up the downloader. An id that is not in the queue returns with found still
// false.
Log_Snapshot _take_log_snapshot(Downloader& d, int64_t id) {
    Log_Snapshot snap;
    std::lock_guard<std::mutex> hold(d.lock);
    for (const Queue_Item* item : d.queue) {
        // The queue may hold null entries, so the pointer is tested before its id is read.
        if (!item || item->id != id) continue;
        snap.found = true;
        snap.title = item->title;
        snap.url = item->url;
        snap.output_dir = item->output_dir;
        snap.output_path = item->output_path;
        snap.error = item->error;
        snap.lines = item_log_lines(item->log);
        break;
    }
    return snap;
}

// The first matching rule wins, so "[info] HTTP Error 403" gets the error colour and not the one
// for "[info]". "HTTP Error" counts anywhere in the line, the other marks just at its start.
ImVec4 _log_line_color(std::string_view line) {
    // substr stops at the end of the line, so a line shorter than the mark simply does not match.
    auto starts = [line](std::string_view p) { return line.substr(0, p.size()) == p; };
    if (starts("ERROR:") || line.find("HTTP Error") != std::string_view::npos) return theme_col_error;
    if (starts("File: ") || starts("[EmbedThumbnail]")) return theme_col_green;
    if (starts("[Merger]") || starts("[info]")) return theme_col_sky;
    return theme_col_text_muted;
}

namespace {

void _log_header(const Log_Snapshot& snap, App_Language lang, float s) {
    const float w = 680.0f * s;
    {
        Ui_Font_Scope bold(theme_font_bold);
        ui_text_colored(theme_col_text, ui_truncate_text_to_width(snap.title.c_str(), w));
    }
    // This scope lasts to the end of the function, so address, output and error are all measured
    // and drawn in the mono font.
    Ui_Font_Scope mono(theme_font_mono);
    ui_text_colored(theme_col_text_muted, ui_truncate_text_to_width(snap.url.c_str(), w));
    // Shared by both lines below. snprintf cuts a longer text to fit, and the width cut then
    // shortens what is displayed.
    char buf[2048];
    if (!snap.output_path.empty()) {
        std::snprintf(buf, sizeof buf, i18n_text(lang, Log_Output_Fmt), snap.output_path.c_str());
        ui_text_colored(theme_col_green, ui_truncate_text_to_width(buf, w));
    }
    if (!snap.error.empty()) {
        std::snprintf(buf, sizeof buf, i18n_text(lang, Eng_Error_Prefix_Fmt), snap.error.c_str());
        ui_text_colored(theme_col_error, ui_truncate_text_to_width(buf, w));
    }
}

void _log_region(const Log_Snapshot& snap, App_Language lang, float s) {
    // Padding and colour are read when the child begins, so they are pushed before it and popped
    // right after, before any text is drawn.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12.0f * s, 10.0f * s));
    imgui_push_style_color(Ui_Col::ChildBg, theme_col_window_bg);
    // Keeps 48 px for the footer: 400 available gives 352, while 180 available gives the minimum
    // of 160.
    const float h = std::max(ImGui::GetContentRegionAvail().y - 48.0f * s, 160.0f * s);
    // Log lines are not cut to the width; the horizontal scrollbar reaches their ends.
    const bool visible =
        imgui_begin_child("##ItemLogScroll", ImVec2(0.0f, h), Ui_Child_Borders, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    if (visible) {
        Ui_Font_Scope mono(theme_font_mono);
        if (snap.lines.empty())
            ui_text_colored(theme_col_text_disabled, i18n_text(lang, Log_Empty));
        else
            ui_colored_lines(snap.lines, _log_line_color);
    }
    // Needed even when the child was not visible, to keep begin and end paired.
    imgui_end_child();
    ImGui::Spacing();
}

// Returns false when the modal should close.
bool _log_footer(App& app, const Log_Snapshot& snap, float s) {
    const App_Language lang = app.config.language;
    const char* copy = i18n_text(lang, Btn_Copy_Log);
    const char* open = i18n_text(lang, Btn_Open_Folder);
    const char* close = i18n_text(lang, Btn_Close);
    const float cw = std::max(ImGui::CalcTextSize(copy).x + 44.0f * s, 112.0f * s);
    const float ow = std::max(ImGui::CalcTextSize(open).x + 44.0f * s, 120.0f * s);
    const float xw = std::max(ImGui::CalcTextSize(close).x + 44.0f * s, 96.0f * s);
    const ImVec2 p0 = ImGui::GetCursorPos();
    const float avail = ImGui::GetContentRegionAvail().x;
    const float h = 32.0f * s;

    if (ui_button("##ItemLogCopy", copy, Ui_Icon::Clipboard, ImVec2(cw, h), s, Button_Style::Neutral,
                  !snap.lines.empty())) {
        // Copies the lines of this frame's snapshot, the same ones that are on screen.
        ImGui::SetClipboardText(ui_join_lines(snap.lines).c_str());
        app_set_notice(app, i18n_text(lang, Notice_Copied_Item_Log), Notice_Kind::Success);
    }
    ImGui::SameLine(0.0f, 8.0f * s);
    if (ui_button("##ItemLogOpenFolder", open, Ui_Icon::Folder, ImVec2(ow, h), s, Button_Style::Neutral,
                  !snap.output_dir.empty()))
        opener_open(app.opener, snap.output_dir);
    // Close sits at the right edge but not on top of its neighbours. With p0.x 12, avail 736 and
    // widths 112, 120 and 96, the right position is 652 and the lower limit 268, so 652 is used.
    ImGui::SetCursorPos(ImVec2(std::max(p0.x + avail - xw, p0.x + cw + 8.0f * s + ow + 16.0f * s), p0.y));
    // Inverted, so a click on Close gives false.
    return !ui_button("##ItemLogClose", close, Ui_Icon::Close, ImVec2(xw, h), s, Button_Style::Primary);
}

}  // namespace

// An id of 0 means no log is open. The snapshot is taken anew on each call, which lets the log
// grow while the download runs.
void render_item_log_modal(App& app, float s) {
    if (app.log_item_id == 0) return;
    const Log_Snapshot snap = _take_log_snapshot(app.downloader, app.log_item_id);
    if (!snap.found) {
        // Close the popup now: left open, it would keep the window behind it blocked until the UI
        // library notices it is no longer drawn.
        if (ImGui::IsPopupOpen("###ItemLogModal") && ImGui::BeginPopupModal("###ItemLogModal")) {
            // CloseCurrentPopup acts on the popup being built, so it has to stand between the
            // begin and the end.
            ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        app.log_item_id = 0;
        return;
    }
    const App_Language lang = app.config.language;
    char title[128];
    // The part after "###" must equal the id used in the branch above, or that branch would not
    // find this popup.
    std::snprintf(title, sizeof title, "%s###ItemLogModal", i18n_text(lang, Modal_Log_Title));
    bool open = true;
    const bool began = _begin_modal(title, 760.0f * s, 520.0f * s, s, open);
    if (began) {
        _log_header(snap, lang, s);
        ImGui::Separator();
        _log_region(snap, lang, s);
        if (!_log_footer(app, snap, s)) open = false;
    }
    // Resetting the id is what closes the modal for the next frame.
    if (!_end_modal(began, open)) app.log_item_id = 0;
}

}  // namespace vantle
