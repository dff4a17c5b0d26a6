// The "Add 12 links?" confirmation for text or files holding several links: the count, the preset
// they will be queued with, the first few links, and Add / Cancel (Enter / Escape).
#include <algorithm>
#include <cstdio>

#include "app.h"
#include "libs/imgui/imgui_layer.h"
#include "theme.h"
#include "ui_modals.h"
#include "ui_panel_text.h"
#include "ui_widgets.h"

namespace vantle {

namespace {

// Caps the list so that a file with hundreds of links still fits the fixed window; the rest are
// given as a number.
constexpr size_t _shown_links = 6;

}  // namespace

void render_links_confirm_modal(App& app, float s) {
    // The pending list itself is the open flag: as long as it holds links, the question is drawn.
    if (app.pending_links.empty()) return;
    const App_Language lang = app.config.language;
    char title[160];
    std::snprintf(title, sizeof title, i18n_text(lang, Modal_Add_Links_Title_Fmt), int(app.pending_links.size()));
    char popup_title[192];
    // The title contains the count, so the fixed part after "###" is what keeps the popup's
    // identity steady.
    std::snprintf(popup_title, sizeof popup_title, "%s###AddLinksModal", title);
    bool open = true;
    const bool began = _begin_modal(popup_title, 560.0f * s, 360.0f * s, s, open);
    bool add = false;
    if (began) {
        {
            Ui_Font_Scope bold(theme_font_title);
            ui_text_colored(theme_col_text, title);
        }
        char desc[256];
        std::snprintf(desc, sizeof desc, i18n_text(lang, Modal_Add_Links_Desc_Fmt),
                      preset_label_text(lang, app.config.default_preset));
        ui_text_colored(theme_col_text_muted, desc);
        ImGui::Spacing();
        {
            Ui_Font_Scope mono(theme_font_mono);
            const float w = ImGui::GetContentRegionAvail().x;
            // Nine links show six and "3 more"; four links show all four and no extra line.
            const size_t shown = std::min(_shown_links, app.pending_links.size());
            for (size_t i = 0; i < shown; ++i)
                ui_text_colored(theme_col_text, ui_truncate_text_to_width(app.pending_links[i].c_str(), w).c_str());
            if (app.pending_links.size() > shown) {
                char more[96];
                std::snprintf(more, sizeof more, i18n_text(lang, Modal_Add_Links_More_Fmt),
                              int(app.pending_links.size() - shown));
                ui_text_colored(theme_col_text_disabled, more);
            }
        }
        const float h = 32.0f * s;
        const char* cancel = i18n_text(lang, Btn_Cancel);
        const char* add_label = i18n_text(lang, Btn_Add_Links);
        const float cw = std::max(ImGui::CalcTextSize(cancel).x + 44.0f * s, 96.0f * s);
        // Measured in the bold font because the Add button is drawn bold; Cancel is measured in
        // the current one.
        const float aw = std::max(ui_text_width_in(theme_font_bold, add_label) + 44.0f * s, 110.0f * s);
        // For a 360 px window with 16 px padding this is 360 - 16 - 32 = 312. The larger of it and
        // the cursor is used, so the buttons never climb over the links.
        const float bottom = ImGui::GetWindowHeight() - ImGui::GetStyle().WindowPadding.y - h;
        ImGui::SetCursorPos(ImVec2(ImGui::GetWindowWidth() - ImGui::GetStyle().WindowPadding.x - cw - aw - 10.0f * s,
                                   std::max(bottom, ImGui::GetCursorPosY())));
        if (ui_button("##AddLinksCancel", cancel, Ui_Icon::Close, ImVec2(cw, h), s, Button_Style::Ghost)) open = false;
        ImGui::SameLine(0.0f, 10.0f * s);
        if (ui_button("##AddLinksConfirm", add_label, Ui_Icon::Plus, ImVec2(aw, h), s, Button_Style::Primary, true,
                      true))
            add = true;
        // The false argument ignores key repeat, so holding Enter counts once.
        if (imgui_key_pressed(Ui_Key::Enter, false) || imgui_key_pressed(Ui_Key::Keypad_Enter, false)) add = true;
    }
    // Button and key both set one flag, so the links are confirmed a single time even if both
    // happen in the same frame.
    if (add) {
        app_confirm_pending_links(app);
        open = false;
    }
    // This also runs after Add, so the confirmation above has to come first, while the links are
    // still pending.
    if (!_end_modal(began, open)) app_cancel_pending_links(app);
}

}  // namespace vantle
