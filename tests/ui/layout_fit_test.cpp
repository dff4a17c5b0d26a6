// The main window at the corners of its sizes and scales: whatever the preview and the console
// take, the queue keeps one whole card in view, the console's header stays inside the window, and
// every control of the header, the deck and the queue's tab row lies inside its strip without
// covering another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "panels_fixture.h"

namespace vantle::test {
namespace {

struct Corner {
    float width, height, scale;
    bool playlist;
    bool console_open;
    App_Language lang = English;
};

std::string corner_name(const Corner& c) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%gx%g@%g%s%s%s", c.width, c.height, c.scale, c.playlist ? " playlist" : "",
                  c.console_open ? " console" : "", c.lang == Korean ? " Korean" : "");
    return buf;
}

// One fixture per scale (the fonts are built once for it); each corner sets its size and state.
void set_scale(App_Fixture& f, float scale) {
    // With a database the tab row carries the History button too.
    app_persist_start(*f.app);
    ASSERT_TRUE(f.app->db_ready);
    harness_set_scale(f.h, scale);
    f.app->config.user_scale = scale;
    f.app->ui_scale = scale;
    for (int i = 0; i < 3; ++i)
        panels_add_item(*f.app, Item_Fixture(Item_Status::Queued, "Video " + std::to_string(i)));
    std::lock_guard<std::mutex> hold(f.app->downloader.lock);
    f.app->downloader.paused = true;  // the cards stay queued, with Start now and Cancel
    for (int i = 0; i < 40; ++i) f.app->downloader.console.push_back("[download] line " + std::to_string(i));
}

void set_corner(App_Fixture& f, const Corner& c) {
    f.h.options.width = c.width;
    f.h.options.height = c.height;
    f.app->config.show_console_drawer = c.console_open;
    f.app->config.language = c.lang;
    std::lock_guard<std::mutex> hold(f.app->downloader.lock);
    Staging& st = f.app->downloader.staging;
    _free_staging_locked(st);
    f.app->downloader.inspect_generation += 1;
    if (!c.playlist) return;
    st.state = Staging_State::Ready;
    st.url = "http://127.0.0.1:1/playlist?list=PL1";
    st.title = "A playlist";
    st.channel = "A channel";
    st.is_playlist = true;
    for (int i = 0; i < 12; ++i) {
        Playlist_Entry e;
        e.id = "id" + std::to_string(i);
        e.title = "Entry " + std::to_string(i + 1);
        e.url = "http://127.0.0.1:1/watch?v=" + e.id;
        e.duration = 60 + i;
        e.selected = true;
        st.entries.push_back(e);
    }
}

bool inside(const Harness_Item& in, ImVec2 min, ImVec2 max) {
    const float e = 0.5f;  // rounding of scaled positions
    return in.min.x >= min.x - e && in.min.y >= min.y - e && in.max.x <= max.x + e && in.max.y <= max.y + e;
}

bool overlap(const Harness_Item& a, const Harness_Item& b) {
    const float e = 0.5f;
    return a.min.x < b.max.x - e && b.min.x < a.max.x - e && a.min.y < b.max.y - e && b.min.y < a.max.y - e;
}

std::string rect(const Harness_Item& i) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s [%.1f,%.1f - %.1f,%.1f]", i.label.c_str(), i.min.x, i.min.y, i.max.x, i.max.y);
    return buf;
}

// The controls placed in a window (found by a part of its name) and its child windows, except the
// windows named by `skip`.
std::vector<const Harness_Item*> controls_in(const Ui_Harness& h, const char* window_part, const char* skip) {
    std::vector<const Harness_Item*> out;
    for (const Harness_Item& item : h.items) {
        if (item.window.find(window_part) == std::string::npos) continue;
        if (skip && item.window.find(skip) != std::string::npos) continue;
        if (item.kind == Probe_Kind::Child) continue;
        out.push_back(&item);
    }
    return out;
}

void expect_row_fits(const Ui_Harness& h, const char* window_part, ImVec2 min, ImVec2 max, const char* skip = nullptr) {
    const std::vector<const Harness_Item*> items = controls_in(h, window_part, skip);
    EXPECT_FALSE(items.empty()) << window_part;
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_TRUE(inside(*items[i], min, max)) << rect(*items[i]) << " outside " << window_part;
        for (size_t j = i + 1; j < items.size(); ++j)
            EXPECT_FALSE(overlap(*items[i], *items[j])) << rect(*items[i]) << " covers " << rect(*items[j]);
    }
}

