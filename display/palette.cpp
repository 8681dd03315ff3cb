/*
 * Fades the screen palette one step at a time, moving the colours of a range of entries by a given
 * amount towards black or towards the same entries of savedPalette. The public functions differ in
 * the ranges they pass down, and their changes all go through changeRange. No progress is kept
 * apart from the colours in gamePalette, so a fade is made by repeating a step, and savedPalette
 * must hold the target colours before a fade-in.
 */
#include "display/palette.h"

#include "display/surfaces.h"

namespace {

uint8_t fadeOutComponent(uint8_t c, int amount) {
    // The difference is an int, so it can fall below zero and is caught before the cast could wrap
    // it: 5 less 8 gives 0.
    return c - amount > 0 ? uint8_t(c - amount) : 0;
}

uint8_t fadeInComponent(uint8_t c, uint8_t target, int amount) {
    if (c == target) {
        return c;
    }
    // Stops at the target: 250 plus 10 towards 255 gives 255. A component above its target drops
    // to it in one step.
    return c + amount < target ? uint8_t(c + amount) : target;
}

// Every operation reads all 256 entries, changes its range and writes all
// 256 back; without a screen palette there is nothing to change.
template <typename Change>
void changeRange(int first, int last, Change change) {
    if (!gamePalette) {
        return;
    }
    ColourTable entries = *gamePalette;
    // last is included, so both ends must lie within 0 to 255.
    for (int i = first; i <= last; ++i) {
        change(entries[size_t(i)], savedPalette[size_t(i)]);
    }
    *gamePalette = entries;
}

void fadeOut(int first, int last, int amount) {
    changeRange(first, last, [amount](PaletteEntry& e, const PaletteEntry&) {
        e = {fadeOutComponent(e.red, amount), fadeOutComponent(e.green, amount),
             fadeOutComponent(e.blue, amount), 0};
    });
}

void fadeIn(int first, int last, int amount) {
    changeRange(first, last, [amount](PaletteEntry& e, const PaletteEntry& t) {
        e = {fadeInComponent(e.red, t.red, amount), fadeInComponent(e.green, t.green, amount),
             fadeInComponent(e.blue, t.blue, amount), 0};
    });
}

void black(int first, int last) {
    changeRange(first, last, [](PaletteEntry& e, const PaletteEntry&) { e = {0, 0, 0, 0}; });
}

}  // namespace

void fadeOutStep(WindowHandle, int amount) {
    fadeOut(SCENE_FIRST, BAND_LAST, amount);
}
void fadeOutAllStep(WindowHandle, int amount) {
    fadeOut(SCENE_FIRST, PALETTE_BLACK, amount);
}
void fadeOutOutsideBandStep(WindowHandle, int amount) {
    // The text's black shadow (240) stays; everything else but the band goes.
    fadeOut(SCENE_FIRST, SCENE_LAST, amount);
    fadeOut(UI_FIRST + 1, PALETTE_BLACK, amount);
}
void fadeInStep(WindowHandle, int amount) {
    fadeIn(SCENE_FIRST, BAND_LAST, amount);
}
void fadeInAllStep(WindowHandle, int amount) {
    fadeIn(SCENE_FIRST, PALETTE_BLACK, amount);
}
void fadeInLowStep(WindowHandle, int amount) {
    fadeIn(SCENE_FIRST, SCENE_LAST, amount);
}
void fadeInBandStep(WindowHandle, int amount) {
    fadeIn(BAND_FIRST, BAND_LAST, amount);
}
// savedPalette is left alone, so a fade-in can still bring the colours back.
void blackOut() {
    black(SCENE_FIRST, BAND_LAST);
}
void blackOutAll() {
    black(SCENE_FIRST, PALETTE_BLACK);
}
