// The one place SDL events reach the UI library. ImGui 1.86 has no input queue: a key pressed and
// released within one frame never shows as down, so every key may change state at most once per
// frame here, and further changes of that key wait for the next frame, in their order.
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include "app.h"

namespace vantle {

namespace {

bool _is_key_event(const SDL_Event& e) { return e.type == SDL_KEYDOWN || e.type == SDL_KEYUP; }

bool _has_held_key(const Key_Holdback& k, int scancode) {
    for (const SDL_Event& e : k.held)
        if (e.key.keysym.scancode == scancode) return true;
    return false;
}

// The backend reads the modifiers from SDL_GetModState(), which is already the state after every
// pending event; derive them from the keys the UI library sees down instead.
void _sync_modifiers() {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = io.KeysDown[SDL_SCANCODE_LCTRL] || io.KeysDown[SDL_SCANCODE_RCTRL];
    io.KeyShift = io.KeysDown[SDL_SCANCODE_LSHIFT] || io.KeysDown[SDL_SCANCODE_RSHIFT];
    io.KeyAlt = io.KeysDown[SDL_SCANCODE_LALT] || io.KeysDown[SDL_SCANCODE_RALT];
    io.KeySuper = io.KeysDown[SDL_SCANCODE_LGUI] || io.KeysDown[SDL_SCANCODE_RGUI];
}

void _feed_key(Key_Holdback& k, const SDL_Event& e) {
    const int sc = e.key.keysym.scancode;
    if (sc < 0 || sc >= (int)(sizeof k.changed)) return;
    ImGuiIO& io = ImGui::GetIO();
    const bool down = e.type == SDL_KEYDOWN;
    const bool is_change = io.KeysDown[sc] != down;
    if (_has_held_key(k, sc) || (is_change && k.changed[sc])) {
        k.held.push_back(e);
        return;
    }
    ImGui_ImplSDL2_ProcessEvent(&e);
    if (is_change) k.changed[sc] = true;
    _sync_modifiers();
}

}  // namespace

void app_begin_event_frame(App& app) {
    Key_Holdback& k = app.key_holdback;
    for (bool& c : k.changed) c = false;
    std::vector<SDL_Event> replay;
    replay.swap(k.held);
    for (const SDL_Event& e : replay) _feed_key(k, e);
}

void app_feed_event(App& app, const SDL_Event& event) {
    if (_is_key_event(event)) {
        _feed_key(app.key_holdback, event);
        return;
    }
    ImGui_ImplSDL2_ProcessEvent(&event);
}

}  // namespace vantle
