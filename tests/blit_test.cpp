// The keyed copy, the fill and the masked fill: colour key, clipping on both
// pictures, and agreement with plain per-pixel code.
#include "display/blit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace {

Image8 randomImage(int32_t w, int32_t h, std::mt19937& random) {
    Image8 image(w, h);
    for (uint8_t& p : image.pixels) {
        p = uint8_t(random() % 12);  // small range: many pixels hit the key 9
    }
    return image;
}

// The copy as one pixel at a time, cutting every pixel that falls outside.
void plainBlit(Image8& to, int32_t dstX, int32_t dstY, const Image8& from, const Rect& src,
               int key) {
    for (int32_t y = src.top; y < src.bottom; ++y) {
        for (int32_t x = src.left; x < src.right; ++x) {
            const int32_t tx = dstX + x - src.left;
            const int32_t ty = dstY + y - src.top;
            if (x < 0 || y < 0 || x >= from.width || y >= from.height || tx < 0 || ty < 0 ||
                tx >= to.width || ty >= to.height) {
                continue;
            }
            const uint8_t p = from.row(y)[x];
            if (key < 0 || p != key) {
                to.row(ty)[tx] = p;
            }
        }
    }
}

TEST(Blit, MatchesAPlainPerPixelCopyForRandomRectangles) {
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        const Image8 from =
            randomImage(1 + int32_t(random() % 70), 1 + int32_t(random() % 50), random);
        Image8 expected =
            randomImage(1 + int32_t(random() % 90), 1 + int32_t(random() % 60), random);
        Image8 actual = expected;
        const int32_t left = int32_t(random() % 100) - 20;
        const int32_t top = int32_t(random() % 80) - 20;
        const Rect src = {left, top, left + int32_t(random() % 80), top + int32_t(random() % 60)};
        const int32_t dstX = int32_t(random() % 140) - 50;
        const int32_t dstY = int32_t(random() % 100) - 40;
        const int key = round % 3 == 0 ? -1 : 9;
        plainBlit(expected, dstX, dstY, from, src, key);
        blitKeyed(actual, dstX, dstY, from, src, key);
        blitKeyed(actual, dstX, dstY, from, src, key);  // again, the rows now searched
        ASSERT_EQ(expected.pixels, actual.pixels) << "round " << round;
    }
}

// Rows as wide as the screen's, where the kernel works on long stretches:
// stretches without the key, stretches of key only, and keys scattered
// one in keyEvery pixels.
TEST(Blit, WideRowsMatchAPlainPerPixelCopy) {
    std::mt19937 random(11);
    for (int keyEvery : {0, 1, 3, 64, 700}) {
        for (int round = 0; round < 40; ++round) {
            Image8 from(300 + int32_t(random() % 400), 1 + int32_t(random() % 8));
            for (uint8_t& p : from.pixels) {
                const bool keyed = keyEvery == 1 || (keyEvery > 1 && random() % keyEvery == 0);
                p = keyed ? 9 : uint8_t(10 + random() % 200);
            }
            Image8 expected = randomImage(720, 10, random);
            Image8 actual = expected;
            const int32_t left = int32_t(random() % 40);
            const Rect src = {left, 0, left + 200 + int32_t(random() % 500), from.height};
            const int32_t dstX = int32_t(random() % 60) - 30;
            plainBlit(expected, dstX, 1, from, src, 9);
            blitKeyed(actual, dstX, 1, from, src, 9);
            blitKeyed(actual, dstX, 1, from, src, 9);  // again, the rows now searched
            ASSERT_EQ(expected.pixels, actual.pixels)
                << "key every " << keyEvery << ", round " << round;
        }
    }
}

// Every start within a 32-byte vector of the destination, for row widths
// around the kernel's vector and stretch sizes, and patterns of key that put
// whole vectors of key or of no key at the start, the end and the middle of
// a row: a transparent margin round an opaque inset (a portrait), opaque
// rows, key only, and alternating 32-pixel blocks of key and colour.
TEST(Blit, EveryDestinationAlignmentAndRowWidthMatchesAPlainPerPixelCopy) {
    struct Pattern {
        const char* name;
        bool (*keyed)(int32_t x, int32_t width);
    };
    const Pattern patterns[] = {
        {"margin", [](int32_t x, int32_t width) { return x < 24 || x >= width - 24; }},
        {"opaque", [](int32_t, int32_t) { return false; }},
        {"key only", [](int32_t, int32_t) { return true; }},
        {"blocks", [](int32_t x, int32_t) { return x / 32 % 2 == 0; }},
        {"blocks shifted", [](int32_t x, int32_t) { return (x + 16) / 32 % 2 == 1; }},
    };
    std::mt19937 random(13);
    for (const Pattern& pattern : patterns) {
        for (int32_t width : {32, 33, 47, 63, 64, 65, 95, 127, 128, 129, 160, 255, 300, 512}) {
            Image8 from(width + 3, 3);
            for (int32_t y = 0; y < from.height; ++y) {
                for (int32_t x = 0; x < from.width; ++x) {
                    from.row(y)[x] = pattern.keyed(x - 1, width) ? 9 : uint8_t(10 + random() % 200);
                }
            }
            for (int32_t dstX = 0; dstX < 32; ++dstX) {
                Image8 expected = randomImage(width + 40, 4, random);
                Image8 actual = expected;
                const Rect src = {1, 0, 1 + width, from.height};
                plainBlit(expected, dstX, 1, from, src, 9);
                blitKeyed(actual, dstX, 1, from, src, 9);
                blitKeyed(actual, dstX, 1, from, src, 9);  // again, the rows now searched
                ASSERT_EQ(expected.pixels, actual.pixels)
                    << pattern.name << ", width " << width << ", x " << dstX;
            }
        }
    }
}

