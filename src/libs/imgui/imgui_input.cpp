// The input queue for ImGui 1.86 (see imgui_input.h for the rules a frame's share follows).
#include "libs/imgui/imgui_input.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "wake.h"

namespace vantle {

namespace {

constexpr Uint16 _mod_bits = KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_GUI;
// The modifiers a text field reads typed characters with (Ctrl without Alt drops them).
constexpr Uint16 _text_mod_bits = KMOD_CTRL | KMOD_ALT | KMOD_GUI;
// Keyboards repeat a held key after 100 ms at the soonest (250 ms and more by default).
constexpr Uint32 _repeat_min_ms = 50;
// Focus moved by code settles in two frames; a third is slack, never a stall.
constexpr int _settle_frames_max = 3;

bool g_hold_for_focus = false;

// What this frame has shown so far.
struct _Frame {
    std::bitset<SDL_NUM_SCANCODES> changed;    // keys whose state the frame will show as changed
    std::bitset<SDL_NUM_SCANCODES> went_down;  // keys pressed in this frame
    Uint16 locked_mods = 0;                    // modifier bits that may not change any more
    bool acting_press = false;                 // a key press that is not just text
    bool keyboard = false;                     // a key press or text acted
    bool button_changed[3] = {};
    bool mouse = false;  // a mouse button changed
    bool pos_locked = false;
    int lock_x = 0, lock_y = 0;
};

enum class _Fate { Give, Drop, Wait };

bool _is_modifier_key(SDL_Scancode key) {
    return (key >= SDL_SCANCODE_LCTRL && key <= SDL_SCANCODE_RGUI) || key == SDL_SCANCODE_MODE;
}

// The text a chord types: ImGui's own test for characters a field ignores, plus Super.
bool _is_chord(Uint16 mods) { return ((mods & KMOD_CTRL) && !(mods & KMOD_ALT)) || (mods & KMOD_GUI); }

int _button_index(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

bool _moves_locked_pointer(const _Frame& f, int x, int y) { return f.pos_locked && (x != f.lock_x || y != f.lock_y); }

void _lock_pointer(Imgui_Input_Queue& q, _Frame& f, int x, int y) {
    q.mouse_x = f.lock_x = x;
    q.mouse_y = f.lock_y = y;
    q.mouse_pos_known = f.pos_locked = true;
}

_Fate _schedule_key(Imgui_Input_Queue& q, _Frame& f, const SDL_KeyboardEvent& e, const SDL_Event* next) {
    const SDL_Scancode key = e.keysym.scancode;
    if (key < 0 || key >= SDL_NUM_SCANCODES) return _Fate::Drop;
    const Uint16 mods = e.keysym.mod & _mod_bits;
    if ((mods ^ q.mods) & f.locked_mods) return _Fate::Wait;
    const bool down = e.type == SDL_KEYDOWN;
    if (_is_modifier_key(key) || q.key_down[key] == down) {
        // A modifier acts only through the flags; a repeat or a stray release changes nothing.
        q.key_down[key] = down;
        q.mods = mods;
        return _Fate::Give;
    }
    if (down) {
        // A key whose press only types (its text follows it) need not be seen down: a letter typed
        // at full speed costs no frame. Space also activates a focused button, so it counts as a press.
        const bool text_only = !(mods & _text_mod_bits) && key != SDL_SCANCODE_SPACE && next &&
                               next->type == SDL_TEXTINPUT;
        if (!text_only) {
            if (f.changed[key] || f.acting_press || f.mouse) return _Fate::Wait;
            f.changed[key] = true;
            f.acting_press = f.keyboard = true;
            f.locked_mods = _mod_bits;
        }
        q.text_key[key] = text_only;
        f.went_down[key] = true;
    } else {
        if (f.went_down[key] && !q.text_key[key]) return _Fate::Wait;  // a tap: the frame shows the press
        if (!f.went_down[key]) f.changed[key] = true;
        q.text_key[key] = false;
    }
    q.key_down[key] = down;
    q.mods = mods;
    return _Fate::Give;
}

_Fate _schedule_button(Imgui_Input_Queue& q, _Frame& f, const SDL_MouseButtonEvent& e) {
    const int b = _button_index(e.button);
    if (b < 0) return _Fate::Drop;
    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
    if (_moves_locked_pointer(f, e.x, e.y)) return _Fate::Wait;
    if (q.mouse_down[b] != down) {
        if (f.button_changed[b] || f.keyboard) return _Fate::Wait;
        q.mouse_down[b] = down;
        f.button_changed[b] = f.mouse = true;
    }
    _lock_pointer(q, f, e.x, e.y);
    return _Fate::Give;
}

// Decides one event; Give and Drop take it from the queue and record it, Wait ends the frame.
_Fate _schedule(Imgui_Input_Queue& q, _Frame& f, const SDL_Event& e, const SDL_Event* next) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: return _schedule_key(q, f, e.key, next);
        case SDL_TEXTINPUT:
            if (_is_chord(q.mods)) return _Fate::Drop;
            if (f.acting_press || f.mouse) return _Fate::Wait;
            f.keyboard = true;
            f.locked_mods |= _text_mod_bits;
            return _Fate::Give;
        case SDL_MOUSEMOTION:
            if (_moves_locked_pointer(f, e.motion.x, e.motion.y)) return _Fate::Wait;
            q.mouse_x = e.motion.x;
            q.mouse_y = e.motion.y;
            q.mouse_pos_known = true;
            return _Fate::Give;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return _schedule_button(q, f, e.button);
        case SDL_MOUSEWHEEL:
            if (_moves_locked_pointer(f, e.wheel.mouseX, e.wheel.mouseY)) return _Fate::Wait;
            _lock_pointer(q, f, e.wheel.mouseX, e.wheel.mouseY);
            return _Fate::Give;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_LEAVE) q.mouse_pos_known = false;
            return _Fate::Give;
        default: return _Fate::Drop;
    }
}

