#include "text/text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "display/blit.h"
#include "platform/font.h"
#include "platform/sjis.h"
#include "text/message.h"

const char GOTHIC_FACE_NAME[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";

namespace {

// Heavier than 600 is drawn emboldened; every font the game asks for is 1000.
constexpr int32_t FONT_WEIGHT = 1000;
constexpr bool FONT_BOLD = FONT_WEIGHT >= 600;

// The cache keeps at most this many glyphs; past it, it starts again empty.
constexpr size_t GLYPH_CACHE_LIMIT = 8192;

// A rendered glyph, and the columns its ink spans.
struct Glyph {
    GlyphMask mask;
    int32_t inkLeft = 0;  // first and last inked column of the mask; none
    int32_t inkRight = -1;
};
using GlyphSet = std::unordered_map<uint32_t, Glyph>;

// The ink of a whole string as one mask, its top-left left and top pixels
// from the pen at (0, 0): drawn with one masked fill.
struct LineInk {
    int32_t left = 0;
    int32_t top = 0;
    Image8 mask;  // 1 where the string has ink
};

// Strings looked up by their bytes, without making a std::string of them.
struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>{}(bytes); }
};

// What is kept of one face at one height: its glyphs, and the ink of whole
// strings, for the menus and the staff roll, which draw the same lines frame
// after frame.
struct FontCache {
    GlyphSet glyphs;
    std::unordered_map<std::string, LineInk, StringHash, std::equal_to<>> lines;
};

// The message window's advances were made for glyphs smaller than the cell:
// a typed character is drawn from the face at six sevenths of the bracket's
// height (18 of 21 pixels), in the middle of the cell's rows.
constexpr int32_t CELL_GLYPH_NUMERATOR = 6;
constexpr int32_t CELL_GLYPH_DENOMINATOR = 7;

// The face at one size, opened when a glyph of it is first rendered.
struct SizedFont {
    int32_t height = 0;
    bool typed = false;  // the message window's: each glyph narrowed to fit its advance
    PlatformFont* font = nullptr;
    bool opened = false;
    FontCache* cache = nullptr;  // what is kept of this face and height
};

struct TextState {
    ImageSurface* surface = nullptr;  // the bracket's surface; null outside a bracket
    const std::string* faceName = nullptr;
    SizedFont whole;      // strings, at the bracket's height
    SizedFont character;  // the message window's characters, sized for the cell
    Glyph scratch;        // a glyph rendered without the cache
};

TextState text;
bool glyphCacheEnabled = true;
// By face (the converted names below live for the run) and height.
std::map<std::pair<const std::string*, int32_t>, FontCache> glyphCache;
size_t glyphCacheSize = 0;

// The font system names faces in UTF-8; the game's names are Shift-JIS.
const std::string& faceNameUtf8(const char* faceName) {
    static std::map<std::string, std::string> converted;
    static const std::string* last = nullptr;
    static std::string lastBytes;
    const char* bytes = faceName != nullptr ? faceName : "";
    if (last != nullptr && lastBytes == bytes) {
        return *last;  // every bracket of the game names the same face
    }
    auto known = converted.find(bytes);
    if (known == converted.end()) {
        known = converted.emplace(bytes, shiftJisToUtf8(bytes)).first;
    }
    lastBytes = bytes;
    last = &known->second;
    return *last;
}

void openSize(SizedFont& sized, int32_t height, bool typed) {
    sized = SizedFont{};
    sized.height = height;
    sized.typed = typed;
    if (glyphCacheEnabled) {
        // Typed glyphs are kept apart from strings' glyphs of the same height.
        sized.cache = &glyphCache[{text.faceName, typed ? -height : height}];
    }
}

void closeSize(SizedFont& sized) {
    if (sized.font != nullptr) {
        platformCloseFont(sized.font);
    }
    sized = SizedFont{};
}

// Renders a glyph, opening the face at the size first if this bracket has
// not (a bracket whose glyphs are all cached never opens it).
void renderGlyph(SizedFont& sized, uint32_t codePoint, Glyph& glyph) {
    if (!sized.opened) {
        sized.font = platformOpenFont(*text.faceName, sized.height, FONT_BOLD);
        sized.opened = true;
    }
    if (sized.typed && codePoint < 0x80 && CHAR_ADVANCE[codePoint] > 1) {
        // A typed glyph leaves at least one blank column in its advance.
        platformRenderGlyphCondensed(sized.font, codePoint, CHAR_ADVANCE[codePoint] - 1,
                                     glyph.mask);
    } else {
        platformRenderGlyph(sized.font, codePoint, glyph.mask);
    }
    glyph.inkLeft = glyph.mask.width;
    glyph.inkRight = -1;
    const int32_t width = glyph.mask.width;
    for (int32_t row = 0; row < glyph.mask.height; ++row) {
        const uint8_t* ink = glyph.mask.ink.data() + size_t(row) * size_t(width);
        for (int32_t x = 0; x < width; ++x) {
            if (ink[x] != 0) {
                glyph.inkLeft = std::min(glyph.inkLeft, x);
                glyph.inkRight = std::max(glyph.inkRight, x);
            }
        }
    }
}

