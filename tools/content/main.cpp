// tovaly-content: builds the game's pictures. Reads the manifest, renders
// every SVG it names, reduces the pictures to the two shared palettes of the
// game (the system palette of everything shown before the endings, and the
// ending palette of the staff roll) and writes 8-bit bitmaps into the data
// directory.
//
//   tovaly-content MANIFEST OUTPUT_DIR
//
// System palette: 0-206 scene art (9 the transparent key), 207-239 the title
// banner band, 240-254 the fixed UI colours of the manifest, 255 black.
// Ending palette: 0-254 the pictures' colours with white and black exact,
// the manifest's strip entry (220) the roll strip's colour, 9 the key.
#include <strings.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>

#include "platform/bmp.h"
#include "platform/files.h"
#include "tools/content/manifest.h"
#include "tools/content/reduce.h"
#include "tools/content/render.h"

namespace {

constexpr int TRANSPARENT = TRANSPARENT_INDEX;
constexpr Rgb KEY_COLOUR{255, 0, 255};  // never shown: index 9 is skipped by every blit
constexpr float DITHERING = 1.0f;

struct Built {
    const PictureEntry* entry = nullptr;
    RgbaImage image;
    std::vector<int16_t> fixed;  // per pixel: a final index, or -1 while undecided
};

// Writes through a temporary name so a reader never sees half a file.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// The opaque pixels whose index is still open, as an image for the
// quantizer: those pixels opaque, every other pixel clear.
RgbaImage openPixels(const Built& built, const std::vector<Rect>* onlyIn) {
    RgbaImage masked = built.image;
    for (int32_t y = 0; y < masked.height; ++y) {
        for (int32_t x = 0; x < masked.width; ++x) {
            size_t i = size_t(y) * size_t(masked.width) + size_t(x);
            bool inside = onlyIn == nullptr;
            if (onlyIn != nullptr) {
                for (const Rect& r : *onlyIn) {
                    inside = inside || r.contains(x, y);
                }
            }
            uint8_t* p = &masked.pixels[i * 4];
            if (built.fixed[i] >= 0 || !inside) {
                p[0] = p[1] = p[2] = p[3] = 0;
            } else {
                p[3] = 255;
            }
        }
    }
    return masked;
}

// Moves a colour one step toward grey until it equals none of the reserved
// colours, so text colours found by nearest match land on their own entries.
Rgb nudgeAway(Rgb c, const std::vector<Rgb>& reserved) {
    auto clash = [&](Rgb v) {
        for (Rgb r : reserved) {
            if (v == r) {
                return true;
            }
        }
        return false;
    };
    while (clash(c)) {
        auto step = [](uint8_t v) { return uint8_t(v < 128 ? v + 1 : v - 1); };
        c = {step(c.red), step(c.green), step(c.blue)};
    }
    return c;
}

// Remaps the open pixels of each picture (inside onlyIn, when given) against
// palette, whose position p is the final index slots[p].
bool remapOpen(std::vector<Built*>& pictures, const std::vector<Rgb>& palette,
               const std::vector<int>& slots, bool bandsOnly, std::string& error) {
    for (Built* built : pictures) {
        const std::vector<Rect>* onlyIn = bandsOnly ? &built->entry->bands : nullptr;
        if (bandsOnly && built->entry->bands.empty()) {
            continue;
        }
        RgbaImage masked = openPixels(*built, onlyIn);
        std::vector<uint16_t> positions;
        if (!remapToPalette(masked, palette, DITHERING, positions, error)) {
            error = built->entry->output + ": " + error;
            return false;
        }
        for (size_t i = 0; i < positions.size(); ++i) {
            if (masked.pixels[i * 4 + 3] == 255) {
                built->fixed[i] = int16_t(slots[positions[i]]);
            }
        }
    }
    return true;
}

// Chooses at most maxColours colours, the fixed ones among them, for the open
// pixels of all the pictures at once (only those inside each picture's bands
// when bandsOnly, leaving out the pictures without bands).
bool chooseOpenPalette(const std::vector<Built*>& pictures, bool bandsOnly, int maxColours,
                       const std::vector<Rgb>& fixed, std::vector<Rgb>& palette,
                       std::string& error) {
    std::vector<RgbaImage> images;
    for (const Built* built : pictures) {
        if (bandsOnly && built->entry->bands.empty()) {
            continue;
        }
        images.push_back(openPixels(*built, bandsOnly ? &built->entry->bands : nullptr));
    }
    std::vector<const RgbaImage*> inputs;
    for (const RgbaImage& image : images) {
        inputs.push_back(&image);
    }
    return choosePalette(inputs, maxColours, fixed, palette, error);
}

bool writeBitmap(const std::string& directory, const Built& built,
                 const std::array<BitmapColour, 256>& colours, std::string& error) {
    Bitmap8 bitmap;
    bitmap.width = built.image.width;
    bitmap.height = built.image.height;
    bitmap.colours = colours;
    bitmap.colourCount = 256;
    bitmap.pixels.resize(built.fixed.size());
    for (size_t i = 0; i < built.fixed.size(); ++i) {
        if (built.fixed[i] < 0) {
            error = built.entry->output + ": a pixel was left without an index";
            return false;
        }
        bitmap.pixels[i] = uint8_t(built.fixed[i]);
    }
    if (!writeFile(directory + "/" + built.entry->output, encodeBmp8(bitmap))) {
        error = directory + "/" + built.entry->output + ": cannot write the file";
        return false;
    }
    return true;
}

std::array<BitmapColour, 256> toColours(const std::array<Rgb, 256>& table) {
    std::array<BitmapColour, 256> colours{};
    for (size_t i = 0; i < 256; ++i) {
        colours[i] = {table[i].red, table[i].green, table[i].blue};
    }
    return colours;
}

// Remaps every open pixel against palette (position p is the final index
// slots[p]) and writes the pictures with the colour table.
bool remapAndWrite(std::vector<Built*>& pictures, const std::vector<Rgb>& palette,
                   const std::vector<int>& slots, const std::array<Rgb, 256>& table,
                   const std::string& directory, std::string& error) {
    if (!remapOpen(pictures, palette, slots, false, error)) {
        return false;
    }
    const std::array<BitmapColour, 256> colours = toColours(table);
    for (Built* built : pictures) {
        if (!writeBitmap(directory, *built, colours, error)) {
            return false;
        }
    }
    return true;
}

// The system palette: fixed UI colours kept exactly, banner cells reduced
// into the band, everything else into the scene-art entries.
bool buildSystemGroup(const Manifest& manifest, std::vector<Built*>& pictures,
                      const std::string& directory, std::string& error) {
    std::array<Rgb, 256> table;
    table.fill(KEY_COLOUR);
    table[PALETTE_BLACK] = {0, 0, 0};
    std::vector<Rgb> reserved;
    for (int i = UI_FIRST; i <= UI_LAST; ++i) {
        table[size_t(i)] = *manifest.uiColours[size_t(i)];
    }
    reserved = {table[UI_FIRST], table[UI_FIRST + 1]};  // text shadow and text

    for (Built* built : pictures) {
        const PictureEntry& entry = *built->entry;
        for (int32_t y = 0; y < built->image.height; ++y) {
            for (int32_t x = 0; x < built->image.width; ++x) {
                size_t i = size_t(y) * size_t(built->image.width) + size_t(x);
                const uint8_t* p = built->image.at(x, y);
                if (p[3] < 128) {
                    built->fixed[i] = TRANSPARENT;
                    continue;
                }
                bool inBand = false;
                for (const Rect& r : entry.bands) {
                    inBand = inBand || r.contains(x, y);
                }
                if (inBand || !entry.ui) {
                    continue;
                }
                for (int u = UI_FIRST; u <= UI_LAST; ++u) {
                    if (table[size_t(u)] == Rgb{p[0], p[1], p[2]}) {
                        built->fixed[i] = int16_t(u);
                        break;
                    }
                }
            }
        }
    }

    // The band first: only the banner cells' pixels are open there.
    std::vector<Rgb> band;
    if (!chooseOpenPalette(pictures, true, BAND_LAST - BAND_FIRST + 1, {}, band, error)) {
        return false;
    }
    std::vector<int> bandSlots;
    for (size_t p = 0; p < band.size(); ++p) {
        band[p] = nudgeAway(band[p], reserved);
        bandSlots.push_back(BAND_FIRST + int(p));
        table[size_t(BAND_FIRST) + p] = band[p];
    }
    if (!remapOpen(pictures, band, bandSlots, true, error)) {
        return false;
    }

    // Then the scene art: every pixel still open, over all pictures at once.
    std::vector<Rgb> scene;
    if (!chooseOpenPalette(pictures, false, SCENE_LAST, {}, scene, error)) {
        return false;
    }
    std::vector<int> sceneSlots;
    int slot = 0;
    for (size_t p = 0; p < scene.size(); ++p, ++slot) {
        if (slot == TRANSPARENT) {
            ++slot;
        }
        scene[p] = nudgeAway(scene[p], reserved);
        sceneSlots.push_back(slot);
        table[size_t(slot)] = scene[p];
    }
    if (!remapAndWrite(pictures, scene, sceneSlots, table, directory, error)) {
        return false;
    }
    std::printf("tovaly-content: system palette: %zu scene colours, %zu band colours\n",
                scene.size(), band.size());
    return true;
}

Rgb commonestColour(const RgbaImage& image, const Rect& area, Rgb fallback) {
    std::map<uint32_t, int> counts;
    for (int32_t y = area.top; y < area.bottom && y < image.height; ++y) {
        for (int32_t x = area.left; x < area.right && x < image.width; ++x) {
            const uint8_t* p = image.at(x, y);
            if (p[3] >= 128) {
                ++counts[uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]];
            }
        }
    }
    uint32_t best = 0;
    int bestCount = 0;
    for (auto [colour, count] : counts) {
        if (count > bestCount) {
            best = colour;
            bestCount = count;
        }
    }
    if (bestCount == 0) {
        return fallback;
    }
    return {uint8_t(best >> 16), uint8_t(best >> 8), uint8_t(best)};
}

