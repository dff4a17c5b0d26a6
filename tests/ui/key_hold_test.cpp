// The input queue's frames: which events each frame takes, in order, for bursts as SDL delivers
// them; the modifier flags the UI library reads; the wake a waiting event posts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imgui.h"
#include "libs/imgui/imgui_input.h"
#include "wake.h"

namespace vantle {
namespace {

SDL_Event key(Uint32 type, SDL_Scancode code, Uint16 mod = KMOD_NONE) {
    SDL_Event e = {};
    e.type = type;
    e.key.type = type;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event at(SDL_Event e, Uint32 ms, bool repeat = false) {
    e.key.timestamp = ms;
    e.key.repeat = repeat;
    return e;
}

SDL_Event text(const char* t) {
    SDL_Event e = {};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, t, sizeof e.text.text);
    return e;
}

SDL_Event motion(int x, int y) {
    SDL_Event e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

SDL_Event button(Uint32 type, int x, int y, Uint8 which = SDL_BUTTON_LEFT) {
    SDL_Event e = {};
    e.type = type;
    e.button.type = type;
    e.button.button = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event wheel(int steps, int x, int y) {
    SDL_Event e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = steps;
    e.wheel.mouseX = x;
    e.wheel.mouseY = y;
    return e;
}

std::string name(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN: return std::string("down ") + SDL_GetScancodeName(e.key.keysym.scancode);
        case SDL_KEYUP: return std::string("up ") + SDL_GetScancodeName(e.key.keysym.scancode);
        case SDL_TEXTINPUT: return std::string("text ") + e.text.text;
        case SDL_MOUSEMOTION: return "motion " + std::to_string(e.motion.x) + "," + std::to_string(e.motion.y);
        case SDL_MOUSEBUTTONDOWN: return "press " + std::to_string(e.button.x) + "," + std::to_string(e.button.y);
        case SDL_MOUSEBUTTONUP: return "release " + std::to_string(e.button.x) + "," + std::to_string(e.button.y);
        case SDL_MOUSEWHEEL: return "wheel";
        default: return "other";
    }
}

using Frames = std::vector<std::vector<SDL_Event>>;
using Seen = std::vector<std::vector<std::string>>;

// Queues each frame's events before taking that frame's share; frames after the last given keep
// taking until the queue is empty. Returns what each frame took.
Seen run(const Frames& frames) {
    Imgui_Input_Queue queue;
    Seen out;
    for (size_t i = 0; i < frames.size() || (!queue.pending.empty() && i < 100); i++) {
        if (i < frames.size())
            for (const SDL_Event& e : frames[i]) imgui_input_push(queue, e);
        std::vector<std::string> names;
        for (const SDL_Event& e : imgui_input_take_frame(queue)) names.push_back(name(e));
        out.push_back(names);
    }
    return out;
}

const SDL_Scancode V = SDL_SCANCODE_V, K = SDL_SCANCODE_K, A = SDL_SCANCODE_A, B = SDL_SCANCODE_B;
const SDL_Scancode CTRL = SDL_SCANCODE_LCTRL, SHIFT = SDL_SCANCODE_LSHIFT, RET = SDL_SCANCODE_RETURN;

struct Row {
    const char* name;
    Frames frames;
    Seen seen;
};

void check(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run(row.frames), row.seen);
    }
}

TEST(ImguiInput, SpreadsQuickTapsOverFrames) {
    check({
        {"press_and_release_in_separate_frames",
         {{key(SDL_KEYDOWN, V)}, {key(SDL_KEYUP, V)}},
         {{"down V"}, {"up V"}}},
        {"tap_within_one_frame", {{key(SDL_KEYDOWN, V), key(SDL_KEYUP, V)}}, {{"down V"}, {"up V"}}},
        // A release and the next press in one frame would leave the key down: the press unseen.
        {"double_tap_within_one_frame_spreads_over_four",
         {{key(SDL_KEYDOWN, K), key(SDL_KEYUP, K), key(SDL_KEYDOWN, K), key(SDL_KEYUP, K)}},
         {{"down K"}, {"up K"}, {"down K"}, {"up K"}}},
        {"a_second_press_and_everything_after_it_wait_in_order",
         {{key(SDL_KEYDOWN, K), key(SDL_KEYDOWN, V), key(SDL_KEYUP, V), motion(5, 5)}, {key(SDL_KEYUP, K)}},
         {{"down K"}, {"down V"}, {"up V", "motion 5,5", "up K"}}},
        {"keys_after_a_held_release_keep_their_order",
         {{key(SDL_KEYDOWN, V), key(SDL_KEYUP, V), motion(5, 5), key(SDL_KEYDOWN, K)}, {key(SDL_KEYUP, K)}},
         {{"down V"}, {"up V", "motion 5,5", "down K"}, {"up K"}}},
        {"modifiers_pressed_a_frame_earlier_stay_down_with_the_key",
         {{key(SDL_KEYDOWN, CTRL, KMOD_LCTRL), key(SDL_KEYDOWN, SHIFT, KMOD_LCTRL | KMOD_LSHIFT)},
          {key(SDL_KEYDOWN, V, KMOD_LCTRL | KMOD_LSHIFT), key(SDL_KEYUP, V, KMOD_LCTRL | KMOD_LSHIFT),
           key(SDL_KEYUP, SHIFT, KMOD_LCTRL), key(SDL_KEYUP, CTRL)}},
         {{"down Left Ctrl", "down Left Shift"}, {"down V"}, {"up V", "up Left Shift", "up Left Ctrl"}}},
        {"chord_ctrl_v",
         {{key(SDL_KEYDOWN, CTRL, KMOD_LCTRL), key(SDL_KEYDOWN, V, KMOD_LCTRL), key(SDL_KEYUP, V, KMOD_LCTRL),
           key(SDL_KEYUP, CTRL)}},
         {{"down Left Ctrl", "down V"}, {"up V", "up Left Ctrl"}}},
        {"key_repeat_then_release_next_frame",
         {{key(SDL_KEYDOWN, V), key(SDL_KEYDOWN, V)}, {key(SDL_KEYUP, V)}},
         {{"down V", "down V"}, {"up V"}}},
    });
}

// SDL on X11 takes a release followed within 2 ms by the same key's press (automation at full
// speed) for auto-repeat: the release is dropped and the press comes as a repeat. No keyboard
// repeats that soon after a press, nor a key after another key's press, so such a repeat is the
// release and press it was; a key held down repeats as before.
TEST(ImguiInput, RepeatsNoKeyboardMakesArePresses) {
    const SDL_Scancode EQ = SDL_SCANCODE_EQUALS;
    const Uint16 C = KMOD_LCTRL;
    check({
        {"three_ctrl_equals_in_one_millisecond",
         {{at(key(SDL_KEYDOWN, CTRL, C), 100), at(key(SDL_KEYDOWN, EQ, C), 100), text("="),
           at(key(SDL_KEYDOWN, CTRL, C), 100, true), at(key(SDL_KEYDOWN, EQ, C), 100, true), text("="),
           at(key(SDL_KEYDOWN, CTRL, C), 101, true), at(key(SDL_KEYDOWN, EQ, C), 101, true), text("="),
           at(key(SDL_KEYUP, CTRL), 101), at(key(SDL_KEYUP, EQ), 101)}},
         {{"down Left Ctrl", "down ="},
          {"up Left Ctrl", "down Left Ctrl", "up ="},
          {"down ="},
          {"up Left Ctrl", "down Left Ctrl", "up ="},
          {"down ="},
          {"up Left Ctrl", "up ="}}},
        // Under load SDL reads the burst's second half after a slow frame: its times are 70 ms
        // after the first press, and Ctrl's press still comes before each repeat of "=".
        {"ctrl_equals_read_after_a_slow_frame",
         {{at(key(SDL_KEYDOWN, CTRL, C), 100), at(key(SDL_KEYDOWN, EQ, C), 100), text("="), at(key(SDL_KEYUP, CTRL), 100)},
          {at(key(SDL_KEYDOWN, CTRL, C), 170), at(key(SDL_KEYDOWN, EQ, C), 170, true), text("="),
           at(key(SDL_KEYDOWN, CTRL, C), 170, true), at(key(SDL_KEYDOWN, EQ, C), 170, true), text("="),
           at(key(SDL_KEYUP, CTRL), 171), at(key(SDL_KEYUP, EQ), 171)}},
         {{"down Left Ctrl", "down ="},
          {"up Left Ctrl", "down Left Ctrl", "up ="},
          {"down ="},
          {"up Left Ctrl", "down Left Ctrl", "up ="},
          {"down ="},
          {"up Left Ctrl", "up ="}}},
        {"a_held_key_repeats",
         {{at(key(SDL_KEYDOWN, EQ), 100)}, {at(key(SDL_KEYDOWN, EQ), 600, true)}, {at(key(SDL_KEYDOWN, EQ), 633, true)},
          {at(key(SDL_KEYUP, EQ), 650)}},
         {{"down ="}, {"down ="}, {"down ="}, {"up ="}}},
    });
}

// Typed text costs no frame per key; text keeps its place against the keys that act around it.
TEST(ImguiInput, TextAndChordsKeepTheirOrder) {
    check({
        {"typed_letters_pass_in_one_frame",
         {{key(SDL_KEYDOWN, A), text("a"), key(SDL_KEYUP, A), key(SDL_KEYDOWN, B), text("b"), key(SDL_KEYUP, B),
           key(SDL_KEYDOWN, A), text("a"), key(SDL_KEYUP, A)}},
         {{"down A", "text a", "up A", "down B", "text b", "up B", "down A", "text a", "up A"}}},
        {"shifted_letters_too",
         {{key(SDL_KEYDOWN, SHIFT, KMOD_LSHIFT), key(SDL_KEYDOWN, A, KMOD_LSHIFT), text("A"),
           key(SDL_KEYUP, A, KMOD_LSHIFT), key(SDL_KEYUP, SHIFT), key(SDL_KEYDOWN, B), text("b"), key(SDL_KEYUP, B)}},
         {{"down Left Shift", "down A", "text A", "up A", "up Left Shift", "down B", "text b", "up B"}}},
        // A field inserts a frame's text before its keys: text after Ctrl+A waits for the next frame,
        // and Ctrl going down after text waits too (the field ignores text while Ctrl is held).
        {"ctrl_a_text_ctrl_enter",
         {{key(SDL_KEYDOWN, CTRL, KMOD_LCTRL), key(SDL_KEYDOWN, A, KMOD_LCTRL), key(SDL_KEYUP, A, KMOD_LCTRL),
           key(SDL_KEYUP, CTRL), key(SDL_KEYDOWN, B), text("b"), key(SDL_KEYUP, B),
           key(SDL_KEYDOWN, CTRL, KMOD_LCTRL), key(SDL_KEYDOWN, RET, KMOD_LCTRL), key(SDL_KEYUP, RET, KMOD_LCTRL),
           key(SDL_KEYUP, CTRL)}},
         {{"down Left Ctrl", "down A"},
          {"up A", "up Left Ctrl", "down B", "text b", "up B"},
          {"down Left Ctrl", "down Return"},
          {"up Return", "up Left Ctrl"}}},
        {"text_after_an_acting_key_waits",
         {{key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE), key(SDL_KEYDOWN, A), text("a"), key(SDL_KEYUP, A),
           key(SDL_KEYUP, SDL_SCANCODE_BACKSPACE)}},
         {{"down Backspace", "down A"}, {"text a", "up A", "up Backspace"}}},
        // The "=" SDL types for Ctrl+= is left out; every press is seen.
        {"ctrl_equals_twice_types_nothing",
         {{key(SDL_KEYDOWN, CTRL, KMOD_LCTRL), key(SDL_KEYDOWN, SDL_SCANCODE_EQUALS, KMOD_LCTRL), text("="),
           key(SDL_KEYUP, SDL_SCANCODE_EQUALS, KMOD_LCTRL), key(SDL_KEYDOWN, SDL_SCANCODE_EQUALS, KMOD_LCTRL),
           text("="), key(SDL_KEYUP, SDL_SCANCODE_EQUALS, KMOD_LCTRL), key(SDL_KEYUP, CTRL)}},
         {{"down Left Ctrl", "down ="}, {"up ="}, {"down ="}, {"up =", "up Left Ctrl"}}},
        {"space_is_a_press_not_only_text",
         {{key(SDL_KEYDOWN, SDL_SCANCODE_SPACE), text(" "), key(SDL_KEYUP, SDL_SCANCODE_SPACE)}},
         {{"down Space"}, {"text  ", "up Space"}}},
    });
}

