// The queue panel: the per-frame queue copy, the filter tabs with their counts, Start All / Pause /
// Clear Done, the scrolling list of cards and the empty state. The card itself is ui_queue_card.cpp.
#include "ui_queue.h"

#include <algorithm>
#include <cstdio>

#include "app.h"
#include "libs/imgui/imgui_layer.h"
#include "theme.h"
#include "ui_panel_text.h"
#include "ui_widgets.h"
#include "ytdlp_ops.h"

namespace vantle {

namespace {

// Draws the download queue panel from a per-frame copy. The downloader's state is copied under its
// lock into a Queue_Snapshot, whose counts cover the whole queue and whose rows hold just what the
// filter lets through; drawing then works from the copy with the lock released. _queue_head
// measures the tabs and buttons to choose a head layout, which the tab, action and list code all
// follow, and queue_panel_min_height asks it the same question to size the panel. Measured and
// drawn widths must therefore change together. Below the head comes either the card list or the
// empty state, and a button that changes the queue takes effect in the next frame's copy.
constexpr ImU32 _rule_color = IM_COL32(0x2A, 0x30, 0x40, 0xFF);

// The filter number is the index of the tab: 1 active, 2 completed, 3 failed, and anything else
// shows all. The groups must match _count_item, or a tab's number would differ from its rows: two
// queued and one merging item count as 3 active and list 3 rows.
bool _passes_filter(Item_Status status, int filter) {
    switch (filter) {
        case 1: return status == Item_Status::Queued || status == Item_Status::Downloading ||
                       status == Item_Status::Merging;
        case 2: return status == Item_Status::Completed;
        case 3: return status == Item_Status::Failed || status == Item_Status::Cancelled;
        default: return true;
    }
}

// One item can raise two counters. Queued items are also active, and completed or failed ones are
// also finished; queued_count drives Start All and finished_count drives Clear Done, while the
// tabs show the others.
void _count_item(Queue_Snapshot& snap, Item_Status status) {
    switch (status) {
        case Item_Status::Queued:
            ++snap.queued_count;
            ++snap.active_count;
            break;
        case Item_Status::Downloading:
        case Item_Status::Merging: ++snap.active_count; break;
        case Item_Status::Completed:
            ++snap.completed_count;
            ++snap.finished_count;
            break;
        case Item_Status::Failed:
        case Item_Status::Cancelled:
            ++snap.failed_count;
            ++snap.finished_count;
            break;
    }
}

// The caller must hold the downloader's lock, since the item is read field by field and could
// otherwise change halfway through.
void _copy_row_locked(const Queue_Item& item, Queue_Row& row) {
    row.id = item.id;
    row.url = item.url;
    row.thumb_key = item.thumb_key;
    row.title = item.title;
    row.channel = item.channel;
    row.duration = item.duration;
    row.preset = item.preset;
    row.match_source_format = item.match_source_format;
    row.output_dir = item.output_dir;
    row.output_path = item.output_path;
    row.status = item.status;
    row.progress = std::clamp(item.display_progress, 0.0f, 1.0f);
    row.downloaded_bytes = item.downloaded_bytes;
    row.total_bytes = item.total_bytes;
    row.speed = item.speed;
    row.eta = item.eta;
    const int64_t slots = ytdlp_speed_history_slots;
    // The count may exceed the number of slots once the ring has wrapped; the clamp then takes the
    // full ring, and start equals head, the oldest sample.
    const int64_t n = std::clamp<int64_t>(item.speed_history_count, 0, slots);
    // Brings any head into 0..slots-1, even a negative one, for which % alone gives a negative
    // result: with 8 slots, -1 becomes (-1 + 8) % 8 = 7.
    const int64_t head = ((item.speed_history_head % slots) + slots) % slots;
    const int64_t start = (head - n + slots) % slots;
    // Unrolls the ring so that the row holds its samples oldest first from index 0. With 8 slots,
    // head 1 and 3 samples, start is (1 - 3 + 8) % 8 = 6 and slots 6, 7 and 0 are copied. Only the
    // first speed_sample_count entries are filled.
    for (int64_t i = 0; i < n; ++i) row.speed_samples[i] = item.speed_history[(start + i) % slots];
    row.speed_sample_count = n;
    row.error = item.error;
    row.hint = item.hint;
    row.file_exists = item.file_exists;
}

}  // namespace

// Takes the lock itself, so the caller must not already hold it: std::mutex is not recursive.
Queue_Snapshot _take_queue_snapshot(Downloader& d, int filter) {
    Queue_Snapshot snap;
    // Reserved before locking, so the allocation for the first 16 rows does not lengthen the time
    // the lock is held.
    snap.rows.reserve(16);
    std::lock_guard<std::mutex> hold(d.lock);
    snap.paused = d.paused;
    snap.total_count = static_cast<int64_t>(d.queue.size());
    for (const Queue_Item* item : d.queue) {
        if (!item) continue;
        // Counted before the filter is applied, so the numbers on the tabs stay the same whichever
        // tab is selected.
        _count_item(snap, item->status);
        if (!_passes_filter(item->status, filter)) continue;
        _copy_row_locked(*item, snap.rows.emplace_back());
    }
    return snap;
}

// Sizes the empty state for a region of height h. At s = 1, a height of 240 or more gets the full
// 74 px icon and wide gaps; below that the icon is a quarter of the height, held between 38 and
// 56, so 200 gives 50 and 235 gives 56.
Queue_Empty_Layout _queue_empty_layout(float h, float s) {
    Queue_Empty_Layout l;
    if (h >= 240.0f * s) {
        l.icon = 74.0f * s;
        l.gap_icon = 14.0f * s;
        l.gap_line = 6.0f * s;
        l.gap_button = 14.0f * s;
    } else {
        l.icon = std::clamp(0.25f * h, 38.0f * s, 56.0f * s);
        l.gap_icon = 8.0f * s;
        l.gap_line = 4.0f * s;
        l.gap_button = 10.0f * s;
    }
    // The hints need more height than the subtitle, so they disappear first as the panel shrinks:
    // at s = 1 a height of 170 still shows the subtitle but no hints.
    l.show_subtitle = h >= 155.0f * s;
    l.show_hints = h >= 185.0f * s;
    return l;
}

namespace {

// Draws a disc with a download arrow over a tray, centred on the screen position c in a box of
// side b. It goes straight to the draw list and takes no layout space, so the caller leaves room
// for it.
void _draw_empty_icon(ImVec2 c, float b, float s) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float r = 0.44f * b;
    dl->AddCircleFilled(c, r, IM_COL32(0x1D, 0x21, 0x2D, 0xFF), 36);
    dl->AddCircle(c, r, IM_COL32(0x3B, 0x44, 0x59, 0xFF), 36, std::max(1.5f * s, 1.2f));
    const ImU32 sky = IM_COL32(0x38, 0xBD, 0xF8, 0xFF);
    const float t = std::max(2.4f * s, 2.0f);
    // The glyph is built from this unit so it scales with the disc. Its farthest points, the lower
    // tray corners at 0.88 * u each way, lie about 0.55 * r from the centre, well inside the rim.
    const float u = 0.44f * r;
    dl->AddLine(ImVec2(c.x, c.y - 0.9f * u), ImVec2(c.x, c.y + 0.3f * u), sky, t);
    const ImVec2 head[3] = {
        {c.x - 0.54f * u, c.y - 0.1f * u}, {c.x, c.y + 0.4f * u}, {c.x + 0.54f * u, c.y - 0.1f * u}};
    dl->AddPolyline(head, 3, sky, 0, t);
    const ImVec2 tray[4] = {{c.x - 0.88f * u, c.y + 0.44f * u},
                            {c.x - 0.88f * u, c.y + 0.88f * u},
                            {c.x + 0.88f * u, c.y + 0.88f * u},
                            {c.x + 0.88f * u, c.y + 0.44f * u}};
    dl->AddPolyline(tray, 4, sky, 0, t);
}

// One line centred across the region at local y, in a font (null: the default one).
void _empty_line(ImFont* font, const char* text, float avail, float y, const ImVec4& color, float s) {
    Ui_Font_Scope f(font);
    const float w = ImGui::CalcTextSize(text).x;
    // Text wider than the region would get a negative x; the floor keeps it 8 * s from the left
    // edge.
    ui_text_at(ImVec2(std::max((avail - w) * 0.5f, 8.0f * s), y), color, text);
}

// Called when no row passed the filter. If the queue still has items, the filter is what hides
// them, so the text and button offer to show all; otherwise the queue is empty and the button
// pastes from the clipboard.
void _draw_empty_state(App& app, const Queue_Snapshot& snap, float s) {
    const App_Language lang = app.config.language;
    const bool filtered = snap.total_count > 0;
    const char* title = i18n_text(lang, filtered ? Empty_Filter_Title : Empty_Ready_Title);
    const char* subtitle = i18n_text(lang, filtered ? Empty_Filter_Sub : Empty_Ready_Sub);
    const char* hints = i18n_text(lang, Empty_Hints);
    const float h = ImGui::GetWindowHeight();
    const float avail = ImGui::GetContentRegionAvail().x;
    const Queue_Empty_Layout l = _queue_empty_layout(h, s);

    float title_h, sub_h, hints_h;
    {
        // Each line is measured in the font it is drawn in; the scope restores the font before the
        // next measurement.
        Ui_Font_Scope f(theme_font_title);
        title_h = ImGui::CalcTextSize(title).y;
    }
    sub_h = ImGui::CalcTextSize(subtitle).y;
    {
        Ui_Font_Scope f(theme_font_mono);
        hints_h = ImGui::CalcTextSize(hints).y;
    }
    // This sum and the steps of y below must use the same gaps, or the block drifts off its place.
    // At s = 1 with a height of 240 and lines of 20, 14 and 13 px it is 152 + 20 + 19 = 191, and
    // top is 49 * 0.45, about 22.
    float content = l.icon + l.gap_icon + title_h + l.gap_button + 30.0f * s;
    if (l.show_subtitle) content += l.gap_line + sub_h;
    if (l.show_hints) content += l.gap_line + hints_h;
    // A factor of 0.45 puts the block a little above the middle; when the content is too tall it
    // starts 8 * s from the top instead.
    const float top = std::max((h - content) * 0.45f, 8.0f * s);

    const ImVec2 win = ImGui::GetWindowPos();
    // The draw list takes screen positions, so the window's origin is added here, while the text
    // and buttons below use window-local ones.
    _draw_empty_icon(ImVec2(win.x + avail * 0.5f, win.y + top + l.icon * 0.5f), l.icon, s);

    float y = top + l.icon + l.gap_icon;
    _empty_line(theme_font_title, title, avail, y, theme_col_text, s);
    y += title_h;
    if (l.show_subtitle) {
        y += l.gap_line;
        _empty_line(nullptr, subtitle, avail, y, theme_col_text_muted, s);
        y += sub_h;
    }
    if (l.show_hints) {
        y += l.gap_line;
        _empty_line(theme_font_mono, hints, avail, y, theme_col_text_disabled, s);
        y += hints_h;
    }
    y += l.gap_button;

    if (filtered) {
        const char* label = i18n_text(lang, Btn_Show_All);
        const float bw = std::max(ImGui::CalcTextSize(label).x + 24.0f * s, 140.0f * s);
        ImGui::SetCursorPos(ImVec2(std::max((avail - bw) * 0.5f, 8.0f * s), y));
        if (ui_button("##EmptyShowAll", label, Ui_Icon::None, ImVec2(bw, 30.0f * s), s, Button_Style::Neutral))
            app.queue_filter = 0;
    } else {
        const char* label = i18n_text(lang, Btn_Paste_Clipboard);
        // Measured in the bold font because the button below is drawn bold.
        const float bw = std::max(ui_text_width_in(theme_font_bold, label) + 44.0f * s, 180.0f * s);
        ImGui::SetCursorPos(ImVec2(std::max((avail - bw) * 0.5f, 8.0f * s), y));
        if (ui_button("##EmptyPasteBtn", label, Ui_Icon::Clipboard, ImVec2(bw, 30.0f * s), s,
                      Button_Style::Primary, true, true))
            app_paste_from_clipboard(app);
    }
}

// How the tab row fits its width: labelled actions beside the tabs; icon actions; tabs drawn
// tighter beside icon actions; last, the actions on a line of their own below the tabs.
enum class Queue_Head { Wide, Icons, Tight, Wrapped };

constexpr float _queue_head_line = 40.0f;  // base pixels the wrapped actions add

// The tabs' label formats; tight tabs name Completed in a shorter word.
void _tab_keys(bool tight, Str_Key keys[4]) {
    // The order must follow the filter numbers in _passes_filter and the counts arrays. Each
    // translation is a format that takes one int.
    keys[0] = Filter_All_Fmt;
    keys[1] = Filter_Active_Fmt;
    keys[2] = tight ? Filter_Completed_Short_Fmt : Filter_Completed_Fmt;
    keys[3] = Filter_Failed_Fmt;
}

// Tight tabs pad their labels less when the History button has to fit beside them.
float _tight_tab_pad(bool history) { return history ? 3.0f : 5.0f; }
constexpr float _tight_history_w = 28.0f;  // the History icon beside tight tabs (base pixels)

// The tabs and, with a database, the History button after them: labelled beside wide tabs, an
// icon beside tight ones.
float _tabs_width(App_Language lang, const int64_t counts[4], int selected, bool tight, bool history, float s) {
    Str_Key keys[4];
    _tab_keys(tight, keys);
    // The gaps here repeat those in _draw_filter_tabs, and the tight padding comes from the same
    // helper, so the measured row matches the drawn one.
    const float pad = (tight ? _tight_tab_pad(history) : 12.0f) * s, gap = (tight ? 3.0f : 6.0f) * s;
    float w = !history ? 0.0f
              : tight  ? gap + _tight_history_w * s
                       : 12.0f * s + 44.0f * s + ImGui::CalcTextSize(i18n_text(lang, Btn_History)).x;
    for (int d = 0; d < 4; ++d) {
        char label[128];
        std::snprintf(label, sizeof label, i18n_text(lang, keys[d]), static_cast<int>(counts[d]));
        // The selected label is measured in bold, as it is drawn. Four wide labels of 50 px at s =
        // 1 without History give 4 * (24 + 50) + 3 * 6 = 314.
        w += 2 * pad + ui_text_width_in(d == selected ? theme_font_bold : nullptr, label) + (d > 0 ? gap : 0.0f);
    }
    return w;
}

// Tries the layouts from roomiest to tightest and takes the first that fits content_w, the width
// between the panel's side paddings. At s = 1, with tabs of 420 and actions at their minimum of
// 312, a width of 760 is Wide (744 needed) and 600 is Icons (538 needed); at 520 the tight tabs
// are measured.
Queue_Head _queue_head(App_Language lang, const int64_t counts[4], int selected, bool paused, bool history,
                       float content_w, float s) {
    // These labels, fonts and minimum widths are repeated in _draw_queue_actions and must be
    // changed in both places. The last 16 * s is the two gaps between the three buttons.
    const float wide_actions = std::max(ImGui::CalcTextSize(i18n_text(lang, Btn_Start_All)).x + 44.0f * s, 92.0f * s) +
                               std::max(ui_text_width_in(paused ? theme_font_bold : nullptr,
                                                         i18n_text(lang, paused ? Btn_Paused : Btn_Pause_Queue)) +
                                            44.0f * s,
                                        108.0f * s) +
                               std::max(ImGui::CalcTextSize(i18n_text(lang, Btn_Clear_Done)).x + 44.0f * s, 96.0f * s) +
                               16.0f * s;
    const float icon_actions = 3 * 30.0f * s + 16.0f * s;
    const float tabs = _tabs_width(lang, counts, selected, false, history, s);
    if (tabs + 12.0f * s + wide_actions <= content_w) return Queue_Head::Wide;
    if (tabs + 12.0f * s + icon_actions <= content_w) return Queue_Head::Icons;
    // Gap of 8 after the tabs, three icons of 28 and two gaps of 4: the same sizes the tight
    // layout draws.
    if (_tabs_width(lang, counts, selected, true, history, s) + 8.0f * s + 3 * 28.0f * s + 8.0f * s <= content_w)
        return Queue_Head::Tight;
    // The tabs alone on the first line; History starts the actions' line.
    return Queue_Head::Wrapped;
}

// Draws the same action as a labelled button or as a square icon. The icon takes its side from
// size.y and ignores size.x, and since its label is not visible, the tooltip shows the label on a
// line above the tip.
bool _queue_button(const char* id, const char* label, Ui_Icon icon, bool icon_only, ImVec2 size, float s,
                   Button_Style style, bool enabled, bool bold, const char* tip) {
    if (!icon_only) return ui_button(id, label, icon, size, s, style, enabled, bold, tip);
    char both[512];
    std::snprintf(both, sizeof both, "%s\n%s", label, tip);
    return ui_icon_button(id, icon, ImVec2(size.y, size.y), s, style, both, enabled);
}

void _history_button(App& app, bool icon_only, float height, float s) {
    const App_Language lang = app.config.language;
    // Width 0 leaves the labelled form's width to ui_button; the icon form uses only the height.
    if (_queue_button("##QHistory", i18n_text(lang, Btn_History), Ui_Icon::Log, icon_only, ImVec2(0.0f, height), s,
                      Button_Style::Ghost, true, false, i18n_text(lang, Tip_History)))
        app_open_history(app);
}

// Returns the right edge (local x) of the last tab (or of History after them).
float _draw_filter_tabs(App& app, const Queue_Snapshot& snap, Queue_Head head, float s) {
    const bool tight = head == Queue_Head::Tight;
    const App_Language lang = app.config.language;
    Str_Key keys[4];
    _tab_keys(tight, keys);
    const int64_t counts[4] = {snap.total_count, snap.active_count, snap.completed_count, snap.failed_count};
    ImGui::SetCursorPos(ImVec2(14.0f * s, 10.0f * s));
    float right = 14.0f * s;
    for (int d = 0; d < 4; ++d) {
        char id[24], label[128];
        std::snprintf(id, sizeof id, "##QFilter_%d", d);
        std::snprintf(label, sizeof label, i18n_text(lang, keys[d]), static_cast<int>(counts[d]));
        if (d > 0) ImGui::SameLine(0.0f, (tight ? 3.0f : 6.0f) * s);
        const bool selected = app.queue_filter == d;
        // Tight tabs get an exact width, since their padding is smaller than usual: a 40 px label
        // at s = 1 without History gives 50. The 0 for wide tabs leaves the width to ui_button.
        const float w =
            tight ? ui_text_width_in(selected ? theme_font_bold : nullptr, label) + 2.0f * _tight_tab_pad(app.db_ready) * s
                  : 0.0f;
        // A click changes app.queue_filter at once, but the rows of this frame were copied with
        // the old filter; the list follows on the next frame.
        if (ui_button(id, label, Ui_Icon::None, ImVec2(w, 30.0f * s), s,
                      selected ? Button_Style::Selected : Button_Style::Neutral, true, selected))
            app.queue_filter = d;
        // The item rectangle is in screen coordinates, so the window position is taken off to get
        // a local x.
        right = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x;
    }
    // In the wrapped layout _draw_queue_actions draws History on its own line, so it is left out
    // here and does not appear twice.
    if (app.db_ready && head != Queue_Head::Wrapped) {
        ImGui::SameLine(0.0f, (tight ? 3.0f : 12.0f) * s);
        // Centres the 28 px icon on the 30 px tabs: (30 - 28) / 2 = 1.
        if (tight) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 1.0f * s);
        _history_button(app, tight, (tight ? _tight_history_w : 30.0f) * s, s);
        right = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x;
    }
    return right;
}

