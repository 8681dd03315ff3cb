// What typing one message character costs: the two brackets (shadow, then
// the character) on a full-screen surface, with and without the glyph cache,
// and a whole typeMessage call. A 60 Hz frame is 16.7 ms; the aim is under
// 2% of it (333 us) for a typed character. And what the staff roll draws each
// frame, beside memset of as many bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/surfaces.h"
#include "input/keyboard.h"
#include "story/endings.h"
#include "text/message.h"
#include "text/text.h"

namespace {

ImageSurface makeScreenSurface() {
    ImageSurface surface;
    surface.image = Image8(640, 480, 100);
    surface.ownColours = true;
    for (int i = 0; i < 256; ++i) {
        surface.colourTable[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    }
    return surface;
}

void typeCharacter(ImageSurface& surface, char byte, int32_t x, int32_t y) {
    beginText(GOTHIC_FACE_NAME, MESSAGE_FONT_HEIGHT, &surface);
    const int32_t advance = CHAR_ADVANCE[uint8_t(byte)];
    const int32_t inkLeft = placeTypedCharacter(uint8_t(byte), advance, TYPED_AFTER_BLANK).left;
    drawCharacter(x + SHADOW_OFFSET, y + SHADOW_OFFSET, uint8_t(byte), inkLeft,
                  textColour(0, 0, 0));
    endText(&surface);
    beginText(GOTHIC_FACE_NAME, MESSAGE_FONT_HEIGHT, &surface);
    drawCharacter(x, y, uint8_t(byte), inkLeft, textColour(255, 255, 255));
    endText(&surface);
}

// range(0): 1 with the glyph cache, 0 without.
void BM_TypeCharacter(benchmark::State& state) {
    setGlyphCacheEnabled(state.range(0) != 0);
    ImageSurface surface = makeScreenSurface();
    char byte = 0x21;
    for (auto _ : state) {
        typeCharacter(surface, byte, 60, 355);
        byte = byte == 0x7E ? 0x21 : char(byte + 1);
        benchmark::ClobberMemory();
    }
    setGlyphCacheEnabled(true);
}
BENCHMARK(BM_TypeCharacter)->ArgName("cache")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// One frame's call of the message window on a long line of text: finding
// the label, the marker, the two brackets, the pen.
void BM_TypeMessageCall(benchmark::State& state) {
    setGlyphCacheEnabled(state.range(0) != 0);
    ImageSurface surface = makeScreenSurface();
    std::string text = "tx0";
    for (int i = 0; i < 25; ++i) {
        text += "Tovaly High, April. ";
    }
    text += "<!";
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()),
                                         text.size());
    keysPressed = KEY_Z;  // ends the message at its end, so typing starts again
    for (auto _ : state) {
        benchmark::DoNotOptimize(typeMessage(nullptr, bytes, 60, 355, MESSAGE_FONT_HEIGHT, &surface,
                                             255, 255, 255, '0'));
        penX %= 500;  // keeps the pen on the surface, as line codes would
    }
    keysPressed = 0;
    setGlyphCacheEnabled(true);
}
BENCHMARK(BM_TypeMessageCall)->ArgName("cache")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// One frame of the staff roll's strip as the roll draws it: the strip right
// of the picture filled, then every line of the roll in view (the roll
// scrolled 500 pixels, where the most lines are on the screen).
void BM_StaffRollStrip(benchmark::State& state) {
    ImageSurface surface = makeScreenSurface();
    for (auto _ : state) {
        fillRect(surface.image, {ROLL_X, 0, SCREEN_WIDTH, SCREEN_HEIGHT}, ROLL_FILL_INDEX);
        drawRollLines(&surface, 500);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StaffRollStrip)->Unit(benchmark::kMicrosecond);

// The floor: memset of as many bytes as the strip has, in one stretch.
void BM_MemsetRollStrip(benchmark::State& state) {
    std::vector<uint8_t> strip(size_t(SCREEN_WIDTH - ROLL_X) * SCREEN_HEIGHT);
    for (auto _ : state) {
        std::memset(strip.data(), ROLL_FILL_INDEX, strip.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemsetRollStrip)->Unit(benchmark::kMicrosecond);

}  // namespace
