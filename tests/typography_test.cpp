// How the game's type looks, measured on its own rendering: typed letters
// sitting in the message window's fixed advances, capitals big enough to
// read, straight quotes, staff-roll names centred under their headings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "story/endings.h"
#include "support/fixture.h"
#include "text/message.h"
#include "text/text.h"

namespace {

constexpr uint8_t GROUND = 0;
constexpr uint8_t INK = 1;
constexpr int32_t LEFT = 40;
constexpr int32_t TOP = 10;

// A surface of GROUND whose colour table makes white text land on INK.
ImageSurface makeSurface() {
    ImageSurface surface;
    surface.image = Image8(640, 64, GROUND);
    surface.ownColours = true;
    surface.colourTable[GROUND] = {0, 0, 96, 0};
    surface.colourTable[INK] = {255, 255, 255, 0};
    for (size_t i = 2; i < surface.colourTable.size(); ++i) {
        surface.colourTable[i] = {0, 0, 96, 0};
    }
    return surface;
}

struct Ink {
    int32_t left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    bool empty() const { return right < 0; }
};

Ink inkOf(const ImageSurface& surface) {
    Ink ink;
    for (int32_t y = 0; y < surface.image.height; ++y) {
        for (int32_t x = 0; x < surface.image.width; ++x) {
            if (surface.image.row(y)[x] == INK) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        }
    }
    return ink;
}

// One character as the message window types it after a blank: pen at x.
ImageSurface typed(uint8_t byte, int32_t x) {
    ImageSurface surface = makeSurface();
    beginText(GOTHIC_FACE_NAME, MESSAGE_FONT_HEIGHT, &surface);
    const TypedInk ink = placeTypedCharacter(byte, CHAR_ADVANCE[byte], TYPED_AFTER_BLANK);
    drawCharacter(x, TOP, byte, ink.left, textColour(255, 255, 255));
    endText(&surface);
    return surface;
}

// Each printable character's ink as typed, measured on its own surface with
// its ink asked to start at the pen: [byte] = columns right of LEFT.
struct TypedWidths {
    Ink ink[128];
    TypedWidths() {
        for (int byte = 0x21; byte < 0x7F; ++byte) {
            ImageSurface surface = makeSurface();
            beginText(GOTHIC_FACE_NAME, MESSAGE_FONT_HEIGHT, &surface);
            drawCharacter(LEFT, TOP, uint8_t(byte), 0, textColour(255, 255, 255));
            endText(&surface);
            ink[byte] = inkOf(surface);
        }
    }
};

// The blank columns between two characters' ink; none means they touch.
struct Spacing {
    int pairs = 0;
    int touching = 0;
    int holes = 0;  // wider than four columns
    std::map<std::string, int> touchingPairs, holePairs;

