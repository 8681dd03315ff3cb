// Windows bitmap files with 8 bits per pixel: the reader that stands in for
// the system's bitmap loading, and a writer for the content build and tests.
// Only 8-bit pictures with a colour table are accepted (uncompressed or RLE8,
// bottom-up or top-down); indices and colours are kept exactly as stored.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct BitmapColour {
    uint8_t red, green, blue;
};

struct Bitmap8 {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;              // top row first, width bytes a row
    std::array<BitmapColour, 256> colours{};  // black past colourCount
    int colourCount = 0;
};

// Largest picture accepted, in either direction. The game's pictures are at
// most 640x480 and its sprites copy from less than 1024 pixels into any of
// them; a few bytes of RLE may declare any size, so the size a picture may
// decode to is bounded well above what the game can use (16 MiB).
constexpr int32_t BMP_MAX_SIDE = 4096;

// Decodes a bitmap file's bytes. False with a one-line reason in error.
bool decodeBmp8(const uint8_t* data, size_t size, Bitmap8& out, std::string& error);
// Reads and decodes a file; the reason names no file (the caller does).
bool readBmp8File(const std::string& path, Bitmap8& out, std::string& error);
// An uncompressed bottom-up file with a 40-byte header and 256 colours.
std::vector<uint8_t> encodeBmp8(const Bitmap8& bitmap);
