// A display brought up on the headless back end over a fixture data
// directory, for tests of drawing code without running the game.
#pragma once

#include <gtest/gtest.h>

#include "support/fixture.h"

class DisplayTest : public ::testing::Test {
protected:
    // Writes the fixture bitmaps (system.BMP all index 1, game_w.BMP all
    // index 2), then wires the shell and starts the display with appActive set.
    void SetUp() override;
    void TearDown() override;

    TempDir data;
};
