// The modals of persistence: the History view (newest first, search, per-row open / show in folder /
// download again / remove, Clear History that asks first), the quit question when work is pending,
// the "already downloaded" question, and the history row of the settings' Downloads tab.
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "app.h"
#include "libs/imgui/imgui_layer.h"
#include "platform_win.h"
#include "theme.h"
#include "ui_modals.h"
#include "ui_panel_text.h"
#include "ui_widgets.h"
#include "ytdlp_format.h"
#include "ytdlp_ops.h"

namespace vantle {

namespace {

// The local date of a finish time, "2026-12-21 14:05". UI thread only (std::localtime's buffer).
std::string _local_time_text(int64_t seconds, bool with_time) {
    const std::time_t t = std::time_t(seconds);
    // Shared buffer: the result is formatted into text before anything else can call localtime and
    // overwrite it.
    const std::tm* tm = std::localtime(&t);
    // A time the C library cannot turn into a local date gives null; the row then shows "?"
    // instead of passing null to strftime.
    if (!tm) return "?";
    char text[32];
    std::strftime(text, sizeof text, with_time ? "%Y-%m-%d %H:%M" : "%Y-%m-%d", tm);
    return text;
}

// A labelled button's width, measured in the font it is drawn in.
float _label_button_w(const char* label, float min_w, float s, bool bold = false) {
    // The scope stays open until the return because CalcTextSize measures in the current font. A
    // button drawn bold but measured in the regular font would come out too narrow for its label.
    Ui_Font_Scope font(bold ? theme_font_bold : nullptr);
    // At s = 1 a 60 px label with min_w 96 gives max(104, 96) = 104, while a 40 px label gives 84
    // and is raised to 96.
    return std::max(ImGui::CalcTextSize(label).x + 44.0f * s, min_w * s);
}

// A text cut to the width with its whole self on hover.
void _fitted_text(ImVec4 color, const std::string& text, float width, bool keep_end) {
    // With keep_end the start of the text is cut, so the tail of a path survives; otherwise the
    // end is cut.
    const std::string shown = keep_end ? ui_truncate_text_start_to_width(text.c_str(), width)
                                       : ui_truncate_text_to_width(text.c_str(), width);
    ui_text_colored(color, shown);
    // A difference between shown and text is the sign that something was cut. IsItemHovered asks
    // about the last item drawn, so this test has to follow the text directly.
    if (shown != text && ImGui::IsItemHovered()) ui_tooltip(text.c_str(), ImGui::GetMainViewport()->WorkSize.x * 0.5f);
}

// Puts a finished download back in the queue with the choices it was made with.
void _download_again(App& app, const Db_History_Row& row) {
    int64_t id = 0;
    {
        // The lock covers making, filling and queueing the item. The inner block ends it before
        // the notice is built, and the early return releases it too.
        std::lock_guard<std::mutex> hold(app.downloader.lock);
        Queue_Item* item = _make_queue_item_locked(app.downloader, app.config);
        // Without an item nothing is queued, logged or announced.
        if (!item) return;
        item->url = row.url;
        item->video_id = row.video_id;
        // The video id is the key when it is known. A row without one gets a key from the new
        // item's id, so item 17 uses "item_17".
        item->thumb_key = !row.video_id.empty() ? row.video_id : "item_" + std::to_string(item->id);
        item->title = !row.title.empty() ? row.title : row.url;
        item->preset = row.preset;
        item->format_id = row.format_id;
        item->trim_from = row.trim_from;
        item->trim_to = row.trim_to;
        // The item joins the queue after its fields are set, so whoever takes the lock next finds
        // it complete.
        app.downloader.queue.push_back(item);
        _append_console_locked(app.downloader, "[queue] Added again #" + std::to_string(item->id) + ": " + row.url);
        id = item->id;
    }
    if (id == 0) return;
    char text[512];
    std::snprintf(text, sizeof text, i18n_text(app.config.language, Notice_Readded_Fmt), row.title.c_str());
    app_set_notice(app, text, Notice_Kind::Success);
}

// Keeps app.history_rows as a cache for drawing. The database is asked again when its serial or
// the trimmed search text differs from what the cache was loaded with, so most frames cost one
// comparison. app_open_history forces a reload by resetting the stored serial.
void _refresh_rows(App& app) {
    // strnlen keeps the read inside the buffer. Trimming makes " cat " and "cat" the same search,
    // so typing a space at the end does not query again.
    const std::string search(_ytdlp_trim(std::string_view(app.history_search, strnlen(app.history_search, sizeof app.history_search))));
    // Read before the list. Should the history change between the two calls, the older serial is
    // stored and the next frame loads again; the other order could keep stale rows.
    const int64_t serial = db_history_serial(app.db);
    if (serial == app.history_rows_serial && search == app.history_rows_search) return;
    app.history_rows = db_history_list(app.db, search);
    app.history_rows_serial = serial;
    app.history_rows_search = search;
}

// One entry: title, then when / size / preset, then the file (or that it is gone), actions right.
void _history_row(App& app, const Db_History_Row& row, float width, float s) {
    const App_Language lang = app.config.language;
    // The buttons of all rows share ids such as "##HOpen"; the row's id on the ID stack keeps them
    // apart.
    ImGui::PushID(static_cast<int>(row.id));
    // Three icon buttons and "Download Again", with their gaps.
    const float actions_w = 3.0f * 32.0f * s + 3.0f * 6.0f * s + _label_button_w(i18n_text(lang, Btn_Download_Again), 0, s);
    // With a width of 850 and actions of 258 the text gets 850 - 258 - 24 = 568. In a very narrow
    // window it keeps 120 instead of shrinking to nothing or below.
    const float text_w = std::max(width - actions_w - 24.0f * s, 120.0f * s);
    // Remembered so that the buttons can be placed beside the text after the text has been drawn.
    const ImVec2 top = ImGui::GetCursorPos();
    {
        Ui_Font_Scope bold(theme_font_bold);
        _fitted_text(theme_col_text, row.title.empty() ? row.url : row.title, text_w, false);
    }
    std::string meta = _local_time_text(row.finished_at, true);
    // A size of zero or less is left out rather than shown as an empty file. The bytes C2 B7 are a
    // middle dot in UTF-8.
    if (row.size > 0) meta += "  \xC2\xB7  " + format_bytes(row.size);
    meta += std::string("  \xC2\xB7  ") + preset_label_text(lang, row.preset);
    // One end of the trim may be empty: a start of 0:30 alone reads "0:30–".
    if (!row.trim_from.empty() || !row.trim_to.empty()) meta += "  \xC2\xB7  " + row.trim_from + "\xE2\x80\x93" + row.trim_to;
    ui_text_colored(theme_col_text_muted, ui_truncate_text_to_width(meta.c_str(), text_w));
    {
        Ui_Font_Scope mono(theme_font_mono);
        // A path cut at its start keeps the file's name in sight.
        if (row.file_present) {
            _fitted_text(theme_col_text_disabled, row.file_path, text_w, true);
        } else {
            const std::string label = std::string(i18n_text(lang, History_File_Gone)) + ": ";
            ui_text_colored(theme_col_error, label);
            ImGui::SameLine(0.0f, 0.0f);
            // The label and the path share text_w: a 90 px label leaves 478 of 568 for the path,
            // with 40 as the least. The label is measured while the mono font is active, the font
            // it is drawn in.
            _fitted_text(theme_col_error, row.file_path, std::max(text_w - ImGui::CalcTextSize(label.c_str()).x, 40.0f * s),
                         true);
        }
    }
    // The end of the text block. The cursor returns here after the buttons, so the separator and
    // the next row follow the text and not the button line.
    const ImVec2 after = ImGui::GetCursorPos();
    const ImVec2 b(32.0f * s, 32.0f * s);
    ImGui::SetCursorPos(ImVec2(top.x + width - actions_w, top.y + 8.0f * s));
    if (ui_icon_button("##HOpen", Ui_Icon::Play, b, s, Button_Style::Neutral,
                       i18n_text(lang, row.file_present ? Tip_Play_File : Tip_File_Missing), row.file_present))
        opener_open(app.opener, row.file_path);
    ImGui::SameLine(0.0f, 6.0f * s);
    if (ui_icon_button("##HReveal", Ui_Icon::Folder, b, s, Button_Style::Neutral, i18n_text(lang, Tip_Reveal_Explorer),
                       !row.file_path.empty())) {
        // With the file gone there is nothing to select, so its folder is opened instead.
        if (row.file_present) opener_reveal(app.opener, row.file_path);
        else opener_open(app.opener, platform_folder_part(row.file_path));
    }
    ImGui::SameLine(0.0f, 6.0f * s);
    const char* again = i18n_text(lang, Btn_Download_Again);
    if (ui_button("##HAgain", again, Ui_Icon::Download, ImVec2(_label_button_w(again, 0, s), 32.0f * s), s))
        _download_again(app, row);
    ImGui::SameLine(0.0f, 6.0f * s);
    // The call gets the database and not the cached list, so the row reference stays valid for the
    // rest of this frame. _refresh_rows drops the entry once the serial has moved.
    if (ui_icon_button("##HRemove", Ui_Icon::Trash, b, s, Button_Style::Danger, i18n_text(lang, Tip_Remove_Entry)))
        db_history_remove(app.db, row.id);
    ImGui::SetCursorPos(after);
    ImGui::Separator();
    ImGui::PopID();
}

// The footer's height: one row of buttons, and the question above them while Clear asks.
float _footer_h(const App& app, float s) { return (app.history_clear_confirm ? 84.0f : 48.0f) * s; }

// Draws the search field, brings the rows up to date, then fills the space above the footer with
// the scrolling list.
void _history_list(App& app, float s) {
    const App_Language lang = app.config.language;
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    imgui_input_text_with_hint("##HistorySearch", i18n_text(lang, History_Search_Hint), app.history_search,
                               sizeof app.history_search);
    // Comes after the input field, so a letter typed in this frame already filters the list drawn
    // below.
    _refresh_rows(app);
    // With 500 px left at s = 1 the list gets 452, or 416 while the clear question is showing. It
    // keeps at least 160.
    const float h = std::max(ImGui::GetContentRegionAvail().y - _footer_h(app, s), 160.0f * s);
    // The colour is needed when the child begins and is popped right after, so the widgets inside
    // do not inherit it.
    imgui_push_style_color(Ui_Col::ChildBg, theme_col_window_bg);
    const bool visible = imgui_begin_child("##HistoryScroll", ImVec2(0.0f, h), Ui_Child_Borders, 0);
    ImGui::PopStyleColor();
    if (visible) {
        if (app.history_rows.empty()) {
            // Uses the trimmed search the rows were loaded with, so a field holding just spaces
            // reports an empty history and not a failed search.
            const bool searching = !app.history_rows_search.empty();
            ui_text_colored(theme_col_text_disabled, i18n_text(lang, searching ? History_No_Match : History_Empty));
        }
        // Measured inside the child, so its borders and scrollbar are already taken off.
        const float width = ImGui::GetContentRegionAvail().x;
        // Rows are of one height: only the visible ones are drawn, so a long history stays quick.
        ImGuiListClipper clipper;
        // No row height is given, so the clipper measures the first row and works out the rest
        // from it. A row of another height would put the scroll positions off.
        clipper.Begin(static_cast<int>(app.history_rows.size()));
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) _history_row(app, app.history_rows[size_t(i)], width, s);
        }
        clipper.End();
    }
    // ImGui wants the child ended even when its begin returned false.
    imgui_end_child();
    ImGui::Spacing();
}

