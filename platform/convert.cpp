/*
 * Packs the palette into 256 ready-made pixels once per call, then replaces each index by its
 * table entry, row by row.
 */
#include "platform/convert.h"

#include <cstring>

#include "platform/screen.h"

void convertFrame(const uint8_t* pixels, int width, int height, const PaletteEntry* palette,
                  uint32_t* out, int outPitch) {
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        // Opaque alpha on top: red 1, green 2, blue 3 become 0xFF010203.
        colours[i] = 0xFF000000u | uint32_t(palette[i].red) << 16 |
                     uint32_t(palette[i].green) << 8 | palette[i].blue;
    }
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = pixels + y * width;
        uint32_t* row = out + y * outPitch;
        int x = 0;
        // Eight indices per load: the table look-ups and stores then run
        // back to back.
        for (; x + 8 <= width; x += 8) {
            uint64_t eight;
            // memcpy because in + x need not be aligned for a 64-bit load.
            std::memcpy(&eight, in + x, 8);
            row[x] = colours[eight & 0xFF];
            row[x + 1] = colours[(eight >> 8) & 0xFF];
            row[x + 2] = colours[(eight >> 16) & 0xFF];
            row[x + 3] = colours[(eight >> 24) & 0xFF];
            row[x + 4] = colours[(eight >> 32) & 0xFF];
            row[x + 5] = colours[(eight >> 40) & 0xFF];
            row[x + 6] = colours[(eight >> 48) & 0xFF];
            row[x + 7] = colours[eight >> 56];
        }
        // The rest of a width that is no multiple of 8: of 13 pixels, the last 5.
        for (; x < width; ++x) {
            row[x] = colours[in[x]];
        }
    }
}
