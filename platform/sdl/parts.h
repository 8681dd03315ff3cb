// The pieces of the window back end (sdl.cpp) and what they share: the
// screen (screen.cpp: the picture's scale, presenting and pacing), the
// player's settings and volume (player.cpp), and the inputs beside the game's
// keys (inputs.cpp). Only the back end's own files include this.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"

struct PaletteEntry;
class ScreenChanges;

namespace sdlWindow {

// Destroys a texture, if there is one, and forgets it.
inline void destroyTexture(SDL_Texture*& texture) {
    if (texture != nullptr) {
        SDL_DestroyTexture(texture);
        texture = nullptr;
    }
}

// sdl.cpp: the one window, and whether it has the focus.
extern SDL_Window* window;
extern bool focused;

// screen.cpp
extern SDL_Renderer* renderer;
void setScaleMode(ScaleMode mode);
bool openScreen();
void closeScreen();
// Converts and uploads the rows of a frame that changed and shows it, unless
// nothing changed since the frame on the window; then keeps the game's pace.
void present(const uint8_t* pixels, const PaletteEntry* palette, const ScreenChanges& changes);
// The same without the pace: true when the frame was shown.
bool showFrame(const uint8_t* pixels, const PaletteEntry* palette, const ScreenChanges& changes);
// The window must be drawn again (uncovered, resized, switched).
void redrawWindow();
// Shows the last frame again at once, for a window drawn while the game is
// paused.
void showTexture();
// The frames run at their pace on the screen again after a catch-up.
void screenCaughtUp();
// F12: the frame on the screen into the pictures folder.
void saveShownFrame();
uint64_t framesPresented();

// player.cpp: the settings kept between runs and the player's volume.
void startPlayerSettings(const WindowOptions& options);
bool startsFullScreen();
// The window size kept by the player; false when none is kept.
bool keptWindowSize(int& width, int& height);
void keepFullScreen(bool full);
void windowResized();
// Writes a change still waiting (the window's size), at the end.
void keepWaitingSettings();
// The volume the mixer plays: the player's, silent while frames run on
// virtual time.
void applyVolume();
// A volume key (- = M and the keypad's - +); false for any other key.
bool volumeKey(SDL_Keycode key);
// The first run of a new player shows "H: keys" for a few seconds, once
// (kept in the settings); later calls do nothing.
void showKeysHintOnce();

// inputs.cpp: Return, the keypad's Enter, Tab and the mouse.
// Return or the keypad's Enter (without Alt) going down or up.
void holdEnterKey(SDL_Scancode code, bool down);
void holdTab(bool down);
void translateButton(const SDL_MouseButtonEvent& button);
void translateWheel(const SDL_MouseWheelEvent& wheel);
// At a page end the wheel turned up opens the history (Page Up) rather
// than pressing Up.
void wheelAtPageEnd(bool waiting);
void letGoOfExtraInputs();
// Adds the game keys the inputs stand for to the state a frame reads.
void addExtraKeys(uint8_t state[256]);
// Tab or a controller's right shoulder is held.
bool fastForwardHeld();

// speech.cpp: reading aloud through the desktop's speech service.
void startSpeech(bool on);
bool speechOn();
void switchSpeechOn(bool on);
void sayText(const std::string& text, bool interrupt);
void closeSpeech();
// player.cpp: S switched reading aloud; kept in the settings.
void keepSpeech(bool on);

}  // namespace sdlWindow
