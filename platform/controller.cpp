/*
 * Pairs each key code with whether the pad holds it, then marks the held ones in the caller's
 * state.
 */
#include "platform/controller.h"

#include "platform/keys.h"

void addControllerKeys(const ControllerState& pad, uint8_t state[256]) {
    // Directions are tested separately, so leftX 20000 with leftY -20000 holds both right and up.
    const struct {
        bool down;
        uint8_t code;
    } keys[] = {
        {pad.dpadUp || pad.leftY <= -STICK_THRESHOLD, DIK_UP},
        {pad.dpadDown || pad.leftY >= STICK_THRESHOLD, DIK_DOWN},
        {pad.dpadLeft || pad.leftX <= -STICK_THRESHOLD, DIK_LEFT},
        {pad.dpadRight || pad.leftX >= STICK_THRESHOLD, DIK_RIGHT},
        {pad.buttonA, DIK_SPACE},
        {pad.buttonB, DIK_F1},
    };
    for (const auto& key : keys) {
        if (key.down) {
            state[key.code] = 0x80;
        }
    }
}
