/*
 * Opens the keyboard and turns each polled 256-byte state into bits of the caller's held word,
 * from which new presses are derived.
 */
#include "input/keyboard.h"

#include "platform/platform.h"

uint16_t keysHeld = 0;
uint16_t keysPressed = 0;
void (*keyboardFailed)(WindowHandle window) = nullptr;

bool initKeyboard(WindowHandle window) {
    if (!platformOpenKeyboard()) {
        if (keyboardFailed != nullptr) {
            keyboardFailed(window);
        }
        return false;
    }
    platformAcquireKeyboard();
    return true;
}

// When the read brings no state, *held stays and *pressed becomes 0. Held going from 0x0001 to
// 0x0011 gives pressed 0x0010.
void pollKeyboard(uint16_t* held, uint16_t* pressed) {
    const uint16_t previous = *held;
    uint8_t state[256];
    switch (platformReadKeyboard(state)) {
        case KeyboardRead::Ok:
            // Bits above the game keys are left as they are.
            *held = uint16_t((*held & ~((1u << KEY_COUNT) - 1)) | gameKeys(state));
            break;
        case KeyboardRead::InputLost:
            platformAcquireKeyboard();
            break;
        case KeyboardRead::Failed:
            break;
    }
    *pressed = (previous ^ *held) & *held;
}
