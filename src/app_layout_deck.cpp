// The top of the workspace body: the engine banner (tool install progress, missing tools, engine
// failures) and the input deck (URL row, preset row, save-to row).
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app.h"
#include "i18n.h"
#include "libs/imgui/imgui_focus.h"
#include "libs/imgui/imgui_layer.h"
#include "platform_win.h"
#include "theme.h"
#include "ui_widgets.h"

namespace vantle {

namespace {

// Draws the engine banner and the input deck, whose three rows take the URL, the preset and the
// output folder. The layout asks for both heights before it draws; _banner_shows and
// _fit_preset_row decide for the measuring and the drawing alike, so the two agree. The URL row
// follows ImGui's cursor, while the other rows sit at fixed offsets from the deck's corner.
// Choices go to app.config and are saved at once; preset and match source also go to the staged
// item while it is Ready, under the downloader's lock.
float _font_size(ImFont* font) { return (font ? font : ImGui::GetFont())->FontSize; }

// Writes straight to the draw list: the text takes no layout space, moves no cursor and is no
// item. A null font means the current one.
void _text_at(ImDrawList* dl, ImFont* font, ImVec2 pos, const ImVec4& colour, const char* text) {
    ImFont* f = font ? font : ImGui::GetFont();
    dl->AddText(f, f->FontSize, pos, ImGui::GetColorU32(colour), text);
}

// Fits text to a width in the given font.
std::string _fit(ImFont* font, const char* text, float width) {
    // The truncation gets no font of its own, so the font is pushed to make it measure with the
    // one used for drawing. Push and pop hang on the same test, which keeps the font stack
    // balanced.
    if (font) ImGui::PushFont(font);
    std::string out = ui_truncate_text_to_width(text, width);
    if (font) ImGui::PopFont();
    return out;
}

// ---- Engine banner ------------------------------------------------------------------------------

void _banner_busy(App& app, const Engine_Snapshot& snap, ImVec2 p, float w, float s) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float h = 50.0f * s;
    ui_draw_icon(dl, Ui_Icon::Download, ImVec2(p.x + 22.0f * s, p.y + 25.0f * s), 16.0f * s,
                 ImGui::ColorConvertU32ToFloat4(0xfff8bd38));
    // Cut to 240 so that the status, which starts at 38, ends by 278, before the progress bar at
    // 292.
    const std::string status = _fit(theme_font_bold, std::string(snap.status).c_str(), 240.0f * s);
    _text_at(dl, theme_font_bold, ImVec2(p.x + 38.0f * s, p.y + (h - _font_size(theme_font_bold)) * 0.5f),
             theme_col_text, status.c_str());

