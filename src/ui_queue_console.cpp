// The live console drawer under the queue panel: a header strip that opens and closes it (saved),
// the line count or last line, Copy and Clear, and the coloured, self-scrolling line list.
#include <algorithm>
#include <cstdio>

#include "app.h"
#include "libs/imgui/imgui_layer.h"
#include "theme.h"
#include "ui_panel_text.h"
#include "ui_queue.h"
#include "ui_widgets.h"

namespace vantle {

// Shows the downloader's console from a copy taken under its lock, so the lock is not held while
// text is measured and drawn. render_console_drawer reads the open flag once, takes the matching
// copy, fixes the height, then draws the header and, if there is room, the body. A click on the
// header changes the flag in the config, but the frame goes on with the old value, which still
// fits the copy. The body compares the copy with the console_seen fields in App to decide whether
// to scroll, and Clear in the header resets one of them.
Console_Copy _take_console_copy(Downloader& d, bool open) {
    Console_Copy copy;
    // One lock covers the counters and the lines, so they describe the same moment.
    std::lock_guard<std::mutex> hold(d.lock);
    copy.count = static_cast<int64_t>(d.console.size());
    copy.appended = d.console_appended;
    if (open) {
        // The whole console is copied only while it is open; closed, the header needs no more than
        // the last line.
        copy.lines.assign(d.console.begin(), d.console.end());
    } else if (!d.console.empty()) {
        copy.lines.push_back(d.console.back());
    }
    return copy;
}

// The first matching group wins, so a line holding both "[Merger]" and "ERROR:" is red. The search
// is case-sensitive and finds the words anywhere in the line.
ImVec4 _console_line_color(std::string_view line) {
    auto has = [line](std::string_view part) { return line.find(part) != std::string_view::npos; };
    if (has("ERROR:") || has("Failed")) return theme_col_error;
    if (has("Completed:") || has("Ready:")) return theme_col_green;
    if (has("[Merger]") || has("[inspect]")) return theme_col_sky;
    return theme_col_text_muted;
}

namespace {

void _draw_console_header(App& app, const Console_Copy& copy, bool open, float W, float s) {
    const App_Language lang = app.config.language;
    const char* copy_label = i18n_text(lang, Btn_Copy);
    const char* clear_label = i18n_text(lang, Btn_Clear);
    // The buttons grow with their translated labels, 44s being added for the icon and the margins,
    // and are never narrower than 68s.
    const float c1 = std::max(ImGui::CalcTextSize(copy_label).x + 44.0f * s, 68.0f * s);
    const float c2 = std::max(ImGui::CalcTextSize(clear_label).x + 44.0f * s, 68.0f * s);
    const ImVec2 p = ImGui::GetWindowPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();

    ImGui::SetCursorPos(ImVec2(0.0f, 0.0f));
    // The click area stops 8s before the buttons, so pressing Copy or Clear does not also close
    // the drawer. With s = 1, W = 800 and both buttons 68 wide it is 634 wide when open, and the
    // buttons start at 642; closed, it is 778.
    const float toggle_w = std::max(W - (open ? c1 + c2 + 8.0f * s : 0.0f) - 14.0f * s - 8.0f * s, 120.0f * s);
    if (imgui_invisible_button("##ConsoleHeaderToggle", ImVec2(toggle_w, 32.0f * s))) {
        app.config.show_console_drawer = !app.config.show_console_drawer;
        app_save_config(app);
    }
    // This asks about the toggle just above, so no other item may come between them.
    if (ImGui::IsItemHovered())
        dl->AddRectFilled(p, ImVec2(p.x + W, p.y + 32.0f * s), IM_COL32(0x1D, 0x21, 0x2D, 0x8C));

    ui_draw_icon(dl, open ? Ui_Icon::Chevron_Down : Ui_Icon::Chevron_Right, ImVec2(p.x + 20.0f * s, p.y + 16.0f * s),
                 12.0f * s, theme_col_text_muted);
    ui_draw_icon(dl, Ui_Icon::Log, ImVec2(p.x + 38.0f * s, p.y + 16.0f * s), 14.0f * s, theme_col_sky);

    const char* title = i18n_text(lang, Console_Title);
    float x = p.x + 52.0f * s;
    {
        Ui_Font_Scope bold(theme_font_bold);
        ui_draw_text(theme_font_bold, ImVec2(x, p.y + (32.0f * s - ImGui::GetFontSize()) * 0.5f),
                     IM_COL32(0xF1, 0xF5, 0xF9, 0xFF), title);
        x += ImGui::CalcTextSize(title).x + 10.0f * s;
    }
    {
        Ui_Font_Scope mono(theme_font_mono);
        char count[64];
        std::snprintf(count, sizeof count, i18n_text(lang, Console_Lines_Fmt), static_cast<int>(copy.count));
        const float y = p.y + (32.0f * s - ImGui::GetFontSize()) * 0.5f;
        ui_draw_text(theme_font_mono, ImVec2(x, y), IM_COL32(0x64, 0x74, 0x8B, 0xFF), count);
        x += ImGui::CalcTextSize(count).x;
    }
    if (!open && !copy.lines.empty()) {
        // The last line takes what is left after the title and the count, and is left out when
        // that is under 140s.
        const float left = x + 14.0f * s;
        const float room = p.x + W - 14.0f * s - left;
        if (room >= 140.0f * s) {
            const std::string last = ui_truncate_text_to_width(copy.lines.back().c_str(), room);
            ui_draw_text(nullptr, ImVec2(left, p.y + (32.0f * s - ImGui::GetFontSize()) * 0.5f),
                         IM_COL32(0x64, 0x74, 0x8B, 0xD9), last.c_str());
        }
    }
    if (open) {
        ImGui::SetCursorPos(ImVec2(W - 14.0f * s - (c1 + c2 + 8.0f * s), 4.0f * s));
        if (ui_button("##ConsoleCopy", copy_label, Ui_Icon::Clipboard, ImVec2(c1, 24.0f * s), s,
                      Button_Style::Neutral, copy.count > 0)) {
            // This branch runs only while open, so the copy holds the full console and not just
            // its last line.
            ImGui::SetClipboardText(ui_join_lines(copy.lines).c_str());
            app_set_notice(app, i18n_text(lang, Notice_Copied_Console), Notice_Kind::Success);
        }
        ImGui::SameLine(0.0f, 8.0f * s);
        if (ui_button("##ConsoleClear", clear_label, Ui_Icon::Trash, ImVec2(c2, 24.0f * s), s,
                      Button_Style::Neutral, copy.count > 0)) {
            {
                std::lock_guard<std::mutex> hold(app.downloader.lock);
                // Swapping with an empty deque also releases the old storage, which clear() need
                // not do. console_appended is left as it is, so it keeps counting across a clear.
                std::deque<std::string>().swap(app.downloader.console);
            }
            app.console_seen_lines = 0;
        }
    }
    dl->AddLine(ImVec2(p.x, p.y + 32.0f * s), ImVec2(p.x + W, p.y + 32.0f * s), IM_COL32(0x2A, 0x30, 0x40, 0xFF),
                std::max(s, 1.0f));
}

void _draw_console_body(App& app, const Console_Copy& copy, float W, float body_h, float s) {
    // The extra pixel, taken off the height again below, keeps the body from covering the header's
    // separator line.
    ImGui::SetCursorPos(ImVec2(0.0f, 32.0f * s + 1.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12.0f * s, 8.0f * s));
    imgui_push_style_color(Ui_Col::ChildBg, theme_col_window_bg);
    const bool visible = imgui_begin_child("##ConsoleScrollBody", ImVec2(W, body_h - 1.0f),
                                           Ui_Child_Always_Use_Window_Padding, ImGuiWindowFlags_HorizontalScrollbar);
    // The child has taken its background and padding by now; popping at once keeps them from
    // reaching anything drawn inside it.
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    if (visible) {
        // Follow while the view is at the bottom (as of the last frame): by the lines appended, not
        // the count, which stops growing at the cap.
        const bool at_bottom = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1.0f;
        Ui_Font_Scope mono(theme_font_mono);
        if (copy.lines.empty())
            ui_text_colored(theme_col_text_disabled, i18n_text(app.config.language, Console_Empty_Hint));
        else
            ui_colored_lines(copy.lines, _console_line_color);
        const bool grew = copy.appended != app.console_seen_appended;
        // A horizontal scrollbar that appears takes height from the view and would hide the last
        // line, so its arrival counts as a reason to follow, just like new lines.
        const bool scrollbar_came = ImGui::GetScrollMaxX() > 0.0f && !app.console_had_hscroll;
        // With no lines seen before, the view goes to the end wherever it stands. Otherwise it
        // moves only if it was at the bottom, so a reader who has scrolled up is left alone. The
        // call must come after the lines, because it scrolls to the current cursor position.
        if (app.console_autoscroll && (app.console_seen_lines == 0 || (at_bottom && (grew || scrollbar_came))))
            ImGui::SetScrollHereY(1.0f);
        app.console_had_hscroll = ImGui::GetScrollMaxX() > 0.0f;
    }
    app.console_seen_lines = copy.count;
    app.console_seen_appended = copy.appended;
    imgui_end_child();
}

}  // namespace

void render_console_drawer(App& app, float W, float s, float height) {
    const bool open = app.config.show_console_drawer;
    const Console_Copy copy = _take_console_copy(app.downloader, open);
    const float head = 32.0f * s;
    const float natural = open ? head + 160.0f * s : head;
    // With s = 1 an open drawer is 32 + 160 = 192 high: a height of 100 is kept, 20 becomes 32,
    // 300 becomes 192, and 0 gives the full 192.
    const float H = height > 0.0f ? std::clamp(height, head, natural) : natural;

    if (ui_begin_card("##LiveConsoleDrawer", ImVec2(W, H), ImVec2(0.0f, 0.0f), theme_col_header_bg)) {
        _draw_console_header(app, copy, open, W, s);
        // The body needs more than its own padding, 8s above and below, plus the separator pixel.
        // With s = 1 a drawer of 48 leaves 16 and shows the header alone; at 49 the body is drawn.
        if (open && H - head >= 1.0f + 16.0f * s) _draw_console_body(app, copy, W, H - head, s);
    }
    imgui_end_child();
}

}  // namespace vantle
