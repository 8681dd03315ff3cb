#include "input/keyboard.h"

#include "platform/platform.h"

const uint8_t KEY_SCAN_CODES[11] = {DIK_LEFT, DIK_RIGHT, DIK_UP,    DIK_DOWN, DIK_Z, DIK_X,
                                    DIK_C,    DIK_V,     DIK_SPACE, DIK_F1,   DIK_F2};

uint16_t keysHeld = 0;
uint16_t keysPressed = 0;

bool initKeyboard(WindowHandle window) {
    if (!platformOpenKeyboard()) {
        destroyWindow(window);
        return false;
    }
    platformAcquireKeyboard();
    return true;
}

void pollKeyboard(uint16_t* held, uint16_t* pressed) {
    const uint16_t previous = *held;
    uint8_t state[256];
    switch (platformReadKeyboard(state)) {
        case KeyboardRead::Ok:
            for (int bit = 0; bit < 11; ++bit) {
                if (state[KEY_SCAN_CODES[bit]] != 0) {
                    *held |= uint16_t(1u << bit);
                } else {
                    *held &= uint16_t(~(1u << bit));
                }
            }
            break;
        case KeyboardRead::InputLost:
            platformAcquireKeyboard();
            break;
        case KeyboardRead::Failed:
            break;
    }
    *pressed = (previous ^ *held) & *held;
}