TEST(ImguiInput, ClicksAreSeenWhereAndAsOftenAsTheyHappened) {
    check({
        {"click_within_one_frame",
         {{motion(10, 10), button(SDL_MOUSEBUTTONDOWN, 10, 10), button(SDL_MOUSEBUTTONUP, 10, 10)}},
         {{"motion 10,10", "press 10,10"}, {"release 10,10"}}},
        // Two buttons clicked in one frame: the second press waits until the pointer reaches it.
        {"click_pair_within_one_frame",
         {{motion(10, 10), button(SDL_MOUSEBUTTONDOWN, 10, 10), button(SDL_MOUSEBUTTONUP, 10, 10), motion(90, 10),
           button(SDL_MOUSEBUTTONDOWN, 90, 10), button(SDL_MOUSEBUTTONUP, 90, 10)}},
         {{"motion 10,10", "press 10,10"}, {"release 10,10"}, {"motion 90,10", "press 90,10"}, {"release 90,10"}}},
        {"drag_moves_after_the_press", {{button(SDL_MOUSEBUTTONDOWN, 1, 1), motion(2, 2), motion(3, 3)}},
         {{"press 1,1"}, {"motion 2,2", "motion 3,3"}}},
        {"wheel_steps_where_the_pointer_was",
         {{motion(1, 1), wheel(1, 1, 1), motion(50, 50), wheel(-1, 50, 50)}},
         {{"motion 1,1", "wheel"}, {"motion 50,50", "wheel"}}},
        {"keys_and_clicks_never_share_a_frame",
         {{key(SDL_KEYDOWN, A), text("a"), key(SDL_KEYUP, A), button(SDL_MOUSEBUTTONDOWN, 4, 4),
           key(SDL_KEYDOWN, B), text("b"), key(SDL_KEYUP, B), button(SDL_MOUSEBUTTONUP, 4, 4)}},
         {{"down A", "text a", "up A"}, {"press 4,4", "down B"}, {"text b", "up B"}, {"release 4,4"}}},
    });
}

