// Holding back same-frame key releases for ImGui 1.86 and setting its modifier flags per event.
#include "libs/imgui/imgui_input.h"

#include <algorithm>

#include "imgui.h"

namespace vantle {

namespace {

bool _is_key_event(const SDL_Event& event) { return event.type == SDL_KEYDOWN || event.type == SDL_KEYUP; }

bool _contains(const std::vector<SDL_Scancode>& keys, SDL_Scancode key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool _has_held(const Imgui_Input_Hold& hold, SDL_Scancode key) {
    return std::any_of(hold.held.begin(), hold.held.end(),
                       [key](const SDL_Event& e) { return e.key.keysym.scancode == key; });
}

// The 1.86 backend reads SDL_GetModState(), which already reflects every event SDL has queued;
// the event's own modifier field is the state at that key press.
void _apply_modifiers(const SDL_Event& event) {
    if (!ImGui::GetCurrentContext()) return;
    ImGuiIO& io = ImGui::GetIO();
    const Uint16 mod = event.key.keysym.mod;
    io.KeyShift = (mod & KMOD_SHIFT) != 0;
    io.KeyCtrl = (mod & KMOD_CTRL) != 0;
    io.KeyAlt = (mod & KMOD_ALT) != 0;
    io.KeySuper = (mod & KMOD_GUI) != 0;
}

}  // namespace

void imgui_input_begin_frame(Imgui_Input_Hold& hold, Imgui_Event_Sink sink) {
    hold.pressed.clear();
    std::vector<SDL_Event> replay;
    replay.swap(hold.held);
    for (const SDL_Event& event : replay) imgui_input_event(hold, event, sink);
}

void imgui_input_event(Imgui_Input_Hold& hold, const SDL_Event& event, Imgui_Event_Sink sink) {
    if (!_is_key_event(event)) {
        sink(&event);
        return;
    }
    const SDL_Scancode key = event.key.keysym.scancode;
    const bool release_too_soon = event.type == SDL_KEYUP && _contains(hold.pressed, key);
    if (release_too_soon || _has_held(hold, key)) {
        hold.held.push_back(event);
        return;
    }
    if (event.type == SDL_KEYDOWN && !_contains(hold.pressed, key)) hold.pressed.push_back(key);
    sink(&event);
    _apply_modifiers(event);
}

}  // namespace vantle
