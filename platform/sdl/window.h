// What the window back end tells about itself beyond the seam, for its tests
// and benchmarks.
#pragma once

#include <cstdint>

// The frames converted, uploaded and presented so far: a frame equal to the
// one on the window is not presented again.
uint64_t windowFramesPresented();
