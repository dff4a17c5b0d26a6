// The key hold-back between SDL and ImGui 1.86: a key pressed and released within one frame (a
// quick tap, every xdotool key) is seen pressed in one frame and released in the next, with the
// modifiers as they were at the time of each key.
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <vector>

#include "app.h"

namespace vantle {
namespace {

SDL_Event key_event(bool down, SDL_Scancode sc) {
    SDL_Event e = {};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    return e;
}

struct Frame_Seen {
    bool v_pressed = false, v_down = false, ctrl = false, shift = false;
};

class KeyHoldback : public ::testing::Test {
protected:
    ImGuiContext* ctx = nullptr;
    std::unique_ptr<App> app = std::make_unique<App>();

    void SetUp() override {
        ctx = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(640, 480);
        io.DeltaTime = 1.0f / 60.0f;
        io.KeyMap[ImGuiKey_V] = SDL_SCANCODE_V;
        io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    void TearDown() override { ImGui::DestroyContext(ctx); }

    // One frame: held-back changes first, then the events of this frame, then NewFrame.
    Frame_Seen frame(const std::vector<SDL_Event>& events) {
        app_begin_event_frame(*app);
        for (const SDL_Event& e : events) app_feed_event(*app, e);
        ImGui::NewFrame();
        Frame_Seen seen;
        const ImGuiIO& io = ImGui::GetIO();
        seen.v_pressed = ImGui::IsKeyPressed(SDL_SCANCODE_V, false);
        seen.v_down = ImGui::IsKeyDown(SDL_SCANCODE_V);
        seen.ctrl = io.KeyCtrl;
        seen.shift = io.KeyShift;
        ImGui::EndFrame();
        return seen;
    }
};

TEST_F(KeyHoldback, TapWithinOneFrameIsPressedThenReleased) {
    const Frame_Seen f1 = frame({key_event(true, SDL_SCANCODE_V), key_event(false, SDL_SCANCODE_V)});
    EXPECT_TRUE(f1.v_pressed);
    EXPECT_TRUE(f1.v_down);
    const Frame_Seen f2 = frame({});
    EXPECT_FALSE(f2.v_down);
    EXPECT_FALSE(f2.v_pressed);
}

TEST_F(KeyHoldback, ChordWithinOneFrameKeepsItsModifiers) {
    // xdotool key ctrl+shift+v: everything arrives before the next frame.
    const Frame_Seen f1 = frame({key_event(true, SDL_SCANCODE_LCTRL), key_event(true, SDL_SCANCODE_LSHIFT),
                                 key_event(true, SDL_SCANCODE_V), key_event(false, SDL_SCANCODE_V),
                                 key_event(false, SDL_SCANCODE_LSHIFT), key_event(false, SDL_SCANCODE_LCTRL)});
    EXPECT_TRUE(f1.v_pressed);
    EXPECT_TRUE(f1.ctrl);
    EXPECT_TRUE(f1.shift);
    const Frame_Seen f2 = frame({});
    EXPECT_FALSE(f2.v_down);
    EXPECT_FALSE(f2.ctrl);
    EXPECT_FALSE(f2.shift);
}

TEST_F(KeyHoldback, TwoTapsInOneFrameAreTwoPresses) {
    const Frame_Seen f1 = frame({key_event(true, SDL_SCANCODE_V), key_event(false, SDL_SCANCODE_V),
                                 key_event(true, SDL_SCANCODE_V), key_event(false, SDL_SCANCODE_V)});
    const Frame_Seen f2 = frame({});
    const Frame_Seen f3 = frame({});
    const Frame_Seen f4 = frame({});
    EXPECT_TRUE(f1.v_pressed);
    EXPECT_FALSE(f2.v_down);
    EXPECT_TRUE(f3.v_pressed);
    EXPECT_FALSE(f4.v_down);
}

TEST_F(KeyHoldback, HeldKeyAndRepeatsPassStraightThrough) {
    SDL_Event repeat = key_event(true, SDL_SCANCODE_V);
    repeat.key.repeat = 1;
    EXPECT_TRUE(frame({key_event(true, SDL_SCANCODE_V)}).v_pressed);
    const Frame_Seen f2 = frame({repeat, repeat});
    EXPECT_TRUE(f2.v_down);
    const Frame_Seen f3 = frame({key_event(false, SDL_SCANCODE_V)});
    EXPECT_FALSE(f3.v_down);  // a release in a later frame is not held back
}

TEST_F(KeyHoldback, OtherEventsAreNotHeld) {
    SDL_Event text = {};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "a");
    frame({key_event(true, SDL_SCANCODE_A), text, key_event(false, SDL_SCANCODE_A)});
    EXPECT_EQ(app->key_holdback.held.size(), 1u);  // only the release of A waits
}

}  // namespace
}  // namespace vantle