// Returns false when the modal should close.
bool _history_footer(App& app, float s) {
    const App_Language lang = app.config.language;
    const float h = 32.0f * s;
    // The start of the footer line, kept so that Close can be put on the same line as Clear
    // History.
    const ImVec2 p0 = ImGui::GetCursorPos();
    const float avail = ImGui::GetContentRegionAvail().x;
    if (app.history_clear_confirm) {
        // The question on a line of its own (wrapped when long), its answers at the right below.
        ImGui::PushTextWrapPos(0.0f);
        // A wrap position of 0 wraps at the right edge of the window's content.
        ui_text_colored(theme_col_amber, i18n_text(lang, History_Clear_Confirm));
        ImGui::PopTextWrapPos();
        const char* clear = i18n_text(lang, Btn_Clear);
        const char* cancel = i18n_text(lang, Btn_Cancel);
        const float cw = _label_button_w(clear, 96, s), nw = _label_button_w(cancel, 96, s);
        // Pushes both answers to the right edge: with 860 available and two 96 px buttons the
        // offset is 860 - 192 - 8 = 660. It stops at 0 when they do not fit.
        ImGui::SetCursorPosX(p0.x + std::max(avail - cw - nw - 8.0f * s, 0.0f));
        if (ui_button("##HistoryClearNo", cancel, Ui_Icon::None, ImVec2(nw, h), s))
            app.history_clear_confirm = false;
        ImGui::SameLine(0.0f, 8.0f * s);
        if (ui_button("##HistoryClearYes", clear, Ui_Icon::Trash, ImVec2(cw, h), s, Button_Style::Danger)) {
            // No search text is passed, so the clearing is not limited to the rows the current
            // search shows.
            db_history_clear(app.db);
            app.history_clear_confirm = false;
        }
        // Either answer leaves the modal open; the footer goes back to its normal buttons in the
        // next frame.
        return true;
    }
    const char* clear = i18n_text(lang, Btn_Clear_History);
    // An empty list under a search does not mean an empty history, so the button stays enabled
    // while a search is set.
    if (ui_button("##HistoryClear", clear, Ui_Icon::Trash, ImVec2(_label_button_w(clear, 120, s), h), s,
                  Button_Style::Neutral, !app.history_rows.empty() || !app.history_rows_search.empty()))
        app.history_clear_confirm = true;
    const char* close = i18n_text(lang, Btn_Close);
    const float xw = _label_button_w(close, 96, s);
    ImGui::SetCursorPos(ImVec2(p0.x + avail - xw, p0.y));
    // The result is inverted: a click on Close returns false, which _render_history turns into
    // closing.
    return !ui_button("##HistoryClose", close, Ui_Icon::Close, ImVec2(xw, h), s, Button_Style::Primary);
}

