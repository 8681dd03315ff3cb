// The window's game clock and what runs on virtual time: fast-forward (Tab,
// or a controller's right shoulder, held) and the catch-up of --continue,
// which replays the last session without showing it before play goes on.
// Every session is recorded into the state folder for the next --continue.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/platform.h"

// The game's millisecond clock: the real one, but 1/60 s a frame while
// fast-forward or a catch-up runs (as in a headless run), so that the music
// keeps in step with the frames; it never jumps when it switches.
uint32_t gameTicks();

// Opens the record of this session in the state folder and, with
// continueSession, reads the last one to catch up with (one line on
// standard error when there is none or it cannot be used; play then starts
// at the title). Before the first frame.
void startSession(bool continueSession);
// At shutdown: a catch-up that did not finish leaves the last session's
// record as it was.
void endSession();

bool catchingUp();
// The recorded events that come before the next frame of the catch-up.
void catchUpEvents(std::deque<PlatformEvent>& events);
// Passes a recorded pause in virtual time; false when none is waiting.
bool passCatchUpPause();
// The keyboard state the catch-up's frame reads.
const uint8_t* catchUpKeys();
// The calendar time the recorded frame read; -1 when the record has none.
int64_t catchUpCalendarTime();

// Held while play is paused beside the game: the clock stands still, and
// goes on from where it stood.
void holdGameClock(bool held);

// Fast-forward held or not, as read for the frame about to run.
void holdFastForward(bool held);
bool fastForwarding();
// The frame has ended. True when it was the catch-up's last: play goes on
// from the next frame in real time.
bool sessionFrameEnded(int64_t frame);
// True while the sound is held back (fast-forward, catch-up).
bool soundHeldBack();
