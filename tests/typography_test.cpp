// How the game's type looks, measured on its own rendering: typed letters
// sitting in the message window's fixed advances, capitals big enough to
// read, straight quotes, staff-roll names centred under their headings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "story/endings.h"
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

// One character as the message window types it: pen at x, its fixed advance.
ImageSurface typed(uint8_t byte, int32_t x) {
    ImageSurface surface = makeSurface();
    beginText(GOTHIC_FACE_NAME, MESSAGE_FONT_HEIGHT, &surface);
    drawCharacter(x, TOP, byte, CHAR_ADVANCE[byte], textColour(255, 255, 255));
    endText(&surface);
    return surface;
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
    // Each glyph typed once with its pen at LEFT; the second of a pair has its
    // pen the first's advance further right.
    Ink ink[128];
    for (char c : letters) {
        ink[uint8_t(c)] = inkOf(typed(uint8_t(c), LEFT));
        ASSERT_FALSE(ink[uint8_t(c)].empty()) << c;
    }
    int pairs = 0;
    int touching = 0;
    int holes = 0;
    std::string touchingPairs;
    std::string holePairs;
    for (char first : letters) {
        for (char second = 'a'; second <= 'z'; ++second) {
            const int32_t secondLeft = ink[uint8_t(second)].left + CHAR_ADVANCE[uint8_t(first)];
            const int32_t gap = secondLeft - ink[uint8_t(first)].right - 1;
            ++pairs;
            if (gap <= 0) {
                ++touching;
                touchingPairs += std::string(" ") + first + second;
            } else if (gap > 4) {
                ++holes;
                holePairs += std::string(" ") + first + second;
            }
        }
    }
    ASSERT_EQ(pairs, 1352);
    std::printf(
        "letter pairs: %d, touching or overlapping %.1f %%, holes wider than 4 px %.1f %%\n", pairs,
        100.0 * touching / pairs, 100.0 * holes / pairs);
    EXPECT_LE(touching * 100, 6 * pairs) << "touching:" << touchingPairs;
    EXPECT_LE(holes * 100, 4 * pairs) << "holes:" << holePairs;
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