TEST(ImguiInput, ModifierFlagsFollowTheEventNotTheCurrentState) {
    ImGuiContext* ctx = ImGui::CreateContext();
    Imgui_Input_Queue queue;
    imgui_input_push(queue, key(SDL_KEYDOWN, CTRL, KMOD_LCTRL));
    imgui_input_push(queue, key(SDL_KEYDOWN, V, KMOD_LCTRL | KMOD_LSHIFT));
    imgui_input_push(queue, key(SDL_KEYUP, V, KMOD_LCTRL | KMOD_LSHIFT));
    imgui_input_push(queue, key(SDL_KEYUP, CTRL, KMOD_NONE));
    EXPECT_TRUE(imgui_input_frame(queue));
    // In this frame the UI library sees V down with Ctrl+Shift held.
    EXPECT_TRUE(ImGui::GetIO().KeysDown[V]);
    EXPECT_TRUE(ImGui::GetIO().KeyCtrl);
    EXPECT_TRUE(ImGui::GetIO().KeyShift);
    EXPECT_FALSE(ImGui::GetIO().KeyAlt);
    EXPECT_FALSE(imgui_input_frame(queue));
    EXPECT_FALSE(ImGui::GetIO().KeysDown[V]);
    EXPECT_FALSE(ImGui::GetIO().KeyCtrl);
    EXPECT_FALSE(ImGui::GetIO().KeyShift);
    ImGui::DestroyContext(ctx);
}

