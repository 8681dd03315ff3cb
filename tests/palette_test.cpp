// Palette fades: the component rules, the ranges of each operation and the
// flags bytes.
#include "display/palette.h"

#include <gtest/gtest.h>

#include "display/surfaces.h"

namespace {

// Checks the fades and black-outs by running them on known colours and reading the global tables
// afterwards. SetUp gives every entry of gamePalette the same colour and a PC_NOCOLLAPSE flags
// byte, and fills savedPalette, the target that fade-ins climb to. The operations change
// gamePalette in place and clear the flags byte of the entries they handle, which is how the tests
// tell a touched entry from one left alone. TearDown empties gamePalette again so that no table
// outlives its test.
class Palette : public ::testing::Test {
protected:
    void SetUp() override {
        // The optional must hold a table before the loop writes through it.
        gamePalette = ColourTable{};
        for (int i = 0; i < 256; ++i) {
            (*gamePalette)[size_t(i)] = {100, 150, 200, PC_NOCOLLAPSE};
            // Red equals the entry number, so a fade that took its target from the wrong entry
            // would show.
            savedPalette[size_t(i)] = {uint8_t(i), 255, 7, PC_NOCOLLAPSE};
        }
    }
    void TearDown() override { gamePalette.reset(); }
    static PaletteEntry at(int i) { return (*gamePalette)[size_t(i)]; }
};

TEST_F(Palette, FadeOutComponentRule) {
    struct Case {
        uint8_t from;
        int amount;
        // The red expected after each successive call, so the length of the list also sets the
        // number of calls.
        std::vector<uint8_t> steps;
    } cases[] = {
        {7, 10, {0}},          // below the amount: straight to 0
        {11, 10, {1, 0}},      // 11, then 1, then 0
        {10, 10, {0}},         // exactly the amount
        {0, 3, {0}},           // 0 stays 0
        {255, 5, {250, 245}},  // steps of the amount
    };
    // The table is not refilled between cases; only entry 0 is read, and each case sets it anew.
    for (const Case& c : cases) {
        (*gamePalette)[0] = {c.from, c.from, c.from, PC_NOCOLLAPSE};
        for (uint8_t expected : c.steps) {
            fadeOutStep(nullptr, c.amount);
            EXPECT_EQ(at(0).red, expected) << int(c.from) << " by " << c.amount;
            EXPECT_EQ(at(0).flags, 0);
        }
    }
}

TEST_F(Palette, FadeInComponentRule) {
    struct Case {
        uint8_t from, target;
        int amount;
        std::vector<uint8_t> steps;
    } cases[] = {
        {250, 255, 10, {255}},   // lands on the target, never past it
        {200, 100, 10, {100}},   // above the target: set at once
        {0, 255, 10, {10, 20}},  // climbs by the amount
        {245, 255, 10, {255}},   // c + a == t lands on t
        {100, 100, 3, {100}},    // at the target it stays
    };
    // Going from 250 to 255 by 10 also guards against overflow: 260 does not fit in a byte and
    // would wrap to 4.
    for (const Case& c : cases) {
        (*gamePalette)[5] = {c.from, 0, 0, PC_NOCOLLAPSE};
        savedPalette[5] = {c.target, 0, 0, PC_NOCOLLAPSE};
        for (uint8_t expected : c.steps) {
            fadeInStep(nullptr, c.amount);
            EXPECT_EQ(at(5).red, expected) << int(c.from) << " to " << int(c.target);
            EXPECT_EQ(at(5).flags, 0);
        }
    }
}

// Which entries each operation changes: an entry is touched when its flags
// byte was cleared.
TEST_F(Palette, EachOperationTouchesExactlyItsRange) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*step)();
        std::vector<std::pair<int, int>> ranges;
    } cases[] = {
        {"fadeOutStep", [] { fadeOutStep(nullptr, 3); }, {{0, 239}}},
        {"fadeOutAllStep", [] { fadeOutAllStep(nullptr, 3); }, {{0, 255}}},
        {"fadeOutOutsideBandStep",
         [] { fadeOutOutsideBandStep(nullptr, 3); },
         {{0, 206}, {241, 255}}},
        {"fadeInStep", [] { fadeInStep(nullptr, 3); }, {{0, 239}}},
        {"fadeInAllStep", [] { fadeInAllStep(nullptr, 3); }, {{0, 255}}},
        {"fadeInLowStep", [] { fadeInLowStep(nullptr, 3); }, {{0, 206}}},
        {"fadeInBandStep", [] { fadeInBandStep(nullptr, 3); }, {{207, 239}}},
        {"blackOut", [] { blackOut(); }, {{0, 239}}},
        {"blackOutAll", [] { blackOutAll(); }, {{0, 255}}},
    };
    for (const Case& c : cases) {
        // Called again by hand, because flags cleared by one operation would otherwise count as
        // touched by the next.
        SetUp();
        c.step();
        for (int i = 0; i < 256; ++i) {
            bool inside = false;
            for (auto [first, last] : c.ranges) {
                inside = inside || (i >= first && i <= last);
            }
            // Colour alone could not show a touch: entry 100 starts with red 100 and has 100 as
            // its target, so a fade-in leaves its red unchanged.
            EXPECT_EQ(at(i).flags, inside ? 0 : PC_NOCOLLAPSE) << c.name << " entry " << i;
            if (!inside) {
                EXPECT_EQ(at(i).red, 100) << c.name << " entry " << i;
            }
        }
    }
}

TEST_F(Palette, BandCrossFadeBringsTheBandUpAndKeepsEntry240) {
    // Steps of 3 need 85 frames to cross the full 0 to 255, so 87 finish both fades from any
    // start.
    for (int frame = 0; frame < 87; ++frame) {
        fadeOutOutsideBandStep(nullptr, 3);
        fadeInBandStep(nullptr, 3);
    }
    for (int i = 0; i < 256; ++i) {
        const PaletteEntry e = at(i);
        if (i >= 207 && i <= 239) {
            EXPECT_EQ(e.red, savedPalette[size_t(i)].red) << i;
            EXPECT_EQ(e.green, 255) << i;
            EXPECT_EQ(e.blue, 7) << i;
        } else if (i == 240) {
            EXPECT_EQ(e.red, 100);
            EXPECT_EQ(e.flags, PC_NOCOLLAPSE);
        } else {
            EXPECT_EQ(e.red + e.green + e.blue, 0) << i;
        }
    }
}

TEST_F(Palette, FadeInAfterBlackOutReturnsExactlyToTheSavedColours) {
    blackOutAll();
    // From black, green needs 255 / 5 = 51 steps; the 5 further ones must not move past the
    // target. Blue goes 0, 5, 7, since another full step would overshoot.
    for (int frame = 0; frame < 56; ++frame) {
        fadeInAllStep(nullptr, 5);
    }
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(at(i).red, savedPalette[size_t(i)].red);
        EXPECT_EQ(at(i).green, 255);
        EXPECT_EQ(at(i).blue, 7);
    }
}

TEST_F(Palette, WithoutAScreenPaletteNothingHappens) {
    // Undoes what SetUp filled in; the calls must neither write through the empty optional nor
    // create a table.
    gamePalette.reset();
    fadeInAllStep(nullptr, 10);
    blackOutAll();
    EXPECT_FALSE(gamePalette.has_value());
}

}  // namespace
