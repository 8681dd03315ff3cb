// The eleven game keys, read once per frame into a word of held keys and a
// word of keys newly pressed since the previous poll. The main loop polls;
// scenes, menus and the message window read keysPressed.
#pragma once

#include <cstdint>

#include "app/shell.h"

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

// Keyboard scan codes of the keyboard state.
constexpr uint8_t DIK_ESCAPE = 0x01;
constexpr uint8_t DIK_Z = 0x2C;
constexpr uint8_t DIK_X = 0x2D;
constexpr uint8_t DIK_C = 0x2E;
constexpr uint8_t DIK_V = 0x2F;
constexpr uint8_t DIK_SPACE = 0x39;
constexpr uint8_t DIK_F1 = 0x3B;
constexpr uint8_t DIK_F2 = 0x3C;
constexpr uint8_t DIK_UP = 0xC8;
constexpr uint8_t DIK_LEFT = 0xCB;
constexpr uint8_t DIK_RIGHT = 0xCD;
constexpr uint8_t DIK_DOWN = 0xD0;

// Scan code of each key bit, bit 0 first.
constexpr int KEY_COUNT = 11;
constexpr uint8_t KEY_SCAN_CODES[KEY_COUNT] = {
    DIK_LEFT, DIK_RIGHT, DIK_UP, DIK_DOWN, DIK_Z, DIK_X, DIK_C, DIK_V, DIK_SPACE, DIK_F1, DIK_F2};

// The game keys held in a keyboard state, one bit each.
uint16_t gameKeys(const uint8_t state[256]);

extern uint16_t keysHeld;
extern uint16_t keysPressed;

// False when the keyboard cannot be had; the window has then been destroyed.
bool initKeyboard(WindowHandle window);
void pollKeyboard(uint16_t* held, uint16_t* pressed);
