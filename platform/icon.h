// The window's icon: the game's own picture, icon.png, which the content
// build makes. The window back end reads it when the window opens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height pixels, 4 bytes each (R, G, B, A)
};

// Icons larger than this on either side are refused rather than allocated.
constexpr int MAX_ICON_SIDE = 1024;

// Reads a PNG of any colour type as 8-bit RGBA; false with the reason in
// error (a missing file, not a PNG, a broken one, or too large).
bool readIconPng(const std::string& path, IconImage& icon, std::string& error);

// Where the icon is: icon.png of the data directory, else of the content the
// build or the installation holds; empty when neither has one.
std::string findIconFile();
