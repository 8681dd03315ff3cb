// Palette fades: one step per call, toward black or toward savedPalette, on a
// fixed range of screen palette entries; flags bytes of the range become 0.
// The scenes call one step per frame; resetSpriteTable calls blackOut.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// The palette plan every picture shown before the endings is drawn for, in
// the one palette of system.BMP: scene art fades with the scenes, the title
// banner's band fades in while the title fades out, and the fixed UI colours
// (frame, box, cursor, text) stay lit through the fades that stop at 239.
constexpr int SCENE_FIRST = 0;
constexpr uint8_t TRANSPARENT_INDEX = 9;  // the colour key of every surface; never shown
constexpr int SCENE_LAST = 206;
constexpr int BAND_FIRST = 207;
constexpr int BAND_LAST = 239;
constexpr int UI_FIRST = 240;  // 240 the text's black shadow, 241 its white
constexpr int UI_LAST = 254;
constexpr int PALETTE_BLACK = 255;  // never taken from a bitmap

void fadeOutStep(WindowHandle window, int amount);             // 0-239
void fadeOutAllStep(WindowHandle window, int amount);          // 0-255
void fadeOutOutsideBandStep(WindowHandle window, int amount);  // 0-206, 241-255
void fadeInStep(WindowHandle window, int amount);              // 0-239
void fadeInAllStep(WindowHandle window, int amount);           // 0-255
void fadeInLowStep(WindowHandle window, int amount);           // 0-206
void fadeInBandStep(WindowHandle window, int amount);          // 207-239
void blackOut();                                               // 0-239 black at once
void blackOutAll();                                            // 0-255 black at once