// The ending palette: the staff-roll pictures together, white and black
// exact for the roll's text, the strip entry the colour of the roll strip.
bool buildEndingGroup(const Manifest& manifest, std::vector<Built*>& pictures,
                      const std::string& directory, std::string& error) {
    const Rgb white{255, 255, 255};
    const Rgb black{0, 0, 0};
    int stripIndex = manifest.strip ? manifest.strip->index : -1;
    Rgb strip = manifest.strip ? manifest.strip->fallback : white;
    for (Built* built : pictures) {
        if (manifest.strip &&
            strcasecmp(built->entry->output.c_str(), manifest.strip->picture.c_str()) == 0) {
            strip = commonestColour(built->image, manifest.strip->area, manifest.strip->fallback);
        }
    }
    std::vector<int> freeSlots;
    for (int i = 0; i <= 254; ++i) {
        if (i != TRANSPARENT && i != stripIndex) {
            freeSlots.push_back(i);
        }
    }
    std::vector<Rgb> fixed = {white, black};
    if (stripIndex >= 0 && !(strip == white) && !(strip == black)) {
        fixed.push_back(strip);
    }
    for (Built* built : pictures) {
        for (size_t i = 0; i < built->fixed.size(); ++i) {
            if (built->image.pixels[i * 4 + 3] < 128) {
                built->fixed[i] = TRANSPARENT;
            }
        }
    }
    std::vector<Rgb> colours;
    int room = int(freeSlots.size()) + (stripIndex >= 0 ? 1 : 0);
    if (!chooseOpenPalette(pictures, false, room, fixed, colours, error)) {
        return false;
    }
    std::array<Rgb, 256> table;
    table.fill(KEY_COLOUR);
    table[PALETTE_BLACK] = black;
    std::vector<int> slots;
    size_t next = 0;
    bool stripPlaced = false;
    for (Rgb c : colours) {
        if (stripIndex >= 0 && !stripPlaced && c == strip) {
            slots.push_back(stripIndex);
            stripPlaced = true;
        } else if (next < freeSlots.size()) {
            slots.push_back(freeSlots[next++]);
        } else {
            error = "the ending palette has no room left";
            return false;
        }
        table[size_t(slots.back())] = c;
    }
    if (stripIndex >= 0 && !stripPlaced) {
        table[size_t(stripIndex)] = strip;
    }
    if (!remapAndWrite(pictures, colours, slots, table, directory, error)) {
        return false;
    }
    std::printf("tovaly-content: ending palette: %zu colours, strip entry %d = #%02x%02x%02x\n",
                colours.size(), stripIndex, strip.red, strip.green, strip.blue);
    return true;
}

