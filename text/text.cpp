#include "text/text.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/font.h"
#include "platform/sjis.h"

const char GOTHIC_FACE_NAME[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";

namespace {

// Heavier than 600 is drawn emboldened; every font the game asks for is 1000.
constexpr int32_t FONT_WEIGHT = 1000;
constexpr bool FONT_BOLD = FONT_WEIGHT >= 600;

// The cache keeps at most this many glyphs; past it, it starts again empty.
constexpr size_t GLYPH_CACHE_LIMIT = 8192;

using GlyphSet = std::unordered_map<uint32_t, GlyphMask>;

// The message window's advances were made for glyphs smaller than the cell:
// a typed character is drawn from the face at six sevenths of the bracket's
// height (18 of 21 pixels), in the middle of the cell's rows.
constexpr int32_t CELL_GLYPH_NUMERATOR = 6;
constexpr int32_t CELL_GLYPH_DENOMINATOR = 7;

// The face at one size, opened when a glyph of it is first rendered.
struct SizedFont {
    int32_t height = 0;
    PlatformFont* font = nullptr;
    bool opened = false;
    GlyphSet* glyphs = nullptr;  // the cached glyphs of this face and height
};

struct TextState {
    ImageSurface* surface = nullptr;  // the bracket's surface; null outside a bracket
    const std::string* faceName = nullptr;
    SizedFont whole;      // strings, at the bracket's height
    SizedFont character;  // the message window's characters, sized for the cell
    GlyphMask scratch;    // a glyph rendered without the cache
};

TextState text;
bool glyphCacheEnabled = true;
std::map<std::pair<std::string, int32_t>, GlyphSet> glyphCache;
size_t glyphCacheSize = 0;

// The font system names faces in UTF-8; the game's names are Shift-JIS.
const std::string& faceNameUtf8(const char* faceName) {
    static std::map<std::string, std::string> converted;
    const std::string bytes = faceName != nullptr ? faceName : "";
    auto known = converted.find(bytes);
    if (known == converted.end()) {
        known = converted.emplace(bytes, shiftJisToUtf8(bytes)).first;
    }
    return known->second;
}

void openSize(SizedFont& sized, int32_t height) {
    sized = SizedFont{};
    sized.height = height;
    if (glyphCacheEnabled) {
        sized.glyphs = &glyphCache[{*text.faceName, height}];
    }
}

void closeSize(SizedFont& sized) {
    if (sized.font != nullptr) {
        platformCloseFont(sized.font);
    }
    sized = SizedFont{};
}

const GlyphMask& glyphFor(SizedFont& sized, uint32_t codePoint) {
    if (!sized.opened) {
        sized.font = platformOpenFont(*text.faceName, sized.height, FONT_BOLD);
        sized.opened = true;
    }
    if (sized.glyphs == nullptr) {
        platformRenderGlyph(sized.font, codePoint, text.scratch);
        return text.scratch;
    }
    auto cached = sized.glyphs->find(codePoint);
    if (cached == sized.glyphs->end()) {
        GlyphMask glyph;
        platformRenderGlyph(sized.font, codePoint, glyph);
        cached = sized.glyphs->emplace(codePoint, std::move(glyph)).first;
        ++glyphCacheSize;
    }
    return cached->second;
}

// The characters of a Shift-JIS byte string as Unicode code points.
void decodeShiftJis(const char* bytes, size_t length, std::vector<uint32_t>& out) {
    out.clear();
    bool ascii = true;
    for (size_t i = 0; i < length; ++i) {
        ascii = ascii && uint8_t(bytes[i]) < 0x80;
    }
    if (ascii) {
        out.assign(reinterpret_cast<const uint8_t*>(bytes),
                   reinterpret_cast<const uint8_t*>(bytes) + length);
        return;
    }
    const std::string utf8 = shiftJisToUtf8(std::string(bytes, length));
    for (size_t i = 0; i < utf8.size();) {
        const uint8_t lead = uint8_t(utf8[i]);
        const size_t count = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        uint32_t codePoint = count == 1 ? lead : lead & (0x7F >> count);
        for (size_t k = 1; k < count && i + k < utf8.size(); ++k) {
            codePoint = codePoint << 6 | (uint8_t(utf8[i + k]) & 0x3F);
        }
        out.push_back(codePoint);
        i += count;
    }
}

void plotGlyph(Image8& image, int64_t left, int64_t top, const GlyphMask& glyph, uint8_t index) {
    const int64_t x0 = std::max<int64_t>(0, -left);
    const int64_t y0 = std::max<int64_t>(0, -top);
    const int64_t x1 = std::min<int64_t>(glyph.width, image.width - left);
    const int64_t y1 = std::min<int64_t>(glyph.height, image.height - top);
    for (int64_t y = y0; y < y1; ++y) {
        uint8_t* row = image.row(int32_t(top + y)) + left;
        const uint8_t* ink = glyph.ink.data() + y * glyph.width;
        for (int64_t x = x0; x < x1; ++x) {
            if (ink[x] != 0) {
                row[x] = index;
            }
        }
    }
}

}  // namespace

uint8_t nearestColourIndex(const ColourTable& colours, uint32_t colour) {
    const int red = int(colour & 0xFF);
    const int green = int(colour >> 8 & 0xFF);
    const int blue = int(colour >> 16 & 0xFF);
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < 256; ++i) {
        const PaletteEntry& entry = colours[size_t(i)];
        const int dr = entry.red - red;
        const int dg = entry.green - green;
        const int db = entry.blue - blue;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return uint8_t(best);
}

void beginText(const char* faceName, int32_t height, ImageSurface* surface) {
    if (text.surface != nullptr) {
        endText(text.surface);
    }
    if (glyphCacheSize > GLYPH_CACHE_LIMIT) {
        glyphCache.clear();
        glyphCacheSize = 0;
    }
    text.surface = surface;
    text.faceName = &faceNameUtf8(faceName);
    openSize(text.whole, height);
    openSize(text.character, std::max(1, height * CELL_GLYPH_NUMERATOR / CELL_GLYPH_DENOMINATOR));
}

void drawString(int32_t x, int32_t y, const char* string, uint32_t colour) {
    if (text.surface == nullptr || string == nullptr || *string == '\0') {
        return;
    }
    static std::vector<uint32_t> codePoints;
    decodeShiftJis(string, std::strlen(string), codePoints);
    Image8& image = text.surface->image;
    const uint8_t index = nearestColourIndex(surfaceColours(*text.surface), colour);
    int64_t pen = x;
    for (uint32_t codePoint : codePoints) {
        // Control characters and bytes that are no character draw nothing.
        if (codePoint < 0x20 || codePoint == 0x7F || codePoint == 0xFFFD) {
            continue;
        }
        const GlyphMask& glyph = glyphFor(text.whole, codePoint);
        plotGlyph(image, pen + glyph.left, int64_t(y) + glyph.top, glyph, index);
        pen += glyph.advance;
    }
}

void drawCharacter(int32_t x, int32_t y, uint8_t byte, int32_t advance, uint32_t colour) {
    // Control characters and bytes outside 7-bit text draw nothing.
    if (text.surface == nullptr || byte < 0x20 || byte >= 0x7F) {
        return;
    }
    const GlyphMask& glyph = glyphFor(text.character, byte);
    int32_t inkLeft = glyph.width;
    int32_t inkRight = -1;
    for (int32_t row = 0; row < glyph.height; ++row) {
        const uint8_t* ink = glyph.ink.data() + size_t(row) * size_t(glyph.width);
        for (int32_t column = 0; column < glyph.width; ++column) {
            if (ink[column] != 0) {
                inkLeft = std::min(inkLeft, column);
                inkRight = std::max(inkRight, column);
            }
        }
    }
    if (inkRight < 0) {
        return;  // a blank
    }
    const int64_t left = int64_t(x) + (advance - (inkRight - inkLeft + 1)) / 2 - inkLeft;
    const int64_t top = int64_t(y) + (text.whole.height - text.character.height) / 2 + glyph.top;
    plotGlyph(text.surface->image, left, top, glyph,
              nearestColourIndex(surfaceColours(*text.surface), colour));
}

void endText(ImageSurface*) {
    closeSize(text.whole);
    closeSize(text.character);
    text.surface = nullptr;
}

void drawTextLine(const char* string, const char* faceName, int32_t x, int32_t y, int32_t height,
                  ImageSurface* surface, int32_t red, int32_t green, int32_t blue) {
    beginText(faceName, height, surface);
    drawString(x, y, string, textColour(red, green, blue));
    endText(surface);
}

void setGlyphCacheEnabled(bool enabled) {
    glyphCacheEnabled = enabled;
    if (!enabled) {
        text.whole.glyphs = nullptr;
        text.character.glyphs = nullptr;
        glyphCache.clear();
        glyphCacheSize = 0;
    }
}
