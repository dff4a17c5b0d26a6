// Keyboard navigation of the main window: Tab and Shift+Tab walk every control in reading order
// across the header, the deck, the preview, the queue and its cards; the focused control shows a
// ring; Enter and Space press it; Up and Down move between the queue's cards.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "libs/imgui/imgui_focus.h"
#include "libs/imgui/imgui_layer.h"
#include "panels_fixture.h"

namespace vantle::test {
namespace {

struct Nav {
    App_Fixture f;
    Harness_Draw draw;
    Nav() {
        app_fixture_init(f);
        ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        draw = [this] { app_update(*f.app, nullptr); };
        app_frame(f, 2);
    }
    // The label of the focused item as the probe saw it ("" when none).
    std::string focused() const {
        const ImGuiID id = imgui_focused_id();
        for (const Harness_Item& item : f.h.items)
            if (item.id == id && id != 0) return item.label;
        return "";
    }
    std::string tab(bool shift = false) {
        harness_mods(f.h, false, shift);
        harness_key_tap(f.h, SDL_SCANCODE_TAB, draw);
        harness_mods(f.h, false, false);
        app_frame(f);
        return focused();
    }
    void key(int scancode) {
        harness_key_tap(f.h, scancode, draw);
        app_frame(f);
    }
};

std::string id_part(const std::string& label) {
    const size_t at = label.find("##");
    return at == std::string::npos ? label : label.substr(at);
}

TEST(KeyboardNav, TabWalksEveryControlInReadingOrder) {
    Nav n;
    for (int i = 0; i < 3; ++i) panels_add_item(*n.f.app, Item_Fixture(Item_Status::Queued, "Video " + std::to_string(i)));
    {
        std::lock_guard<std::mutex> hold(n.f.app->downloader.lock);
        n.f.app->downloader.paused = true;
    }
    app_frame(n.f, 2);
    std::vector<std::string> order;
    for (int i = 0; i < 60; ++i) {
        const std::string label = id_part(n.tab());
        if (!order.empty() && label == order.front()) break;  // came round
        order.push_back(label);
    }
    auto at = [&](const char* id) {
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] == id) return static_cast<int>(i);
        return -1;
    };
    // Inspect and Quick Add are disabled while the bar is empty: not stops.
    const char* reading[] = {"##TopSettingsBtn", "##MainUrlInput",  "##UrlPasteBtn",
                             "##PresetPill_0",  "##PresetPill_3",  "##PresetPill_5",
                             "##TopMatchSource", "##BrowseOutputDir", "##QFilter_0",    "##QFilter_3",
                             "##QPauseAll",      "##BtnStartNow",   "##BtnCancel",     "##ConsoleHeaderToggle",
                             "##StatusScaleDown"};
    int last = -1;
    for (const char* id : reading) {
        SCOPED_TRACE(id);
        const int i = at(id);
        EXPECT_GT(i, last);
        if (i >= 0) last = i;
    }
    // Every card's actions take part, the second card's after the first's.
    int cancels = 0;
    for (const std::string& s : order) cancels += s == "##BtnCancel";
    EXPECT_EQ(cancels, 3);

    // Shift+Tab walks back (the walk above ended on the first control again).
    EXPECT_EQ(id_part(n.tab()), order[1]);
    EXPECT_EQ(id_part(n.tab(true)), order[0]);
    EXPECT_EQ(id_part(n.tab(true)), order.back());
}

TEST(KeyboardNav, FocusRingAndEnterOrSpacePress) {
    Nav n;
    std::string label;
    for (int i = 0; i < 40 && id_part(label) != "##PresetPill_3"; ++i) label = n.tab();
    ASSERT_EQ(id_part(label), "##PresetPill_3");
    const Harness_Item* pill = harness_item(n.f.h, "##PresetPill_3");
    ASSERT_NE(pill, nullptr);
    // The ring: vertices of the highlight colour just outside the pill.
    const ImVec4 ring = ImGui::GetStyle().Colors[ImGuiCol_NavHighlight];
    ImVec2 lo, hi;
    ASSERT_TRUE(harness_color_bounds(n.f.h, harness_rgba(ring.x, ring.y, ring.z, ring.w), &lo, &hi));
    EXPECT_LT(lo.x, pill->min.x);
    EXPECT_GT(hi.x, pill->max.x);
    EXPECT_LT(lo.y, pill->min.y);

    n.key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(n.f.app->config.default_preset, Audio_MP3_320);
    n.tab();
    n.key(SDL_SCANCODE_SPACE);
    EXPECT_EQ(n.f.app->config.default_preset, Audio_Opus);
}