void _render_history(App& app, float s) {
    char title[128];
    // ImGui takes the window's identity from "###" onwards, so the popup stays the same one when
    // the language changes its visible title.
    std::snprintf(title, sizeof title, "%s###HistoryModal", i18n_text(app.config.language, Modal_History_Title));
    bool open = true;
    const bool began = _begin_modal(title, 900.0f * s, 640.0f * s, s, open);
    if (began) {
        _history_list(app, s);
        if (!_history_footer(app, s)) open = false;
    }
    // _end_modal is called whether or not the modal began, and its result decides whether the view
    // stays open.
    if (!_end_modal(began, open)) {
        app.history_open = false;
        // Dropped with the view, so the next opening does not start on a half-answered clear
        // question.
        app.history_clear_confirm = false;
    }
}

void _render_quit_question(App& app, float s) {
    const App_Language lang = app.config.language;
    char title[128];
    std::snprintf(title, sizeof title, "%s###QuitModal", i18n_text(lang, Modal_Quit_Title));
    bool open = true;
    const bool began = _begin_modal(title, 560.0f * s, 200.0f * s, s, open);
    if (began) {
        char body[256];
        std::snprintf(body, sizeof body, i18n_text(lang, Modal_Quit_Body_Fmt), app_pending_work(app));
        ImGui::PushTextWrapPos(0.0f);
        ui_text_colored(theme_col_text, body);
        ImGui::PopTextWrapPos();
        // Places the buttons 56 px above the bottom: a 200 px window puts them at 144. If the
        // wrapped text ends at 150 they move to 162 instead of covering it.
        ImGui::SetCursorPosY(std::max(ImGui::GetCursorPosY() + 12.0f * s, ImGui::GetWindowHeight() - 56.0f * s));
        const char* stay = i18n_text(lang, Btn_Stay);
        const char* quit = i18n_text(lang, Btn_Quit_Continue_Later);
        // The quit button is drawn bold, so it is measured bold as well.
        const float sw = _label_button_w(stay, 96, s), qw = _label_button_w(quit, 160, s, true);
        const float avail = ImGui::GetContentRegionAvail().x;
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(avail - sw - qw - 8.0f * s, 0.0f));
        if (ui_button("##QuitStay", stay, Ui_Icon::None, ImVec2(sw, 32.0f * s), s)) open = false;
        ImGui::SameLine(0.0f, 8.0f * s);
        if (ui_button("##QuitConfirm", quit, Ui_Icon::Check, ImVec2(qw, 32.0f * s), s, Button_Style::Primary, true,
                      true)) {
            // The answer is recorded together with a new quit request, so the request comes with
            // its confirmation already given.
            app.quit_confirmed = true;
            app.quit_requested = true;
            open = false;
        }
    }
    // Both answers end here; what differs is whether the quit flags were set before.
    if (!_end_modal(began, open)) app.quit_confirm_open = false;
}

