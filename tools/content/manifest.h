// The picture manifest (assets/pictures/pictures.txt): which bitmaps the
// content build makes, from which SVG, at which size, in which palette, and
// the fixed colours of the system palette. Read by tovaly-content.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display/blit.h"
#include "display/palette.h"

struct Rgb {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};

enum class PaletteGroup { System, Ending, Icon };

struct PictureEntry {
    std::string output;  // file name as the game asks for it
    std::string source;  // SVG, relative to the manifest's directory
    int32_t width = 0, height = 0;
    PaletteGroup group = PaletteGroup::System;
    bool ui = false;          // exact fixed UI colours keep their own entries
    std::vector<Rect> bands;  // title banner cells, reduced into the band entries
    int line = 0;
};

// Entry `index` of the ending palette takes the commonest colour of `area`
// of the picture `picture` (or `fallback` when that picture is not built).
struct StripRule {
    int index = 0;
    std::string picture;
    Rect area;
    Rgb fallback;
    int line = 0;
};

struct Manifest {
    std::vector<PictureEntry> pictures;
    std::array<std::optional<Rgb>, 256> uiColours;  // only 240-254 are set
    std::optional<StripRule> strip;
};

// Parses the manifest text. False with "LINE: reason" lines in error.
bool parseManifest(const std::string& text, Manifest& out, std::string& error);
