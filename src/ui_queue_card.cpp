// One download card of the queue panel: accent bar, thumbnail, status pill and title, progress
// with its percentage, the detail line per status, the speed graph and the four row actions.
#include <algorithm>
#include <cstdio>

#include "app.h"
#include "libs/imgui/imgui_focus.h"
#include "libs/imgui/imgui_layer.h"
#include "platform_win.h"
#include "theme.h"
#include "ui_panel_text.h"
#include "ui_queue.h"
#include "ui_widgets.h"
#include "ytdlp_format.h"
#include "ytdlp_ops.h"

namespace vantle {

// Draws one download card from a Queue_Row copy and sends its clicks back to the downloader or the
// opener. _draw_queue_card first derives the colours from the status and the positions from the
// card width, then passes both down to the header, the progress area and the row actions, which
// place everything relative to the card's own window. The downloader operations are called with
// the row's id, since the row is a display copy and changing it would not change the item. The
// arrow-key movement between cards is the one state kept across frames here, in the queue_nav
// fields of App.
Queue_Status_Theme _queue_status_theme(Item_Status status) {
    switch (status) {
        case Item_Status::Downloading:
            return {Status_Downloading, theme_col_sky, theme_col_tint_sky, theme_col_sky, false};
        case Item_Status::Merging: return {Status_Merging, theme_col_amber, theme_col_tint_amber, theme_col_amber, true};
        case Item_Status::Completed:
            return {Status_Completed, theme_col_green, theme_col_tint_green, theme_col_green, false};
        case Item_Status::Failed: return {Status_Failed, theme_col_error, theme_col_tint_error, theme_col_error, false};
        case Item_Status::Cancelled: return {Status_Cancelled, theme_col_text_disabled, theme_col_frame_bg, theme_col_slate, false};
        case Item_Status::Queued:
        default: return {Status_Queued, theme_col_text_muted, theme_col_frame_bg, theme_col_slate, false};
    }
}

// Adding 0.5 before the cast, which drops the fraction, rounds to the nearest percent: 0.424 gives
// 42.9 and so 42%, 0.426 gives 43.1 and so 43%. The clamp comes after the rounding, so progress of
// 1.0 (100.5) still reads 100% and a negative value reads 0%.
std::string _queue_percent_text(Item_Status status, float progress) {
    if (status == Item_Status::Merging) return "100%";
    const int pct = static_cast<int>(std::clamp(progress * 100.0f + 0.5f, 0.0f, 100.0f));
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d%%", pct);
    return buf;
}

namespace {

// The format is usually a translated text, so it must hold only %s, at most three of them. A
// format with fewer is fine: printf ignores surplus arguments, and the empty defaults fill those
// the caller leaves out. The result is cut to 1023 bytes.
std::string _fmt(const char* format, const char* a, const char* b = "", const char* c = "") {
    char buf[1024];
    std::snprintf(buf, sizeof buf, format, a, b, c);
    return buf;
}

// Merging and completed lines fall back to the downloaded size when the total is unknown.
std::string _size_text(const Queue_Row& row) {
    return format_bytes(row.total_bytes > 0 ? row.total_bytes : row.downloaded_bytes);
}

}  // namespace

// Builds the text uncut; the caller shortens it to the column width. The quality badge appears
// while downloading, merging, completed and cancelled, and for a queued item only once its channel
// is known. A failed item shows its own error, or a general text when that is empty.
Queue_Detail_Line _queue_detail_line(const Queue_Row& row, App_Language lang) {
    const char* badge = preset_badge_text(lang, row.preset, row.match_source_format);
    switch (row.status) {
        case Item_Status::Downloading: {
            // An eta of 0 or less counts as unknown and shows dashes rather than a zero time.
            const std::string eta = row.eta > 0 ? format_duration(row.eta) : std::string("--:--");
            char buf[1024];
            // The strings made by the format calls live until the end of this statement, so their
            // c_str() pointers are valid just for the snprintf; the finished text is then copied
            // out of buf by the return.
            std::snprintf(buf, sizeof buf, "%s  |  %s / %s  |  %s %s  |  %s", format_speed(row.speed).c_str(),
                          format_bytes(row.downloaded_bytes).c_str(), format_bytes(row.total_bytes).c_str(),
                          i18n_text(lang, Queue_Eta_Prefix), eta.c_str(), badge);
            return {buf, theme_col_text_muted};
        }
        case Item_Status::Merging:
            return {_fmt(i18n_text(lang, Queue_Merging_Fmt), _size_text(row).c_str(), badge), theme_col_amber};
        case Item_Status::Completed: {
            const char* who = row.channel.empty() ? i18n_text(lang, Queue_Saved_To_Disk) : row.channel.c_str();
            return {_fmt("%s  |  %s  |  %s", _size_text(row).c_str(), badge, who), theme_col_text_muted};
        }
        case Item_Status::Failed:
            return {row.error.empty() ? std::string(i18n_text(lang, Queue_Failed_Fallback)) : row.error, theme_col_error};
        case Item_Status::Cancelled: return {_fmt(i18n_text(lang, Queue_Cancelled_Fmt), badge), theme_col_text_disabled};
        case Item_Status::Queued:
        default:
            if (row.channel.empty()) return {i18n_text(lang, Queue_Pending_Slot), theme_col_text_muted};
            return {_fmt(i18n_text(lang, Queue_Waiting_Fmt), badge, row.channel.c_str()), theme_col_text_muted};
    }
}

// Works from the right edge inward: action slots, then the speed graph, then whatever is left for
// the text. With s = 1 and wc = 1020 the first slot is at 870, the graph is 196 wide from 660, and
// the text is 480 wide. With wc = 640 the first slot is at 490, which would leave the text 148
// beside a 148 wide graph; that is under 160, so the graph goes and the text gets 310.
Queue_Card_Geometry _queue_card_geometry(float wc, float s) {
    Queue_Card_Geometry g;
    g.wide = wc >= 1020.0f * s;
    // Slot 3 ends 12s before the card's right edge, and each slot to its left is 36s further in: a
    // 30s button and a 6s gap.
    for (int k = 0; k < 4; ++k) g.slot_x[k] = wc - 12.0f * s - 30.0f * s - static_cast<float>(3 - k) * 36.0f * s;
    g.spark_w = g.wide ? 196.0f * s : 148.0f * s;
    // A narrow card gives its text the sparkline's room rather than draw one over the other.
    if (g.slot_x[0] - 14.0f * s - g.spark_w - 14.0f * s - 166.0f * s < 160.0f * s) g.spark_w = 0.0f;
    // This must follow the check above, because a dropped graph has width 0 and the text then ends
    // 14s before the first slot.
    g.spark_x = g.slot_x[0] - 14.0f * s - g.spark_w;
    const float text_end = g.slot_x[0] - 14.0f * s - (g.spark_w > 0.0f ? g.spark_w + 14.0f * s : 0.0f);
    // The floor of 60s keeps the width positive on a very narrow card, where the subtraction goes
    // below zero.
    g.text_w = std::max(text_end - 166.0f * s, 60.0f * s);
    return g;
}

namespace {

void _draw_card_header(App& app, const Queue_Row& row, const Queue_Status_Theme& th, const Queue_Card_Geometry& g,
                       float s) {
    const ImVec2 win = ImGui::GetWindowPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // A child's clip rectangle starts half its padding in from the left, where the bar lies; widen
    // it to the card's edge (top and bottom already follow the scrolling list).
    const ImVec2 clip_min = dl->GetClipRectMin(), clip_max = dl->GetClipRectMax();
    // The last argument turns off intersection with the current clip rectangle; with it on, the
    // widened left edge would be cut straight back. The max keeps the bar within the card, and 6s
    // is half of the 12s side padding that _draw_queue_card sets.
    dl->PushClipRect(ImVec2(std::max(win.x, clip_min.x - 6.0f * s), clip_min.y), clip_max, false);
    dl->AddRectFilled(ImVec2(win.x + 1.0f, win.y + 6.0f * s), ImVec2(win.x + 4.5f * s, win.y + 92.0f * s),
                      ui_pack_color(th.accent), 2.0f * s);
    dl->PopClipRect();

    const std::string duration = row.duration > 0 ? format_duration(row.duration) : std::string();
    const ImVec2 tmin(win.x + 16.0f * s, win.y + 11.0f * s);
    ui_thumbnail(app.thumbnails, row.thumb_key.c_str(), tmin, ImVec2(tmin.x + 136.0f * s, tmin.y + 76.0f * s), s,
                 duration.empty() ? nullptr : duration.c_str(), nullptr, theme_col_accent,
                 row.status == Item_Status::Downloading);

    ImGui::SetCursorPos(ImVec2(166.0f * s, 11.0f * s));
    ImVec4 border = th.accent;
    border.w = 0.45f;
    ui_status_pill("##CardStPill", i18n_text(app.config.language, th.pill), th.accent, th.accent, th.tint, border,
                   24.0f * s, 0.94f * s, false, nullptr, row.status == Item_Status::Downloading);
    // Read this directly after the pill, because it asks for the last item's rectangle. The pill's
    // width follows its translated label, so the title starts 10s after wherever the pill ends,
    // converted here from screen to card coordinates.
    const float title_x = ImGui::GetItemRectMax().x - win.x + 10.0f * s;

    // The bold font has to be active before the title is cut, since the width is measured with the
    // current font.
    Ui_Font_Scope bold(theme_font_bold);
    const std::string title =
        ui_truncate_text_to_width(row.title.c_str(), std::max(166.0f * s + g.text_w - title_x, 60.0f * s));
    ui_draw_text(theme_font_bold,
                 ImVec2(win.x + title_x, win.y + 11.0f * s + (24.0f * s - ImGui::GetFontSize()) * 0.5f),
                 ui_pack_color(theme_col_text), title.c_str());
}

// A failed item with a hint: yt-dlp's reason where the bar was, the explanation below it and the
// hint's action where the speed graph was. Hovering a text shows it whole.
void _draw_card_failure(App& app, const Queue_Row& row, const Queue_Card_Geometry& g, float s) {
    // Takes over the places of the bar, the detail line and the graph, so _draw_card_progress
    // returns right after it and draws none of those.
    const App_Language lang = app.config.language;
    const ImVec2 win = ImGui::GetWindowPos();
    const char* explanation = hint_text(row.hint.key, lang);
    // Line only refers to its text, so both strings must outlive the loop. That is why the
    // explanation is first copied into the named hint_line.
    struct Line {
        const std::string& text;
        float y;
        ImVec4 color;
    };
    const std::string hint_line = explanation;
    for (const Line& l : {Line{row.error, 44.0f, theme_col_error}, Line{hint_line, 68.0f, theme_col_text_muted}}) {
        const std::string shown = ui_truncate_text_to_width(l.text.c_str(), g.text_w);
        const ImVec2 at(win.x + 166.0f * s, win.y + l.y * s);
        ui_draw_text(theme_font_regular, at, ui_pack_color(l.color), shown.c_str());
        const ImVec2 size = ImGui::CalcTextSize(shown.c_str());
        // The tooltip appears only for a text that was really shortened. Passing the text through
        // "%s" matters because an error message may itself contain percent signs.
        if (shown != l.text && ImGui::IsMouseHoveringRect(at, ImVec2(at.x + size.x, at.y + size.y)))
            ImGui::SetTooltip("%s", l.text.c_str());
    }
    if (row.hint.action == Hint_Action::None) return;
    ImGui::SetCursorPos(ImVec2(g.spark_x, 34.0f * s));
    if (ui_button("##HintAction", hint_action_label(row.hint.action, lang), Ui_Icon::Info, ImVec2(g.spark_w, 30.0f * s),
                  s, Button_Style::Neutral, true, false, explanation))
        app_run_hint_action(app, row.hint.action, row.id);
}

void _draw_card_progress(App& app, const Queue_Row& row, const Queue_Status_Theme& th, const Queue_Card_Geometry& g,
                         float s) {
    if (row.status == Item_Status::Failed && row.hint.found()) {
        _draw_card_failure(app, row, g, s);
        return;
    }
    const ImVec2 win = ImGui::GetWindowPos();
    // At the narrowest the bar takes the whole column and the percentage (also in the detail line)
    // gives way.
    const bool pct_fits = g.text_w >= 134.0f * s;
    const float bar_w = pct_fits ? g.text_w - 54.0f * s : g.text_w;
    ui_progress_bar(ImVec2(win.x + 166.0f * s, win.y + 48.0f * s), ImVec2(bar_w, 9.0f * s), row.progress, th.bar, s,
                    false, th.pulse);
    {
        // The mono font stays active for the percentage and the detail line, so the height and the
        // truncation below are measured in the font they are drawn with.
        Ui_Font_Scope mono(theme_font_mono);
        const std::string pct = _queue_percent_text(row.status, row.progress);
        const float y = 44.0f * s + (16.0f * s - ImGui::GetFontSize()) * 0.5f;
        if (pct_fits)
            ui_draw_text(theme_font_mono, ImVec2(win.x + 166.0f * s + bar_w + 10.0f * s, win.y + y),
                         ui_pack_color(row.status == Item_Status::Failed ? theme_col_error : theme_col_text),
                         pct.c_str());

        const Queue_Detail_Line detail = _queue_detail_line(row, app.config.language);
        const std::string text = ui_truncate_text_to_width(detail.text.c_str(), g.text_w);
        ui_draw_text(theme_font_mono, ImVec2(win.x + 166.0f * s, win.y + 68.0f * s), ui_pack_color(detail.color),
                     text.c_str());
    }
    if (g.spark_w > 0.0f)
        ui_speed_sparkline(ImVec2(win.x + g.spark_x, win.y + 20.0f * s), ImVec2(g.spark_w, 58.0f * s),
                           row.speed_samples, static_cast<int>(row.speed_sample_count), row.speed,
                           row.status == Item_Status::Downloading, s, app.config.language);
}

// Names what a button does as plain data, so _draw_card_actions can choose the buttons per status
// in one table and _run_row_op carries out the pressed one.
enum class Row_Op { Start_Now, Cancel, Retry, Remove, Log, Folder, Play, Reveal };

// One button of the row. The id must differ from the other three within a card, as the cards are
// told apart by the pushed row id alone. tip also serves as the reason shown when enabled is
// false.
struct Row_Action {
    const char* id;
    Row_Op op;
    Ui_Icon icon;
    Button_Style style;
    Str_Key tip;
    bool enabled;
};

// Downloader operations go by id, while the opener uses the paths held in the row. Log opens
// nothing itself: it just records which item's log is wanted.
void _run_row_op(App& app, const Queue_Row& row, Row_Op op) {
    Downloader& d = app.downloader;
    switch (op) {
        case Row_Op::Start_Now: ytdlp_start_now(d, row.id); break;
        case Row_Op::Cancel: ytdlp_cancel(d, row.id); break;
        case Row_Op::Retry: ytdlp_retry(d, row.id); break;
        case Row_Op::Remove: ytdlp_remove(d, row.id); break;
        case Row_Op::Log: app.log_item_id = row.id; break;
        case Row_Op::Folder: opener_open(app.opener, row.output_dir); break;
        case Row_Op::Play: opener_open(app.opener, row.output_path); break;
        case Row_Op::Reveal:
            // A file that was not found at completion cannot be selected; its folder still opens.
            if (row.file_exists)
                opener_reveal(app.opener, row.output_path);
            else
                opener_open(app.opener, row.output_dir);
            break;
    }
}

// Up and Down on a card's action move to the same action of the card above or below (the list
// draws that card and scrolls to it); where that action is disabled, to the card's last one.
void _card_action_nav(App& app, const Queue_Row& row, int slot, bool enabled) {
    // A move towards this very button is pending. It must be called right after the button is
    // drawn, since both the focusing and the focus test below act on the last item. Returning here
    // means the button that takes the focus does not also read the arrow key in the same call.
    if (app.queue_nav_row == row.id && app.queue_nav_slot == slot) {
        if (enabled) {
            imgui_focus_last_item();
            // A queue_nav_row of 0 ends the request; otherwise the focus would be pulled back here
            // on the next frame.
            app.queue_nav_row = 0;
        } else {
            // Slot 3 is Remove, which is enabled for every status. The slots are drawn in order 0
            // to 3, so a move that lands on a disabled Play in slot 0 finds its focus in slot 3
            // later in the same pass.
            app.queue_nav_slot = 3;
        }
        return;
    }
    if (!enabled || !imgui_item_focused()) return;
    const int step = imgui_key_pressed(Ui_Key::Down_Arrow) ? 1 : imgui_key_pressed(Ui_Key::Up_Arrow) ? -1 : 0;
    if (step == 0) return;
    // Only the wish is stored: the card left, the direction and the slot. This function does not
    // set queue_nav_row to the target, as one card does not know its neighbours.
    app.queue_nav_from = row.id;
    app.queue_nav_step = step;
    app.queue_nav_slot = slot;
}

void _draw_card_actions(App& app, const Queue_Row& row, const Queue_Card_Geometry& g, float s) {
    const App_Language lang = app.config.language;
    const Button_Style neutral = Button_Style::Neutral;
    const Row_Action remove = {"##BtnRemove", Row_Op::Remove, Ui_Icon::Close, Button_Style::Ghost, Tip_Remove_Item,
                               true};
    const Row_Action folder = {"##BtnFolder", Row_Op::Folder, Ui_Icon::Folder, neutral, Tip_Open_Output_Dir, true};
    const Row_Action log = {"##BtnLog", Row_Op::Log, Ui_Icon::Log, neutral, Tip_View_Log, true};
    // Slots 0 and 1 both start as the folder button, but each case below replaces slot 1, so the
    // same id is never drawn twice in a card. Slot 3 stays Remove throughout; a new status must
    // keep both rules.
    Row_Action a[4] = {folder, folder, log, remove};
    switch (row.status) {
        case Item_Status::Downloading:
        case Item_Status::Merging:
            a[1] = {"##BtnCancel", Row_Op::Cancel, Ui_Icon::Stop, Button_Style::Danger, Tip_Cancel_Download, true};
            break;
        case Item_Status::Completed:
            // With the file missing, Play is disabled and its tip says so, while the button beside
            // it stays usable and opens the output folder instead.
            a[0] = {"##BtnPlay", Row_Op::Play, Ui_Icon::Play, neutral,
                    row.file_exists ? Tip_Play_File : Tip_File_Missing, row.file_exists};
            a[1] = {"##BtnReveal", Row_Op::Reveal, Ui_Icon::Folder, neutral,
                    row.file_exists ? Tip_Reveal_Explorer : Tip_Open_Output_Dir, true};
            break;
        case Item_Status::Failed:
        case Item_Status::Cancelled:
            a[1] = {"##BtnRetry", Row_Op::Retry, Ui_Icon::Refresh, neutral, Tip_Retry_Download, true};
            a[2].tip = Tip_View_Err_Log;
            break;
        case Item_Status::Queued:
        default:
            a[0] = {"##BtnStartNow", Row_Op::Start_Now, Ui_Icon::Play, neutral, Tip_Start_Now, true};
            a[1] = {"##BtnCancel", Row_Op::Cancel, Ui_Icon::Stop, Button_Style::Danger, Tip_Cancel_Queued, true};
            break;
    }
    for (int k = 0; k < 4; ++k) {
        ImGui::SetCursorPos(ImVec2(g.slot_x[k], 34.0f * s));
        // A disabled action says why on hover.
        const char* tip = i18n_text(lang, a[k].tip);
        const bool pressed = ui_icon_button(a[k].id, a[k].icon, ImVec2(30.0f * s, 30.0f * s), s, a[k].style, tip,
                                            a[k].enabled, a[k].enabled ? nullptr : tip);
        // This stays directly behind the button because it looks at the last item drawn. The
        // operation runs after it, from the row copy, so removing the item does not pull the data
        // from under the loop.
        _card_action_nav(app, row, k, a[k].enabled);
        if (pressed) _run_row_op(app, row, a[k].op);
    }
}

}  // namespace

void _draw_queue_card(App& app, const Queue_Row& row, float wc, float s) {
    // The ids inside a card are fixed strings, so the row id on the ID stack is what keeps one
    // card's buttons apart from another's. It must be popped on every path.
    ImGui::PushID(static_cast<int>(row.id));
    if (ui_begin_card("##QCard", ImVec2(wc, queue_card_height * s), ImVec2(12.0f * s, 11.0f * s), theme_col_child_bg)) {
        const Queue_Status_Theme th = _queue_status_theme(row.status);
        const Queue_Card_Geometry g = _queue_card_geometry(wc, s);
        _draw_card_header(app, row, th, g, s);
        _draw_card_progress(app, row, th, g, s);
        _draw_card_actions(app, row, g, s);
    }
    // Called even when the card is not visible, because ImGui needs an end for each child that was
    // begun.
    imgui_end_child();
    ImGui::PopID();
    ImGui::Dummy(ImVec2(0.0f, 2.0f * s));
}

}  // namespace vantle
