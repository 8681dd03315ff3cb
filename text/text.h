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
// The columns a typed character's ink takes, counted from its pen; right
// below left when it has none.
struct TypedInk {
    int32_t left = 0;
    int32_t right = -1;
};
// What precedes a typed character on its line, for placeTypedCharacter:
// nothing (the line starts with it), a blank (a space), or else the last
// inked column of the character typed just before, counted from this pen.
constexpr int32_t TYPED_LINE_START = INT32_MIN;
constexpr int32_t TYPED_AFTER_BLANK = INT32_MIN + 1;
// The blank columns wanted between two letters of a word, and how far a
// glyph may lean into the advance before its own to keep to them.
constexpr int32_t TYPED_GAP_MIN = 1;
constexpr int32_t TYPED_GAP_MAX = 3;
constexpr int32_t TYPED_OVERHANG = 8;

// Where the message window puts a character's ink in its fixed advance of
// advance pixels (inside a bracket: the glyph is the bracket's). A line's
// first character starts at its pen, flush with the lines above and below;
// one after a blank is centred in its advance; one after another character
// sits as centred as it can while keeping TYPED_GAP_MIN to TYPED_GAP_MAX
// blank columns from that one's ink, starting at most TYPED_OVERHANG
// columns left of its pen. The ink never runs past its own advance.
TypedInk placeTypedCharacter(uint8_t byte, int32_t advance, int32_t previousRight);
// Draws one character of the message window with the first column of its
// ink at x + inkLeft: the glyph is sized to sit in a line of the bracket's
// height (capitals of 12 pixels in the 21-pixel cell) and narrowed where it
// would leave no blank column in its fixed advance (CHAR_ADVANCE).
void drawCharacter(int32_t x, int32_t y, uint8_t byte, int32_t inkLeft, uint32_t colour);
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
