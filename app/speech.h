// Reading the game aloud: each page as it begins, the menu's lines as it
// opens and the chosen line as the cursor moves, the title's invitation,
// the pictures the words do not describe, and "The End". Each goes to the
// platform's speech (a new page cuts off what is still being said) and, in
// the frame it is said, into the trace's "speech" field. Nothing is said,
// and the trace is as before, while reading aloud is off.
#pragma once

#include <string>

#include "app/history_log.h"

// Sets the menu's watch so that its lines are read.
void wireSpeech();
// A page has begun.
void speakPage(const HistoryPage& page);
// After a frame of the game: S switches reading aloud; the moments of the
// story that are read (the title, the pictures, "The End") are looked for.
void watchStoryForSpeech(bool switchPressed);
// ',"speech":[...]' with what was said in the frame, or "" when nothing
// was; the frame's list starts again empty.
std::string speechTraceFields();