// The SVGs are named relative to the manifest's folder.
std::string sourceDirectory(const std::string& manifestPath) {
    if (size_t slash = manifestPath.rfind('/'); slash != std::string::npos) {
        return manifestPath.substr(0, slash);
    }
    return ".";
}

// Every fixed UI colour must be given, and the text's two must be black and
// white.
bool checkUiColours(const Manifest& manifest, const std::string& manifestPath) {
    for (int i = UI_FIRST; i <= UI_LAST; ++i) {
        if (!manifest.uiColours[size_t(i)]) {
            std::fprintf(stderr, "%s: fixed UI colour %d is not given\n", manifestPath.c_str(), i);
            return false;
        }
    }
    if (!(*manifest.uiColours[UI_FIRST] == Rgb{0, 0, 0}) ||
        !(*manifest.uiColours[UI_FIRST + 1] == Rgb{255, 255, 255})) {
        std::fprintf(stderr, "%s: UI colours 240 and 241 must be black and white (the text)\n",
                     manifestPath.c_str());
        return false;
    }
    return true;
}

// Reads and checks the manifest; false once every problem is on standard
// error, one line each, naming the manifest.
bool loadManifest(const std::string& manifestPath, Manifest& manifest) {
    std::string text;
    if (!readText(manifestPath, text)) {
        std::fprintf(stderr, "%s: cannot read the manifest\n", manifestPath.c_str());
        return false;
    }
    std::string error;
    if (!parseManifest(text, manifest, error)) {
        std::istringstream lines(error);
        std::string line;
        while (std::getline(lines, line)) {
            std::fprintf(stderr, "%s:%s\n", manifestPath.c_str(), line.c_str());
        }
        return false;
    }
    return checkUiColours(manifest, manifestPath);
}