    const char* cancel_label = i18n_text(app.config.language, Btn_Cancel);
    const float c = std::max(84.0f * s, _layout_text_width(nullptr, cancel_label) + 44.0f * s);
    const float inner_w = w - 28.0f * s;
    // The room between the bar's start at 292 and the cancel button. At scale 1 with w = 900 and c
    // = 84 it is 802 - 292 = 510, which gives a bar of 380. With w = 500 it is 402 - 292 = 110,
    // below 140, and bar and percentage are left out.
    const float r = std::max(290.0f * s, inner_w + 14.0f * s - c) - 292.0f * s;
    float min_cancel_x = p.x + 304.0f * s;
    if (r >= 140.0f * s) {
        // 70 is kept free for the gap of 10 and the percentage of up to 60 behind the bar.
        const float bar_w = std::min(380.0f * s, std::max(80.0f * s, r - 70.0f * s));
        const float bar_h = 10.0f * s;
        const ImVec2 bar(p.x + 292.0f * s, p.y + (h - bar_h) * 0.5f);
        const float progress = snap.progress;
        ui_progress_bar(bar, ImVec2(bar_w, bar_h), progress, theme_col_sky, app.ui_scale,
                        progress <= 0.01f, false);
        char pct[16];
        // Rounded, then held to 0 to 100, so a progress slightly out of range still prints
        // sensibly; 0.456 gives "46%".
        std::snprintf(pct, sizeof pct, "%d%%", std::clamp((int)std::lround(progress * 100.0f), 0, 100));
        const float pct_x = bar.x + bar_w + 10.0f * s;
        _text_at(dl, theme_font_mono, ImVec2(pct_x, p.y + (h - _font_size(theme_font_mono)) * 0.5f),
                 theme_col_text_muted, pct);
        min_cancel_x = pct_x + 60.0f * s;
    }
    // At the right edge, unless that would cover the percentage, or the status text when there is
    // no bar.
    const float cancel_x = std::max(p.x + w - 14.0f * s - c, min_cancel_x);
    ImGui::SetCursorScreenPos(ImVec2(cancel_x, p.y + 9.0f * s));
    if (ui_button("##CancelEngineInstall", cancel_label, Ui_Icon::Stop, ImVec2(c, 32.0f * s), app.ui_scale,
                  Button_Style::Danger, true, false, nullptr))
        engine_cancel(app.engine);
}

// Serves two cases: tools that are missing, with an install button, and an engine failure with
// both tools present, with just the button to probe again.
void _banner_problem(App& app, const Engine_Snapshot& snap, ImVec2 p, float w, const ImVec4& accent, float s) {
    const App_Language lang = app.config.language;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float h = 50.0f * s;
    ui_draw_icon(dl, Ui_Icon::Warning, ImVec2(p.x + 22.0f * s, p.y + 25.0f * s), 16.0f * s, accent);

    const bool yt_missing = !snap.ytdlp_found, ff_missing = !snap.ffmpeg_found;
    const bool missing = !snap.probing && (yt_missing || ff_missing);
    const std::string last_error(snap.last_error);
    // Title and text start out as those of a failure; missing tools replace the title below.
    Str_Key title_key = Banner_Engine_Failed_Title;
    std::string desc = last_error;
    if (missing) {
        title_key = yt_missing && ff_missing ? Banner_Both_Missing_Title
                    : yt_missing             ? Banner_Ytdlp_Missing_Title
                                             : Banner_Ffmpeg_Missing_Title;
        const Str_Key desc_key = yt_missing && ff_missing ? Banner_Both_Missing_Desc
                                 : yt_missing             ? Banner_Ytdlp_Missing_Desc
                                                          : Banner_Ffmpeg_Missing_Desc;
        // An error from the last job takes precedence over the general text, so a failed install
        // shows its reason under the title of the missing tool.
        if (last_error.empty()) desc = i18n_text(lang, desc_key);
    }

    // Buttons from the right edge of the inner area.
    const float bh = 32.0f * s, by = p.y + 9.0f * s;
    const char* reprobe_label = i18n_text(lang, Btn_Reprobe);
    const char* install_label = i18n_text(lang, Btn_Install_Engines);
    const float reprobe_w = std::max(88.0f * s, _layout_text_width(nullptr, reprobe_label) + 44.0f * s);
    const float install_w = std::max(108.0f * s, _layout_text_width(theme_font_bold, install_label) + 44.0f * s);
    const float reprobe_x = p.x + w - 14.0f * s - reprobe_w;
    const float install_x = reprobe_x - 8.0f * s - install_w;
    // The text may run up to the leftmost button that is really drawn.
    const float buttons_x = missing ? install_x : reprobe_x;

    // At scale 1 with w = 900 and buttons of 88 and 108, install_x is 682 and the text gets 682 -
    // 12 - 38 = 632. The floor of 40 keeps the width positive in a very narrow banner.
    const float text_w = std::max(buttons_x - 12.0f * s - (p.x + 38.0f * s), 40.0f * s);
    const float title_h = _font_size(theme_font_bold), desc_h = _font_size(nullptr);
    // Title and description are centred as one block, with 2 between them.
    const float text_y = p.y + (h - (title_h + 2.0f * s + desc_h)) * 0.5f;
    _text_at(dl, theme_font_bold, ImVec2(p.x + 38.0f * s, text_y), accent,
             _fit(theme_font_bold, i18n_text(lang, title_key), text_w).c_str());
    // Red when the text is the error itself, muted for the general description.
    _text_at(dl, nullptr, ImVec2(p.x + 38.0f * s, text_y + title_h + 2.0f * s),
             desc == last_error && !last_error.empty() ? theme_col_error : theme_col_text_muted,
             _fit(nullptr, desc.c_str(), text_w).c_str());

    if (missing) {
        ImGui::SetCursorScreenPos(ImVec2(install_x, by));
        if (ui_button("##BannerInstallEngines", install_label, Ui_Icon::Download, ImVec2(install_w, bh),
                      app.ui_scale, Button_Style::Primary, true, true, nullptr)) {
            // The snapshot may be a frame old: install exactly what is still missing.
            const Engine_Snapshot now = engine_get_snapshot(app.engine);
            // If both tools have turned up in the meantime, the click starts nothing.
            if (!now.ytdlp_found || !now.ffmpeg_found)
                _app_start_engine_job(app, Engine_Job_Kind::Install, !now.ytdlp_found, !now.ffmpeg_found);
        }
    }
    ImGui::SetCursorScreenPos(ImVec2(reprobe_x, by));
    if (ui_button("##BannerReprobe", reprobe_label, Ui_Icon::Refresh, ImVec2(reprobe_w, bh), app.ui_scale,
                  Button_Style::Neutral, true, false, nullptr))
        _app_start_engine_job(app, Engine_Job_Kind::Probe, false, false);
}

// ---- Input deck ---------------------------------------------------------------------------------

// A labelled button, or in a narrow deck a square icon button whose tooltip names it.
bool _deck_button(const char* id, const char* label, Ui_Icon icon, bool icon_only, ImVec2 size, float scale,
                  Button_Style style, bool enabled, bool bold, const char* tip) {
    // In icon form size.x is ignored and the height serves for both sides, so callers may pass the
    // width of the labelled form unchanged.
    if (!icon_only) return ui_button(id, label, icon, size, scale, style, enabled, bold, tip);
    char both[512];
    // The icon has no text, so its tooltip begins with the label; without a tip the label alone is
    // the tooltip.
    std::snprintf(both, sizeof both, "%s\n%s", label, tip ? tip : "");
    return ui_icon_button(id, icon, ImVec2(size.y, size.y), scale, style, tip ? both : label, enabled);
}

// Field and four buttons in one line. The field gets what the buttons leave, so all widths are
// measured before anything is drawn.
void _url_row(App& app, float s) {
    const App_Language lang = app.config.language;
    const float h = 34.0f * s;
    const char* paste_label = i18n_text(lang, Btn_Paste);
    const char* inspect_label = i18n_text(lang, Btn_Inspect);
    const char* quick_label = i18n_text(lang, Btn_Quick_Add);
    const char* import_label = i18n_text(lang, Btn_Import_Links);
    const float import_w = std::max(80.0f * s, _layout_text_width(nullptr, import_label) + 44.0f * s);
    const float paste_w = std::max(80.0f * s, _layout_text_width(nullptr, paste_label) + 44.0f * s);
    const float inspect_w = std::max(86.0f * s, _layout_text_width(nullptr, inspect_label) + 44.0f * s);
    const float quick_w = std::max(108.0f * s, _layout_text_width(theme_font_bold, quick_label) + 44.0f * s);
    const float avail = ImGui::GetContentRegionAvail().x;
    // With every label at its least width this is 32 + 80 + 80 + 86 + 108 = 386 at scale 1, so the
    // icons appear once the deck has less than 626. At 500 the field is then 500 - 4 * (8 + 34) =
    // 332 wide.
    const float labelled = 4 * 8.0f * s + paste_w + import_w + inspect_w + quick_w;
    // A narrow deck keeps the field usable: the buttons become icons (their tooltips name them).
    const bool icons = avail - labelled < 240.0f * s;
    const float field_w = icons ? std::max(avail - 4 * (8.0f * s + h), 60.0f * s) : avail - labelled;

    // An input field is as high as its font plus twice this padding, so the padding is derived
    // from h to line the field up with the 34 high buttons.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(12.0f * s, std::max((h - ImGui::GetFontSize()) * 0.5f, 2.0f * s)));
    imgui_push_style_color(Ui_Col::FrameBg, theme_col_window_bg);
    imgui_push_style_color(Ui_Col::Border, theme_col_slate);
    // The focus call acts on the next item, so no other widget may come between it and the input.
    // The flag is cleared to make this happen once, or the field would take the keyboard back in
    // every frame.
    if (app.url_focus_pending) {
        ImGui::SetKeyboardFocusHere();
        app.url_focus_pending = false;
    }
    ImGui::SetNextItemWidth(field_w);
    // Taken in the same window and from the same string as the input below, since ImGui derives
    // the id from both. Rename the two together.
    app.url_input_id = ImGui::GetID("##MainUrlInput");
    const bool entered = imgui_input_text_with_hint(
        "##MainUrlInput", i18n_text(lang, Input_Url_Hint), app.url_input,
        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar();

    const bool has_text = !_url_input_trimmed(app).empty();
    if (entered && has_text) {
        // Ctrl+Enter queues the link directly, plain Enter inspects it first. An Enter in a blank
        // field does nothing.
        if (ImGui::GetIO().KeyCtrl) {
            // Enter let go of the bar; it keeps the keyboard for the next link.
            ytdlp_quick_add(app);
            _focus_url_bar(app);
        } else {
            _inspect_url_input(app);
        }
    }
    ImGui::SameLine(0, 8.0f * s);
    if (_deck_button("##UrlPasteBtn", paste_label, Ui_Icon::Clipboard, icons, ImVec2(paste_w, h), app.ui_scale,
                     Button_Style::Neutral, true, false, i18n_text(lang, Tip_Paste)))
        app_paste_from_clipboard(app);
    ImGui::SameLine(0, 8.0f * s);
    if (_deck_button("##UrlImportBtn", import_label, Ui_Icon::Folder, icons, ImVec2(import_w, h), app.ui_scale,
                     Button_Style::Neutral, true, false, i18n_text(lang, Tip_Import_Links)))
        app_open_link_file_dialog(app);
    ImGui::SameLine(0, 8.0f * s);
    // Re-read: a paste in this frame may have filled the bar.
    const bool can_submit = !_url_input_trimmed(app).empty();
    if (_deck_button("##UrlInspectBtn", inspect_label, Ui_Icon::Search, icons, ImVec2(inspect_w, h), app.ui_scale,
                     Button_Style::Neutral, can_submit, false, i18n_text(lang, Tip_Inspect)))
        _inspect_url_input(app);
    ImGui::SameLine(0, 8.0f * s);
    // The field is read once more here, after the handlers of the buttons before it have run.
    if (_deck_button("##UrlQuickAddBtn", quick_label, Ui_Icon::Plus, icons, ImVec2(quick_w, h), app.ui_scale,
                     Button_Style::Primary, !_url_input_trimmed(app).empty(), true, i18n_text(lang, Tip_Quick_Add)))
        ytdlp_quick_add(app);
}

// The numbers are the positions of the pills in _preset_row. The audio presets ignore
// match_source, and any other number gets the custom hint.
Str_Key _preset_hint(int preset, bool match_source) {
    switch (preset) {
        case 0: return match_source ? Preset_Hint_1080p_Src : Preset_Hint_1080p_MP4;
        case 1: return match_source ? Preset_Hint_4K_Src : Preset_Hint_4K_Max;
        case 2: return match_source ? Preset_Hint_720p_Src : Preset_Hint_720p_MP4;
        case 3: return Preset_Hint_MP3;
        case 4: return Preset_Hint_Opus;
        default: return Preset_Hint_Custom;
    }
}

// What the preset row gives up, in order, to fit the deck: its "Preset" label, then room around the
// pills, then the Match source chip's text (its tooltip keeps it), then the pills' icons.
// Past all of that the row wraps: the pills from `wrap_at` on (and the chip) go to a second line.
struct Preset_Row_Fit {
    bool label = true, icons = true, chip_text = true;
    // Without a value until _fit_preset_row sets them, which it does first of all.
    float pad, pill_gap, rule_gap;
    // 6 puts the chip alone on the second line; 1 to 5 is the index of the first pill that moves
    // there, with the chip following the pills.
    int wrap_at = 7;  // 7: one line
};

// Used by _preset_row, _save_to_row and _input_deck_height, so that the row below moves down and
// the deck grows by the same amount.
constexpr float _preset_line_step = 36.0f;  // base pixels between the wrapped row's lines

// The selected pill's label is bold; the fit measures every pill so, to hold whichever is selected.
float _preset_pill_width(const char* text, Ui_Icon icon, float pad, bool bold, float s) {
    if (bold && theme_font_bold) ImGui::PushFont(theme_font_bold);
    const float text_w = ImGui::CalcTextSize(text, nullptr, true).x;  // as the button measures its label
    if (bold && theme_font_bold) ImGui::PopFont();
    // An icon adds a fixed 20 to the text and the padding on both sides.
    return 2 * pad + (icon != Ui_Icon::None ? 20.0f * s : 0.0f) + text_w;
}

// An empty text leaves the bare dot, 20 + 6.8 + 6 = 32.8 wide at scale 1.
float _chip_width(const char* text, float s) {
    return 2 * 10.0f * s + 2 * 3.4f * s + 6.0f * s + ImGui::CalcTextSize(text, nullptr, true).x;
}

// Depends only on its arguments and the loaded fonts, so _preset_row and _preset_row_wraps get the
// same answer for the same width. Each step keeps the reductions made before it.
Preset_Row_Fit _fit_preset_row(App_Language lang, const char* label, const Str_Key* keys, const Ui_Icon* icons,
                               const char* chip_label, float width, float s) {
    Preset_Row_Fit f;
    f.pad = 12.0f * s;
    f.pill_gap = 6.0f * s;
    f.rule_gap = 10.0f * s;
    auto fits = [&] {
        float w = f.label ? _layout_text_width(nullptr, label) + 8.0f * s : 0.0f;
        for (int i = 0; i < 6; ++i)
            w += _preset_pill_width(i18n_text(lang, keys[i]), f.icons ? icons[i] : Ui_Icon::None, f.pad, true, s) +
                 f.pill_gap;
        // Takes off the gap after the last pill. Of the three rule gaps one lies before the rule
        // and two after it, as _preset_row places them.
        w += -f.pill_gap + 3 * f.rule_gap + _chip_width(f.chip_text ? chip_label : "", s);
        return w <= width;
    };
    if (fits()) return f;
    f.label = false;
    if (fits()) return f;
    // At scale 1 this step wins 6 * 10 from the padding, 5 * 2 from the gaps between pills and 3 *
    // 4 around the rule, 82 in all.
    f.pad = 7.0f * s;
    f.pill_gap = 4.0f * s;
    f.rule_gap = 6.0f * s;
    if (fits()) return f;
    f.chip_text = false;
    if (fits()) return f;
    // Wrap: as many pills as fit stay on the first line; the chip keeps its text when the second
    // line has room for it.
    float x = 0;
    // Stays 6 when all the pills fit on the first line and only the chip has to move.
    f.wrap_at = 6;
    for (int i = 0; i < 6; ++i) {
        x += _preset_pill_width(i18n_text(lang, keys[i]), icons[i], f.pad, true, s);
        if (x > width) {
            // At least one pill stays on the first line, even if it is wider than the deck. With
            // pills of 100, gaps of 4 and a width of 350, the right edges are 100, 204, 308 and
            // 412, so wrap_at becomes 3.
            f.wrap_at = std::max(i, 1);
            break;
        }
        x += f.pill_gap;
    }
    float second = 0;
    for (int i = f.wrap_at; i < 6; ++i)
        second += _preset_pill_width(i18n_text(lang, keys[i]), icons[i], f.pad, true, s) + f.pill_gap;
    // In that example the second line holds 3 * 104 + 18 = 330 before the chip; the 20 left are
    // too few even for the dot, so the text goes.
    f.chip_text = second + 3 * f.rule_gap + _chip_width(chip_label, s) <= width;
    return f;
}

// Declared ahead because _save_to_row needs it before its definition.
bool _preset_row_wraps(App& app, float deck_inner_w, float s);

// deck is the corner of the deck's window, and deck_inner_w must be the width the height was
// computed with, or the row may wrap without the deck having grown.
void _preset_row(App& app, ImVec2 deck, float deck_inner_w, float s) {
    const App_Language lang = app.config.language;
    const float h = 28.0f * s;
    // 52 is the deck's padding of 10, the URL row's 34 and a gap of 8.
    const float row_y = deck.y + 52.0f * s;
    const float left = deck.x + 14.0f * s;

    int preset;
    bool match_source;
    {
        // Copied in a short scope, so the lock is not held while drawing. A staged item that is
        // Ready shows its own settings; otherwise the defaults from the config are shown.
        std::lock_guard<std::mutex> hold(app.downloader.lock);
        const Staging& st = app.downloader.staging;
        const bool ready = st.state == Staging_State::Ready;
        preset = ready ? (int)st.preset : (int)app.config.default_preset;
        match_source = ready ? st.match_source_format : app.config.match_source_format;
    }

    ImDrawList* dl = ImGui::GetWindowDrawList();
    const char* label = i18n_text(lang, Label_Preset);
    static const Str_Key pill_keys[6] = {Preset_Pill_1080p, Preset_Pill_4K, Preset_Pill_720p,
                                         Preset_Pill_MP3,   Preset_Pill_Opus, Preset_Pill_Custom};
    static const Ui_Icon pill_icons[6] = {Ui_Icon::None,  Ui_Icon::None,  Ui_Icon::None,
                                          Ui_Icon::Audio, Ui_Icon::Audio, Ui_Icon::Sliders};
    const char* chip_label = i18n_text(lang, Toggle_Match_Source);
    const Preset_Row_Fit fit = _fit_preset_row(lang, label, pill_keys, pill_icons, chip_label, deck_inner_w, s);

    float x = left;
    if (fit.label) {
        _text_at(dl, nullptr, ImVec2(left, row_y + (h - ImGui::GetFontSize()) * 0.5f), theme_col_text_muted, label);
        x += _layout_text_width(nullptr, label) + 8.0f * s;
    }
    ImVec2 last_min, last_max;
    float y = row_y;
    for (int i = 0; i < 6; ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "##PresetPill_%d", i);
        // With wrap_at at 6 or 7 no pill matches and all of them stay on the first line.
        if (i == fit.wrap_at) {
            x = left;
            y += _preset_line_step * s;
        }
        ImGui::SetCursorScreenPos(ImVec2(x, y));
        const bool selected = i == preset;
        const Ui_Icon icon = fit.icons ? pill_icons[i] : Ui_Icon::None;
        // Bold only for the selected pill, unlike the fit, which reserves bold width for all six.
        const float w = _preset_pill_width(i18n_text(lang, pill_keys[i]), icon, fit.pad, selected, s);
        if (ui_button(id, i18n_text(lang, pill_keys[i]), icon, ImVec2(w, h), app.ui_scale,
                      selected ? Button_Style::Selected : Button_Style::Neutral, true, selected, nullptr)) {
            app.config.default_preset = (Quality_Preset)i;
            {
                std::lock_guard<std::mutex> hold(app.downloader.lock);
                Staging& st = app.downloader.staging;
                // The state is tested again under this lock, since it may have changed after the
                // read above.
                if (st.state == Staging_State::Ready) st.preset = (Quality_Preset)i;
            }
            app_save_config(app);
            // Lets the pills still to come and the hint follow the click in this frame; a pill
            // already drawn loses its highlight in the next one.
            preset = i;
        }
        last_min = ImGui::GetItemRectMin();
        last_max = ImGui::GetItemRectMax();
        x = last_max.x + fit.pill_gap;
    }

    const float line = std::max(app.ui_scale, 1.0f);
    float chip_x = left;
    // Alone on its line the chip starts at the left edge and needs no rule. Otherwise it follows
    // the last pill on whichever line that pill is, and y is already right.
    if (fit.wrap_at == 6) {
        y += _preset_line_step * s;  // the chip alone on the second line
    } else {
        const float rule_x = last_max.x + fit.rule_gap;
        dl->AddRectFilled(ImVec2(rule_x, last_min.y + 4.0f * s), ImVec2(rule_x + line, last_max.y - 4.0f * s),
                          0xff40302a);
        chip_x = rule_x + 2.0f * fit.rule_gap;
    }
    ImGui::SetCursorScreenPos(ImVec2(chip_x, y));
    // A copy, because the value shown may come from the staged item and not from the config. After
    // a click both are written.
    bool chip = match_source;
    char chip_tip[512];
    // Used when the chip is only a dot: the tooltip then has to name it first.
    std::snprintf(chip_tip, sizeof chip_tip, "%s\n%s", chip_label, i18n_text(lang, Tip_Match_Source_Deck));
    if (ui_toggle_chip("##TopMatchSource", fit.chip_text ? chip_label : "", chip, h,
                       app.ui_scale, theme_col_green,
                       fit.chip_text ? i18n_text(lang, Tip_Match_Source_Deck) : chip_tip)) {
        app.config.match_source_format = chip;
        {
            std::lock_guard<std::mutex> hold(app.downloader.lock);
            Staging& st = app.downloader.staging;
            if (st.state == Staging_State::Ready) st.match_source_format = chip;
        }
        app_save_config(app);
        match_source = chip;
    }
    const float chip_end = ImGui::GetItemRectMax().x;

    const char* hint = i18n_text(lang, _preset_hint(preset, match_source));
    ImFont* mono = theme_font_mono;
    const float hint_w = _layout_text_width(mono, hint);
    const float hint_x = left + deck_inner_w - hint_w;
    // The hint is aligned to the right and is the first thing to go: it is drawn only beside a
    // one-line row and with 12 free after the chip.
    if (fit.wrap_at > 6 && hint_x >= chip_end + 12.0f * s)
        _text_at(dl, mono, ImVec2(hint_x, row_y + (h - _font_size(mono)) * 0.5f), theme_col_text_disabled, hint);
}

void _draw_folder_glyph(ImDrawList* dl, ImVec2 c, float s) {
    const float w = 14.0f * s, h = 10.0f * s;
    const ImVec2 o(c.x - w * 0.5f, c.y - h * 0.5f);
    // The outline runs clockwise from the top left: the tab covers 0.4 of the width, and the edge
    // then slopes down by 0.2 of the height. The closed flag draws the left side.
    const ImVec2 pts[6] = {ImVec2(o.x, o.y),           ImVec2(o.x + 0.4f * w, o.y),
                           ImVec2(o.x + 0.5f * w, o.y + 0.2f * h), ImVec2(o.x + w, o.y + 0.2f * h),
                           ImVec2(o.x + w, o.y + h),   ImVec2(o.x, o.y + h)};
    dl->AddPolyline(pts, 6, 0xffb8a394, ImDrawFlags_Closed, std::max(1.2f * s, 1.0f));
}

// Label, path box, Browse, Open and the clipboard chip. The box takes the width the others leave,
// so they are all measured before it is drawn.
void _save_to_row(App& app, ImVec2 deck, float deck_inner_w, float s) {
    const App_Language lang = app.config.language;
    const float h = 28.0f * s;
    // 88 is the preset row's 52 plus a line step of 36; when the presets wrap, the row starts at
    // 124.
    const float row_y = deck.y + (88.0f + (_preset_row_wraps(app, deck_inner_w, s) ? _preset_line_step : 0.0f)) * s;
    const float left = deck.x + 14.0f * s;
    ImDrawList* dl = ImGui::GetWindowDrawList();

    const char* label = i18n_text(lang, Label_Save_To);
    _text_at(dl, nullptr, ImVec2(left, row_y + (h - ImGui::GetFontSize()) * 0.5f), theme_col_text_muted, label);
    const float label_w = _layout_text_width(nullptr, label);

    const char* browse_label = i18n_text(lang, Btn_Browse);
    const char* open_label = i18n_text(lang, Btn_Open);
    const char* chip_label = i18n_text(lang, app.config.clipboard_watch ? Toggle_Clipboard_On : Toggle_Clipboard_Off);
    float browse_w = std::max(92.0f * s, _layout_text_width(nullptr, browse_label) + 44.0f * s);
    const float open_w = std::max(68.0f * s, _layout_text_width(nullptr, open_label) + 24.0f * s);
    const float gap = 8.0f * s;
    const float avail = deck_inner_w - label_w - gap;
    // A narrow deck keeps room for the path: Browse becomes its icon, the chip its dot.
    const float full_chip_w = 2 * 10.0f * s + 2 * 3.4f * s + 6.0f * s + _layout_text_width(nullptr, chip_label);
    // Narrow once the path would get less than 200. With Browse 92, Open 68, a chip of 100 and 24
    // for gaps at scale 1, that is an avail below 484. At 400 the reduced parts take 28 + 68 +
    // 32.8 + 24 = 152.8 and leave 247.2 for the box.
    const bool narrow = avail - (browse_w + open_w + full_chip_w + 3 * gap) < 200.0f * s;
    if (narrow) browse_w = h;
    const float chip_w = narrow ? _chip_width("", s) : full_chip_w;
    const float box_w = std::max(avail - (browse_w + open_w + chip_w + 3 * gap), 40.0f * s);

    const ImVec2 box_min(left + label_w + gap, row_y);
    const ImVec2 box_max(box_min.x + box_w, row_y + h);
    const float rounding = ImGui::GetStyle().FrameRounding;
    dl->AddRectFilled(box_min, box_max, 0xff15100e, rounding);
    dl->AddRect(box_min, box_max, 0xff40302a, rounding, 0, std::max(app.ui_scale, 1.0f));
    _draw_folder_glyph(dl, ImVec2(box_min.x + 15.0f * s, row_y + h * 0.5f), s);
    const std::string& dir = app.config.output_dir;
    ImFont* mono = theme_font_mono;
    // The text starts at 28, behind the glyph; the 38 taken off its width adds a margin of 10 on
    // the right.
    _text_at(dl, mono, ImVec2(box_min.x + 28.0f * s, row_y + (h - _font_size(mono)) * 0.5f),
             ImGui::ColorConvertU32ToFloat4(0xfff9f5f1),
             _fit(mono, dir.c_str(), std::max(40.0f * s, box_w - 38.0f * s)).c_str());
    ImGui::SetCursorScreenPos(box_min);
    // The box is only painted, so an invisible item over it provides the hover for the full path.
    // It does nothing on a click and is therefore kept out of the Tab order.
    imgui_push_no_tab_stop();
    imgui_invisible_button("##OutputDirDisplay", ImVec2(box_w, h));
    imgui_pop_no_tab_stop();
    if (ImGui::IsItemHovered() && !dir.empty()) ui_tooltip(dir.c_str());

    float x = box_max.x + gap;
    ImGui::SetCursorScreenPos(ImVec2(x, row_y));
    if (_deck_button("##BrowseOutputDir", browse_label, Ui_Icon::Folder, narrow, ImVec2(browse_w, h), app.ui_scale,
                     Button_Style::Neutral, true, false, i18n_text(lang, Tip_Browse)))
        app_open_folder_dialog(app, app_folder_target_save_row);
    x += browse_w + gap;
    ImGui::SetCursorScreenPos(ImVec2(x, row_y));
    // The button must stay the first operand: with the test for dir in front, an empty folder
    // would keep it from being drawn at all.
    if (ui_button("##OpenOutputDir", open_label, Ui_Icon::None, ImVec2(open_w, h), app.ui_scale,
                  Button_Style::Neutral, true, false, i18n_text(lang, Tip_Open_Folder)) &&
        !dir.empty()) {
        // A folder that is not there yet is created before it is opened.
        if (!platform_dir_exists(dir)) platform_create_dirs(dir);
        opener_open(app.opener, dir);
    }
    x += open_w + gap;
    ImGui::SetCursorScreenPos(ImVec2(x, row_y));
    char chip_tip[512];
    std::snprintf(chip_tip, sizeof chip_tip, "%s\n%s", chip_label, i18n_text(lang, Tip_Clipboard_Watch));
    // The chip works on the config's own flag, so the lines inside already see the new state: the
    // baseline is seeded only when the watch has just been switched on.
    if (ui_toggle_chip("##ClipboardWatchPill", narrow ? "" : chip_label, app.config.clipboard_watch, h, app.ui_scale,
                       theme_col_green, narrow ? chip_tip : i18n_text(lang, Tip_Clipboard_Watch))) {
        if (app.config.clipboard_watch) app_seed_clipboard_baseline(app);
        app_set_notice(app, i18n_text(lang, app.config.clipboard_watch ? Notice_Clipboard_On : Notice_Clipboard_Off));
        app_save_config(app);
    }
}

}  // namespace

