// Same-frame key releases are held to the next frame with every key event after them, in order;
// other events and earlier keys pass at once; modifier flags follow each event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imgui.h"
#include "libs/imgui/imgui_input.h"

namespace vantle {
namespace {

std::vector<std::string> g_seen;

bool record(const SDL_Event* e) {
    if (e->type == SDL_KEYDOWN || e->type == SDL_KEYUP) {
        g_seen.push_back(std::string(e->type == SDL_KEYDOWN ? "down " : "up ") +
                         SDL_GetScancodeName(e->key.keysym.scancode));
    } else {
        g_seen.push_back("other");
    }
    return true;
}

SDL_Event key(Uint32 type, SDL_Scancode code, Uint16 mod = KMOD_NONE) {
    SDL_Event e = {};
    e.type = type;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    return e;
}

using Frames = std::vector<std::vector<SDL_Event>>;

// Feeds each frame's events and returns what the UI library saw, frame by frame.
std::vector<std::vector<std::string>> run(const Frames& frames) {
    Imgui_Input_Hold hold;
    std::vector<std::vector<std::string>> out;
    for (const auto& events : frames) {
        g_seen.clear();
        imgui_input_begin_frame(hold, record);
        for (const SDL_Event& e : events) imgui_input_event(hold, e, record);
        out.push_back(g_seen);
    }
    return out;
}

TEST(ImguiInput, SpreadsQuickTapsOverFrames) {
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    const SDL_Scancode V = SDL_SCANCODE_V, K = SDL_SCANCODE_K;
    struct Row {
        const char* name;
        Frames frames;
        std::vector<std::vector<std::string>> seen;
    } rows[] = {
        {"press_and_release_in_separate_frames",
         {{key(SDL_KEYDOWN, V)}, {key(SDL_KEYUP, V)}},
         {{"down V"}, {"up V"}}},
        {"tap_within_one_frame",
         {{key(SDL_KEYDOWN, V), key(SDL_KEYUP, V)}, {}},
         {{"down V"}, {"up V"}}},
        {"double_tap_within_one_frame_spreads_over_three",
         {{key(SDL_KEYDOWN, K), key(SDL_KEYUP, K), key(SDL_KEYDOWN, K), key(SDL_KEYUP, K)}, {}, {}},
         {{"down K"}, {"up K", "down K"}, {"up K"}}},
        {"other_keys_before_a_held_release_and_other_events_pass_at_once",
         {{key(SDL_KEYDOWN, K), key(SDL_KEYDOWN, V), key(SDL_KEYUP, V), motion}, {key(SDL_KEYUP, K)}},
         {{"down K", "down V", "other"}, {"up V", "up K"}}},
        {"keys_after_a_held_release_keep_their_order",
         {{key(SDL_KEYDOWN, V), key(SDL_KEYUP, V), motion, key(SDL_KEYDOWN, K)}, {key(SDL_KEYUP, K)}, {}},
         {{"down V", "other"}, {"up V", "down K"}, {"up K"}}},
        {"modifiers_pressed_a_frame_earlier_stay_down_with_the_key",
         {{key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL), key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT)},
          {key(SDL_KEYDOWN, V), key(SDL_KEYUP, V), key(SDL_KEYUP, SDL_SCANCODE_LSHIFT),
           key(SDL_KEYUP, SDL_SCANCODE_LCTRL)},
          {}},
         {{"down Left Ctrl", "down Left Shift"}, {"down V"}, {"up V", "up Left Shift", "up Left Ctrl"}}},
        {"chord_ctrl_v",
         {{key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL), key(SDL_KEYDOWN, V), key(SDL_KEYUP, V),
           key(SDL_KEYUP, SDL_SCANCODE_LCTRL)},
          {}},
         {{"down Left Ctrl", "down V"}, {"up V", "up Left Ctrl"}}},
        {"key_repeat_then_release_next_frame",
         {{key(SDL_KEYDOWN, V), key(SDL_KEYDOWN, V)}, {key(SDL_KEYUP, V)}},
         {{"down V", "down V"}, {"up V"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run(row.frames), row.seen);
    }
}

TEST(ImguiInput, ModifierFlagsFollowTheEventNotTheCurrentState) {
    ImGuiContext* ctx = ImGui::CreateContext();
    Imgui_Input_Hold hold;
    g_seen.clear();
    imgui_input_begin_frame(hold, record);
    imgui_input_event(hold, key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL), record);
    imgui_input_event(hold, key(SDL_KEYDOWN, SDL_SCANCODE_V, KMOD_LCTRL | KMOD_LSHIFT), record);
    imgui_input_event(hold, key(SDL_KEYUP, SDL_SCANCODE_V, KMOD_LCTRL | KMOD_LSHIFT), record);
    imgui_input_event(hold, key(SDL_KEYUP, SDL_SCANCODE_LCTRL, KMOD_NONE), record);
    // In this frame the UI library sees Ctrl+Shift still held.
    EXPECT_TRUE(ImGui::GetIO().KeyCtrl);
    EXPECT_TRUE(ImGui::GetIO().KeyShift);
    EXPECT_FALSE(ImGui::GetIO().KeyAlt);
    imgui_input_begin_frame(hold, record);
    EXPECT_FALSE(ImGui::GetIO().KeyCtrl);
    EXPECT_FALSE(ImGui::GetIO().KeyShift);
    ImGui::DestroyContext(ctx);
}

// xdotool's Ctrl+Shift+V split over two frames by a slow one: the modifiers went down in the first,
// the V and every release in the second. The frame with V down still has Ctrl and Shift held.
TEST(ImguiInput, ChordSplitOverFramesKeepsItsModifiersWithTheKey) {
    ImGuiContext* ctx = ImGui::CreateContext();
    Imgui_Input_Hold hold;
    g_seen.clear();
    imgui_input_begin_frame(hold, record);
    imgui_input_event(hold, key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL), record);
    imgui_input_event(hold, key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, KMOD_LCTRL | KMOD_LSHIFT), record);
    imgui_input_begin_frame(hold, record);
    imgui_input_event(hold, key(SDL_KEYDOWN, SDL_SCANCODE_V, KMOD_LCTRL | KMOD_LSHIFT), record);
    imgui_input_event(hold, key(SDL_KEYUP, SDL_SCANCODE_V, KMOD_LCTRL | KMOD_LSHIFT), record);
    imgui_input_event(hold, key(SDL_KEYUP, SDL_SCANCODE_LSHIFT, KMOD_LCTRL), record);
    imgui_input_event(hold, key(SDL_KEYUP, SDL_SCANCODE_LCTRL, KMOD_NONE), record);
    EXPECT_TRUE(ImGui::GetIO().KeyCtrl);
    EXPECT_TRUE(ImGui::GetIO().KeyShift);
    imgui_input_begin_frame(hold, record);
    EXPECT_FALSE(ImGui::GetIO().KeyCtrl);
    EXPECT_FALSE(ImGui::GetIO().KeyShift);
    EXPECT_TRUE(hold.held.empty());
    ImGui::DestroyContext(ctx);
}

}  // namespace
}  // namespace vantle
