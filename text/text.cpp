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

struct TextState {
    ImageSurface* surface = nullptr;  // the bracket's surface; null outside a bracket
    const std::string* faceName = nullptr;
    int32_t height = 0;
    PlatformFont* font = nullptr;  // opened when a glyph is first rendered
    bool fontOpened = false;
    GlyphSet* glyphs = nullptr;  // the cached glyphs of this face and height
    GlyphMask scratch;           // a glyph rendered without the cache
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

PlatformFont* bracketFont() {
    if (!text.fontOpened) {
        text.font = platformOpenFont(*text.faceName, text.height, FONT_BOLD);
        text.fontOpened = true;
    }
    return text.font;
}

const GlyphMask& glyphFor(uint32_t codePoint) {
    if (text.glyphs == nullptr) {
        platformRenderGlyph(bracketFont(), codePoint, text.scratch);
        return text.scratch;
    }
    auto cached = text.glyphs->find(codePoint);
    if (cached == text.glyphs->end()) {
        GlyphMask glyph;
        platformRenderGlyph(bracketFont(), codePoint, glyph);
        cached = text.glyphs->emplace(codePoint, std::move(glyph)).first;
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
    text.surface = surface;
    text.faceName = &faceNameUtf8(faceName);
    text.height = height;
    text.font = nullptr;
    text.fontOpened = false;
    text.glyphs = nullptr;
    if (glyphCacheEnabled) {
        if (glyphCacheSize > GLYPH_CACHE_LIMIT) {
            glyphCache.clear();
            glyphCacheSize = 0;
        }
        text.glyphs = &glyphCache[{*text.faceName, height}];
    }
}

void drawBytes(int32_t x, int32_t y, const char* bytes, size_t length, uint32_t colour) {
    if (text.surface == nullptr || bytes == nullptr || length == 0) {
        return;
    }
    static std::vector<uint32_t> codePoints;
    decodeShiftJis(bytes, length, codePoints);
    Image8& image = text.surface->image;
    const uint8_t index = nearestColourIndex(surfaceColours(*text.surface), colour);
    int64_t pen = x;
    for (uint32_t codePoint : codePoints) {
        // Control characters and bytes that are no character draw nothing.
        if (codePoint < 0x20 || codePoint == 0x7F || codePoint == 0xFFFD) {
            continue;
        }
        const GlyphMask& glyph = glyphFor(codePoint);
        plotGlyph(image, pen + glyph.left, int64_t(y) + glyph.top, glyph, index);
        pen += glyph.advance;
    }
}

void drawString(int32_t x, int32_t y, const char* string, uint32_t colour) {
    if (string != nullptr) {
        drawBytes(x, y, string, std::strlen(string), colour);
    }
}

void endText(ImageSurface*) {
    if (text.font != nullptr) {
        platformCloseFont(text.font);
    }
    text.surface = nullptr;
    text.font = nullptr;
    text.fontOpened = false;
    text.glyphs = nullptr;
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
        text.glyphs = nullptr;
        glyphCache.clear();
        glyphCacheSize = 0;
    }
}