namespace {

// Missing tools do not count while probing, but a running job or an error shows the banner even
// then. Height and drawing both ask here.
bool _banner_shows(const Engine_Snapshot& snap) {
    const bool missing = !snap.probing && (!snap.ytdlp_found || !snap.ffmpeg_found);
    const bool failed = !std::string_view(snap.last_error).empty();
    return snap.busy || missing || failed;
}

}  // namespace

// 0 tells _plan_workspace that there is no banner, and it then leaves out the gap as well.
float _engine_banner_height(App& app, float s) {
    return _banner_shows(engine_get_snapshot(app.engine)) ? 50.0f * s : 0.0f;
}

namespace {

bool _preset_row_wraps(App& app, float deck_inner_w, float s) {
    // Keys, icons and both labels must stay the same as in _preset_row, or the measured row and
    // the drawn one could wrap differently.
    static const Str_Key keys[6] = {Preset_Pill_1080p, Preset_Pill_4K, Preset_Pill_720p,
                                    Preset_Pill_MP3,   Preset_Pill_Opus, Preset_Pill_Custom};
    static const Ui_Icon icons[6] = {Ui_Icon::None,  Ui_Icon::None,  Ui_Icon::None,
                                     Ui_Icon::Audio, Ui_Icon::Audio, Ui_Icon::Sliders};
    const App_Language lang = app.config.language;
    return _fit_preset_row(lang, i18n_text(lang, Label_Preset), keys, icons, i18n_text(lang, Toggle_Match_Source),
                           deck_inner_w, s)
               .wrap_at <= 6;
}

}  // namespace

