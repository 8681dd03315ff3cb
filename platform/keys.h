// The keyboard the platform reads: the 256-byte state indexed by scan code,
// and the keys it reads for the game with the names key scripts give them.
#pragma once

#include <cstdint>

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
constexpr uint8_t DIK_S = 0x1F;
constexpr uint8_t DIK_H = 0x23;
constexpr uint8_t DIK_PRIOR = 0xC9;  // Page Up
constexpr uint8_t DIK_NEXT = 0xD1;   // Page Down

struct KeyName {
    const char* name;
    uint8_t code;
};

// The eleven keys of play, in the order of the game's key bits, then Escape.
constexpr int PLAY_KEY_COUNT = 11;
constexpr KeyName KEY_NAMES[PLAY_KEY_COUNT + 1] = {
    {"LEFT", DIK_LEFT},   {"RIGHT", DIK_RIGHT}, {"UP", DIK_UP}, {"DOWN", DIK_DOWN},
    {"Z", DIK_Z},         {"X", DIK_X},         {"C", DIK_C},   {"V", DIK_V},
    {"SPACE", DIK_SPACE}, {"F1", DIK_F1},       {"F2", DIK_F2}, {"ESC", DIK_ESCAPE},
};

// The keys of play held in a keyboard state, bit n for KEY_NAMES[n].
constexpr uint16_t playKeys(const uint8_t state[256]) {
    uint16_t keys = 0;
    for (int bit = 0; bit < PLAY_KEY_COUNT; ++bit) {
        if (state[KEY_NAMES[bit].code] != 0) {
            keys |= uint16_t(1u << bit);
        }
    }
    return keys;
}

// The keys beside play that key scripts name: the history (Page Up, Page
// Down), the key overlay (H) and reading aloud (S). The game never reads them.
constexpr int EXTRA_KEY_COUNT = 4;
constexpr KeyName EXTRA_KEY_NAMES[EXTRA_KEY_COUNT] = {
    {"PGUP", DIK_PRIOR}, {"PGDN", DIK_NEXT}, {"H", DIK_H}, {"S", DIK_S}};

// The keys a recording writes: the keys of play in bits 0-10, then the
// extra keys in bits 11 on, in the order of EXTRA_KEY_NAMES.
constexpr uint16_t scriptKeys(const uint8_t state[256]) {
    uint16_t keys = playKeys(state);
    for (int i = 0; i < EXTRA_KEY_COUNT; ++i) {
        if (state[EXTRA_KEY_NAMES[i].code] != 0) {
            keys |= uint16_t(1u << (PLAY_KEY_COUNT + i));
        }
    }
    return keys;
}