// xdotool's Ctrl+Shift+V split over two frames by a slow one: the modifiers went down in the first,
// the V and every release in the second. The frame with V down still has Ctrl and Shift held.
TEST(ImguiInput, ChordSplitOverFramesKeepsItsModifiersWithTheKey) {
    ImGuiContext* ctx = ImGui::CreateContext();
    Imgui_Input_Queue queue;
    imgui_input_push(queue, key(SDL_KEYDOWN, CTRL, KMOD_LCTRL));
    imgui_input_push(queue, key(SDL_KEYDOWN, SHIFT, KMOD_LCTRL | KMOD_LSHIFT));
    imgui_input_frame(queue);
    imgui_input_push(queue, key(SDL_KEYDOWN, V, KMOD_LCTRL | KMOD_LSHIFT));
    imgui_input_push(queue, key(SDL_KEYUP, V, KMOD_LCTRL | KMOD_LSHIFT));
    imgui_input_push(queue, key(SDL_KEYUP, SHIFT, KMOD_LCTRL));
    imgui_input_push(queue, key(SDL_KEYUP, CTRL, KMOD_NONE));
    imgui_input_frame(queue);
    EXPECT_TRUE(ImGui::GetIO().KeyCtrl);
    EXPECT_TRUE(ImGui::GetIO().KeyShift);
    imgui_input_frame(queue);
    EXPECT_FALSE(ImGui::GetIO().KeyCtrl);
    EXPECT_FALSE(ImGui::GetIO().KeyShift);
    EXPECT_TRUE(queue.pending.empty());
    ImGui::DestroyContext(ctx);
}

