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

#include "app/shell.h"
#include "display/blit.h"

struct PaletteEntry {
    uint8_t red, green, blue, flags;
};
constexpr uint8_t PC_NOCOLLAPSE = 0x04;
using ColourTable = std::array<PaletteEntry, 256>;

constexpr uint8_t TRANSPARENT_INDEX = 9;
constexpr int32_t SCREEN_WIDTH = 640;
constexpr int32_t SCREEN_HEIGHT = 480;

// An off-screen picture. A loaded one has the bitmap's own colour table
// (black past the bitmap's count); a blank one shows the screen's colours.
struct ImageSurface {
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

bool initDisplay(WindowHandle window);
void releaseDisplay();
bool displayExists();

// The file the bitmap search finds for a picture's name: the name itself,
// then "..\" and "bmp\" before it, in the data directory. "" when none.
std::string findBitmapFile(const std::string& fileName);
bool loadBitmapSurface(SurfaceRef& slot, const char* fileName);
bool loadBitmapPalette(const char* fileName);
// Empties a slot (the scenes' "release the surface").
void releaseSurface(SurfaceRef& slot);
void setColourKeys(WindowHandle window);
void flipFrame(WindowHandle window);
