// Where the 640x480 frame lands on a window or screen of any size. Both
// back ends that show a window use it; it knows no window system.
#pragma once

#include <cstdint>

#include "platform/scale.h"

// Sharp fills the largest 4:3 rectangle that fits: a whole-number
// nearest-neighbour enlargement, then a smooth reduction to the rectangle,
// so pixels stay crisp and evenly sized. Integer keeps to the largest
// whole-number scale that fits (the exact fit below 1x).
struct FrameFit {
    int32_t x = 0;  // the frame's rectangle on the output, centred
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    // The whole-number factor of the nearest-neighbour step before the smooth
    // one; 0 when the frame goes to its rectangle in one nearest-neighbour
    // step (an exact whole-number scale, or Integer mode).
    int32_t prescale = 0;
};

// The fit of the frame on an output of width x height pixels (both at least
// 1; smaller values are taken as 1).
FrameFit fitFrame(int32_t outputWidth, int32_t outputHeight, ScaleMode mode);
