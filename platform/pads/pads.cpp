/*
 * Keeps one list of opened SDL controllers: the connect and remove calls edit it, and the two
 * polling calls walk it to read buttons and the left stick. Each entry holds one SDL opening,
 * given back on removal or by closePads. With no controller in the list, polling adds no keys and
 * reports no fast-forward.
 */
#include "platform/pads/pads.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/controller.h"

namespace {
std::vector<SDL_GameController*> controllers;
}  // namespace

void padConnected(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) {
        return;
    }
    SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
    if (pad == nullptr) {
        std::fprintf(stderr, "tovaly: a game controller cannot be used: %s\n", SDL_GetError());
        return;
    }
    // SDL returns the same pointer for a controller that is already open and counts the opening
    // again. Closing here drops that extra count, so a repeated report leaves one entry and one
    // opening.
    if (std::find(controllers.begin(), controllers.end(), pad) != controllers.end()) {
        SDL_GameControllerClose(pad);  // already open: SDL counts each opening
        return;
    }
    controllers.push_back(pad);
    const char* name = SDL_GameControllerName(pad);
    std::fprintf(stderr, "tovaly: game controller connected: %s\n",
                 name != nullptr ? name : "(no name)");
}

void padRemoved(SDL_JoystickID id) {
    for (auto pad = controllers.begin(); pad != controllers.end(); ++pad) {
        // Removal is matched by joystick instance id, which is a different number from the device
        // index that padConnected takes.
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*pad)) == id) {
            std::fprintf(stderr, "tovaly: game controller removed\n");
            SDL_GameControllerClose(*pad);
            // Erasing invalidates the iterator, so the loop must end here.
            controllers.erase(pad);
            return;
        }
    }
}

void addPadKeys(uint8_t state[256]) {
    for (SDL_GameController* pad : controllers) {
        // Starts afresh for each pad, while the key state is shared, so the pads' keys gather in
        // one array.
        ControllerState held;
        auto button = [pad](SDL_GameControllerButton which) {
            return SDL_GameControllerGetButton(pad, which) != 0;
        };
        held.dpadUp = button(SDL_CONTROLLER_BUTTON_DPAD_UP);
        held.dpadDown = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        held.dpadLeft = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
        held.dpadRight = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
        held.buttonA = button(SDL_CONTROLLER_BUTTON_A);
        held.buttonB = button(SDL_CONTROLLER_BUTTON_B);
        held.leftX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
        held.leftY = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
        addControllerKeys(held, state);
    }
}

bool padsHoldFastForward() {
    return std::any_of(controllers.begin(), controllers.end(), [](SDL_GameController* pad) {
        return SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER) != 0;
    });
}

void closePads() {
    for (SDL_GameController* pad : controllers) {
        SDL_GameControllerClose(pad);
    }
    controllers.clear();
}