void _set_mods(ImGuiIO& io, Uint16 mod) {
    io.KeyShift = (mod & KMOD_SHIFT) != 0;
    io.KeyCtrl = (mod & KMOD_CTRL) != 0;
    io.KeyAlt = (mod & KMOD_ALT) != 0;
    io.KeySuper = (mod & KMOD_GUI) != 0;
}

// What the 1.86 SDL backend does with the event, with the event's own modifiers.
void _give(ImGuiIO& io, const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            io.KeysDown[e.key.keysym.scancode] = e.type == SDL_KEYDOWN;
            _set_mods(io, e.key.keysym.mod);
            break;
        case SDL_TEXTINPUT: io.AddInputCharactersUTF8(e.text.text); break;
        case SDL_MOUSEWHEEL:
            if (e.wheel.x > 0) io.MouseWheelH += 1;
            if (e.wheel.x < 0) io.MouseWheelH -= 1;
            if (e.wheel.y > 0) io.MouseWheel += 1;
            if (e.wheel.y < 0) io.MouseWheel -= 1;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) io.AddFocusEvent(true);
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) io.AddFocusEvent(false);
            break;
        default: break;
    }
}

// Keyboard focus moves in the coming frame: a Tab or SetKeyboardFocusHere of the last frame is
// applied, or an item is activated by code. A text field neither takes keys nor text in the frame
// it is activated this way.
bool _focus_moving() {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g) return false;
    if (g->NavNextActivateId != 0) return true;
    return g->NavMoveSubmitted && (g->NavMoveFlags & (ImGuiNavMoveFlags_Tabbing | ImGuiNavMoveFlags_FocusApi));
}

