// Palette fades: one step per call, toward black or toward savedPalette, on a
// fixed range of screen palette entries; flags bytes of the range become 0.
// The scenes call one step per frame; resetSpriteTable calls blackOut.
#pragma once

#include "platform/platform.h"

void fadeOutStep(WindowHandle window, int amount);             // 0-239
void fadeOutAllStep(WindowHandle window, int amount);          // 0-255
void fadeOutOutsideBandStep(WindowHandle window, int amount);  // 0-206, 241-255
void fadeInStep(WindowHandle window, int amount);              // 0-239
void fadeInAllStep(WindowHandle window, int amount);           // 0-255
void fadeInLowStep(WindowHandle window, int amount);           // 0-206
void fadeInBandStep(WindowHandle window, int amount);          // 207-239
void blackOut();                                               // 0-239 black at once
void blackOutAll();                                            // 0-255 black at once