// 126 is the save-to row's start at 88, its height of 28 and the bottom padding of 10; a wrapped
// preset row makes it 162. The 28 taken off the width is the padding of 14 on both sides, as in
// _render_input_deck.
float _input_deck_height(App& app, float deck_width, float s) {
    return (126.0f + (_preset_row_wraps(app, deck_width - 28.0f * s, s) ? _preset_line_step : 0.0f)) * s;
}

void _render_engine_banner(App& app, float deck_width, float s) {
    const Engine_Snapshot snap = engine_get_snapshot(app.engine);
    const bool missing = !snap.probing && (!snap.ytdlp_found || !snap.ffmpeg_found);
    if (!_banner_shows(snap)) return;

    // A running job outranks missing tools, and those outrank a failure. The choice between the
    // two banner bodies below follows the same order.
    const ImVec4 accent = snap.busy ? theme_col_sky : missing ? theme_col_amber : theme_col_accent;
    ImVec4 border = accent;
    border.w = snap.busy || missing ? 0.55f : 0.65f;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14.0f * s, 8.0f * s));
    imgui_push_style_color(Ui_Col::ChildBg, theme_col_child_bg);
    imgui_push_style_color(Ui_Col::Border, border);
    if (imgui_begin_child("##EngineSetupBanner", ImVec2(deck_width, 50.0f * s), Ui_Child_Borders,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
        const ImVec2 p = ImGui::GetWindowPos();
        const float w = ImGui::GetWindowWidth();
        // The child clips half its padding in from the left, where the bar lies: draw it against
        // the banner's own edges instead.
        ImDrawList* dl = ImGui::GetWindowDrawList();
        // The false replaces the current clip rectangle instead of intersecting with it, so the
        // bar can reach into the padding.
        dl->PushClipRect(p, ImVec2(p.x + w, p.y + ImGui::GetWindowHeight()), false);
        dl->AddRectFilled(ImVec2(p.x + 1, p.y + 4.0f * s), ImVec2(p.x + 4.5f * s, p.y + 46.0f * s),
                          ImGui::GetColorU32(accent), 2.0f * s);
        dl->PopClipRect();
        if (snap.busy) _banner_busy(app, snap, p, w, s);
        else _banner_problem(app, snap, p, w, accent, s);
    }
    imgui_end_child();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar();
}

void _render_input_deck(App& app, float deck_width, float s) {
    // The rows count on these values: 14 is the left offset of the preset and save-to rows, and 10
    // is part of their vertical offsets. Change them together.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14.0f * s, 10.0f * s));
    imgui_push_style_color(Ui_Col::ChildBg, theme_col_child_bg);
    if (imgui_begin_child("##InputPresetDeck", ImVec2(deck_width, _input_deck_height(app, deck_width, s)), Ui_Child_Borders,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
        // The window's corner, not the cursor, so the fixed offsets of the lower rows include the
        // padding.
        const ImVec2 deck = ImGui::GetWindowPos();
        const float inner_w = ImGui::GetWindowWidth() - 28.0f * s;
        _url_row(app, s);
        _preset_row(app, deck, inner_w, s);
        _save_to_row(app, deck, inner_w, s);
    }
    imgui_end_child();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
}

}  // namespace vantle
