/*
 * Keeps the sprite table and draws a frame from it in two halves: drawBackground puts the window
 * picture on the back buffer, then drawSprites puts the shown sprites over it. Both hand the work
 * to the composition, but drawSprites goes through the table itself when the composition did not
 * start the page. animateSprite only moves a sprite's source rectangle along a track, so a step is
 * seen at the next drawing. shakeScreen stands apart and draws and flips frames of its own.
 */
#include "display/sprites.h"

#include "display/changes.h"
#include "display/palette.h"

Sprite spriteTable[SPRITE_COUNT];
Rect viewRect = {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};

namespace {

// Column n lands at [n] and row n at [21 + n], which is how trackCell pairs them. Give at most 20
// entries in each list: a 21st column would land on [21], which is then set to 1.
AnimationTrack makeTrack(std::initializer_list<int32_t> columns,
                         std::initializer_list<int32_t> rows) {
    AnimationTrack track{};
    int32_t f = 1;
    for (int32_t column : columns) {
        track[size_t(f++)] = column;
    }
    f = 22;
    for (int32_t row : rows) {
        track[size_t(f++)] = row;
    }
    track[21] = 1;
    return track;
}

// A picture copy with the source's colour key; nothing while inactive, from
// an empty slot, or once the display is gone.
void blitPicture(Image8& to, int32_t dstX, int32_t dstY, const SurfaceRef& from, const Rect& src) {
    if (!from || !displayExists()) {
        return;
    }
    // -1 lies outside the range of 8-bit indices, so no pixel can match it as the key.
    blitKeyed(to, dstX, dstY, from->image, src, from->hasColourKey ? TRANSPARENT_INDEX : -1);
}

// Only the corner of viewRect counts here; the source is the full 640x480 picture at every view.
void drawWindowSurfaceAtView() {
    if (backBuffer == nullptr || !WindowSurface) {
        return;
    }
    blitPicture(*backBuffer, viewRect.left, viewRect.top, WindowSurface,
                {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT});
}

void setSprite(int index, int32_t visible, int32_t dstX, int32_t dstY, Rect src,
               const SurfaceRef& surface) {
    spriteTable[index] = {visible, dstX, dstY, src.left, src.top, src.right, src.bottom, surface};
}

}  // namespace

// animateSprite keeps its counter and next frame in the track itself, so two sprites stepped with
// one track would split its frames between them.
AnimationTrack keyWaitTrack = makeTrack({17, 18, 17, 19, TRACK_END}, {0, 0, 0, 0});
// The columns swing 17, 18, 19, 18 and back. In 32x32 cells, column 17 of row 1 is {544, 32, 576,
// 64}, the rectangle resetSpriteTable gives SPRITE_CURSOR.
AnimationTrack menuCursorTrack = makeTrack({17, 18, 19, 18, TRACK_END}, {1, 1, 1, 1});
AnimationTrack routeCursorTrack = makeTrack({17, 18, 19, 18, TRACK_END}, {1, 1, 1, 1});
AnimationTrack bannerTrack = makeTrack({0, 0, 0, 0, TRACK_END}, {10, 9, 8, 11, 11});

