/*
 * Starts the display over bitmaps in a temporary directory, with the shell wired, headless
 * platform selected and data directory set before initDisplay. TearDown releases the display
 * before the directory is deleted.
 */
#include "support/display_fixture.h"

#include "app/shell.h"
#include "display/sprites.h"
#include "display/surfaces.h"
#include "platform/files.h"
#include "platform/platform.h"

void DisplayTest::SetUp() {
    writeBitmap(data, "system.BMP", makeBitmap(640, 384, 1));
    writeBitmap(data, "game_w.BMP", makeBitmap(640, 480, 2));
    wireShell();
    ASSERT_TRUE(platformSelectHeadless(HeadlessOptions{}));
    setDataDirectory(data.path());
    ASSERT_TRUE(initDisplay(nullptr));
    resetSpriteTable(nullptr);
    appActive = 1;
}

void DisplayTest::TearDown() {
    releaseDisplay();
    appActive = 0;
}
