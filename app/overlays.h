// What pauses play beside the game's rules: the history of the pages shown
// so far (Page Up, or the wheel turned up at a page end) and the keys (H),
// each drawn by the game's own text drawing over the dimmed last frame.
// While one is up the game steps no frame and its clock stands still; the
// frames go on being shown, counted and traced. The key that closes one does
// nothing in the game: play goes on once it is let go.
#pragma once

#include <cstdint>
#include <string>

#include "app/history_log.h"

// Sets the message window's page hook so that every page shown is kept.
void wireOverlays();

// After a frame of the game, before its trace: notes the keys beside play
// that went down in the frame's read (Page Up, H, S: reading aloud is
// switched at once) and what of the story is read aloud.
void noteGameFrame();
// Once the frame has ended: opens the history or the keys when their key
// went down, and tells the back end whether the game waits at a page end.
void afterGameFrame();
// Before a frame of the game: the game's clock goes on after a pause.
void beforeGameFrame();
// True while play is paused beside the game (an overlay up, or the key that
// closed it still down).
bool playPaused();
// True while an overlay is on the screen: Escape closes it, not the game.
bool overlayShown();
// Escape went down while an overlay was shown: it closes (even when the key
// is up again before a frame reads it).
void overlayEscape();
// One frame while play is paused: reads the keys, scrolls or closes the
// overlay, and shows it (or the game's last frame while the closing key is
// let go).
void runPausedFrame();
// The trace fields of a paused frame (',"paused":1,...' with the history's
// pages while it is up); "" while play runs.
std::string overlayTraceFields();

// The pages kept so far.
const HistoryLog& historyLog();