// Entries copy the slots as they are now, so a slot reloaded afterwards shows its new picture only
// once the entry is pointed at it again. Clearing the whole table first also drops its hold on
// older surfaces.
void resetSpriteTable(WindowHandle) {
    for (Sprite& sprite : spriteTable) {
        sprite = {0, 0, 0, 0, 0, 0, 0, WindowSurface};
    }
    setSprite(SPRITE_STAGE, 0, 60, 41, {0, 0, 512, 272}, StageSurface);
    setSprite(SPRITE_CHARACTER, 1, 60, 45, {0, 0, 512, 272}, CharacterSurface);
    setSprite(SPRITE_KEY_WAIT, 1, 550, 412, {544, 0, 576, 32}, SystemSurface);
    setSprite(SPRITE_CURSOR, 0, 90, 359, {544, 32, 576, 64}, SystemSurface);
    setSprite(SPRITE_PORTRAIT, 0, 50, 80, {0, 0, 300, 300}, CharacterSurface);
    setSprite(SPRITE_TITLE_FIRST, 0, 0, 17, {134, 117, 227, 193}, SystemSurface);
    setSprite(8, 0, 40, 20, {233, 108, 424, 154}, SystemSurface);
    setSprite(9, 0, 50, 60, {229, 156, 504, 199}, SystemSurface);
    setSprite(10, 0, 80, 190, {0, 202, 500, 260}, SystemSurface);
    setSprite(11, 0, 30, 380, {0, 108, 120, 195}, SystemSurface);
    setSprite(12, 0, 281, 254, {192, 352, 256, 384}, SystemSurface);
    setSprite(SPRITE_BANNER, 0, 179, 240, {0, 352, 32, 384}, SystemSurface);

    if (displayHooks.spriteTableReset != nullptr) {
        displayHooks.spriteTableReset();
    }
    viewRect = {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    blackOut();
}

void setSprite(int index, bool shown, const SurfaceRef& surface) {
    spriteTable[index].visible = shown ? 1 : 0;
    spriteTable[index].surface = surface;
}

void setSpriteVisible(int index, bool shown) {
    spriteTable[index].visible = shown ? 1 : 0;
}

void drawBackground(WindowHandle) {
    if (!displayAppActive() || backBuffer == nullptr || !WindowSurface || !displayExists()) {
        return;
    }
    composeBackground(*backBuffer);
}

void drawSprites(WindowHandle) {
    // composeSprites is asked last, so it is not called without a page or while the application is
    // inactive.
    if (backBuffer == nullptr || !displayAppActive() || composeSprites(*backBuffer)) {
        return;
    }
    // Without the background drawn first: every shown sprite, whole.
    for (const Sprite& sprite : spriteTable) {
        if (sprite.visible != 1) {
            continue;
        }
        blitPicture(*backBuffer, sprite.dstX, sprite.dstY, sprite.surface,
                    {sprite.srcLeft, sprite.srcTop, sprite.srcRight, sprite.srcBottom});
    }
}

// Frame 2 of bannerTrack in 263x32 cells has column 0 and row 9, which gives {0, 288, 263, 320}.
Rect trackCell(const AnimationTrack& track, int32_t frame, int32_t cellWidth, int32_t cellHeight) {
    const int32_t left = track[size_t(frame)] * cellWidth;
    const int32_t top = track[size_t(21 + frame)] * cellHeight;
    return {left, top, left + cellWidth, top + cellHeight};
}

// The counter must exceed delay before a step, and the step sets it back to 0. With delay 3, four
// calls count up to 4 and the fifth changes the picture, so a frame lasts delay + 2 calls.
void animateSprite(WindowHandle, AnimationTrack& track, int32_t cellWidth, int32_t cellHeight,
                   int32_t delay, int spriteIndex) {
    if (track[0] > delay) {
        int32_t f = track[21];
        // The frame index is data of the track; keep it inside the lists.
        if (f < 1 || f > 20 || track[size_t(f)] == TRACK_END) {
            f = 1;
        }
        const Rect cell = trackCell(track, f, cellWidth, cellHeight);
        Sprite& sprite = spriteTable[spriteIndex];
        sprite.srcLeft = cell.left;
        sprite.srcRight = cell.right;
        sprite.srcTop = cell.top;
        sprite.srcBottom = cell.bottom;
        // This may point past the last frame; the next step wraps it. After frame 4 keyWaitTrack
        // holds 5, finds TRACK_END there and starts again at 1.
        track[21] = f + 1;
        track[0] = 0;
    } else {
        ++track[0];
    }
}

// The box is copied into the window picture itself, over {48, 342, 590, 448}, so the change lasts
// for later frames too. With a colour key set on SystemSurface, its key pixels leave the old ones
// standing.
void clearMessageArea(WindowHandle) {
    if (!displayAppActive() || !WindowSurface) {
        return;
    }
    blitPicture(WindowSurface->image, 48, 342, SystemSurface, MESSAGE_BOX_BLOCK);
}

void fillBackBuffer(WindowHandle, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    uint8_t index) {
    if (backBuffer != nullptr) {
        fillRect(*backBuffer, {left, top, right, bottom}, index);
    }
}

void fillWindowSurface(WindowHandle, int32_t left, int32_t top, int32_t right, int32_t bottom,
                       uint8_t index) {
    if (WindowSurface && displayExists()) {
        fillRect(WindowSurface->image, {left, top, right, bottom}, index);
    }
}

// Each view gets one flip, and viewRect returns to the full screen even when the loop stops early.
// The first view puts the picture's corner at 40, -40, so it does not cover the left 40 columns
// and the bottom 40 rows.
void shakeScreen(WindowHandle window) {
    static const Rect SHAKE_VIEWS[5] = {
        {40, -40, 680, 440}, {-40, -40, 600, 440}, {40, 40, 680, 520},
        {-40, 40, 600, 520}, {0, 0, 640, 480},
    };
    fillBackBuffer(window, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, SHAKE_FILL_INDEX);
    for (const Rect& view : SHAKE_VIEWS) {
        viewRect = view;
        if (!displayAppActive()) {
            break;
        }
        drawWindowSurfaceAtView();
        flipFrame(window);
    }
    viewRect = {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
}