TEST(LayoutFit, EveryCornerKeepsTheQueueConsoleAndControlsInside) {
    for (float scale : {0.75f, 1.0f, 1.5f, 2.0f}) {
        App_Fixture f;
        app_fixture_init(f, true);
        set_scale(f, scale);
        std::vector<Corner> corners;
        for (const auto& size : {ImVec2(920, 620), ImVec2(1340, 960)})
            for (bool playlist : {false, true})
                for (bool console : {false, true}) corners.push_back({size.x, size.y, scale, playlist, console});
        // Korean labels differ in width: the narrow corner in both languages.
        corners.push_back({920, 620, scale, true, true, Korean});
        corners.push_back({920, 620, scale, false, false, Korean});
        for (const Corner& c : corners)
            [&f, &c] {
                SCOPED_TRACE(corner_name(c));
                set_corner(f, c);
                app_frame(f, 3);
                const float s = c.scale;
                const ImVec2 window_min(0, 0), window_max(c.width, c.height);
                const Harness_Item* status = harness_item(f.h, "##BottomStatusBar");
                ASSERT_NE(status, nullptr);
                EXPECT_NEAR(status->max.y, c.height, 1.0f);
                const ImVec2 body_max(c.width, status->min.y);
                expect_row_fits(f.h, "BottomStatusBar", status->min, status->max);  // the scale buttons

                // The queue: its first card whole, inside the list's view and the window.
                const Harness_Item* list = harness_item(f.h, "##QueueScrollRegion");
                ASSERT_NE(list, nullptr);
                const std::vector<const Harness_Item*> cards = harness_items(f.h, "##QCard");
                ASSERT_FALSE(cards.empty());
                EXPECT_TRUE(inside(*cards[0], list->min, list->max)) << rect(*cards[0]) << " in " << rect(*list);
                EXPECT_TRUE(inside(*list, window_min, body_max)) << rect(*list);
                for (const char* id : {"##BtnStartNow", "##BtnCancel"}) {
                    const Harness_Item* action = harness_item(f.h, id);
                    ASSERT_NE(action, nullptr) << id;
                    EXPECT_TRUE(inside(*action, cards[0]->min, cards[0]->max)) << rect(*action);
                }

                // The console's header below the queue, inside the window.
                const Harness_Item* console = harness_item(f.h, "##ConsoleHeaderToggle");
                ASSERT_NE(console, nullptr);
                EXPECT_TRUE(inside(*console, window_min, body_max)) << rect(*console);
                EXPECT_GE(console->min.y, list->max.y);

                // Header, deck and the queue's tab row: every control inside its strip, none covering another.
                const Harness_Item* header = harness_item(f.h, "##TopHeaderBar");
                ASSERT_NE(header, nullptr);
                EXPECT_NEAR(header->size().y, 52.0f * s, 0.5f);
                expect_row_fits(f.h, "TopHeaderBar", header->min, header->max);
                const Harness_Item* deck = harness_item(f.h, "##InputPresetDeck");
                ASSERT_NE(deck, nullptr);
                expect_row_fits(f.h, "InputPresetDeck", deck->min, deck->max);
                const Harness_Item* queue = harness_item(f.h, "##QueueDeck");
                ASSERT_NE(queue, nullptr);
                expect_row_fits(f.h, "QueueDeck", queue->min, ImVec2(queue->max.x, list->min.y), "QueueScrollRegion");
                EXPECT_LE(queue->max.x, c.width);

                // The preview, when shown, keeps its Add button reachable: in view or in a region that scrolls.
                if (c.playlist) {
                    ASSERT_NE(harness_item(f.h, "##StagingViewport"), nullptr);
                    const Harness_Item* add = harness_item(f.h, "##StagingAddToQueue");  // null: scrolled out of view
                    if (add) EXPECT_LE(add->max.x, c.width);
                }
            }();
    }
}

// At the opening size and scale nothing gives way: the panels keep the heights they always had.
TEST(LayoutFit, DefaultSizeKeepsNaturalHeights) {
    App_Fixture f;
    app_fixture_init(f, true);
    set_scale(f, 1.0f);
    set_corner(f, {1340, 980, 1.0f, true, false});
    app_frame(f, 3);
    const Harness_Item* card = harness_item(f.h, "##StagingReadyCard");
    const Harness_Item* viewport = harness_item(f.h, "##StagingViewport");
    ASSERT_NE(card, nullptr);
    ASSERT_NE(viewport, nullptr);
    EXPECT_FLOAT_EQ(card->size().y, viewport->size().y);
    EXPECT_FLOAT_EQ(harness_item(f.h, "##LiveConsoleDrawer")->size().y, 32.0f);
}

TEST(LayoutFit, PlanGivesWayInOrder) {
    const float s = 1.0f;
    struct Case {
        const char* name;
        float body_h, preview_h;
        bool console_open;
        bool preview_scrolls, console_short, top_scrolls;
    };
    const Case cases[] = {
        {"room_for_all", 920, 380, true, false, false, false},
        {"preview_scrolls", 528, 380, false, true, false, false},
        {"console_shortens", 620, 380, true, true, true, false},
        {"top_scrolls", 300, 380, true, true, true, true},
        {"no_preview_console_shortens", 420, 0, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace_Needs n;
        n.body_h = c.body_h;
        n.deck_h = 126;
        n.preview_h = c.preview_h;
        n.console_open = c.console_open;
        const Workspace_Plan p = _plan_workspace(n, s);
        const float natural_console = c.console_open ? 192 : 32;
        EXPECT_EQ(p.top_scrolls, c.top_scrolls);
        if (!c.top_scrolls) EXPECT_EQ(p.preview_h < c.preview_h, c.preview_scrolls);
        EXPECT_EQ(p.console_h < natural_console, c.console_short);
        EXPECT_GE(p.queue_h, 66.0f + 98.0f);  // the tab row and one whole card
        EXPECT_GE(p.console_h, 32.0f);
        // Everything adds up to the body.
        EXPECT_LE(p.top_h + p.queue_h + p.console_h + 2 * p.gap + 2 * p.pad_y, c.body_h + 0.01f);
    }
}

}  // namespace
}  // namespace vantle::test
