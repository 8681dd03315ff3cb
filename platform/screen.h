// The frame the platform shows: 640x480 pixels of 8-bit indices into a
// palette of 256 entries. The game's display composes it; the back ends
// present, capture and save it.
#pragma once

#include <array>
#include <cstdint>

struct PaletteEntry {
    uint8_t red, green, blue, flags;
};

constexpr int32_t SCREEN_WIDTH = 640;
constexpr int32_t SCREEN_HEIGHT = 480;
constexpr int PALETTE_SIZE = 256;
using ScreenPalette = std::array<PaletteEntry, PALETTE_SIZE>;
