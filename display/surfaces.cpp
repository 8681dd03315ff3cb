/*
 * Owns the two pages, the screen palette and the four picture slots, and hands finished pages to
 * the platform. initDisplay has to open the screen before loadBitmapSurface will load anything;
 * frames are then drawn through backBuffer, and flipFrame swaps the pages and presents the drawn
 * one in the colours of gamePalette. Pictures are found by searchBitmap and become shared
 * surfaces, which live as long as a slot or a sprite holds them.
 */
#include "display/surfaces.h"

#include <cstdio>
#include <string>

#include "display/changes.h"
#include "platform/bmp.h"
#include "platform/files.h"
#include "platform/platform.h"

SurfaceRef WindowSurface;
SurfaceRef CharacterSurface;
SurfaceRef SystemSurface;
SurfaceRef StageSurface;

std::optional<ColourTable> gamePalette;
ColourTable savedPalette{};
Image8* backBuffer = nullptr;

// The count starts at 1, so 0 is never handed out. Copying an ImageSurface would copy its serial
// too; a new picture needs a newly made surface.
uint64_t nextSurfaceSerial() {
    static uint64_t last = 0;
    return ++last;
}

namespace {

Image8 pages[2];
// While the display exists, backBuffer points at pages[frontPage ^ 1]; initDisplay and flipFrame
// set the two together.
int frontPage = 0;
bool displayCreated = false;
// Presented while gamePalette is absent.
const ColourTable BLACK_TABLE{};

SurfaceRef makeBlankSurface(int32_t width, int32_t height) {
    auto surface = std::make_shared<ImageSurface>();
    surface->image = Image8(width, height, 0);
    return surface;
}

// Each place that holds no bitmap is reported on standard error, and a
// picture found nowhere once.
bool findBitmap(const char* fileName, Bitmap8& bitmap) {
    BitmapSearch search = searchBitmap(fileName);
    for (const BitmapMiss& miss : search.misses) {
        std::fprintf(stderr, "tovaly: %s: %s\n", miss.path.c_str(), miss.problem.c_str());
    }
    if (search.path.empty()) {
        if (search.misses.empty()) {
            std::fprintf(stderr, "tovaly: %s: picture not found in %s\n", fileName,
                         dataDirectory().c_str());
        }
        return false;
    }
    bitmap = std::move(search.bitmap);
    return true;
}

}  // namespace

// The first place that decodes wins, and a non-empty path marks success. If the plain name exists
// but does not decode and the one under "bmp\" does, path names the latter and misses holds one
// entry. A place where nothing is found adds no miss.
BitmapSearch searchBitmap(const std::string& fileName) {
    BitmapSearch search;
    for (const std::string& candidate : {fileName, "..\\" + fileName, "bmp\\" + fileName}) {
        DataFileLookup found = lookUpDataFile(candidate);
        if (found.path.empty()) {
            continue;
        }
        // A copy, because the reader writes its own complaint into problem, while found.problem
        // must still tell below whether the lookup itself had objected (noFile).
        std::string problem = found.problem;
        if (problem.empty() && readBmp8File(found.path, search.bitmap, problem)) {
            search.path = found.path;
            search.caseTwins = std::move(found.caseTwins);
            return search;
        }
        search.misses.push_back({found.path, problem, !found.problem.empty()});
    }
    return search;
}

// A surface without its own colours follows savedPalette, so its colours change when another
// palette bitmap is loaded.
const ColourTable& surfaceColours(const ImageSurface& surface) {
    return surface.ownColours ? surface.colourTable : savedPalette;
}

const Image8* frontBuffer() {
    return displayCreated ? &pages[frontPage] : nullptr;
}

bool displayExists() {
    return displayCreated;
}

DisplayHooks displayHooks;

namespace {

bool displayFailed() {
    return displayHooks.displayFailed != nullptr ? displayHooks.displayFailed() : false;
}

}  // namespace

bool displayAppActive() {
    return displayHooks.appIsActive == nullptr || displayHooks.appIsActive();
}

