#include "platform/convert.h"

#include "display/surfaces.h"

void convertFrame(const uint8_t* pixels, int width, int height, const PaletteEntry* palette,
                  uint32_t* out, int outPitch) {
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i] = 0xFF000000u | uint32_t(palette[i].red) << 16 |
                     uint32_t(palette[i].green) << 8 | palette[i].blue;
    }
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = pixels + y * width;
        uint32_t* row = out + y * outPitch;
        for (int x = 0; x < width; ++x) {
            row[x] = colours[in[x]];
        }
    }
}
