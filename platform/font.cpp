#include "platform/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "platform/font_lookup.h"

struct PlatformFont {
    FT_Face face = nullptr;
    FT_Size size = nullptr;
    int32_t cellHeight = 0;
    int32_t baseline = 0;  // rows from the cell's top to the baseline
    FT_Pos boldStrength = 0;
    std::string path;  // the face's file, for the message about a glyph it cannot draw

    PlatformFont() = default;
    PlatformFont(const PlatformFont&) = delete;
    PlatformFont& operator=(const PlatformFont&) = delete;
    ~PlatformFont() {
        if (size != nullptr) {
            FT_Done_Size(size);
        }
    }
};

namespace {

struct FreeTypeLibrary {
    FT_Library library = nullptr;
    FreeTypeLibrary() {
        if (FT_Init_FreeType(&library) != 0) {
            library = nullptr;
        }
    }
    ~FreeTypeLibrary() {
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }
    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;
};

struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FaceOwner = std::unique_ptr<FT_FaceRec_, FaceDeleter>;

// The font machinery lives for the whole run: faces are opened once per
// file and shared by every font made from them (each font has its own size).
// Members are destroyed in reverse order, so the faces go before the library.
struct FontSystem {
    FreeTypeLibrary freeType;
    std::map<std::string, FaceOwner> faces;        // by file and face index
    std::map<std::string, FaceLocation> resolved;  // by requested name
};

FontSystem& fonts() {
    static FontSystem system;
    return system;
}

// The face for a name, looked up once.
const FaceLocation& resolveFace(const std::string& faceName) {
    auto known = fonts().resolved.find(faceName);
    if (known != fonts().resolved.end()) {
        return known->second;
    }
    return fonts().resolved.emplace(faceName, locateFace(faceName)).first->second;
}

FT_Face openFace(const FaceLocation& resolved) {
    FT_Library library = fonts().freeType.library;
    if (library == nullptr || resolved.path.empty()) {
        return nullptr;
    }
    const std::string key = resolved.path + '#' + std::to_string(resolved.index);
    auto open = fonts().faces.find(key);
    if (open != fonts().faces.end()) {
        return open->second.get();
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, resolved.path.c_str(), resolved.index, &face) != 0) {
        std::fprintf(stderr, "tovaly: %s: the font file cannot be read (%s)\n",
                     resolved.path.c_str(),
                     access(resolved.path.c_str(), R_OK) != 0 ? std::strerror(errno)
                                                              : "FreeType takes it for no face");
        face = nullptr;
    } else if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
        std::fprintf(stderr, "tovaly: %s: the font has no outlines\n", resolved.path.c_str());
        FT_Done_Face(face);
        face = nullptr;
    }
    // A face that cannot be used is remembered as such, so it is tried once.
    return fonts().faces.emplace(key, FaceOwner(face)).first->second.get();
}

// A face that cannot draw a glyph it holds (a damaged file) leaves that
// letter out; it is named on standard error once, with the first letter.
void reportUndrawnGlyph(const PlatformFont* font, uint32_t codePoint, FT_Error error) {
    static std::set<std::string> reported;
    if (!reported.insert(font->path).second) {
        return;
    }
    char letter[32];
    std::snprintf(letter, sizeof letter,
                  codePoint >= 0x20 && codePoint < 0x7F ? "U+%04X '%c'" : "U+%04X",
                  unsigned(codePoint), char(codePoint));
    std::fprintf(stderr,
                 "tovaly: %s: the font cannot draw %s (FreeType error %d); the letters it cannot "
                 "draw are left out\n",
                 font->path.c_str(), letter, int(error));
}

// The game's text is 7-bit, where '"' opens and closes alike: it is drawn as
// two straight single quotes side by side, because a face's own double quote
// either curls (the fixed-pitch Japanese gothics) or closes into one block
// when emboldened at the message window's size.
void renderDoubleQuote(PlatformFont* font, GlyphMask& glyph) {
    GlyphMask single;
    platformRenderGlyph(font, '\'', single);
    glyph = single;
    if (single.width <= 0) {
        return;
    }
    const int32_t gap = std::max(2, single.width * 2 / 3);
    glyph.width = 2 * single.width + gap;
    glyph.advance = single.advance + single.width + gap;
    glyph.ink.assign(size_t(glyph.width) * size_t(glyph.height), 0);
    for (int32_t y = 0; y < single.height; ++y) {
        const uint8_t* from = single.ink.data() + size_t(y) * size_t(single.width);
        uint8_t* to = glyph.ink.data() + size_t(y) * size_t(glyph.width);
        std::copy(from, from + single.width, to);
        std::copy(from, from + single.width, to + single.width + gap);
    }
}

}  // namespace

