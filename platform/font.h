// Fonts for the game's text: a face found by name (font_lookup.h: through the
// system's font configuration, or the face file shipped with the browser
// build), opened at a character-cell height and rendered into one-bit glyph
// masks (no anti-aliasing). Only text/text.cpp calls this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PlatformFont;

// One rendered character. The mask's top-left lies left columns right of the
// pen and top rows below the top of the character cell (both may be
// negative); the pen then moves advance pixels to the right.
struct GlyphMask {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t advance = 0;
    std::vector<uint8_t> ink;  // width * height, rows top first; 1 where the glyph has ink
};

// Opens faceName (UTF-8) scaled so that ascender to descender spans
// cellHeight pixels; bold glyphs are emboldened. "ＭＳ ゴシック" and a name the
// system does not know fall back to a Japanese gothic face, then to any
// monospace face (one line on standard error the first time a name falls
// back to a face that is not Japanese gothic). Null when no face can be had
// at all or cellHeight is not positive.
PlatformFont* platformOpenFont(const std::string& faceName, int32_t cellHeight, bool bold);
void platformCloseFont(PlatformFont* font);

// Renders one character given as a Unicode code point; a character the face
// lacks is drawn as the face's missing-glyph shape.
void platformRenderGlyph(PlatformFont* font, uint32_t codePoint, GlyphMask& glyph);

// As platformRenderGlyph, with the outline narrowed (never widened) so that
// the ink spans at most maxWidth columns: for glyphs that must fit a fixed
// advance.
void platformRenderGlyphCondensed(PlatformFont* font, uint32_t codePoint, int32_t maxWidth,
                                  GlyphMask& glyph);

// The family a face name resolves to, "" when none (for tests and reports).
std::string platformFontFamily(const std::string& faceName);