// Places Start All, Pause and Clear Done against the right edge. Labels and enabled states come
// from the snapshot, while clicks change the live downloader, so the caller must not hold its
// lock.
void _draw_queue_actions(App& app, const Queue_Snapshot& snap, float tabs_right, float content_right,
                         Queue_Head head, float s) {
    const bool wrapped = head == Queue_Head::Wrapped;
    const App_Language lang = app.config.language;
    const char* start_label = i18n_text(lang, Btn_Start_All);
    const char* pause_label = i18n_text(lang, snap.paused ? Btn_Paused : Btn_Pause_Queue);
    const char* clear_label = i18n_text(lang, Btn_Clear_Done);
    const float w_start = std::max(ImGui::CalcTextSize(start_label).x + 44.0f * s, 92.0f * s);
    const float w_pause =
        std::max(ui_text_width_in(snap.paused ? theme_font_bold : nullptr, pause_label) + 44.0f * s, 108.0f * s);
    const float w_clear = std::max(ImGui::CalcTextSize(clear_label).x + 44.0f * s, 96.0f * s);
    // Beside wide filter tabs the actions become icons (their tooltips name them); where even
    // those do not fit they take a line of their own, at the right.
    const float wide = w_start + 8.0f * s + w_pause + 8.0f * s + w_clear;
    // On the actions' own line History comes first, as an icon.
    const bool history_here = wrapped && app.db_ready;
    const float line_left = (history_here ? 14.0f + 30.0f + 12.0f : 14.0f) * s;
    // On their own line the actions keep their labels if the group clears line_left. At s = 1 with
    // History (line_left 56) and a group of 312, a right edge of 400 leaves 88 and keeps labels;
    // 360 leaves 48 and turns them into icons.
    const bool icons = wrapped ? content_right - wide < line_left : head != Queue_Head::Wide;
    const bool tight = head == Queue_Head::Tight;
    const float h = tight ? 28.0f * s : 30.0f * s;
    const float step = tight ? 4.0f * s : 8.0f * s;
    const float group = icons ? 3 * h + 2 * step : wide;
    // Aligned right, but never starting before line_left or closer than 8 * s to the tabs, so a
    // narrow panel cannot make the buttons overlap what is on their left.
    const float x = wrapped ? std::max(content_right - group, line_left)
                            : std::max(content_right - group, tabs_right + 8.0f * s);
    const float y = (wrapped ? 10.0f + _queue_head_line : tight ? 11.0f : 10.0f) * s;
    if (history_here) {
        ImGui::SetCursorPos(ImVec2(14.0f * s, y));
        _history_button(app, true, h, s);
    }

    ImGui::SetCursorPos(ImVec2(x, y));
    // Highlighted only when a click would release waiting items, that is when the queue is paused
    // and something is queued.
    const bool start_primary = snap.paused && snap.queued_count > 0;
    if (_queue_button("##QStartAll", start_label, Ui_Icon::Play, icons, ImVec2(w_start, h), s,
                      start_primary ? Button_Style::Primary : Button_Style::Neutral,
                      snap.paused || snap.queued_count > 0, false, i18n_text(lang, Tip_Start_All))) {
        {
            // The lock covers only the flag and is released before the notice is set.
            std::lock_guard<std::mutex> hold(app.downloader.lock);
            app.downloader.paused = false;
        }
        app_set_notice(app, i18n_text(lang, Notice_Queue_Active));
    }

    ImGui::SameLine(0.0f, step);
    if (_queue_button("##QPauseAll", pause_label, Ui_Icon::Pause, icons, ImVec2(w_pause, h), s,
                      snap.paused ? Button_Style::Warning : Button_Style::Neutral, true, snap.paused,
                      i18n_text(lang, Tip_Pause_Queue))) {
        {
            std::lock_guard<std::mutex> hold(app.downloader.lock);
            // Flips the state the user saw on the button, not the live flag, so the result agrees
            // with the label clicked and with the notice below.
            app.downloader.paused = !snap.paused;
        }
        app_set_notice(app, i18n_text(lang, snap.paused ? Notice_Queue_Resumed : Notice_Queue_Paused));
    }

    ImGui::SameLine(0.0f, step);
    if (_queue_button("##QClearDone", clear_label, Ui_Icon::Trash, icons, ImVec2(w_clear, h), s,
                      Button_Style::Neutral, snap.finished_count > 0, false, i18n_text(lang, Tip_Clear_Done))) {
        ytdlp_clear_done(app.downloader);
        app_set_notice(app, i18n_text(lang, Notice_Cleared_Done), Notice_Kind::Success);
    }
}