bool initDisplay(WindowHandle window) {
    if (!platformOpenScreen()) {
        return displayFailed();
    }
    pages[0] = Image8(SCREEN_WIDTH, SCREEN_HEIGHT, 0);
    pages[1] = Image8(SCREEN_WIDTH, SCREEN_HEIGHT, 0);
    frontPage = 0;
    backBuffer = &pages[1];
    // Set before the loads below, since loadBitmapSurface and loadBitmapPalette both check it.
    displayCreated = true;
    forgetComposedPages();

    // The results of the loads are not looked at; a slot whose bitmap fails keeps this blank
    // surface instead of being null.
    WindowSurface = makeBlankSurface(640, 480);
    CharacterSurface = makeBlankSurface(320, 240);
    SystemSurface = makeBlankSurface(320, 240);
    StageSurface = makeBlankSurface(320, 240);

    loadBitmapPalette("system.BMP");
    loadBitmapSurface(WindowSurface, "game_w.BMP");
    loadBitmapSurface(CharacterSurface, "heren.BMP");
    loadBitmapSurface(SystemSurface, "System.BMP");
    loadBitmapSurface(StageSurface, "game_w2.BMP");
    // Has to follow the loads: each puts a new surface in its slot, with hasColourKey false. The
    // same holds for any later load into a slot.
    setColourKeys(window);
    return true;
}

// A second call does nothing. Sprites may still hold surfaces after this, but blitPicture draws
// none of them once displayCreated is false. savedPalette keeps its colours.
void releaseDisplay() {
    if (!displayCreated) {
        return;
    }
    gamePalette.reset();
    pages[0] = Image8();
    pages[1] = Image8();
    backBuffer = nullptr;
    forgetComposedPages();
    WindowSurface.reset();
    CharacterSurface.reset();
    SystemSurface.reset();
    StageSurface.reset();
    displayCreated = false;
    platformCloseScreen();
}

// The slot changes only on success. The new surface has its own serial, and sprites pointed at the
// old one go on showing it.
bool loadBitmapSurface(SurfaceRef& slot, const char* fileName) {
    Bitmap8 bitmap;
    if (!displayCreated || !findBitmap(fileName, bitmap)) {
        return false;
    }
    auto surface = std::make_shared<ImageSurface>();
    surface->image.width = bitmap.width;
    surface->image.height = bitmap.height;
    surface->image.pixels = std::move(bitmap.pixels);
    for (int i = 0; i < 256; ++i) {
        const BitmapColour& c = bitmap.colours[size_t(i)];
        surface->colourTable[size_t(i)] = {c.red, c.green, c.blue, PC_NOCOLLAPSE};
    }
    surface->ownColours = true;
    slot = std::move(surface);
    return true;
}

// savedPalette is filled before the display is checked, so it takes the new colours even when
// there is no display.
bool loadBitmapPalette(const char* fileName) {
    Bitmap8 bitmap;
    if (!findBitmap(fileName, bitmap)) {
        return false;
    }
    // Only entries 0-254 come from the bitmap; 255 stays as it was.
    for (size_t i = 0; i < 255; ++i) {
        const BitmapColour& c = bitmap.colours[i];
        savedPalette[i] = {c.red, c.green, c.blue, PC_NOCOLLAPSE};
    }
    if (!displayCreated) {
        // A palette needs the display; without it this is the display failure.
        return displayFailed();
    }
    // Replaces the whole screen palette, undoing any fade; it is seen from the next flipFrame on.
    gamePalette = savedPalette;
    return true;
}

void releaseSurface(SurfaceRef& slot) {
    slot.reset();
}

void setColourKeys(WindowHandle) {
    for (SurfaceRef* slot : {&WindowSurface, &CharacterSurface, &SystemSurface, &StageSurface}) {
        if (*slot) {
            (*slot)->hasColourKey = true;
        }
    }
}

// With frontPage 0, page 1 becomes the front and page 0 the back buffer. Nothing is copied between
// them, so the new back buffer still holds the earlier frame, and a pointer to the back buffer
// kept across a flip names the page now shown.
void flipFrame(WindowHandle) {
    if (!displayCreated) {
        return;
    }
    frontPage ^= 1;
    backBuffer = &pages[frontPage ^ 1];
    const ScreenChanges changes = changesToShow(pages[frontPage]);
    platformPresent(pages[frontPage].pixels.data(),
                    gamePalette ? gamePalette->data() : BLACK_TABLE.data(), changes);
}
