#include <deque>

#include "platform/keys.h"
#include "platform/pads/pads.h"
#include "platform/sdl/parts.h"

namespace sdlWindow {

namespace {

// Inputs beside the game's keys, followed from their events: Return and the
// keypad's Enter (not with Alt, which switches the screen) and the left
// button stand for Space, the right button for F1, and each notch of the
// wheel presses Up or Down for one read (Page Up, turned up at a page end); Tab holds fast-forward.
// All go up when the window loses the focus.
struct ExtraInputs {
    bool returnKey = false;
    bool enterKey = false;
    bool leftButton = false;
    bool rightButton = false;
    bool tab = false;
    std::deque<uint8_t> notches;  // Up or Down, one read each
    bool notchDown = false;       // the last read pressed a notch's key
};
ExtraInputs extra;
bool pageEnd = false;
constexpr size_t MAX_WAITING_NOTCHES = 3;

}  // namespace

void holdEnterKey(SDL_Scancode code, bool down) {
    (code == SDL_SCANCODE_RETURN ? extra.returnKey : extra.enterKey) = down;
}

void holdTab(bool down) {
    extra.tab = down;
}

void translateButton(const SDL_MouseButtonEvent& button) {
    const bool down = button.type == SDL_MOUSEBUTTONDOWN;
    if (button.button == SDL_BUTTON_LEFT) {
        extra.leftButton = down;
    } else if (button.button == SDL_BUTTON_RIGHT) {
        extra.rightButton = down;
    }
}

void translateWheel(const SDL_MouseWheelEvent& wheel) {
    int notches = wheel.y;
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        notches = -notches;
    }
    for (; notches != 0 && extra.notches.size() < MAX_WAITING_NOTCHES;
         notches += notches > 0 ? -1 : 1) {
        extra.notches.push_back(notches > 0 ? (pageEnd ? DIK_PRIOR : DIK_UP) : DIK_DOWN);
    }
}

void wheelAtPageEnd(bool waiting) {
    pageEnd = waiting;
}

void letGoOfExtraInputs() {
    extra = ExtraInputs{};
}

// Adds the keys that the inputs beside the keyboard stand for.
void addExtraKeys(uint8_t state[256]) {
    if (extra.returnKey || extra.enterKey || extra.leftButton) {
        state[DIK_SPACE] = 0x80;
    }
    if (extra.rightButton) {
        state[DIK_F1] = 0x80;
    }
    // A notch is one read down, then one up, so that the next is pressed anew.
    if (extra.notchDown) {
        extra.notchDown = false;
    } else if (!extra.notches.empty()) {
        state[extra.notches.front()] = 0x80;
        extra.notches.pop_front();
        extra.notchDown = true;
    }
}

bool fastForwardHeld() {
    return extra.tab || padsHoldFastForward();
}

}  // namespace sdlWindow
