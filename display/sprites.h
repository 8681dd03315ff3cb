// The sprite table every frame is composed from, the animation tracks, the
// message-box clear, colour fills and the screen shake. The main loop calls
// drawBackground and drawSprites each frame; scenes write spriteTable.
#pragma once

#include <array>
#include <cstdint>

#include "display/surfaces.h"
#include "platform/platform.h"

struct Sprite {
    int32_t visible;  // drawn only when exactly 1
    int32_t dstX, dstY;
    int32_t srcLeft, srcTop, srcRight, srcBottom;
    SurfaceRef surface;
};

constexpr int SPRITE_COUNT = 256;
constexpr int SPRITE_STAGE = 1;
constexpr int SPRITE_CHARACTER = 2;
constexpr int SPRITE_KEY_WAIT = 4;
constexpr int SPRITE_CURSOR = 5;
constexpr int SPRITE_PORTRAIT = 6;
constexpr int SPRITE_TITLE_FIRST = 7;
constexpr int SPRITE_BANNER = 13;
constexpr uint8_t SHAKE_FILL_INDEX = 127;

extern Sprite spriteTable[SPRITE_COUNT];
extern Rect viewRect;

// A track: [0] tick counter, [1..20] columns (TRACK_END ends the list),
// [21] next frame index from 1, [22..41] rows of frames 1 to 20.
constexpr int32_t TRACK_END = 99;
using AnimationTrack = std::array<int32_t, 42>;
extern AnimationTrack keyWaitTrack;
extern AnimationTrack menuCursorTrack;
extern AnimationTrack routeCursorTrack;
extern AnimationTrack bannerTrack;

// The cells their users step the tracks with: the key-wait marker and the
// menu cursors in 32x32 cells, the banner in 263x32 ones.
constexpr int32_t KEY_WAIT_CELL = 32;
constexpr int32_t CURSOR_CELL = 32;
constexpr int32_t BANNER_CELL_WIDTH = 263;
constexpr int32_t BANNER_CELL_HEIGHT = 32;
// The empty message box on SystemSurface that clearMessageArea copies.
constexpr Rect MESSAGE_BOX_BLOCK = {0, 0, 542, 106};

// The source rectangle of frame f (from 1) of a track in cells of that size.
Rect trackCell(const AnimationTrack& track, int32_t frame, int32_t cellWidth, int32_t cellHeight);

void resetSpriteTable(WindowHandle window);
// Shows or hides a sprite and points it at a slot's current surface.
void setSprite(int index, bool shown, const SurfaceRef& surface);
void setSpriteVisible(int index, bool shown);
void drawBackground(WindowHandle window);
void drawSprites(WindowHandle window);
void animateSprite(WindowHandle window, AnimationTrack& track, int32_t cellWidth,
                   int32_t cellHeight, int32_t delay, int spriteIndex);
void clearMessageArea(WindowHandle window);
void fillBackBuffer(WindowHandle window, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    uint8_t index);
void fillWindowSurface(WindowHandle window, int32_t left, int32_t top, int32_t right,
                       int32_t bottom, uint8_t index);
void shakeScreen(WindowHandle window);
