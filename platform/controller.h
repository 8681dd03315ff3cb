// Game controllers as keys: the D-pad and the left stick are the arrow keys,
// A is Space and B is F1. The window back end reads each connected
// controller every frame and ORs its keys into the keyboard state.
#pragma once

#include <cstdint>

struct ControllerState {
    bool dpadUp = false, dpadDown = false, dpadLeft = false, dpadRight = false;
    bool buttonA = false, buttonB = false;
    int16_t leftX = 0, leftY = 0;  // -32768..32767; y grows downwards
};

// How far the stick must lean (of 32767) to count as an arrow key: half way,
// so that a resting stick's drift presses nothing.
constexpr int16_t STICK_THRESHOLD = 16384;

// Sets the scan codes of the keys the controller holds in state (0x80);
// keys it does not hold are left as they are.
void addControllerKeys(const ControllerState& pad, uint8_t state[256]);
