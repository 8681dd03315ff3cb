// The message window: the script text read from data.txt at start-up, and
// typeMessage, which scenes call once per frame to type a labelled message
// into the message box.
#pragma once

#include <cstdint>

// Top-left of a page's first character on WindowSurface; set by
// resetSpriteTable.
extern int32_t messageOriginX;
extern int32_t messageOriginY;

// The window's state; all zero whenever no message is under way.
extern int32_t scriptCursor;
extern int32_t penX;
extern int32_t penY;
extern int32_t labelFound;
extern int32_t pageWait;
