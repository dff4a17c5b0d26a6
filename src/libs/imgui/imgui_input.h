// Input for ImGui 1.86, which has no input queue: it reads the keyboard and mouse as one state per
// frame. Events that SDL delivers faster than frames are drawn (a tap, a chord, a click pair, text
// typed by a tool) would be merged, lost or read with the wrong modifiers, so every input event
// waits in one queue, in arrival order, and each frame takes from its front only as many as the
// frame can show faithfully:
// - a key or mouse button changes at most once per frame (a tap's release waits for the next one);
//   a key that only typed text (a letter with no Ctrl, Alt or Super) may come and go in one frame;
// - at most one key press that acts (not text) per frame, and no text after it in that frame (a text
//   field inserts a frame's characters before it handles its keys);
// - the modifiers never change in a frame after a press or text read with them (Ctrl, Alt and
//   Super for text, all four for a press), so each is read with the modifiers it carried;
// - mouse buttons and the keyboard never act in one frame; a press, release or wheel step is seen
//   where it happened (later movement waits);
// - while keyboard focus moves by code (a field focused for the next frame, Tab), nothing is given:
//   the field would not take keys or text in the frames it is being activated.
// The text a chord types (Ctrl+= types "=") is dropped: shortcuts never type into a field.
// SDL on X11 takes a key's release followed within 2 ms by its next press (automation at full
// speed) for auto-repeat and drops the release; a repeat no keyboard makes (soon after the key's
// press, or after another key's press) is taken as the release and press it was.
// What waits asks for the next frame itself (wake_post: the loop's handler pushes an SDL user
// event), so an idle loop that sleeps on its events still draws it.
#pragma once
#include <SDL.h>

#include <array>
#include <bitset>
#include <deque>
#include <vector>

namespace vantle {

struct Imgui_Input_Queue {
    std::deque<SDL_Event> pending;  // input not yet given to the UI library, in arrival order

    // The input as the UI library has been given it.
    std::bitset<SDL_NUM_SCANCODES> key_down;
    std::bitset<SDL_NUM_SCANCODES> text_key;  // down, and that press only typed text
    std::array<Uint32, SDL_NUM_SCANCODES> press_ms{};  // SDL time of each key's last press (as queued)
    SDL_Scancode last_press = SDL_SCANCODE_UNKNOWN;    // the key of the last press queued, repeats too
    Uint16 mods = 0;                          // KMOD_SHIFT/CTRL/ALT/GUI bits of the last key event
    bool mouse_down[3] = {};                  // left, right, middle (ImGui's order)
    bool mouse_pos_known = false;             // false until a motion, and after the pointer left
    int mouse_x = 0, mouse_y = 0;
    int settle_frames = 0;  // frames given nothing in a row while keyboard focus moved
};

// A press or release of a modifier key (Ctrl, Shift, Alt, Super, AltGr): it changes nothing shown
// until a key or click is read with it.
bool imgui_input_is_modifier_event(const SDL_Event& event);

// Takes an event from SDL: input and focus events join the queue, others are ignored.
void imgui_input_push(Imgui_Input_Queue& queue, const SDL_Event& event);

// The events the next frame may show, taken from the front of the queue in order (a chord's text
// is taken and left out). Updates the queue's record of what the UI library was given.
std::vector<SDL_Event> imgui_input_take_frame(Imgui_Input_Queue& queue);

// Once per frame, after the platform backend's NewFrame and before ImGui::NewFrame: gives the UI
// library this frame's events (keys, modifiers, text, wheel, focus) and the mouse as the events
// left it (the backend's reading is the device's state now, ahead of what waits). Returns true when
// input still waits; it has then posted a wake for the next frame.
bool imgui_input_frame(Imgui_Input_Queue& queue);

// The program is moving keyboard focus by code in the next frame (a text field focused through
// SetKeyboardFocusHere when that frame draws it): give that frame nothing. UI thread.
void imgui_input_hold_for_focus();

}  // namespace vantle