// Serves two callers, told apart by already_pending_url: a quick add that waits with its address,
// or a staged video when that string is empty. "Download again" finishes whichever one was
// interrupted.
void _render_already_question(App& app, float s) {
    const App_Language lang = app.config.language;
    char title[128];
    std::snprintf(title, sizeof title, "%s###AlreadyModal", i18n_text(lang, Modal_Already_Title));
    bool open = true;
    const bool began = _begin_modal(title, 620.0f * s, 230.0f * s, s, open);
    const Db_History_Row& row = app.already_row;
    if (began) {
        {
            Ui_Font_Scope bold(theme_font_bold);
            _fitted_text(theme_col_text, row.title, ImGui::GetContentRegionAvail().x, false);
        }
        char when[128];
        // The date alone is shown here, without the time the history rows carry.
        std::snprintf(when, sizeof when, i18n_text(lang, Notice_Downloaded_On_Fmt),
                      _local_time_text(row.finished_at, false).c_str());
        ui_text_colored(theme_col_green, when);
        {
            Ui_Font_Scope mono(theme_font_mono);
            _fitted_text(theme_col_text_muted, row.file_path, ImGui::GetContentRegionAvail().x, true);
        }
        ImGui::SetCursorPosY(std::max(ImGui::GetCursorPosY() + 12.0f * s, ImGui::GetWindowHeight() - 56.0f * s));
        const char* open_label = i18n_text(lang, Btn_Open);
        const char* again = i18n_text(lang, Btn_Download_Again);
        const char* close = i18n_text(lang, Btn_Close);
        if (ui_button("##AlreadyOpen", open_label, Ui_Icon::Play, ImVec2(_label_button_w(open_label, 96, s, true), 32.0f * s),
                      s, Button_Style::Primary, true, true)) {
            opener_open(app.opener, row.file_path);
            open = false;
        }
        ImGui::SameLine(0.0f, 8.0f * s);
        if (ui_button("##AlreadyAgain", again, Ui_Icon::Download, ImVec2(_label_button_w(again, 120, s), 32.0f * s), s)) {
            if (!app.already_pending_url.empty()) {
                // Quick add waited for this answer.
                ytdlp_quick_add_url(app.downloader, app.config, &app.thumbnails, app.already_pending_url);
                _clear_url_input(app);
                app_set_notice(app, i18n_text(lang, Notice_Added_Queue), Notice_Kind::Success);
            } else if (ytdlp_enqueue_from_staging(app.downloader, app.config, &app.thumbnails) > 0) {
                // Staging is emptied after at least one item was queued. When nothing was added it
                // stays as it was, and no success notice appears.
                ytdlp_clear_staging(app.downloader);
                app_set_notice(app, i18n_text(lang, Notice_Added_Queue), Notice_Kind::Success);
            }
            open = false;
        }
        ImGui::SameLine(0.0f, 8.0f * s);
        if (ui_button("##AlreadyClose", close, Ui_Icon::Close, ImVec2(_label_button_w(close, 96, s), 32.0f * s), s))
            open = false;
    }
    if (!_end_modal(began, open)) {
        app.already_open = false;
        // Cleared on every way out. A leftover address would make a later question about a staged
        // video queue the old link instead.
        app.already_pending_url.clear();
    }
}

}  // namespace