TEST(Blit, KeyIndexLeavesTheDestinationAndOtherIndicesAreCopiedUntouched) {
    Image8 from(40, 1);
    for (int x = 0; x < 40; ++x) {
        from.pixels[size_t(x)] = uint8_t(x % 2 == 0 ? 9 : 200 + x % 50);
    }
    Image8 to(40, 1, 77);
    blitKeyed(to, 0, 0, from, {0, 0, 40, 1}, 9);
    for (int x = 0; x < 40; ++x) {
        EXPECT_EQ(to.pixels[size_t(x)], x % 2 == 0 ? 77 : from.pixels[size_t(x)]) << x;
    }
}

TEST(Blit, DestinationPartlyOffTheScreenDrawsTheVisiblePartOnly) {
    Image8 from(32, 32, 5);
    Image8 to(640, 480, 0);
    blitKeyed(to, 620, 470, from, {0, 0, 32, 32}, 9);
    EXPECT_EQ(to.row(479)[639], 5);
    EXPECT_EQ(to.row(470)[620], 5);
    EXPECT_EQ(to.row(469)[620], 0);
    EXPECT_EQ(to.row(470)[619], 0);
    blitKeyed(to, -40, -40, from, {0, 0, 32, 32}, 9);  // wholly off: nothing
    EXPECT_EQ(to.row(0)[0], 0);
}

// A cut-out figure: key round it, a hole in it, and rows of key only above
// and below, so that rows are whole, trimmed, holed and empty.
Image8 figureImage(int32_t w, int32_t h, std::mt19937& random) {
    // Margins either side of the vector sizes the search goes by.
    static const int32_t MARGINS[] = {0, 1, 15, 16, 17, 31, 32, 33, 47, 64};
    Image8 image(w, h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const bool figure =
                y >= 2 && y < h - 2 && x >= MARGINS[y * 3 % 10] && x < w - MARGINS[y % 10];
            const bool hole = y % 6 == 3 && x > w / 2 && x < w / 2 + 40;
            image.row(y)[x] = figure && !hole ? uint8_t(10 + random() % 200) : 9;
        }
    }
    return image;
}

// A keyed copy remembers where the key lies in each row of its source. After
// the source is changed in each way the game or a test changes pictures,
// copies of it (whole and cut, with the same key twice, so that the rows are
// searched again, and with another key) still match the plain copy of the
// pixels it now holds.
TEST(Blit, APictureChangedAfterAKeyedCopyIsCopiedAsItIsNow) {
    struct Change {
        const char* name;
        void (*apply)(Image8& picture);
    };
    static const uint8_t DOT[3 * 3] = {1, 1, 1, 1, 0, 1, 1, 1, 1};
    const Change changes[] = {
        {"nothing", [](Image8&) {}},
        {"key filled into the figure",
         [](Image8& p) {
             fillRect(p, {20, 4, 90, 9}, 9);
         }},
        {"colour filled over the key",
         [](Image8& p) {
             fillRect(p, {0, 0, p.width, 2}, 50);
         }},
        {"key laid through a mask", [](Image8& p) { fillMasked(p, 60, 10, DOT, 3, 3, 9); }},
        {"colour laid through a mask", [](Image8& p) { fillMasked(p, -1, 0, DOT, 3, 3, 60); }},
        {"a picture copied onto it",
         [](Image8& p) {
             const Image8 patch(40, 5, 70);
             blitKeyed(p, p.width - 20, 3, patch, {0, 0, 40, 5}, 9);
         }},
        {"pixels written through row()",
         [](Image8& p) {
             p.row(5)[100] = 9;  // a hole in a row without the key
             p.row(1)[0] = 33;   // colour in a row of key only
         }},
        {"pixels written straight, then forgotten",
         [](Image8& p) {
             std::fill(p.pixels.begin(), p.pixels.begin() + p.width * 3, uint8_t(9));
             p.keyRows.forgetAll();
         }},
        {"pixels replaced by taller ones",
         [](Image8& p) {
             p.height += 4;
             p.pixels = std::vector<uint8_t>(size_t(p.width) * size_t(p.height), 44);
         }},
    };
    std::mt19937 random(23);
    for (const Change& change : changes) {
        Image8 picture = figureImage(200, 30, random);
        Image8 before(240, 40, 1);
        blitKeyed(before, 0, 0, picture, {0, 0, 200, 30}, 9);  // copied as written
        blitKeyed(before, 0, 0, picture, {0, 0, 200, 30}, 9);  // searched
        change.apply(picture);
        const Rect copies[] = {{0, 0, picture.width, picture.height},
                               {3, 1, 150, 20},
                               {90, 0, 120, 40},
                               {-10, -5, 300, 50}};
        for (const Rect& src : copies) {
            for (int key : {9, 9, 44, -1}) {
                Image8 expected = randomImage(240, 40, random);
                Image8 actual = expected;
                plainBlit(expected, 7, 2, picture, src, key);
                blitKeyed(actual, 7, 2, picture, src, key);
                ASSERT_EQ(expected.pixels, actual.pixels)
                    << change.name << ", from " << src.left << "," << src.top << " key " << key;
            }
        }
    }
}

