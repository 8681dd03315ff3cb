// The session recorder behind --record. It watches what passes the seam in
// either back end (the keyboard state each frame reads, the window's events,
// the calendar time the game reads, the end of each frame) and writes it as a
// key script, so that `tovaly --headless --keys FILE` replays the session
// frame for frame. platform.cpp feeds it; it knows nothing of the game.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

// Opens the script file; false with the reason in error.
bool startRecording(const std::string& path, std::string& error);
// Writes the closing comment and closes the file.
void stopRecording();
// False when a line of the recording since startRecording could not be
// written (recording stopped there, with one line on standard error).
bool recordingWritten();

// The keyboard state read for the frame being run.
void recordKeyboard(const uint8_t state[256]);
// An event taken from the window system, with the millisecond clock then.
void recordEvent(PlatformEvent event, uint32_t ticks);
// A calendar time read by the game.
void recordCalendarTime(int64_t seconds);
// Frame (numbered from 1) has ended.
void recordFrameEnd(int64_t frame);