Uint16 _own_mod(SDL_Scancode key) {
    switch (key) {
        case SDL_SCANCODE_LCTRL: return KMOD_LCTRL;
        case SDL_SCANCODE_RCTRL: return KMOD_RCTRL;
        case SDL_SCANCODE_LSHIFT: return KMOD_LSHIFT;
        case SDL_SCANCODE_RSHIFT: return KMOD_RSHIFT;
        case SDL_SCANCODE_LALT: return KMOD_LALT;
        case SDL_SCANCODE_RALT: return KMOD_RALT;
        case SDL_SCANCODE_LGUI: return KMOD_LGUI;
        case SDL_SCANCODE_RGUI: return KMOD_RGUI;
        default: return 0;
    }
}

// A press SDL reported as a repeat that no keyboard makes: the release it dropped goes back in
// front of it (with the key's own modifier bit cleared). A keyboard repeats only the key pressed
// last (a modifier pressed meanwhile makes the next repeat a press with it, as the user meant),
// and never this soon after its press. SDL's times are when it read the events, not when they
// happened: a slow frame can put a Ctrl+= burst's presses far apart, but Ctrl's press still
// comes between them.
void _push_key(Imgui_Input_Queue& queue, const SDL_Event& event) {
    const SDL_Scancode key = event.key.keysym.scancode;
    if (event.type == SDL_KEYDOWN && key >= 0 && key < SDL_NUM_SCANCODES) {
        const bool other_pressed = queue.last_press != key;
        queue.last_press = key;
        if (event.key.repeat && (other_pressed || event.key.timestamp - queue.press_ms[key] < _repeat_min_ms)) {
            SDL_Event up = event;
            up.type = up.key.type = SDL_KEYUP;
            up.key.state = SDL_RELEASED;
            up.key.repeat = 0;
            up.key.keysym.mod = Uint16(event.key.keysym.mod & ~_own_mod(key));
            queue.pending.push_back(up);
            SDL_Event down = event;
            down.key.repeat = 0;
            queue.pending.push_back(down);
            queue.press_ms[key] = event.key.timestamp;
            return;
        }
        if (!event.key.repeat) queue.press_ms[key] = event.key.timestamp;
    }
    queue.pending.push_back(event);
}

}  // namespace

bool imgui_input_is_modifier_event(const SDL_Event& event) {
    return (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) && _is_modifier_key(event.key.keysym.scancode);
}

void imgui_input_push(Imgui_Input_Queue& queue, const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: _push_key(queue, event); break;
        case SDL_TEXTINPUT:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL: queue.pending.push_back(event); break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_LEAVE || event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                queue.pending.push_back(event);
            break;
        default: break;
    }
}

std::vector<SDL_Event> imgui_input_take_frame(Imgui_Input_Queue& queue) {
    std::vector<SDL_Event> taken;
    _Frame frame;
    while (!queue.pending.empty()) {
        const SDL_Event event = queue.pending.front();
        const SDL_Event* next = queue.pending.size() > 1 ? &queue.pending[1] : nullptr;
        const _Fate fate = _schedule(queue, frame, event, next);
        if (fate == _Fate::Wait) break;
        queue.pending.pop_front();
        if (fate == _Fate::Give) taken.push_back(event);
    }
    return taken;
}

bool imgui_input_frame(Imgui_Input_Queue& queue) {
    const bool hold = !queue.pending.empty() && (g_hold_for_focus || _focus_moving()) &&
                      queue.settle_frames < _settle_frames_max;
    g_hold_for_focus = false;
    std::vector<SDL_Event> events;
    if (hold) {
        queue.settle_frames += 1;
    } else {
        queue.settle_frames = 0;
        events = imgui_input_take_frame(queue);
    }
    if (ImGui::GetCurrentContext()) {
        ImGuiIO& io = ImGui::GetIO();
        for (const SDL_Event& event : events) _give(io, event);
        for (int b = 0; b < 3; b++) io.MouseDown[b] = queue.mouse_down[b];
        if (queue.mouse_pos_known) io.MousePos = ImVec2(float(queue.mouse_x), float(queue.mouse_y));
    }
    const bool waiting = !queue.pending.empty();
    if (waiting) wake_post();
    return waiting;
}

void imgui_input_hold_for_focus() { g_hold_for_focus = true; }

}  // namespace vantle
