// Text drawn into a surface's 8-bit pixels: where ink may land, which colour
// index it takes, cutting at the edges, the glyph cache, the face found.
#include "text/text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/font.h"
#include "platform/sjis.h"

namespace {

constexpr uint8_t GROUND = 5;
constexpr int32_t TEXT_HEIGHTS[] = {20, 21, 24, 40};

// A surface of one index whose colour table is mid grey except where a test
// puts colours.
ImageSurface makeSurface(int32_t width, int32_t height) {
    ImageSurface surface;
    surface.image = Image8(width, height, GROUND);
    surface.ownColours = true;
    for (PaletteEntry& entry : surface.colourTable) {
        entry = {128, 128, 128, 0};
    }
    return surface;
}

// The width of a line of ASCII text by the font's own advances.
int32_t lineWidth(const std::string& line, int32_t height) {
    PlatformFont* font = platformOpenFont(shiftJisToUtf8(GOTHIC_FACE_NAME), height, true);
    EXPECT_NE(font, nullptr);
    int32_t width = 0;
    for (char c : line) {
        GlyphMask glyph;
        platformRenderGlyph(font, uint8_t(c), glyph);
        width += glyph.advance;
    }
    platformCloseFont(font);
    return width;
}

int countIndex(const ImageSurface& surface, uint8_t index) {
    int count = 0;
    for (uint8_t pixel : surface.image.pixels) {
        count += pixel == index;
    }
    return count;
}

TEST(TextDrawing, FaceIsTheInstalledJapaneseGothic) {
    // fonts-ipafont-gothic is one of the packages tools/install-deps installs;
    // its proportional face comes first.
    testing::internal::CaptureStderr();
    EXPECT_EQ(platformFontFamily(shiftJisToUtf8(GOTHIC_FACE_NAME)), "IPAPGothic");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(TextDrawing, InkStaysInsideTheCellBoxInTheNearestColour) {
    const std::string lines[] = {"Ag|Wj_", "tovaly 3-B!", "()[]{}@#$%&", "MMMMMMMM"};
    for (int32_t height : TEXT_HEIGHTS) {
        for (const std::string& line : lines) {
            SCOPED_TRACE(line + " at height " + std::to_string(height));
            ImageSurface surface = makeSurface(400, 80);
            surface.colourTable[3] = {200, 0, 0, 0};
            surface.colourTable[7] = {250, 10, 0, 0};  // nearest to pure red
            const int32_t x = 30, y = 17;
            drawTextLine(line.c_str(), GOTHIC_FACE_NAME, x, y, height, &surface, 255, 0, 0);

            const int32_t right = x + lineWidth(line, height);
            int ink = 0;
            for (int32_t py = 0; py < surface.image.height; ++py) {
                for (int32_t px = 0; px < surface.image.width; ++px) {
                    const uint8_t pixel = surface.image.row(py)[px];
                    if (pixel == GROUND) {
                        continue;
                    }
                    ++ink;
                    ASSERT_EQ(pixel, 7) << "at " << px << "," << py;
                    ASSERT_TRUE(px >= x && px < right && py >= y && py < y + height)
                        << "ink outside the cell box at " << px << "," << py;
                }
            }
            EXPECT_GT(ink, int(line.size()) * height / 2);
        }
    }
}

TEST(TextDrawing, NearestColourTakesTheLowestIndexOfATie) {
    ColourTable colours{};
    for (PaletteEntry& entry : colours) {
        entry = {0, 0, 255, 0};
    }
    colours[4] = {10, 200, 10, 0};
    colours[6] = {10, 200, 10, 0};
    colours[9] = {255, 255, 250, 0};
    colours[12] = {255, 255, 255, 0};
    EXPECT_EQ(nearestColourIndex(colours, textColour(0, 255, 0)), 4);
    EXPECT_EQ(nearestColourIndex(colours, textColour(255, 255, 255)), 12);
    EXPECT_EQ(nearestColourIndex(colours, textColour(250, 250, 250)), 9);
    // Only the low 8 bits of each component count.
    EXPECT_EQ(textColour(0x1FF, 0x100, -1), 0xFF00FFu);
}

TEST(TextDrawing, TextTakesTheNearestEntryOfThePaletteAsItIsNow) {
    // The same string in the same colour on one surface, its palette changed
    // between the draws (as fades and loads change it): each draw lands on
    // the entry nearest in the palette of that moment, typed or whole.
    ImageSurface surface = makeSurface(200, 40);
    const std::pair<int, int> moves[] = {{1, 7}, {7, 3}, {3, 1}, {1, 200}, {200, 1}};
    surface.colourTable[1] = {255, 255, 255, 0};
    for (auto [from, to] : moves) {
        for (const bool typed : {false, true}) {
            std::fill(surface.image.pixels.begin(), surface.image.pixels.end(), GROUND);
            beginText(GOTHIC_FACE_NAME, 21, &surface);
            if (typed) {
                drawCharacter(4, 4, 'W', 0, textColour(255, 255, 255));
            } else {
                drawString(4, 4, "Wide", textColour(255, 255, 255));
            }
            endText(&surface);
            EXPECT_GT(countIndex(surface, uint8_t(from)), 10) << from << (typed ? " typed" : "");
        }
        surface.colourTable[size_t(from)] = {128, 128, 128, 0};
        surface.colourTable[size_t(to)] = {255, 255, 255, 0};
    }
}

TEST(TextDrawing, NothingIsDrawnForEmptyTextControlBytesOrOutsideABracket) {
    ImageSurface surface = makeSurface(120, 40);
    const std::vector<uint8_t> before = surface.image.pixels;
    drawTextLine("", GOTHIC_FACE_NAME, 4, 4, 21, &surface, 255, 255, 255);
    drawTextLine("\t\r\n\x1F\x7F", GOTHIC_FACE_NAME, 4, 4, 21, &surface, 255, 255, 255);
    // A Shift-JIS lead byte without its second byte is no character.
    drawTextLine("\x82", GOTHIC_FACE_NAME, 4, 4, 21, &surface, 255, 255, 255);
    drawString(4, 4, "A", textColour(255, 255, 255));
    EXPECT_EQ(surface.image.pixels, before);
}

TEST(TextDrawing, ShiftJisTextDrawsOneGlyphPerCharacter) {
    // "Ａ" (82 60), a full-width letter, is one glyph about a cell wide.
    ImageSurface wide = makeSurface(120, 40);
    wide.colourTable[1] = {255, 255, 255, 0};
    drawTextLine("\x82\x60", GOTHIC_FACE_NAME, 0, 0, 24, &wide, 255, 255, 255);
    int32_t rightmost = -1;
    for (int32_t y = 0; y < wide.image.height; ++y) {
        for (int32_t x = 0; x < wide.image.width; ++x) {
            if (wide.image.row(y)[x] == 1) {
                rightmost = std::max(rightmost, x);
            }
        }
    }
    EXPECT_GT(rightmost, 12);
    EXPECT_LT(rightmost, 26);
}

TEST(TextDrawing, TextPastAnEdgeIsCutNotWrapped) {
    const char* line = "Edge of the box";
    ImageSurface large = makeSurface(300, 100);
    large.colourTable[1] = {255, 255, 255, 0};
    drawTextLine(line, GOTHIC_FACE_NAME, 100, 40, 24, &large, 255, 255, 255);

    struct Placement {
        int32_t left, top;  // where the small surface lies on the large one
    };
    // Cut at the right and bottom edges, then at the left and top edges.
    for (Placement place : {Placement{40, 20}, Placement{140, 50}}) {
        SCOPED_TRACE(place.left);
        ImageSurface small = makeSurface(100, 30);
        small.colourTable[1] = {255, 255, 255, 0};
        drawTextLine(line, GOTHIC_FACE_NAME, 100 - place.left, 40 - place.top, 24, &small, 255, 255,
                     255);
        int ink = 0;
        for (int32_t y = 0; y < small.image.height; ++y) {
            for (int32_t x = 0; x < small.image.width; ++x) {
                ASSERT_EQ(small.image.row(y)[x], large.image.row(y + place.top)[x + place.left])
                    << "at " << x << "," << y;
                ink += small.image.row(y)[x] == 1;
            }
        }
        EXPECT_GT(ink, 20);
    }
    // Wholly outside: nothing, and nothing outside the pixels is touched.
    ImageSurface tiny = makeSurface(8, 8);
    const std::vector<uint8_t> before = tiny.image.pixels;
    drawTextLine(line, GOTHIC_FACE_NAME, 9, 0, 24, &tiny, 255, 255, 255);
    drawTextLine(line, GOTHIC_FACE_NAME, -400, -3, 24, &tiny, 255, 255, 255);
    drawTextLine(line, GOTHIC_FACE_NAME, 0, 1 << 30, 24, &tiny, 255, 255, 255);
    EXPECT_EQ(tiny.image.pixels, before);
}

TEST(TextDrawing, GlyphCacheDrawsTheSamePixels) {
    std::string line;
    for (int c = 0x20; c < 0x7F; ++c) {
        line += char(c);
    }
    for (int32_t height : TEXT_HEIGHTS) {
        ImageSurface cached = makeSurface(1200, 50);
        ImageSurface rendered = makeSurface(1200, 50);
        cached.colourTable[1] = {255, 255, 255, 0};
        rendered.colourTable[1] = {255, 255, 255, 0};
        setGlyphCacheEnabled(true);
        // Twice, so the second line comes from the cache.
        drawTextLine(line.c_str(), GOTHIC_FACE_NAME, 3, 2, height, &cached, 255, 255, 255);
        drawTextLine(line.c_str(), GOTHIC_FACE_NAME, 3, 2, height, &cached, 255, 255, 255);
        setGlyphCacheEnabled(false);
        drawTextLine(line.c_str(), GOTHIC_FACE_NAME, 3, 2, height, &rendered, 255, 255, 255);
        setGlyphCacheEnabled(true);
        EXPECT_EQ(cached.image.pixels, rendered.image.pixels) << "height " << height;
        EXPECT_GT(countIndex(cached, 1), 200);
    }
}

TEST(TextDrawing, HeavyWeightIsEmboldenedWithoutGreyLevels) {
    const std::string face = shiftJisToUtf8(GOTHIC_FACE_NAME);
    PlatformFont* regular = platformOpenFont(face, 21, false);
    PlatformFont* bold = platformOpenFont(face, 21, true);
    ASSERT_NE(regular, nullptr);
    ASSERT_NE(bold, nullptr);
    for (uint32_t c : {uint32_t('l'), uint32_t('H'), uint32_t(0x30B4)}) {
        GlyphMask thin, heavy;
        platformRenderGlyph(regular, c, thin);
        platformRenderGlyph(bold, c, heavy);
        int thinInk = 0, heavyInk = 0;
        for (uint8_t v : thin.ink) {
            ASSERT_LE(v, 1);
            thinInk += v;
        }
        for (uint8_t v : heavy.ink) {
            ASSERT_LE(v, 1);
            heavyInk += v;
        }
        EXPECT_GT(heavyInk, thinInk) << c;
        EXPECT_EQ(heavy.advance, thin.advance + 1) << c;
    }
    platformCloseFont(regular);
    platformCloseFont(bold);
    EXPECT_EQ(platformOpenFont(face, 0, true), nullptr);
}

}  // namespace