void _draw_card_list(App& app, const Queue_Snapshot& snap, float s) {
    // Room on the right is set aside only when the list is long enough to scroll.
    const float scrollbar = ImGui::GetScrollMaxY() > 0.0f ? 6.0f * s : 0.0f;
    const float wc = std::max(ImGui::GetContentRegionAvail().x - scrollbar, 200.0f * s);
    // Every card has the same height, so only the ones in view are laid out and the clipper stands
    // in for the rest: a thousand hidden child windows cost more than the whole visible frame.
    // An arrow key on a card's action last frame: the card it moves to is drawn (and then focused
    // and scrolled into view) even while out of view.
    int force = -1;
    if (app.queue_nav_from != 0) {
        for (size_t i = 0; i < snap.rows.size(); ++i)
            if (snap.rows[i].id == app.queue_nav_from) {
                // A step past either end is dropped and nothing moves: from row 0 a step of -1
                // gives -1. The target is remembered by id, so it can still be found if the rows
                // shift before the next frame.
                const int64_t to = static_cast<int64_t>(i) + app.queue_nav_step;
                if (to >= 0 && to < static_cast<int64_t>(snap.rows.size())) {
                    app.queue_nav_row = snap.rows[static_cast<size_t>(to)].id;
                    force = static_cast<int>(to);
                }
            }
        // Cleared even when the row was not found or had no neighbour, so one key press is handled
        // once.
        app.queue_nav_from = 0;
    }
    // With no new move this frame, a target still set in queue_nav_row keeps its card drawn. The
    // loop stops at the first match, because force is then no longer negative.
    for (size_t i = 0; force < 0 && app.queue_nav_row != 0 && i < snap.rows.size(); ++i)
        if (snap.rows[i].id == app.queue_nav_row) force = static_cast<int>(i);
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(snap.rows.size()));
    // Must come before the first Step(), which fixes the ranges; the end index is exclusive, so
    // this adds one card.
    if (force >= 0) clipper.ForceDisplayRangeByIndices(force, force + 1);
    while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
            _draw_queue_card(app, snap.rows[static_cast<size_t>(i)], wc, s);
}

}  // namespace