    void add(char first, char second, int32_t gap) {
        ++pairs;
        const std::string pair{first, second};
        if (gap <= 0) {
            ++touching;
            ++touchingPairs[pair];
        } else if (gap > 4) {
            ++holes;
            ++holePairs[pair];
        }
    }
    static std::string list(const std::map<std::string, int>& found) {
        std::string out;
        for (const auto& [pair, count] : found) {
            out += " \"" + pair + "\" " + std::to_string(count);
        }
        return out;
    }
};

// Types a word as the message window does, each character placed by the one
// before, and adds the gaps between its characters; first says what
// precedes the word (TYPED_LINE_START or TYPED_AFTER_BLANK).
void typeWord(const std::string& word, int32_t first, Spacing& spacing) {
    ImageSurface surface = makeSurface();
    beginText(GOTHIC_FACE_NAME, MESSAGE_FONT_HEIGHT, &surface);
    int32_t before = first;
    int32_t previousRight = 0;  // the last inked column, from the previous pen
    for (size_t i = 0; i < word.size(); ++i) {
        const uint8_t byte = uint8_t(word[i]);
        const int32_t advance = CHAR_ADVANCE[byte];
        const TypedInk ink = placeTypedCharacter(byte, advance, before);
        if (i > 0) {
            spacing.add(word[i - 1], word[i],
                        ink.left - (previousRight - CHAR_ADVANCE[uint8_t(word[i - 1])]) - 1);
        }
        previousRight = ink.right;
        before = ink.right - advance;
    }
    endText(&surface);
}

ImageSurface line(const char* text, int32_t height) {
    ImageSurface surface = makeSurface();
    drawTextLine(text, GOTHIC_FACE_NAME, LEFT, TOP, height, &surface, 255, 255, 255);
    return surface;
}

TEST(Typography, LettersSitInTheMessageWindowsAdvances) {
    // Every letter followed by a small letter, typed one after the other: the
    // blank columns between the two glyphs' ink. None means they touch or
    // overlap; more than four reads as a hole in the word ("W ait").
    std::string letters;
    for (char c = 'A'; c <= 'Z'; ++c) {
        letters += c;
    }
    for (char c = 'a'; c <= 'z'; ++c) {
        letters += c;
    }
    // The first of a pair typed after a blank, the second placed by it.
    Spacing spacing;
    for (char first : letters) {
        for (char second = 'a'; second <= 'z'; ++second) {
            typeWord(std::string{first, second}, TYPED_AFTER_BLANK, spacing);
        }
    }
    ASSERT_EQ(spacing.pairs, 1352);
    std::printf(
        "letter pairs: %d, touching or overlapping %.1f %%, holes wider than 4 px %.1f %%\n",
        spacing.pairs, 100.0 * spacing.touching / spacing.pairs,
        100.0 * spacing.holes / spacing.pairs);
    EXPECT_LE(spacing.touching * 200, spacing.pairs)
        << "touching:" << Spacing::list(spacing.touchingPairs);
    EXPECT_LE(spacing.holes * 200, spacing.pairs) << "holes:" << Spacing::list(spacing.holePairs);
}

TEST(Typography, TheGamesOwnWordsAreEvenlySpaced) {
    // Every two characters side by side inside a word of the game's text, as
    // often as they occur: words are what lies between blanks on a line, the
    // codes that draw nothing left out.
    const std::string script = readTextFile(TOVALY_SOURCE_DIR "/assets/data.txt");
    ASSERT_FALSE(script.empty());
    Spacing spacing;
    int words = 0;
    for (char label : std::string(MESSAGE_LABELS)) {
        const size_t body = script.find(std::string("tx") + label);
        ASSERT_NE(body, std::string::npos) << label;
        const size_t end = script.find("<!", body);
        ASSERT_NE(end, std::string::npos) << label;
        std::string word;
        int32_t first = TYPED_LINE_START;
        auto endWord = [&](int32_t next) {
            if (!word.empty()) {
                typeWord(word, first, spacing);
                ++words;
                word.clear();
            }
            first = next;
        };
        for (size_t i = body + 3; i < end; ++i) {
            if (script[i] == '<') {
                const char code = script[i + 1];
                i += code == 'w' ? 3 : 1;
                if (code == '/' || code == '*') {
                    endWord(TYPED_LINE_START);
                } else if (code == '+') {
                    endWord(TYPED_AFTER_BLANK);
                }
            } else if (script[i] == ' ') {
                endWord(TYPED_AFTER_BLANK);
            } else {
                word += script[i];
            }
        }
        endWord(TYPED_LINE_START);
    }
    EXPECT_GT(spacing.pairs, 2500);
    std::printf(
        "in-word pairs of the game's text: %d in %d words, touching or overlapping %.2f %%, "
        "holes wider than 4 px %.2f %%\n",
        spacing.pairs, words, 100.0 * spacing.touching / spacing.pairs,
        100.0 * spacing.holes / spacing.pairs);
    EXPECT_LE(spacing.touching * 200, spacing.pairs)
        << "touching:" << Spacing::list(spacing.touchingPairs);
    EXPECT_LE(spacing.holes * 200, spacing.pairs) << "holes:" << Spacing::list(spacing.holePairs);
}

TEST(Typography, TypedInkStaysInsideItsAdvanceAndLinesStartFlush) {
    const TypedWidths widths;
    ImageSurface surface = makeSurface();
    beginText(GOTHIC_FACE_NAME, MESSAGE_FONT_HEIGHT, &surface);
    for (int byte = 0x21; byte < 0x7F; ++byte) {
        const Ink& ink = widths.ink[byte];
        const int32_t advance = CHAR_ADVANCE[byte];
        ASSERT_FALSE(ink.empty()) << char(byte);
        // drawCharacter puts the first inked column where it is asked to.
        EXPECT_EQ(ink.left, LEFT) << char(byte);
        // At least one blank column in the advance, so a glyph can sit apart.
        EXPECT_LE(ink.right - ink.left + 1, advance - 1) << char(byte);
        for (const int32_t before : {TYPED_LINE_START, TYPED_AFTER_BLANK, -advance, -1, -12}) {
            const TypedInk placed = placeTypedCharacter(uint8_t(byte), advance, before);
            EXPECT_EQ(placed.right - placed.left, ink.right - ink.left) << char(byte);
            EXPECT_LT(placed.right, advance) << char(byte) << " after " << before;
            EXPECT_GE(placed.left, before == TYPED_LINE_START ? 0 : -TYPED_OVERHANG) << char(byte);
        }
        EXPECT_EQ(placeTypedCharacter(uint8_t(byte), advance, TYPED_LINE_START).left, 0)
            << char(byte);
    }
    endText(&surface);
}

TEST(Typography, TypedCapitalsAreReadableAndStayInTheirCell) {
    for (char c = 'A'; c <= 'Z'; ++c) {
        const Ink ink = inkOf(typed(uint8_t(c), LEFT));
        EXPECT_GE(ink.top, TOP) << c;
        EXPECT_LT(ink.bottom, TOP + MESSAGE_FONT_HEIGHT) << c;
        if (c != 'J' && c != 'Q') {  // their tails may go below the line
            EXPECT_GE(ink.bottom - ink.top + 1, 12) << c;
        }
    }
    const Ink descender = inkOf(typed('g', LEFT));
    EXPECT_LT(descender.bottom, TOP + MESSAGE_FONT_HEIGHT);
}

// True when every row of the ink has the same horizontal centre as the
// first, within half a pixel: an upright stroke, not a curled quote.
bool upright(const ImageSurface& surface, const Ink& ink, int32_t& strokes) {
    double firstCentre = -1;
    strokes = 0;
    for (int32_t y = ink.top; y <= ink.bottom; ++y) {
        int32_t lo = 1 << 30;
        int32_t hi = -1;
        int32_t runs = 0;
        bool inside = false;
        for (int32_t x = 0; x < surface.image.width; ++x) {
            const bool inked = surface.image.row(y)[x] == INK;
            if (inked) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
            runs += inked && !inside;
            inside = inked;
        }
        if (hi < 0) {
            continue;
        }
        const double centre = (lo + hi) / 2.0;
        if (firstCentre < 0) {
            firstCentre = centre;
        } else if (std::abs(centre - firstCentre) > 0.5) {
            return false;
        }
        strokes = std::max(strokes, runs);
    }
    return firstCentre >= 0;
}

TEST(Typography, AsciiQuotesAreStraightWhereverTextIsDrawn) {
    struct Quote {
        char byte;
        int32_t strokes;
    };
    for (const Quote quote : {Quote{'"', 2}, Quote{'\'', 1}}) {
        const char text[] = {quote.byte, '\0'};
        std::vector<std::pair<std::string, ImageSurface>> drawn;
        drawn.emplace_back("typed", typed(uint8_t(quote.byte), LEFT));
        for (int32_t height : {20, 24, 40}) {
            drawn.emplace_back("height " + std::to_string(height), line(text, height));
        }
        for (const auto& [where, surface] : drawn) {
            const Ink ink = inkOf(surface);
            int32_t strokes = 0;
            EXPECT_TRUE(upright(surface, ink, strokes)) << quote.byte << ' ' << where;
            EXPECT_EQ(strokes, quote.strokes) << quote.byte << ' ' << where;
        }
    }
}

TEST(Typography, StaffRollNamesAreCentredUnderTheirHeadings) {
    double headingCentre = -1;
    for (const RollLine& rollLine : ROLL_LINES) {
        const std::string text = rollLine.text;
        const Ink ink = inkOf(line(rollLine.text, 20));
        ASSERT_FALSE(ink.empty()) << text;
        const double centre = (ink.left + ink.right) / 2.0;
        if (text.find('-') != std::string::npos) {
            headingCentre = centre;
        } else if (headingCentre >= 0) {
            EXPECT_NEAR(centre, headingCentre, 4.0) << '"' << text << '"';
        }
    }
}

}  // namespace
