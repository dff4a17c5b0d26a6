// The status strip along the bottom of the window: queue counts, dot, notice, workers and
// effective scale, and the two UI-scale buttons.
#include <imgui.h>

#include <cmath>
#include <cstdio>

#include "app.h"
#include "ytdlp_format.h"
#include "i18n.h"
#include "libs/imgui/imgui_layer.h"
#include "theme.h"
#include "ui_widgets.h"

namespace vantle {

namespace {

// Opaque alpha sits in the top byte of ImGui's default colour layout, which the halo code relies
// on when it swaps in its own alpha.
constexpr ImU32 _rgb(int r, int g, int b) { return IM_COL32(r, g, b, 255); }

// Centres vertically only; x stays the left edge. With h 34 and a 14-pixel font the text starts 10
// below y. A null font means the current ImGui font, so a PushFont around the call decides the
// face.
void _draw_text_centred(ImDrawList* dl, ImFont* font, float x, float y, float h, ImU32 colour,
                        const char* text) {
    ImFont* f = font ? font : ImGui::GetFont();
    const float size = f->FontSize;
    dl->AddText(f, size, ImVec2(x, y + (h - size) * 0.5f), colour, text);
}

}  // namespace

// Holds the downloader's lock for the whole walk and returns a copy, so the caller draws from one
// consistent moment without keeping the lock.
Status_Counts _status_counts(Downloader& d) {
    Status_Counts c;
    std::lock_guard<std::mutex> hold(d.lock);
    for (const Queue_Item* item : d.queue) {
        switch (item->status) {
            case Item_Status::Queued: c.queued++; break;
            case Item_Status::Downloading:
                c.active++;
                c.speed += item->speed;
                break;
            case Item_Status::Merging: c.merging++; break;
            case Item_Status::Completed: c.done++; break;
            case Item_Status::Failed:
            // A cancelled item shares the failed count, so it can also turn the dot red.
            case Item_Status::Cancelled: c.failed++; break;
            default: break;  // an unknown status is not counted
        }
    }
    // Read under the same lock as the items, so the flag and the counts agree.
    c.paused = d.paused;
    return c;
}

// The order of the tests is the priority: paused hides running work, and failures show only when
// nothing runs or waits. One failed and two queued items give green; once the queued count is 0
// the dot turns red.
Status_Dot _status_dot(const Status_Counts& c) {
    Status_Dot dot;
    if (c.paused) dot.colour = _rgb(251, 191, 36);
    else if (c.active > 0 || c.merging > 0) dot.colour = _rgb(56, 189, 248);
    else if (c.failed > 0 && c.queued == 0) dot.colour = _rgb(255, 107, 121);
    else dot.colour = _rgb(52, 211, 153);
    // Independent of the colour: merging alone has no halo, while a paused queue with a download
    // still running has one.
    dot.halo = c.active > 0;
    return dot;
}

std::string _status_text(const Status_Counts& c, App_Language language) {
    // The pause flag is not tested here, so a paused queue without counted items gets the idle
    // text and no paused tag.
    if (c.active <= 0 && c.merging <= 0 && c.queued <= 0 && c.done <= 0 && c.failed <= 0)
        return i18n_text(language, Status_Ready_Idle);
    std::string out;
    // The separator goes in front of every part but the first, so skipped zero counts leave no
    // stray bars.
    auto add = [&out](const std::string& part) {
        if (!out.empty()) out += "  |  ";
        out += part;
    };
    // The translated text is the format itself, so in every language it must take exactly one int.
    // Longer results are cut at 127 bytes.
    auto add_count = [&](Str_Key key, int n) {
        char buf[128];
        std::snprintf(buf, sizeof buf, i18n_text(language, key), n);
        add(buf);
    };
    if (c.active > 0) add_count(Status_Active_Fmt, c.active);
    if (c.merging > 0) add_count(Status_Merging_Fmt, c.merging);
    if (c.queued > 0) add_count(Status_Queued_Fmt, c.queued);
    if (c.done > 0) add_count(Status_Done_Fmt, c.done);
    if (c.failed > 0) add_count(Status_Failed_Fmt, c.failed);
    if (c.speed > 0) add(format_speed(c.speed));
    if (c.paused) add(i18n_text(language, Status_Paused_Tag));
    return out;
}

namespace {

struct Notice_Look {
    ImVec4 colour;
    Ui_Icon icon;
};

// Warning and Error share an icon and differ by colour alone; an unknown kind looks like Info.
Notice_Look _notice_look(Notice_Kind kind) {
    switch (kind) {
        case Notice_Kind::Success: return {theme_col_green, Ui_Icon::Check};
        case Notice_Kind::Warning: return {theme_col_amber, Ui_Icon::Warning};
        case Notice_Kind::Error: return {theme_col_error, Ui_Icon::Warning};
        case Notice_Kind::Info:
        default: return {theme_col_sky, Ui_Icon::Info};
    }
}

}  // namespace

// Expiry is only a matter of time: the text stays stored and simply stops being drawn once the
// duration is reached.
bool _notice_visible(const App& app, int64_t now_ns) {
    return !app.notice.empty() && now_ns - app.notice_time < app_notice_duration_ns;
}

// Space is shared out from the right: the workers text and buttons are measured first, the counts
// get what is left of them, and a notice must fit between the two.
void _render_bottom_status_bar(App& app) {
    const float s = std::max(app.ui_scale, 0.5f);
    const float line = std::max(app.ui_scale, 1.0f);
    const float bar_h = 34.0f * s;
    const Status_Counts counts = _status_counts(app.downloader);

    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    imgui_push_style_color(Ui_Col::ChildBg, theme_col_header_bg);
    const bool visible = imgui_begin_child("##BottomStatusBar", ImVec2(0, bar_h), Ui_Child_None,
                                           ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    if (visible) {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImVec2 p = ImGui::GetCursorScreenPos();
        const float x = p.x, y = p.y, w = ImGui::GetContentRegionAvail().x;
        dl->AddRectFilled(ImVec2(x, y), ImVec2(x + w, y + bar_h), 0xff1d1512);
        dl->AddLine(ImVec2(x, y), ImVec2(x + w, y), 0xff40302a, line);

        const Status_Dot dot = _status_dot(counts);
        const ImVec2 dot_c(x + 16.0f * s, y + 17.0f * s);
        // Keeps the dot's colour bits and replaces its alpha with 0x44, about 27 percent; at scale
        // 1 the halo's radius is 7.6 against the dot's 4.
        if (dot.halo) dl->AddCircleFilled(dot_c, 1.9f * 4.0f * s, (dot.colour & 0x00ffffff) | 0x44000000, 16);
        dl->AddCircleFilled(dot_c, 4.0f * s, dot.colour, 16);

        const App_Language lang = app.config.language;
        char workers[160];
        std::snprintf(workers, sizeof workers, i18n_text(lang, Status_Workers_Scale_Fmt),
                      app.config.max_concurrent, (int)std::lround(app.ui_scale * 100.0f));
        // Measured before the mono font is pushed and drawn after it is popped, so both happen
        // under the same current font.
        const float workers_w = _layout_text_width(nullptr, workers);
        // The scale buttons stay inside a narrow bar: the counts give way instead.
        const float right = std::max(w - (workers_w + 70.0f * s), 0.0f);
        const bool notice_on = _notice_visible(app, app_now_ns());

        // The 44 is the text's 28 offset from the left plus a gap of 16 before the workers text.
        float status_w = std::max(right - 44.0f * s, 0.0f);
        // With a notice the counts keep 45 percent, or 160 if that is more, but no more than they
        // had. At scale 1, 600 becomes 270, 200 becomes 160 and 100 stays 100.
        if (notice_on) status_w = std::max(0.45f * status_w, std::min(160.0f * s, status_w));
        const std::string status = _status_text(counts, lang);
        // Truncating, measuring and drawing all need the same font, so they stay between this push
        // and its pop, which tests the same pointer.
        if (theme_font_mono) ImGui::PushFont(theme_font_mono);
        const std::string fitted = ui_truncate_text_to_width(status.c_str(), status_w);
        const float fitted_w = _layout_text_width(nullptr, fitted.c_str());
        _draw_text_centred(dl, nullptr, x + 28.0f * s, y, bar_h, ImGui::GetColorU32(theme_col_text_muted),
                           fitted.c_str());
        if (theme_font_mono) ImGui::PopFont();

        if (notice_on) {
            const float status_end = 28.0f * s + fitted_w;
            // The notice starts at 348 where it can, so it does not shift with each change of the
            // counts. A narrow bar pulls it left, but it stays 16 clear of the counts.
            const float n = std::max(status_end + 16.0f * s, std::min(right - 140.0f * s, 348.0f * s));
            // With 100 or less to spare the notice is left out of this frame rather than cut to a
            // scrap.
            if (right - n > 100.0f * s) {
                const Notice_Look look = _notice_look(app.notice_kind);
                const float icon = 14.0f * s;
                ui_draw_icon(dl, look.icon, ImVec2(x + n + icon * 0.5f, y + bar_h * 0.5f), icon, look.colour);
                const float text_x = n + icon + 6.0f * s;
                const std::string shown = ui_truncate_text_to_width(app.notice.c_str(), right - text_x - 16.0f * s);
                _draw_text_centred(dl, nullptr, x + text_x, y, bar_h, ImGui::GetColorU32(look.colour), shown.c_str());
            }
        }
        _draw_text_centred(dl, nullptr, x + right, y, bar_h, ImGui::GetColorU32(theme_col_text_disabled),
                           workers);

        const float b = 22.0f * s;
        const float by = y + (bar_h - b) * 0.5f;
        // At scale 1 the gap of 10, two buttons of 22 and the 4 between them take 58 of the 70
        // reserved, leaving 12 at the edge.
        ImGui::SetCursorScreenPos(ImVec2(x + right + workers_w + 10.0f * s, by));
        // Compared a little inside the 0.75 and 2.0 that config.cpp clamps to, so a float that
        // lands just beside a limit after steps of 0.1 counts as being there.
        if (ui_icon_button("##StatusScaleDown", Ui_Icon::Minus, ImVec2(b, b), app.ui_scale, Button_Style::Neutral,
                           i18n_text(lang, Tip_Scale_Down), app.config.user_scale > 0.76f))
            app_scale_step(app, -0.1f);
        ImGui::SetCursorScreenPos(ImVec2(x + right + workers_w + 10.0f * s + b + 4.0f * s, by));
        if (ui_icon_button("##StatusScaleUp", Ui_Icon::Plus, ImVec2(b, b), app.ui_scale, Button_Style::Neutral,
                           i18n_text(lang, Tip_Scale_Up), app.config.user_scale < 1.99f))
            app_scale_step(app, 0.1f);
    }
    // Ends the child even when it was not visible, and the pops match the two pushes made before
    // it; an early return in between would unbalance ImGui's stacks.
    imgui_end_child();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
}

}  // namespace vantle
