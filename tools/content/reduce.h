// Reduction of RGBA pictures to palette indices with libimagequant: one
// palette chosen from many pictures at once, then each picture remapped
// with dithering against exactly that palette. Used by tovaly-content.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/content/manifest.h"
#include "tools/content/render.h"

// Picks at most maxColours colours for the opaque pixels (alpha 255) of all
// the pictures; pixels with alpha 0 are left out. The fixed colours are
// always among the result. An empty result when no picture has an opaque
// pixel.
bool choosePalette(const std::vector<const RgbaImage*>& pictures, int maxColours,
                   const std::vector<Rgb>& fixed, std::vector<Rgb>& palette, std::string& error);

// Maps every opaque pixel (alpha 255) of the picture to a position in
// palette, dithered at the given level (0 none, 1 full); pixels with alpha 0
// get positions too but are meant to be overwritten by the caller.
bool remapToPalette(const RgbaImage& picture, const std::vector<Rgb>& palette, float dithering,
                    std::vector<uint16_t>& positions, std::string& error);