TEST(KeyboardNav, TabIntoTheUrlBarEditsItAndEnterInspects) {
    Nav n;
    std::string label;
    for (int i = 0; i < 20 && id_part(label) != "##MainUrlInput"; ++i) label = n.tab();
    ASSERT_EQ(id_part(label), "##MainUrlInput");
    app_frame(n.f);
    EXPECT_TRUE(imgui_any_text_field_active());
    harness_type(n.f.h, "http://127.0.0.1:1/v.mp4");
    app_frame(n.f);
    n.key(SDL_SCANCODE_RETURN);
    EXPECT_NE(app_staging_state(*n.f.app), Staging_State::Idle);
    // Tab leaves the field for the next control.
    EXPECT_EQ(id_part(n.tab()), "##UrlPasteBtn");
    EXPECT_FALSE(imgui_any_text_field_active());
}

const Harness_Item* focused_item(const Nav& n) {
    for (const Harness_Item& item : n.f.h.items)
        if (item.id == imgui_focused_id()) return &item;
    return nullptr;
}

// Up and Down move between the queue's cards (the same action, or the card's last where that one
// is disabled) and between the playlist's entries.
TEST(KeyboardNav, ArrowsMoveWithinTheQueueAndThePlaylist) {
    Nav n;
    for (int i = 0; i < 8; ++i) panels_add_item(*n.f.app, Item_Fixture(Item_Status::Queued, "Video " + std::to_string(i)));
    {
        std::lock_guard<std::mutex> hold(n.f.app->downloader.lock);
        n.f.app->downloader.paused = true;
        Staging& st = n.f.app->downloader.staging;
        st.state = Staging_State::Ready;
        st.url = "http://127.0.0.1:1/playlist?list=PL1";
        st.title = "A playlist";
        st.is_playlist = true;
        for (int i = 0; i < 12; ++i) {
            Playlist_Entry e;
            e.id = "id" + std::to_string(i);
            e.title = "Entry " + std::to_string(i + 1);
            e.url = "http://127.0.0.1:1/watch?v=" + e.id;
            e.selected = true;
            st.entries.push_back(e);
        }
    }
    app_frame(n.f, 2);

    std::string label;
    for (int i = 0; i < 60 && id_part(label) != "##PlChk"; ++i) label = n.tab();
    ASSERT_EQ(id_part(label), "##PlChk");
    const float first_entry_y = focused_item(n)->min.y;
    n.key(SDL_SCANCODE_DOWN);
    n.key(SDL_SCANCODE_DOWN);
    ASSERT_NE(focused_item(n), nullptr);
    EXPECT_EQ(id_part(focused_item(n)->label), "##PlChk");
    EXPECT_GT(focused_item(n)->min.y, first_entry_y);

    for (int i = 0; i < 80 && id_part(label) != "##BtnCancel"; ++i) label = n.tab();
    ASSERT_EQ(id_part(label), "##BtnCancel");
    const ImGuiID first_card = imgui_focused_id();
    float y = focused_item(n)->min.y;
    for (int i = 0; i < 7; ++i) {  // down to the last card, which starts out of view
        SCOPED_TRACE(i);
        n.key(SDL_SCANCODE_DOWN);
        app_frame(n.f);
        const Harness_Item* now = focused_item(n);
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(id_part(now->label), "##BtnCancel");
        EXPECT_NE(imgui_focused_id(), first_card);
        const Harness_Item* list = harness_item(n.f.h, "##QueueScrollRegion");
        EXPECT_GE(now->min.y, list->min.y - 0.5f);  // scrolled into view
        EXPECT_LE(now->max.y, list->max.y + 0.5f);
        y = now->min.y;
    }
    n.key(SDL_SCANCODE_UP);
    app_frame(n.f);
    ASSERT_NE(focused_item(n), nullptr);
    EXPECT_LT(focused_item(n)->min.y, y);
}

}  // namespace
}  // namespace vantle::test
