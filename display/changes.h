// Frames composed and presented by what changed. The composition keeps, for
// each of the two pages, the pictures it last drew there and when, and draws
// again only where a picture was written (the kernels keep each picture's
// written rectangle: the message window's letters, the staff roll's strip),
// or a sprite was moved, shown, hidden or pointed at another picture since;
// the present is told where the frame may differ from the one shown before,
// so a still frame composes and converts nothing. What is drawn onto a page
// outside the composition (the shake, the fills of the back buffer) is drawn
// again at the page's next composition and shown whole. Called by
// drawBackground, drawSprites and flipFrame.
#pragma once

#include "display/blit.h"
#include "platform/screen.h"

// Draws the window picture at viewRect onto page wherever the frame may have
// changed since page was last composed: the first half of a frame.
void composeBackground(Image8& page);
// Draws the shown sprites where composeBackground drew, in index order;
// false (nothing drawn) when composeBackground did not start this page.
bool composeSprites(Image8& page);
// Where page, about to be shown, may differ from the frame shown before it.
ScreenChanges changesToShow(Image8& page);
// With true, every frame is composed and presented whole, as when nothing
// was known of what changed: the peer of the benchmarks and of the test
// that composes every frame both ways.
void setWholeFrames(bool whole);
// Forgets what the pages hold (the display was made or released).
void forgetComposedPages();
