// Rendering SVG sources to straight-alpha RGBA with librsvg and cairo, and
// writing 32-bit PNGs. Used by tovaly-content.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbaImage {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  // r, g, b, a per pixel, top row first, not premultiplied
    const uint8_t* at(int32_t x, int32_t y) const {
        return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
    }
};

// Renders the SVG file at exactly width x height. When the document's own
// size differs, it is scaled to cover the picture, centred, and a note goes
// to warning.
bool renderSvg(const std::string& path, int32_t width, int32_t height, RgbaImage& out,
               std::string& warning, std::string& error);

// Writes an RGBA image as a PNG file.
bool writePng(const std::string& path, const RgbaImage& image, std::string& error);