TEST(Fill, CutsTheRectangleToTheImage) {
    Image8 to(10, 10, 0);
    fillRect(to, {-5, 8, 3, 20}, 127);
    size_t filled = 0;
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 10; ++x) {
            const bool inside = x < 3 && y >= 8;
            EXPECT_EQ(to.row(y)[x], inside ? 127 : 0);
            filled += inside;
        }
    }
    EXPECT_EQ(filled, 6u);
}

// Rectangles of every width round the kernel's vector size, at every start
// within a vector, and cut at each side of the image: only the rectangle
// changes.
TEST(Fill, EveryWidthAndStartMatchesAPlainPerPixelFill) {
    std::mt19937 random(17);
    for (int32_t width : {1, 15, 31, 32, 33, 63, 64, 65, 100, 290, 639, 640, 700}) {
        for (int32_t left : {-40, -1, 0, 1, 7, 31, 350}) {
            Image8 expected = randomImage(640, 6, random);
            Image8 actual = expected;
            const Rect rect = {left, 1, left + width, 5};
            for (int32_t y = 1; y < 5; ++y) {
                for (int32_t x = std::max(left, 0); x < std::min(left + width, 640); ++x) {
                    expected.row(y)[x] = 200;
                }
            }
            fillRect(actual, rect, 200);
            ASSERT_EQ(expected.pixels, actual.pixels) << "width " << width << ", left " << left;
        }
    }
    Image8 whole(640, 4, 3);
    fillRect(whole, {0, 1, 640, 3}, 9);  // whole rows: one stretch of memory
    EXPECT_EQ(whole.row(0)[639], 3);
    EXPECT_EQ(whole.row(1)[0], 9);
    EXPECT_EQ(whole.row(2)[639], 9);
    EXPECT_EQ(whole.row(3)[0], 3);
}

// Masks as wide as a typed character and as a line of the staff roll, with
// sparse and dense ink, laid at every start within a vector and partly off
// each side of the image.
TEST(FillMasked, MatchesAPlainPerPixelFillAndCutsToTheImage) {
    std::mt19937 random(19);
    for (int inkEvery : {1, 2, 5, 40}) {
        for (int32_t width : {1, 14, 16, 17, 31, 32, 33, 64, 65, 200, 300}) {
            const int32_t height = 1 + int32_t(random() % 21);
            std::vector<uint8_t> mask(size_t(width) * size_t(height));
            for (uint8_t& m : mask) {
                m = random() % inkEvery == 0 ? 1 : 0;
            }
            for (int32_t dstX : {-50, -3, 0, 1, 13, 31, 200, 330, 340}) {
                for (int32_t dstY : {-5, 0, 10, 30}) {
                    Image8 expected = randomImage(350, 40, random);
                    Image8 actual = expected;
                    for (int32_t y = 0; y < height; ++y) {
                        for (int32_t x = 0; x < width; ++x) {
                            const int32_t tx = dstX + x, ty = dstY + y;
                            if (mask[size_t(y) * size_t(width) + size_t(x)] != 0 && tx >= 0 &&
                                ty >= 0 && tx < expected.width && ty < expected.height) {
                                expected.row(ty)[tx] = 250;
                            }
                        }
                    }
                    fillMasked(actual, dstX, dstY, mask.data(), width, height, 250);
                    ASSERT_EQ(expected.pixels, actual.pixels)
                        << "ink every " << inkEvery << ", width " << width << ", at " << dstX << ","
                        << dstY;
                }
            }
        }
    }
}

TEST(FillMasked, AMaskWhollyOffTheImageOrEmptyChangesNothing) {
    const std::vector<uint8_t> mask(64 * 4, 1);
    Image8 image(100, 10, 7);
    const Image8 before = image;
    for (const auto& [x, y] : {std::pair<int64_t, int64_t>{-64, 0},
                               {100, 0},
                               {0, -4},
                               {0, 10},
                               {int64_t(1) << 40, 0},
                               {0, -(int64_t(1) << 40)}}) {
        fillMasked(image, x, y, mask.data(), 64, 4, 1);
    }
    fillMasked(image, 0, 0, mask.data(), 0, 4, 1);
    fillMasked(image, 0, 0, mask.data(), 64, 0, 1);
    EXPECT_EQ(image.pixels, before.pixels);
}

}  // namespace
