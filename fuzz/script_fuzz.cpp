// The message window on a script text of any bytes: typeMessage called
// frame after frame, as the scenes call it, with the keys of each frame
// taken from the input. Input: a label byte, a count n, n key bytes, then
// the text. When a message ends, the next key byte picks the next label
// among the game's.
#include <algorithm>
#include <span>
#include <vector>

#include "app/shell.h"
#include "display/sprites.h"
#include "display/surfaces.h"
#include "fuzz/support.h"
#include "input/keyboard.h"
#include "platform/bmp.h"
#include "platform/platform.h"
#include "sound/sound.h"
#include "text/message.h"

namespace {

constexpr int FRAMES = 3000;
// Key bits a key byte's low bits stand for.
constexpr uint16_t KEY_OF_BIT[8] = {KEY_SPACE, KEY_F1, KEY_Z, KEY_UP,
                                    KEY_DOWN,  KEY_X,  KEY_C, KEY_F2};

// A picture of one index with a palette of distinct colours, white at 250
// and black at 251 as the game's system palette has them.
void writePicture(const char* name, int32_t width, int32_t height, uint8_t fill) {
    Bitmap8 bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels.assign(size_t(width) * size_t(height), fill);
    bitmap.colourCount = 256;
    for (int i = 0; i < 256; ++i) {
        bitmap.colours[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)};
    }
    bitmap.colours[250] = {255, 255, 255};
    bitmap.colours[251] = {0, 0, 0};
    const std::vector<uint8_t> bytes = encodeBmp8(bitmap);
    writeFuzzFile(name, bytes.data(), bytes.size());
}

uint16_t keysOf(uint8_t byte) {
    uint16_t keys = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (byte & (1 << bit)) {
            keys |= KEY_OF_BIT[bit];
        }
    }
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzDataDirectory();
    writePicture("system.BMP", 640, 480, 241);
    writePicture("game_w.BMP", 640, 480, 100);
    writePicture("heren.BMP", 512, 272, 60);
    writePicture("game_w2.BMP", 512, 272, 70);
    platformSelectHeadless(HeadlessOptions{});
    fuzzCheck(initDisplay(nullptr), "the headless display opens");
    initSound(nullptr);
    appActive = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    char label = char(data[0]);
    const size_t keyCount = std::min<size_t>(data[1], size - 2);
    const uint8_t* keys = data + 2;
    const std::span<const uint8_t> text(data + 2 + keyCount, size - 2 - keyCount);

    resetSpriteTable(nullptr);
    scriptCursor = penX = penY = labelFound = pageWait = 0;
    for (int frame = 0; frame < FRAMES; ++frame) {
        const uint8_t key = keyCount > 0 ? keys[size_t(frame) % keyCount] : 0;
        keysPressed = keysOf(key);
        if (typeMessage(nullptr, text, messageOriginX, messageOriginY, MESSAGE_FONT_HEIGHT,
                        WindowSurface.get(), 255, 255, 255, label) == 1) {
            fuzzCheck(
                scriptCursor == 0 && penX == 0 && penY == 0 && labelFound == 0 && pageWait == 0,
                "an ended message leaves the window's state at zero");
            label = MESSAGE_LABELS[key % (sizeof MESSAGE_LABELS - 1)];
        } else {
            fuzzCheck(labelFound == 1, "a message under way has found its label");
            fuzzCheck(scriptCursor >= 0 && size_t(scriptCursor) <= text.size(),
                      "the cursor stays inside the text");
            fuzzCheck(penY >= 0 && penY <= LAST_LINE_Y, "the pen stays on the page's lines");
        }
        clearRestartedSounds();
    }
    return 0;
}
