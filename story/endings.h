// The ending chapter (chapter 5): the ending picture, the fade to the staff
// roll, and the roll with "The End", which stays until the player quits.
#pragma once

#include "display/surfaces.h"
#include "story/story.h"

void endingPictureScene(WindowHandle window);
void endingFadeScene(WindowHandle window);
void staffRollScene(WindowHandle window);

struct RollLine {
    const char* text;
    int32_t gap;  // pixels down to the next line
};
constexpr int ROLL_LINE_COUNT = 27;
extern const RollLine ROLL_LINES[ROLL_LINE_COUNT];
constexpr int32_t ROLL_X = 350;
constexpr int32_t ROLL_START_Y = 540;
constexpr uint8_t ROLL_FILL_INDEX = 220;

// Draws the roll's lines scrolled up scroll pixels onto surface: those whose
// top lies on the screen, in white at x ROLL_X.
void drawRollLines(ImageSurface* surface, int32_t scroll);

// True once "The End" rises on the staff roll.
bool theEndShown();
