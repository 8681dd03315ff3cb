// The application shell: the one window, its message queue and procedure,
// the start-up order, the frame loop and the two failure helpers. Every way
// out runs WM_CLOSE -> WM_DESTROY -> WM_QUIT and ends with exit code 0.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// The window's messages, with the numbers the window system gives them.
enum : uint32_t {
    WM_DESTROY = 0x0002,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_ACTIVATEAPP = 0x001C,
    WM_KEYDOWN = 0x0100,
};
constexpr uint32_t VK_ESCAPE = 0x1B;

extern WindowHandle mainWindow;  // the one window; null once destroyed
extern int32_t appActive;        // non-zero while the game is the active application

// Start-up, main loop and shutdown; returns the exit code.
int runGame();

// Wires what the lower modules do to the layers above them: a display
// failure ends the program, drawing waits for activation, the sprite reset
// sets the message origin, a keyboard that cannot be had destroys the
// window, a data.txt that cannot be read quits, and loading the drums stops
// the music. runGame does it first; tests of those rules do it themselves.
void wireShell();

// Number of the frame the main loop is running (1 for the first frame).
int64_t currentFrame();

// Queues a message for the window; it is handled before the next frame.
void postMessage(WindowHandle window, uint32_t message, uintptr_t wParam);
// Destroys the window at once: WM_DESTROY runs inside this call.
void destroyWindow(WindowHandle window);
// Posts WM_CLOSE; the window closes at the next pass of the main loop.
void requestQuit(WindowHandle window);
// Display failure: releases the display, shows "Error!" and destroys the
// window; returns false.
bool fatalError(WindowHandle window);