// Does nothing without a database, since the view has no other source of rows.
void app_open_history(App& app) {
    if (!app.db_ready) return;
    app.history_open = true;
    // Makes the stored serial differ from the database's, so the first frame loads the rows
    // afresh.
    app.history_rows_serial = -1;
    db_history_check_files(app.db);
}

// A view that has to wait keeps its flag, so an open history is drawn again once the quit question
// has been answered with Stay.
void render_persist_modals(App& app, float s) {
    // One modal at a time: the quit question wins, then the open view.
    if (app.quit_confirm_open) _render_quit_question(app, s);
    else if (app.already_open) _render_already_question(app, s);
    else if (app.history_open) _render_history(app, s);
}

void _render_settings_history_keep(App& app, float s) {
    const App_Language lang = app.config.language;
    // The order must match the values of History_Keep, because the enum is used as an index here
    // and the loop index is cast back to the enum below.
    const Str_Key names[3] = {History_Keep_Forever, History_Keep_30_Days, History_Keep_Off};
    ImGui::Dummy(ImVec2(0.0f, 2.0f * s));
    ImGui::Separator();
    ui_text_colored(theme_col_text, i18n_text(lang, Label_History_Keep));
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    if (imgui_begin_combo("##SetHistoryKeep", i18n_text(lang, names[int(app.config.history_keep)]))) {
        for (int i = 0; i < 3; ++i) {
            char item[96];
            // The number after "##" is not displayed; it gives each choice its own id even if two
            // translations were equal.
            std::snprintf(item, sizeof item, "%s##SetHistoryKeep%d", i18n_text(lang, names[i]), i);
            if (imgui_selectable(item, int(app.config.history_keep) == i)) {
                app.config.history_keep = History_Keep(i);
                // The choice takes effect as soon as it is picked. Without a database it is still
                // saved in the config.
                if (app.db_ready) db_history_set_keep(app.db, app.config.history_keep);
                app_save_config(app);
            }
        }
        imgui_end_combo();
    }
}

}  // namespace vantle
