// What every scene does the same way: replacing pictures, counted fades,
// showing a message, the three-line answer menu. Used by the opening, the
// routes and the endings.
#pragma once

#include <initializer_list>

#include "display/surfaces.h"
#include "platform/platform.h"

struct PictureLoad {
    SurfaceRef* slot;
    const char* fileName;
};

// Empties the slots to release, in order, loads the pictures, in order, then
// sets the colour keys once.
void replacePictures(WindowHandle window, std::initializer_list<SurfaceRef*> release,
                     std::initializer_list<PictureLoad> loads);

using PaletteStep = void (*)(WindowHandle window, int amount);
// One call of a counted fade of last + 1 frames: true while it stepped this
// call (the scene goes no further in that step), false once it is done.
bool countedFade(WindowHandle window, int32_t& counter, int32_t last, PaletteStep step, int amount);

// Shows message label in the message box, one call a frame; true in the call
// in which the player dismisses it.
bool showMessage(WindowHandle window, char label);

// The answer menu's three lines, drawn once onto WindowSurface.
void drawMenuLines(const char* const lines[3]);
// Up and Down move the cursor and the answer (0 top to 2 bottom); a move
// past either end wraps.
void moveMenuCursor(int32_t& menuAnswer);

// Told of the menu as the scenes show it (unset: nobody is told): its lines
// when they are drawn, the answer after each move of the cursor. The shell
// wires reading aloud here; it changes nothing of the menu.
struct MenuWatch {
    void (*shown)(const char* const lines[3]) = nullptr;
    void (*moved)(int32_t answer) = nullptr;
};
extern MenuWatch menuWatch;

// The face every text of the scenes is drawn in.
extern const char* const SCENE_FACE;