// Renders one picture at its size, every pixel's index still open.
bool renderPicture(const std::string& source, const PictureEntry& entry, Built& picture) {
    picture.entry = &entry;
    std::string warning;
    std::string error;
    if (!renderSvg(source, entry.width, entry.height, picture.image, warning, error)) {
        std::fprintf(stderr, "%s: %s\n", source.c_str(), error.c_str());
        return false;
    }
    if (!warning.empty()) {
        std::fprintf(stderr, "%s: %s\n", source.c_str(), warning.c_str());
    }
    picture.fixed.assign(size_t(entry.width) * size_t(entry.height), -1);
    return true;
}

// Renders every picture whose SVG is there. A missing SVG is counted and the
// others are still built; false when an SVG cannot be rendered (after trying
// them all, so that one run names every broken one).
bool renderPictures(const Manifest& manifest, const std::string& sourceDir,
                    std::vector<Built>& built, int& missing) {
    built.reserve(manifest.pictures.size());
    bool failed = false;
    for (const PictureEntry& entry : manifest.pictures) {
        std::string source = sourceDir + "/" + entry.source;
        if (!isRegularFile(source)) {
            std::fprintf(stderr, "%s: missing, so %s cannot be built\n", source.c_str(),
                         entry.output.c_str());
            ++missing;
            continue;
        }
        Built picture;
        if (!renderPicture(source, entry, picture)) {
            failed = true;
            continue;
        }
        built.push_back(std::move(picture));
    }
    return !failed;
}

// Writes the icons as they are and sorts the other pictures into the groups
// that share a palette.
bool writeIconsAndGroup(std::vector<Built>& built, const std::string& outputDir,
                        std::vector<Built*>& system, std::vector<Built*>& ending) {
    std::string error;
    for (Built& picture : built) {
        switch (picture.entry->group) {
            case PaletteGroup::System:
                system.push_back(&picture);
                break;
            case PaletteGroup::Ending:
                ending.push_back(&picture);
                break;
            case PaletteGroup::Icon:
                if (!writePng(outputDir + "/" + picture.entry->output, picture.image, error)) {
                    std::fprintf(stderr, "%s/%s: %s\n", outputDir.c_str(),
                                 picture.entry->output.c_str(), error.c_str());
                    return false;
                }
                break;
        }
    }
    return true;
}

// Writes the rendered pictures: the icons, then each palette group.
bool writePictures(const Manifest& manifest, std::vector<Built>& built,
                   const std::string& outputDir) {
    std::vector<Built*> system;
    std::vector<Built*> ending;
    if (!writeIconsAndGroup(built, outputDir, system, ending)) {
        return false;
    }
    std::string error;
    if ((!system.empty() && !buildSystemGroup(manifest, system, outputDir, error)) ||
        (!ending.empty() && !buildEndingGroup(manifest, ending, outputDir, error))) {
        std::fprintf(stderr, "tovaly-content: %s\n", error.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tovaly-content MANIFEST OUTPUT_DIR\n");
        return 2;
    }
    auto started = std::chrono::steady_clock::now();
    std::string manifestPath = argv[1];
    std::string outputDir = argv[2];
    Manifest manifest;
    if (!loadManifest(manifestPath, manifest)) {
        return 1;
    }
    mkdir(outputDir.c_str(), 0755);
    std::vector<Built> built;
    int missing = 0;
    if (!renderPictures(manifest, sourceDirectory(manifestPath), built, missing) ||
        !writePictures(manifest, built, outputDir)) {
        return 1;
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("tovaly-content: %zu pictures written to %s in %.1f s", built.size(),
                outputDir.c_str(), seconds);
    std::printf("\n");
    return missing > 0 ? 1 : 0;
}
