// The display: start-up pictures and blank slots, the palette bitmap, frame
// composition from the sprite table, tracks and the shake.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/shell.h"
#include "display/palette.h"
#include "display/sprites.h"
#include "display/surfaces.h"
#include "platform/files.h"
#include "support/display_fixture.h"

namespace {

using Display = DisplayTest;

// Pictures here are filled with one known palette index each, so a single pixel tells which
// picture was loaded or drawn at that spot. Most tests use the display the fixture brings up and
// read its shared globals: the surfaces, both palettes, spriteTable and the back buffer. A frame
// is built in a fixed order, drawBackground, then drawSprites over it, and flipFrame moves the
// result to the front buffer. The Tracks tests need no display: they call animateSprite repeatedly
// and read the source rectangle it leaves in spriteTable.
TEST_F(Display, MissingStartUpBitmapsLeaveBlankKeyedSurfacesOfTheStartUpSize) {
    // The fixture has system.BMP and game_w.BMP only.
    EXPECT_EQ(WindowSurface->image.width, 640);
    // The window picture is filled with index 2, which the composition tests below read as the
    // background showing through.
    EXPECT_EQ(WindowSurface->image.pixels[0], 2);
    for (const SurfaceRef* slot : {&CharacterSurface, &StageSurface}) {
        ASSERT_TRUE(*slot);
        EXPECT_EQ((*slot)->image.width, 320);
        EXPECT_EQ((*slot)->image.height, 240);
        EXPECT_TRUE((*slot)->hasColourKey);
    }
    // "System.BMP" is found as system.BMP.
    EXPECT_EQ(SystemSurface->image.width, 640);
    EXPECT_EQ(SystemSurface->image.height, 384);
}

TEST_F(Display, PaletteBitmapFillsEntries0To254AndLeaves255) {
    // Entry 255 gets recognisable values before the load, so that a loader writing all 256 entries
    // would be caught.
    savedPalette[255] = {1, 2, 3, 4};
    ASSERT_TRUE(loadBitmapPalette("system.BMP"));
    for (int i = 0; i < 255; ++i) {
        const BitmapColour c = fixtureColour(i);
        EXPECT_EQ(savedPalette[size_t(i)].red, c.red);
        EXPECT_EQ(savedPalette[size_t(i)].green, c.green);
        EXPECT_EQ(savedPalette[size_t(i)].flags, PC_NOCOLLAPSE);
    }
    EXPECT_EQ(savedPalette[255].red, 1);
    // Blue 3 was set in savedPalette alone, so finding it here shows that the load passes entry
    // 255 on to gamePalette too.
    EXPECT_EQ((*gamePalette)[255].blue, 3);
    // savedPalette is a global; clearing the entry keeps the marker values out of later tests.
    savedPalette[255] = {};
}

TEST_F(Display, StartUpBlacksOut0To239AndKeepsTheRest) {
    for (int i = 0; i < 256; ++i) {
        const PaletteEntry e = (*gamePalette)[size_t(i)];
        if (i < 240) {
            // The OR of the three parts is zero only if each of them is zero.
            EXPECT_EQ(e.red | e.green | e.blue, 0) << i;
        } else if (i < 255) {
            // Entry 255 is left out of both branches, because the palette bitmap does not fill it.
            EXPECT_EQ(e.green, fixtureColour(i).green) << i;
        }
    }
}

TEST_F(Display, PicturesSearchParentAndBmpFolders) {
    TempDir top;
    writeBitmap(top, "data/bmp/Stage9.bmp", makeBitmap(16, 8, 4));
    writeBitmap(top, "Other.BMP", makeBitmap(8, 8, 6));
    std::filesystem::create_directories(top.file("data"));
    // With top/data as the data directory, Other.BMP lies in its parent and Stage9.bmp in its bmp
    // folder. Both are asked for below in a different case from the one on disk.
    setDataDirectory(top.file("data"));
    SurfaceRef slot;
    ASSERT_TRUE(loadBitmapSurface(slot, "stage9.BMP"));
    EXPECT_EQ(slot->image.width, 16);
    ASSERT_TRUE(loadBitmapSurface(slot, "other.bmp"));  // found in "..\"
    EXPECT_EQ(slot->image.pixels[0], 6);
    // The copy refers to the same surface, so the comparison after the failed load shows that the
    // slot still holds its old picture and was neither cleared nor given a blank one.
    SurfaceRef untouched = slot;
    EXPECT_FALSE(loadBitmapSurface(slot, "none.BMP"));
    EXPECT_EQ(slot, untouched);
}

// Each case builds a fresh tree, loads one name and reads a pixel back, so the index shown tells
// which place won. With X.BMP broken in the parent and a picture of index 3 in data/bmp, for
// example, index 3 must show and only the parent's file may be complained about. Absent files, and
// places after the winner, must cause no message.
TEST_F(Display, TheFirstPlaceWhoseFileIsABitmapWins) {
    // The places, from a data directory "data": the directory itself, "..\"
    // and "bmp\". A picture is given by the index it is filled with; 0 writes
    // a file that is no bitmap, DIRECTORY a directory of the picture's name.
    constexpr int DIRECTORY = -1;
    struct Place {
        const char* path;
        int fill;
    };
    struct Case {
        const char* what;
        std::vector<Place> places;
        int shown;                            // the fill shown; 0: nothing loads
        std::vector<std::string> complaints;  // the places named on standard error
    };
    const Case cases[] = {
        {"the data directory first",
         {{"data/X.BMP", 1}, {"X.BMP", 2}, {"data/bmp/X.BMP", 3}},
         1,
         {}},
        {"\"..\\\" before \"bmp\\\"", {{"X.BMP", 2}, {"data/bmp/X.BMP", 3}}, 2, {}},
        {"broken in the data directory", {{"data/X.BMP", 0}, {"X.BMP", 2}}, 2, {"data/X.BMP"}},
        {"broken in \"..\\\"", {{"X.BMP", 0}, {"data/bmp/X.BMP", 3}}, 3, {"X.BMP"}},
        {"broken in both first places",
         {{"data/X.BMP", 0}, {"X.BMP", 0}, {"data/bmp/X.BMP", 3}},
         3,
         {"data/X.BMP", "X.BMP"}},
        {"a directory in the data directory",
         {{"data/X.BMP", DIRECTORY}, {"X.BMP", 2}},
         2,
         {"data/X.BMP"}},
        {"broken everywhere",
         {{"data/X.BMP", 0}, {"X.BMP", 0}, {"data/bmp/X.BMP", 0}},
         0,
         {"data/X.BMP", "X.BMP", "data/bmp/X.BMP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir top;
        // The create_directory call below makes only the last part of its path, so the data
        // directory has to exist beforehand, even in cases that put no file in it.
        std::filesystem::create_directories(top.file("data/bmp"));
        for (const Place& place : c.places) {
            if (place.fill == DIRECTORY) {
                std::filesystem::create_directory(top.file(place.path));
            } else if (place.fill == 0) {
                // The text starts with the bitmap signature "BM", so a loader that looked only at
                // the first two bytes would take it for a picture.
                top.write(place.path, "BM, but no bitmap");
            } else {
                writeBitmap(top, place.path, makeBitmap(8, 8, uint8_t(place.fill)));
            }
        }
        setDataDirectory(top.file("data"));
        SurfaceRef slot;
        testing::internal::CaptureStderr();
        EXPECT_EQ(loadBitmapSurface(slot, "x.bmp"), c.shown != 0);
        const std::string errors = testing::internal::GetCapturedStderr();
        if (c.shown != 0) {
            ASSERT_TRUE(slot);
            EXPECT_EQ(slot->image.pixels[0], c.shown);
        }
        // The total rules out extra messages, while the loop below wants each expected place named
        // on exactly one line.
        EXPECT_EQ(linesMentioning(errors, "tovaly: "), int(c.complaints.size())) << errors;
        for (const std::string& complaint : c.complaints) {
            // Messages spell a place starting from the data directory. "data/bmp/X.BMP" loses its
            // first five characters and becomes "bmp/X.BMP" under it, while "X.BMP", which lies in
            // the parent, becomes "../X.BMP".
            const std::string line =
                "tovaly: " + top.file("data") + "/" +
                (complaint.rfind("data/", 0) == 0 ? complaint.substr(5) : "../" + complaint) + ": ";
            EXPECT_EQ(linesMentioning(errors, line), 1) << errors << "wanted " << line;
        }
    }
}

TEST_F(Display, ReleasingTwiceIsSafeAndNothingDrawsOrLoadsAfterwards) {
    releaseDisplay();
    releaseDisplay();
    EXPECT_EQ(backBuffer, nullptr);
    SurfaceRef slot;
    EXPECT_FALSE(loadBitmapSurface(slot, "game_w.BMP"));
    // These calls have no expectations of their own: the check is that each one returns although
    // the back buffer is gone.
    drawBackground(nullptr);
    drawSprites(nullptr);
    flipFrame(nullptr);
    shakeScreen(nullptr);
    fillWindowSurface(nullptr, 0, 0, 640, 480, 1);
}

// Two 8x8 pictures: sprite 3 (index 30) and sprite 5 (index 50), overlapping.
class Composition : public DisplayTest {
protected:
    // The background has to come first, since it would cover sprites drawn before it. There is no
    // flip, so the tests read the result from backBuffer.
    void compose() {
        drawBackground(nullptr);
        drawSprites(nullptr);
    }
    void place(int index, int32_t visible, int32_t x, int32_t y, uint8_t fill) {
        auto surface = std::make_shared<ImageSurface>();
        surface->image = Image8(8, 8, fill);
        // Only the top left pixel carries the key index. A sprite placed at 14,10 therefore has
        // its one hole at exactly 14,10, and the rest of it is solid.
        surface->image.pixels[0] = TRANSPARENT_INDEX;
        surface->hasColourKey = true;
        spriteTable[index] = {visible, x, y, 0, 0, 8, 8, surface};
    }
};

TEST_F(Composition, HigherIndexInFrontOnlyVisibleExactlyOneKeyedAndClipped) {
    // The sprite table is global, so anything still visible in it would be drawn into the pixels
    // checked below.
    for (Sprite& s : spriteTable) {
        s.visible = 0;
    }
    // Sprite 3 covers columns 10 to 17 and sprite 5 columns 14 to 21, both on rows 10 to 17, so
    // they overlap in columns 14 to 17.
    place(3, 1, 10, 10, 30);
    place(5, 1, 14, 10, 50);
    place(7, 2, 100, 100, 70);  // visible 2: not drawn
    // Its columns run from 636 to 643 and its rows from 476 to 483, so only a 4 by 4 corner fits
    // on the 640 by 480 page.
    place(8, 1, 636, 476, 80);  // reaches past the corner
    compose();
    const Image8& frame = *backBuffer;
    EXPECT_EQ(frame.row(10)[11], 30);
    EXPECT_EQ(frame.row(10)[15], 50);  // overlap: sprite 5 over sprite 3
    EXPECT_EQ(frame.row(10)[14], 30);  // sprite 5's key pixel shows sprite 3
    EXPECT_EQ(frame.row(10)[10], 2);   // sprite 3's key pixel shows the window picture
    EXPECT_EQ(frame.row(100)[101], 2);
    EXPECT_EQ(frame.row(479)[639], 80);
}

TEST_F(Composition, NothingIsDrawnWhileInactive) {
    place(3, 1, 0, 0, 30);
    fillBackBuffer(nullptr, 0, 0, 640, 480, 99);
    appActive = 0;
    compose();
    // Drawing the background would leave 2 here and the sprite 30. The pixel at 1,1 is read
    // because the sprite's own corner pixel is keyed and would not show it.
    EXPECT_EQ(backBuffer->row(1)[1], 99);
}

TEST_F(Composition, FlipShowsTheComposedPageAndTheShakeShowsFivePages) {
    compose();
    flipFrame(nullptr);
    EXPECT_EQ(frontBuffer()->row(0)[0], 2);
    shakeScreen(nullptr);
    // After the shake the view must cover the whole page again, not stay at a shifted position.
    EXPECT_EQ(viewRect.left, 0);
    EXPECT_EQ(viewRect.right, 640);
    EXPECT_EQ(viewRect.bottom, 480);
    // The last page is the picture back in place, with no sprites drawn.
    EXPECT_EQ(frontBuffer()->row(0)[0], 2);
    EXPECT_EQ(frontBuffer()->row(479)[639], 2);
}

TEST(Tracks, DelayFiveChangesEverySeventhCallAndCyclesFromFrameOne) {
    // The test steps a copy, so it begins at the track's initial state and does not advance
    // menuCursorTrack.
    AnimationTrack track = menuCursorTrack;
    // The source rectangle starts as 1, 2, 3, 4, which no 32-pixel cell has, so the first step is
    // sure to show. lastLeft starts at the same 1.
    spriteTable[SPRITE_CURSOR] = {0, 90, 359, 1, 2, 3, 4, nullptr};
    std::vector<int> changes;
    std::vector<int32_t> columns;
    int32_t lastLeft = 1;
    for (int call = 1; call <= 35; ++call) {
        animateSprite(nullptr, track, 32, 32, 5, SPRITE_CURSOR);
        // A change in calls 1 to 6 would be recorded ahead of call 7 and make changes.front()
        // differ from 7.
        if (spriteTable[SPRITE_CURSOR].srcLeft != lastLeft || call == 7) {
            changes.push_back(call);
        }
        if (call % 7 == 0) {
            columns.push_back(spriteTable[SPRITE_CURSOR].srcLeft / 32);
            EXPECT_EQ(spriteTable[SPRITE_CURSOR].srcTop, 32);
            EXPECT_EQ(spriteTable[SPRITE_CURSOR].srcBottom, 64);
        }
        lastLeft = spriteTable[SPRITE_CURSOR].srcLeft;
    }
    EXPECT_EQ(changes.front(), 7);
    // A delay of 5 means a step every 7 calls, so 35 calls give five steps; the fifth is back at
    // column 17, where srcLeft is 544.
    EXPECT_EQ(columns, (std::vector<int32_t>{17, 18, 19, 18, 17}));
    EXPECT_EQ(spriteTable[SPRITE_CURSOR].dstY, 359);  // the destination never moves
}

TEST(Tracks, BannerIs32WideUntilItsFirstStep) {
    AnimationTrack track = bannerTrack;
    spriteTable[SPRITE_BANNER] = {1, 179, 240, 0, 352, 32, 384, nullptr};
    // The width of 263 is passed on every call but takes effect only when the track steps, so the
    // first six calls leave the right edge at 32.
    for (int call = 1; call < 7; ++call) {
        animateSprite(nullptr, track, 263, 32, 5, SPRITE_BANNER);
        EXPECT_EQ(spriteTable[SPRITE_BANNER].srcRight, 32);
    }
    animateSprite(nullptr, track, 263, 32, 5, SPRITE_BANNER);
    EXPECT_EQ(spriteTable[SPRITE_BANNER].srcRight, 263);
    EXPECT_EQ(spriteTable[SPRITE_BANNER].srcTop, 320);
}

TEST(Tracks, KeyWaitTrackWithDelaySevenChangesEveryNinthCall) {
    AnimationTrack track = keyWaitTrack;
    std::vector<int32_t> columns;
    for (int call = 1; call <= 36; ++call) {
        animateSprite(nullptr, track, 32, 32, 7, SPRITE_KEY_WAIT);
        // The sprite's entry is not set up first, because srcLeft is read only on the calls where
        // a step has just written it. A delay of 7 gives a step every 9 calls, so 36 calls give
        // four.
        if (call % 9 == 0) {
            columns.push_back(spriteTable[SPRITE_KEY_WAIT].srcLeft / 32);
        }
    }
    EXPECT_EQ(columns, (std::vector<int32_t>{17, 18, 17, 19}));
}

}  // namespace