// The mouse the UI library sees is the one the events left, not the device's state now: a press
// held back to the next frame is not yet down, and the pointer is where the press happened.
TEST(ImguiInput, MouseFollowsTheEventsGiven) {
    ImGuiContext* ctx = ImGui::CreateContext();
    Imgui_Input_Queue queue;
    for (const SDL_Event& e : {motion(10, 20), button(SDL_MOUSEBUTTONDOWN, 10, 20), button(SDL_MOUSEBUTTONUP, 10, 20),
                               motion(300, 40), button(SDL_MOUSEBUTTONDOWN, 300, 40)})
        imgui_input_push(queue, e);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(300, 40);  // what the backend read from the device
    io.MouseDown[0] = true;
    imgui_input_frame(queue);
    EXPECT_TRUE(io.MouseDown[0]);
    EXPECT_EQ(io.MousePos.x, 10);
    EXPECT_EQ(io.MousePos.y, 20);
    imgui_input_frame(queue);
    EXPECT_FALSE(io.MouseDown[0]);
    EXPECT_EQ(io.MousePos.x, 10);
    imgui_input_frame(queue);
    EXPECT_TRUE(io.MouseDown[0]);
    EXPECT_EQ(io.MousePos.x, 300);
    ImGui::DestroyContext(ctx);
}

int g_wakes = 0;
void count_wake() { g_wakes++; }

// A loop that sleeps until its next event still draws what waits: the queue posts a wake.
TEST(ImguiInput, WaitingInputPostsAWake) {
    wake_take();
    wake_set_handler(count_wake);
    Imgui_Input_Queue queue;
    imgui_input_push(queue, key(SDL_KEYDOWN, V));
    imgui_input_push(queue, key(SDL_KEYUP, V));
    EXPECT_TRUE(imgui_input_frame(queue));
    EXPECT_EQ(g_wakes, 1);
    EXPECT_EQ(wake_take(), uint32_t(Wake_Change));
    EXPECT_FALSE(imgui_input_frame(queue));
    EXPECT_EQ(g_wakes, 1);  // nothing waits: no wake
    EXPECT_EQ(wake_take(), 0u);
    wake_set_handler(nullptr);
}

}  // namespace
}  // namespace vantle
