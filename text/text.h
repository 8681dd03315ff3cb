// Text drawn straight into an image surface's 8-bit pixels: a bracket of
// beginText, any number of drawString, endText on one surface, or
// drawTextLine for one whole string. The message window, the menus and the
// staff roll call these, in practice always on WindowSurface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/surfaces.h"

// "ＭＳ ゴシック" as Shift-JIS bytes: the one face the game draws with.
extern const char GOTHIC_FACE_NAME[];

// A text colour: red | green << 8 | blue << 16; only the low 8 bits of each
// component count.
constexpr uint32_t textColour(int32_t red, int32_t green, int32_t blue) {
    return uint32_t(red & 0xFF) | uint32_t(green & 0xFF) << 8 | uint32_t(blue & 0xFF) << 16;
}

// Opens the bracket: the face (a Shift-JIS name) at a character-cell height
// of height pixels, weight 1000, drawing onto surface. Only one bracket is
// open at a time; a second beginText closes the first.
void beginText(const char* faceName, int32_t height, ImageSurface* surface);
// Draws the NUL-terminated Shift-JIS text on one line with the top-left of
// its first character cell at (x, y), in the entry of the surface's colour
// table nearest to colour. Only the glyphs' strokes are drawn; what falls
// outside the surface is cut off. Nothing outside a bracket.
void drawString(int32_t x, int32_t y, const char* text, uint32_t colour);
// Draws one character of the message window, whose pen moves by a fixed
// table rather than by the font: the glyph is sized to sit in a line of the
// bracket's height (capitals of 12 pixels in the 21-pixel cell) and its ink
// is centred in the advance of advance pixels that begins at x.
void drawCharacter(int32_t x, int32_t y, uint8_t byte, int32_t advance, uint32_t colour);
// Closes the bracket opened on surface.
void endText(ImageSurface* surface);

// One bracket drawing one string: what the menus and the staff roll use.
void drawTextLine(const char* text, const char* faceName, int32_t x, int32_t y, int32_t height,
                  ImageSurface* surface, int32_t red, int32_t green, int32_t blue);

// The index of the colour table's entry nearest to colour (the lowest index
// among equally near ones).
uint8_t nearestColourIndex(const ColourTable& colours, uint32_t colour);

// Rendered glyphs are kept by face, height and character (on at start). The
// pixels drawn are the same either way; turning it off empties the cache.
void setGlyphCacheEnabled(bool enabled);
