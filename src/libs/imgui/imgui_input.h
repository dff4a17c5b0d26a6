// Keyboard events for ImGui 1.86, which has no input queue: a key pressed and released within one
// frame would never be seen as down, so such a release (and whatever follows it for the same key)
// is held back to the next frame. Modifiers are taken from each event, not from SDL's current state.
#pragma once
#include <SDL.h>

#include <vector>

namespace vantle {

struct Imgui_Input_Hold {
    std::vector<SDL_Event> held;        // key events for the next frame, in arrival order
    std::vector<SDL_Scancode> pressed;  // keys that went down in this frame
};

// The UI backend's event procedure (ImGui_ImplSDL2_ProcessEvent).
using Imgui_Event_Sink = bool (*)(const SDL_Event* event);

// At the start of a frame: the held events go to the sink first, through the same rule.
void imgui_input_begin_frame(Imgui_Input_Hold& hold, Imgui_Event_Sink sink);
// One event from SDL: given to the sink now, or held for the next frame.
void imgui_input_event(Imgui_Input_Hold& hold, const SDL_Event& event, Imgui_Event_Sink sink);

}  // namespace vantle
