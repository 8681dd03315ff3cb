// Game controllers through SDL, for the two back ends that have SDL (the
// window's and the browser's): each connected controller is opened when SDL
// reports it and its keys are added to the keyboard state every read.
#pragma once

#include <SDL.h>

#include <cstdint>

// SDL reported a controller connected at deviceIndex; opened and named on
// standard error (one that cannot be used says so).
void padConnected(int deviceIndex);
// SDL reported the controller with this joystick id gone.
void padRemoved(SDL_JoystickID id);
// Adds the scan codes of the keys every connected controller holds.
void addPadKeys(uint8_t state[256]);
// True while a connected controller holds its right shoulder button, which
// fast-forwards as Tab does.
bool padsHoldFastForward();
// Closes every controller (at shutdown).
void closePads();
