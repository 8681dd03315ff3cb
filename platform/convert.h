// The conversion that presents a frame: 8-bit indices through a 256-colour
// palette to 32-bit 0xAARRGGBB pixels.
#pragma once

#include <cstdint>

struct PaletteEntry;

// Converts width x height indices (pitch = width) into out, whose rows are
// outPitch pixels apart.
void convertFrame(const uint8_t* pixels, int width, int height, const PaletteEntry* palette,
                  uint32_t* out, int outPitch);
