// What the window back end tells about itself beyond the seam, for its tests
// and benchmarks.
#pragma once

#include <cstdint>

struct SDL_Texture;
struct PaletteEntry;
class ScreenChanges;

// The frames converted, uploaded and presented so far: a frame equal to the
// one on the window is not presented again.
uint64_t windowFramesPresented();
// Converts, uploads and shows a frame on the open window as a present of a
// changed frame does, without waiting for the next frame's time: what a
// present costs, for the benchmarks.
void windowShowFrame(const uint8_t* pixels, const PaletteEntry* palette);

// Converts the rows of a frame that hold the changes (each rectangle's rows,
// whole) through the palette into a streaming 640x480 ARGB texture, one
// locked stretch of rows per rectangle: how the window presents a frame.
void uploadFrameRows(SDL_Texture* texture, const uint8_t* pixels, const PaletteEntry* palette,
                     const ScreenChanges& changes);
