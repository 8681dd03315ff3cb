/*
 * Gives scenes steps they can call frame after frame. The caller owns the fade counter and menu
 * answer and passes them by reference, while drawing goes through shared surfaces and the sprite
 * table. Menu drawing and cursor moves also report to menuWatch where its callbacks are set.
 */
#include "story/scenes.h"

#include "display/sprites.h"
#include "input/keyboard.h"
#include "text/message.h"
#include "text/text.h"

const char* const SCENE_FACE = GOTHIC_FACE_NAME;

void replacePictures(WindowHandle window, std::initializer_list<SurfaceRef*> release,
                     std::initializer_list<PictureLoad> loads) {
    for (SurfaceRef* slot : release) {
        releaseSurface(*slot);
    }
    for (const PictureLoad& load : loads) {
        loadBitmapSurface(*load.slot, load.fileName);
    }
    setColourKeys(window);
}

bool countedFade(WindowHandle window, int32_t& counter, int32_t last, PaletteStep step,
                 int amount) {
    // With last 2, the calls at counter 0, 1 and 2 step and return true; the counter then rests at
    // 3, and calls return false until the caller resets it.
    if (counter > last) {
        return false;
    }
    step(window, amount);
    ++counter;
    return true;
}

bool showMessage(WindowHandle window, char label) {
    return typeMessage(window, scriptText, messageOriginX, messageOriginY, MESSAGE_FONT_HEIGHT,
                       WindowSurface.get(), 255, 255, 255, label) == 1;
}

MenuWatch menuWatch;

void drawMenuLines(const char* const lines[3]) {
    static const int32_t LINE_Y[3] = {362, 386, 410};
    for (int i = 0; i < 3; ++i) {
        drawTextLine(lines[i], SCENE_FACE, 130, LINE_Y[i], 24, WindowSurface.get(), 255, 255, 255);
    }
    if (menuWatch.shown != nullptr) {
        menuWatch.shown(lines);
    }
}

void moveMenuCursor(int32_t& menuAnswer) {
    Sprite& cursor = spriteTable[SPRITE_CURSOR];
    if (keysPressed & KEY_UP) {
        if (menuAnswer == 0) {
            cursor.dstY = 406;
            menuAnswer = 2;
        } else {
            cursor.dstY -= 24;
            menuAnswer -= 1;
        }
    }
    // Tested separately from Up, so both can act in one call: from answer 0, Up wraps to 2, Down
    // wraps back to 0, and the watcher is told once.
    if (keysPressed & KEY_DOWN) {
        if (menuAnswer == 2) {
            cursor.dstY = 359;
            menuAnswer = 0;
        } else {
            cursor.dstY += 24;
            menuAnswer += 1;
        }
    }
    if ((keysPressed & (KEY_UP | KEY_DOWN)) != 0 && menuWatch.moved != nullptr) {
        menuWatch.moved(menuAnswer);
    }
}