const Glyph& glyphFor(SizedFont& sized, uint32_t codePoint) {
    if (sized.cache == nullptr) {
        renderGlyph(sized, codePoint, text.scratch);
        return text.scratch;
    }
    auto cached = sized.cache->glyphs.find(codePoint);
    if (cached == sized.cache->glyphs.end()) {
        Glyph glyph;
        renderGlyph(sized, codePoint, glyph);
        cached = sized.cache->glyphs.emplace(codePoint, std::move(glyph)).first;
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

namespace {

// The colour of each string and each typed character is looked up in the
// surface's colours; the palette rarely changes between them (the staff roll
// draws its lines in one colour on one picture every frame), so the last few
// answers are kept with the palette and colour they were found for.
struct ColourLookup {
    ColourTable colours{};
    uint32_t colour = 0;
    uint8_t index = 0;
    bool valid = false;
};
std::array<ColourLookup, 4> colourLookups;
size_t nextColourLookup = 0;

uint8_t textColourIndex(const ColourTable& colours, uint32_t colour) {
    for (const ColourLookup& lookup : colourLookups) {
        if (lookup.valid && lookup.colour == colour &&
            std::memcmp(lookup.colours.data(), colours.data(), sizeof(ColourTable)) == 0) {
            return lookup.index;
        }
    }
    ColourLookup& lookup = colourLookups[nextColourLookup];
    nextColourLookup = (nextColourLookup + 1) % colourLookups.size();
    lookup = {colours, colour, nearestColourIndex(colours, colour), true};
    return lookup.index;
}

}  // namespace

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
    openSize(text.whole, height, false);
    openSize(text.character, std::max(1, height * CELL_GLYPH_NUMERATOR / CELL_GLYPH_DENOMINATOR),
             true);
}

namespace {

// The ink of a whole string, the pen starting at (0, 0): the glyphs' masks
// laid side by side in one, as wide and tall as they reach.
LineInk lineInk(const char* string) {
    static std::vector<uint32_t> codePoints;
    decodeShiftJis(string, std::strlen(string), codePoints);
    struct Placed {
        GlyphMask mask;  // a copy: without the cache, each glyph is rendered into one scratch
        int64_t left;
    };
    std::vector<Placed> placed;
    int64_t pen = 0;
    for (uint32_t codePoint : codePoints) {
        // Control characters and bytes that are no character draw nothing.
        if (codePoint < 0x20 || codePoint == 0x7F || codePoint == 0xFFFD) {
            continue;
        }
        const Glyph& glyph = glyphFor(text.whole, codePoint);
        if (glyph.inkRight >= 0) {
            placed.push_back({glyph.mask, pen + glyph.mask.left});
        }
        pen += glyph.mask.advance;
    }
    LineInk line;
    if (placed.empty()) {
        return line;
    }
    int64_t left = placed.front().left, right = left, top = placed.front().mask.top, bottom = top;
    for (const Placed& glyph : placed) {
        left = std::min(left, glyph.left);
        right = std::max(right, glyph.left + glyph.mask.width);
        top = std::min<int64_t>(top, glyph.mask.top);
        bottom = std::max<int64_t>(bottom, glyph.mask.top + glyph.mask.height);
    }
    line.left = int32_t(left);
    line.top = int32_t(top);
    line.mask = Image8(int32_t(right - left), int32_t(bottom - top));
    for (const Placed& glyph : placed) {
        fillMasked(line.mask, glyph.left - left, glyph.mask.top - top, glyph.mask.ink.data(),
                   glyph.mask.width, glyph.mask.height, 1);
    }
    return line;
}

}  // namespace

void drawString(int32_t x, int32_t y, const char* string, uint32_t colour) {
    if (text.surface == nullptr || string == nullptr || *string == '\0') {
        return;
    }
    const uint8_t index = textColourIndex(surfaceColours(*text.surface), colour);
    static LineInk uncached;
    const LineInk* line = &uncached;
    if (text.whole.cache != nullptr) {
        auto known = text.whole.cache->lines.find(std::string_view(string));
        if (known == text.whole.cache->lines.end()) {
            known = text.whole.cache->lines.emplace(string, lineInk(string)).first;
            ++glyphCacheSize;
        }
        line = &known->second;
    } else {
        uncached = lineInk(string);
    }
    fillMasked(text.surface->image, int64_t(x) + line->left, int64_t(y) + line->top,
               line->mask.pixels.data(), line->mask.width, line->mask.height, index);
}

TypedInk placeTypedCharacter(uint8_t byte, int32_t advance, int32_t previousRight) {
    // Control characters and bytes outside 7-bit text have no ink.
    if (text.surface == nullptr || byte < 0x20 || byte >= 0x7F) {
        return {};
    }
    const Glyph& glyph = glyphFor(text.character, byte);
    if (glyph.inkRight < 0) {
        return {};  // a blank
    }
    const int32_t width = glyph.inkRight - glyph.inkLeft + 1;
    int32_t left = (advance - width) / 2;
    if (previousRight == TYPED_LINE_START) {
        left = 0;
    } else if (previousRight != TYPED_AFTER_BLANK) {
        left =
            std::clamp(left, previousRight + 1 + TYPED_GAP_MIN, previousRight + 1 + TYPED_GAP_MAX);
        left = std::max(left, -TYPED_OVERHANG);
    }
    left = std::min(left, advance - width);
    return {left, left + width - 1};
}

void drawCharacter(int32_t x, int32_t y, uint8_t byte, int32_t inkLeft, uint32_t colour) {
    // Control characters and bytes outside 7-bit text draw nothing.
    if (text.surface == nullptr || byte < 0x20 || byte >= 0x7F) {
        return;
    }
    const Glyph& glyph = glyphFor(text.character, byte);
    if (glyph.inkRight < 0) {
        return;  // a blank
    }
    const int64_t left = int64_t(x) + inkLeft - glyph.inkLeft;
    const int64_t top =
        int64_t(y) + (text.whole.height - text.character.height) / 2 + glyph.mask.top;
    fillMasked(text.surface->image, left, top, glyph.mask.ink.data(), glyph.mask.width,
               glyph.mask.height, textColourIndex(surfaceColours(*text.surface), colour));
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
        text.whole.cache = nullptr;
        text.character.cache = nullptr;
        glyphCache.clear();
        glyphCacheSize = 0;
    }
}
