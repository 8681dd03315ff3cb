// The eleven game keys, read once per frame into a word of held keys and a
// word of keys newly pressed since the previous poll. The main loop polls;
// scenes, menus and the message window read keysPressed.
#pragma once

#include <cstdint>

#include "platform/keys.h"
#include "platform/platform.h"

constexpr uint16_t KEY_LEFT = 0x0001;
constexpr uint16_t KEY_RIGHT = 0x0002;
constexpr uint16_t KEY_UP = 0x0004;
constexpr uint16_t KEY_DOWN = 0x0008;
constexpr uint16_t KEY_Z = 0x0010;
constexpr uint16_t KEY_X = 0x0020;
constexpr uint16_t KEY_C = 0x0040;
constexpr uint16_t KEY_V = 0x0080;
constexpr uint16_t KEY_SPACE = 0x0100;
constexpr uint16_t KEY_F1 = 0x0200;
constexpr uint16_t KEY_F2 = 0x0400;

// Scan code of each key bit, bit 0 first: the platform's keys of play.
constexpr int KEY_COUNT = PLAY_KEY_COUNT;
constexpr uint8_t KEY_SCAN_CODES[KEY_COUNT] = {
    DIK_LEFT, DIK_RIGHT, DIK_UP, DIK_DOWN, DIK_Z, DIK_X, DIK_C, DIK_V, DIK_SPACE, DIK_F1, DIK_F2};
constexpr bool keyBitsAreThePlatformsKeys() {
    for (int bit = 0; bit < KEY_COUNT; ++bit) {
        if (KEY_NAMES[bit].code != KEY_SCAN_CODES[bit]) {
            return false;
        }
    }
    return true;
}
static_assert(keyBitsAreThePlatformsKeys());

// The game keys held in a keyboard state, one bit each.
constexpr uint16_t gameKeys(const uint8_t state[256]) {
    return playKeys(state);
}

extern uint16_t keysHeld;
extern uint16_t keysPressed;

// What a keyboard that cannot be had does: the shell wires destroyWindow
// here at start-up, so the game ends.
extern void (*keyboardFailed)(WindowHandle window);

// False when the keyboard cannot be had; keyboardFailed(window) has run.
bool initKeyboard(WindowHandle window);
void pollKeyboard(uint16_t* held, uint16_t* pressed);
