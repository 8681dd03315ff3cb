// The screen and the image surfaces: two 640x480 pages of 8-bit indices
// (front and back buffer), the screen palette, and four image slots that the
// scenes fill from 8-bit bitmaps. Called by the shell (start-up, flip,
// shutdown) and by the scenes (loading and releasing pictures).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/blit.h"
#include "display/palette.h"
#include "platform/bmp.h"
#include "platform/platform.h"
#include "platform/screen.h"

constexpr uint8_t PC_NOCOLLAPSE = 0x04;
using ColourTable = ScreenPalette;

// A number no surface made before has had: what the frame's composition
// tells pictures apart by (a new one may take a released one's memory).
uint64_t nextSurfaceSerial();

// An off-screen picture. A loaded one has the bitmap's own colour table
// (black past the bitmap's count); a blank one shows the screen's colours.
struct ImageSurface {
    uint64_t serial = nextSurfaceSerial();
    Image8 image;
    ColourTable colourTable{};
    bool ownColours = false;
    bool hasColourKey = false;  // blits skip TRANSPARENT_INDEX once set
};
using SurfaceRef = std::shared_ptr<ImageSurface>;

// The four slots. A sprite keeps the surface it was pointed at, so a slot
// can be emptied and reloaded while sprites still name the old picture.
extern SurfaceRef WindowSurface;
extern SurfaceRef CharacterSurface;
extern SurfaceRef SystemSurface;
extern SurfaceRef StageSurface;

// The screen palette (absent until a palette bitmap was loaded) and the
// colours of the last palette bitmap, which fades return to.
extern std::optional<ColourTable> gamePalette;
extern ColourTable savedPalette;

// The page every frame is composed on; null when the display is released.
extern Image8* backBuffer;
// The page last shown.
const Image8* frontBuffer();

// The colours a surface's indices stand for.
const ColourTable& surfaceColours(const ImageSurface& surface);

// What the display does to the layers above it, wired by the shell at
// start-up so that no call goes upward: a display that cannot be had, or a
// palette that cannot be made, ends the program (displayFailed; its result
// is what the failing call returns), nothing is drawn while another
// application is active (appIsActive), and resetting the sprite table also
// sets the message window's origin (spriteTableReset). Unset, a failure
// only returns false, drawing always happens and the reset touches nothing
// else.
struct DisplayHooks {
    bool (*displayFailed)() = nullptr;
    bool (*appIsActive)() = nullptr;
    void (*spriteTableReset)() = nullptr;
};
extern DisplayHooks displayHooks;

// Whether the application is active, as the shell says (true when unset).
bool displayAppActive();

bool initDisplay(WindowHandle window);
void releaseDisplay();
bool displayExists();

// A place the bitmap search found something at that yields no bitmap.
struct BitmapMiss {
    std::string path;
    std::string problem;  // "is a directory", "not a bitmap file"...
    bool noFile = false;  // what stands there is no regular file
};
// What the bitmap search finds for a picture's name: it tries the name
// itself, then "..\" and "bmp\" before it, in the data directory, and the
// first place whose file decodes as a bitmap wins.
struct BitmapSearch {
    std::string path;  // the file the bitmap came from; "" when none yielded one
    Bitmap8 bitmap;
    std::vector<BitmapMiss> misses;      // the places before it that held no bitmap
    std::vector<std::string> caseTwins;  // entries passed over for path, by case
};
BitmapSearch searchBitmap(const std::string& fileName);
bool loadBitmapSurface(SurfaceRef& slot, const char* fileName);
bool loadBitmapPalette(const char* fileName);
// Empties a slot (the scenes' "release the surface").
void releaseSurface(SurfaceRef& slot);
void setColourKeys(WindowHandle window);
void flipFrame(WindowHandle window);