PlatformFont* platformOpenFont(const std::string& faceName, int32_t cellHeight, bool bold) {
    if (cellHeight <= 0) {
        return nullptr;
    }
    const FaceLocation& resolved = resolveFace(faceName);
    FT_Face face = openFace(resolved);
    if (face == nullptr) {
        return nullptr;
    }
    auto font = std::make_unique<PlatformFont>();
    font->face = face;
    font->path = resolved.path;
    if (FT_New_Size(face, &font->size) != 0) {
        font->size = nullptr;
        return nullptr;
    }
    FT_Activate_Size(font->size);

    // The cell runs from the ascender to the descender; the window system's
    // metrics (OS/2 winAscent and winDescent) say where those are.
    long ascent = face->ascender;
    long cell = long(face->ascender) - face->descender;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent = os2->usWinAscent;
        cell = long(os2->usWinAscent) + os2->usWinDescent;
    }
    if (cell <= 0) {
        return nullptr;
    }
    const FT_F26Dot6 emSize = FT_F26Dot6(int64_t(cellHeight) * 64 * face->units_per_EM / cell);
    if (FT_Set_Char_Size(face, 0, emSize, 72, 72) != 0) {
        return nullptr;
    }
    font->cellHeight = cellHeight;
    font->baseline = int32_t((int64_t(ascent) * cellHeight + cell / 2) / cell);
    if (bold) {
        // Heavy weight: every stroke one pixel wider per 20 pixels of em.
        const int64_t em = (emSize + 32) / 64;
        font->boldStrength = FT_Pos(64 * std::max<int64_t>(1, (em + 10) / 20));
    }
    return font.release();
}

void platformCloseFont(PlatformFont* font) {
    delete font;
}

namespace {

// One glyph, its outline first scaled horizontally by xScale (16.16 fixed
// point, 0x10000 for none) about the pen.
void renderScaledGlyph(PlatformFont* font, uint32_t codePoint, FT_Fixed xScale, GlyphMask& glyph) {
    glyph = GlyphMask{};
    FT_Face face = font->face;
    FT_Activate_Size(font->size);
    const FT_UInt index = FT_Get_Char_Index(face, codePoint);
    if (const FT_Error error = FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO);
        error != 0 || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        reportUndrawnGlyph(font, codePoint, error);
        return;
    }
    FT_GlyphSlot slot = face->glyph;
    FT_Pos advance = slot->advance.x;
    if (xScale != 0x10000) {
        const FT_Matrix narrow = {xScale, 0, 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &narrow);
        advance = FT_MulFix(advance, xScale);
    }
    if (font->boldStrength > 0) {
        // Grows the strokes to the right; the left edge stays put.
        FT_Outline_EmboldenXY(&slot->outline, font->boldStrength, 0);
        advance += font->boldStrength;
    }
    glyph.advance = int32_t((advance + 32) >> 6);
    if (const FT_Error error = FT_Render_Glyph(slot, FT_RENDER_MODE_MONO); error != 0) {
        reportUndrawnGlyph(font, codePoint, error);
        return;
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
        return;
    }
    // Ink above the ascender or below the descender is cut, as the window
    // system's rasteriser cuts it: a glyph never leaves its cell's rows.
    const int32_t rows = int32_t(bitmap.rows);
    const int32_t top = font->baseline - slot->bitmap_top;
    const int32_t first = std::max(0, -top);
    const int32_t last = std::min(rows, font->cellHeight - top);
    if (last <= first) {
        return;
    }
    glyph.left = slot->bitmap_left;
    glyph.top = top + first;
    glyph.width = int32_t(bitmap.width);
    glyph.height = last - first;
    glyph.ink.assign(size_t(glyph.width) * size_t(glyph.height), 0);
    for (int32_t y = first; y < last; ++y) {
        // A negative pitch stores the rows bottom first.
        const int64_t stored = bitmap.pitch >= 0 ? y : rows - 1 - y;
        const unsigned char* row = bitmap.buffer + stored * std::abs(bitmap.pitch);
        uint8_t* ink = glyph.ink.data() + size_t(y - first) * size_t(glyph.width);
        for (int32_t x = 0; x < glyph.width; ++x) {
            ink[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
        }
    }
}

// The columns between the first and the last inked one, 0 for none.
int32_t inkWidth(const GlyphMask& glyph) {
    int32_t first = glyph.width;
    int32_t last = -1;
    for (int32_t y = 0; y < glyph.height; ++y) {
        for (int32_t x = 0; x < glyph.width; ++x) {
            if (glyph.ink[size_t(y) * size_t(glyph.width) + size_t(x)] != 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return last < first ? 0 : last - first + 1;
}

}  // namespace

void platformRenderGlyph(PlatformFont* font, uint32_t codePoint, GlyphMask& glyph) {
    glyph = GlyphMask{};
    if (font == nullptr) {
        return;
    }
    if (codePoint == '"') {
        renderDoubleQuote(font, glyph);
        return;
    }
    renderScaledGlyph(font, codePoint, 0x10000, glyph);
}

void platformRenderGlyphCondensed(PlatformFont* font, uint32_t codePoint, int32_t maxWidth,
                                  GlyphMask& glyph) {
    platformRenderGlyph(font, codePoint, glyph);
    const int32_t width = inkWidth(glyph);
    if (font == nullptr || codePoint == '"' || width <= maxWidth || maxWidth <= 0) {
        return;
    }
    // Emboldening adds the same width whatever the scale, so the outline is
    // narrowed by the share of the rest; a rounding that still overshoots
    // narrows it a little more, a few times at most.
    const int32_t bold = int32_t((font->boldStrength + 32) >> 6);
    FT_Fixed scale = FT_Fixed(0x10000) * std::max(1, maxWidth - bold) / std::max(1, width - bold);
    for (int attempt = 0; attempt < 8 && scale > 0x10000 / 4; ++attempt) {
        renderScaledGlyph(font, codePoint, scale, glyph);
        if (inkWidth(glyph) <= maxWidth) {
            return;
        }
        scale -= 0x10000 / 32;
    }
}

std::string platformFontFamily(const std::string& faceName) {
    return resolveFace(faceName).family;
}
