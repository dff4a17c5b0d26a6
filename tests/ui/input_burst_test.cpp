// Bursts of input that SDL delivers within one frame (a tool typing at full speed, a fast hand, a
// slow frame), through the program's input queue and the real app_update: the URL bar's text, the
// actions run and their order. Events are built as SDL on X11 delivers them: a key's press, the
// text it types, its release; Shift around capitals; the "=" that Ctrl+= also types.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app_fixture.h"

namespace vantle::test {
namespace {

using Events = std::vector<SDL_Event>;

void key(Events& out, Uint32 type, SDL_Scancode code, Uint16 mod) {
    SDL_Event e = {};
    e.type = type;
    e.key.type = type;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    out.push_back(e);
}

void text(Events& out, const std::string& t) {
    SDL_Event e = {};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, t.c_str(), sizeof e.text.text);
    out.push_back(e);
}

// A key tap with modifiers held around it; `typed` is the text SDL sends with the press.
void chord(Events& out, Uint16 mod, SDL_Scancode code, const char* typed = nullptr) {
    if (mod & KMOD_LCTRL) key(out, SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
    if (mod & KMOD_LSHIFT) key(out, SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, mod);
    key(out, SDL_KEYDOWN, code, mod);
    if (typed) text(out, typed);
    key(out, SDL_KEYUP, code, mod);
    if (mod & KMOD_LSHIFT) key(out, SDL_KEYUP, SDL_SCANCODE_LSHIFT, mod & ~KMOD_LSHIFT);
    if (mod & KMOD_LCTRL) key(out, SDL_KEYUP, SDL_SCANCODE_LCTRL, KMOD_NONE);
}

// Types ASCII text key by key, as xdotool type does on a US layout.
void type(Events& out, const std::string& s) {
    for (char c : s) {
        SDL_Scancode code = SDL_SCANCODE_UNKNOWN;
        bool shift = false;
        if (c >= 'a' && c <= 'z') code = SDL_Scancode(SDL_SCANCODE_A + (c - 'a'));
        else if (c >= 'A' && c <= 'Z') code = SDL_Scancode(SDL_SCANCODE_A + (c - 'A')), shift = true;
        else if (c >= '1' && c <= '9') code = SDL_Scancode(SDL_SCANCODE_1 + (c - '1'));
        else if (c == '0') code = SDL_SCANCODE_0;
        else if (c == '.') code = SDL_SCANCODE_PERIOD;
        else if (c == '/') code = SDL_SCANCODE_SLASH;
        else if (c == ':') code = SDL_SCANCODE_SEMICOLON, shift = true;
        else if (c == '?') code = SDL_SCANCODE_SLASH, shift = true;
        else if (c == '=') code = SDL_SCANCODE_EQUALS;
        else if (c == '-') code = SDL_SCANCODE_MINUS;
        ASSERT_NE(code, SDL_SCANCODE_UNKNOWN) << c;
        chord(out, shift ? KMOD_LSHIFT : KMOD_NONE, code, std::string(1, c).c_str());
    }
}

void click(Events& out, ImVec2 at) {
    SDL_Event e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = int(at.x);
    e.motion.y = int(at.y);
    out.push_back(e);
    for (Uint32 t : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event b = {};
        b.type = t;
        b.button.type = t;
        b.button.button = SDL_BUTTON_LEFT;
        b.button.x = int(at.x);
        b.button.y = int(at.y);
        out.push_back(b);
    }
}

ImVec2 center_of(App_Fixture& f, const char* id) {
    const Harness_Item* item = harness_item(f.h, id);
    EXPECT_NE(item, nullptr) << id;
    return item ? item->center() : ImVec2(0, 0);
}

// Gives the burst to the queue at once and runs frames until it is used up; returns the frames it
// took (then two more frames let focus and layout settle).
int drain(App_Fixture& f, const Events& burst) {
    for (const SDL_Event& e : burst) harness_sdl_event(f.h, e);
    int frames = 0;
    do {
        app_frame(f);
        frames++;
    } while (harness_sdl_input_waiting(f.h) && frames < 500);
    app_frame(f, 2);
    return frames;
}

// A fixture whose URL bar holds the keyboard, focused by a click event through the queue.
void init_with_focused_bar(App_Fixture& f) {
    app_fixture_init(f);
    app_frame(f, 2);
    Events focus;
    click(focus, center_of(f, "##MainUrlInput"));
    drain(f, focus);
    const Harness_Item* bar = harness_item(f.h, "##MainUrlInput");
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->active);
}

std::vector<std::string> queued_urls(App& app) {
    std::lock_guard<std::mutex> hold(app.downloader.lock);
    std::vector<std::string> urls;
    for (const Queue_Item* item : app.downloader.queue) urls.push_back(item->url);
    return urls;
}

const std::string link_a = "http://127.0.0.1:9/media/first.mp4";
const std::string link_b = "http://127.0.0.1:9/media/Second-Clip.mp4?t=20";
const std::string link_c = "http://127.0.0.1:9/media/third.mp4";

TEST(InputBurst, KeyboardBurstsInOneFrame) {
    struct Row {
        const char* name;
        std::string clipboard;
        std::function<void(Events&)> burst;
        std::string bar;                 // the URL bar afterwards
        std::vector<std::string> queue;  // queued links, in queue order
        float user_scale;                // the scale afterwards (starts at 1.0)
        bool inspects;
        int max_frames;  // 0: not checked
    };
    const std::vector<Row> rows = {
        {"links_each_with_ctrl_a_and_ctrl_enter", "",
         [](Events& e) {
             for (const std::string& link : {link_a, link_b, link_c}) {
                 chord(e, KMOD_LCTRL, SDL_SCANCODE_A);
                 type(e, link);
                 chord(e, KMOD_LCTRL, SDL_SCANCODE_RETURN);
             }
         },
         "", {link_a, link_b, link_c}, 1.0f, false, 0},
        {"ctrl_v_right_after_a_quick_add", link_b,
         [](Events& e) {
             type(e, link_a);
             chord(e, KMOD_LCTRL, SDL_SCANCODE_RETURN);
             chord(e, KMOD_LCTRL, SDL_SCANCODE_V);
             chord(e, KMOD_LCTRL, SDL_SCANCODE_RETURN);
         },
         "", {link_a, link_b}, 1.0f, false, 0},
        {"enter_after_typing_inspects", "",
         [](Events& e) {
             type(e, link_c);
             chord(e, KMOD_NONE, SDL_SCANCODE_RETURN);
         },
         link_c, {}, 1.0f, true, 0},
        // Typing is not paced by frames: a whole link in one frame.
        {"typed_link_takes_one_frame", "", [](Events& e) { type(e, link_b); }, link_b, {}, 1.0f, false, 1},
        {"taps_of_one_key_each_count", "",
         [](Events& e) {
             type(e, "abcdef");
             for (int i = 0; i < 3; i++) chord(e, KMOD_NONE, SDL_SCANCODE_BACKSPACE);
         },
         "abc", {}, 1.0f, false, 0},
        {"ctrl_a_then_text_replaces", "",
         [](Events& e) {
             type(e, "old");
             chord(e, KMOD_LCTRL, SDL_SCANCODE_A);
             type(e, "new");
         },
         "new", {}, 1.0f, false, 0},
        // Every press is a step, and the "=" each chord types never reaches the bar.
        {"eight_ctrl_equals", "",
         [](Events& e) {
             for (int i = 0; i < 8; i++) chord(e, KMOD_LCTRL, SDL_SCANCODE_EQUALS, "=");
         },
         "", {}, 1.8f, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        App_Fixture f;
        init_with_focused_bar(f);
        f.h.clipboard = row.clipboard;
        Events burst;
        row.burst(burst);
        const int frames = drain(f, burst);
        EXPECT_EQ(std::string(f.app->url_input), row.bar);
        EXPECT_EQ(queued_urls(*f.app), row.queue);
        EXPECT_FLOAT_EQ(f.app->config.user_scale, row.user_scale);
        EXPECT_EQ(app_staging_state(*f.app) != Staging_State::Idle, row.inspects);
        if (row.max_frames) {
            EXPECT_LE(frames, row.max_frames);
        }
    }
}

// Paste then Quick Add, both clicks inside one frame: one item per pair, in order.
TEST(InputBurst, PasteAndQuickAddClickPairs) {
    App_Fixture f;
    app_fixture_init(f);
    app_frame(f, 2);
    const ImVec2 paste = center_of(f, "##UrlPasteBtn");
    const ImVec2 quick = center_of(f, "##UrlQuickAddBtn");
    for (const std::string& link : {link_a, link_b, link_c}) {
        f.h.clipboard = link;
        Events burst;
        click(burst, paste);
        click(burst, quick);
        drain(f, burst);
    }
    EXPECT_EQ(queued_urls(*f.app), (std::vector<std::string>{link_a, link_b, link_c}));
    EXPECT_EQ(std::string(f.app->url_input), "");
}

// One press and release inside one frame clicks exactly once.
TEST(InputBurst, ClickInsideOneFrameClicksOnce) {
    App_Fixture f;
    init_with_focused_bar(f);
    Events burst;
    type(burst, link_a);
    drain(f, burst);
    burst.clear();
    click(burst, center_of(f, "##UrlQuickAddBtn"));
    drain(f, burst);
    EXPECT_EQ(queued_urls(*f.app), (std::vector<std::string>{link_a}));
}

}  // namespace
}  // namespace vantle::test