// Gives the smallest height that shows the head and one whole card. The 66 is the list's top at 56
// plus 10 of bottom padding, and a wrapped head adds 40 more. It takes the downloader's lock, so
// call it without holding that.
float queue_panel_min_height(App& app, float W, float s) {
    // Only the counts are needed to measure the tabs, so no rows are copied.
    Queue_Snapshot counts_only;
    {
        std::lock_guard<std::mutex> hold(app.downloader.lock);
        counts_only.paused = app.downloader.paused;
        counts_only.total_count = static_cast<int64_t>(app.downloader.queue.size());
        for (const Queue_Item* item : app.downloader.queue)
            if (item) _count_item(counts_only, item->status);
    }
    const int64_t counts[4] = {counts_only.total_count, counts_only.active_count, counts_only.completed_count,
                               counts_only.failed_count};
    // The card's inner content width: its 14s padding on either side.
    const bool wrapped = _queue_head(app.config.language, counts, app.queue_filter, counts_only.paused, app.db_ready,
                                     W - 28.0f * s, s) == Queue_Head::Wrapped;
    return (66.0f + queue_card_height + (wrapped ? _queue_head_line : 0.0f)) * s;
}

void render_queue_panel(App& app, float W, float H, float s) {
    const Queue_Snapshot snap = _take_queue_snapshot(app.downloader, app.queue_filter);

    // A false result means nothing in the panel is visible, but the child was still begun and must
    // be ended.
    if (!ui_begin_card("##QueueDeck", ImVec2(W, H), ImVec2(14.0f * s, 10.0f * s), theme_col_header_bg)) {
        imgui_end_child();
        return;
    }

    const float content_right = ImGui::GetWindowContentRegionMax().x;
    const int64_t counts[4] = {snap.total_count, snap.active_count, snap.completed_count, snap.failed_count};
    const Queue_Head head =
        _queue_head(app.config.language, counts, app.queue_filter, snap.paused, app.db_ready, content_right - 14.0f * s, s);
    // Zero unless the actions have their own line; it moves the rule and the list down and
    // shortens the list by the same amount.
    const float extra = head == Queue_Head::Wrapped ? _queue_head_line * s : 0.0f;
    const float tabs_right = _draw_filter_tabs(app, snap, head, s);
    _draw_queue_actions(app, snap, tabs_right, content_right, head, s);

    const ImVec2 win = ImGui::GetWindowPos();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(win.x + 14.0f * s, win.y + 48.0f * s + extra),
                                        ImVec2(win.x + content_right, win.y + 48.0f * s + extra), _rule_color,
                                        std::max(s, 1.0f));

    ImGui::SetCursorPos(ImVec2(14.0f * s, 56.0f * s + extra));
    // Without this the cards would be inset by the default window padding. Both styles are read
    // when the child begins, so they are popped right after and do not reach the cards.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    imgui_push_style_color(Ui_Col::ChildBg, theme_col_header_bg);
    // At s = 1 and H = 400 the list is 334 high, or 294 with a wrapped head. It never gets shorter
    // than one card, even if it then runs past the panel's bottom edge.
    const bool list_visible = imgui_begin_child(
        "##QueueScrollRegion",
        ImVec2(ImGui::GetContentRegionAvail().x, std::max(H - 66.0f * s - extra, queue_card_height * s)),
        Ui_Child_None, 0);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    if (list_visible) {
        if (snap.rows.empty())
            _draw_empty_state(app, snap, s);
        else
            _draw_card_list(app, snap, s);
    }
    // The first call ends the scroll region, whether or not it was visible, and the second ends
    // the panel.
    imgui_end_child();
    imgui_end_child();
}

}  // namespace vantle
