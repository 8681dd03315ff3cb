// The session recorder behind --record. It watches what passes the seam in
// either back end (the keyboard state each frame reads, the window's events,
// the calendar time the game reads, the end of each frame) and writes it as a
// key script, so that `tovaly --headless --keys FILE` replays the session
// frame for frame. platform.cpp feeds it; it knows nothing of the game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/keyscript.h"
#include "platform/platform.h"

// Opens the script file (--record); false with the reason in error. Its
// header names the data the session is played with.
bool startRecording(const std::string& path, std::string& error);
// Opens one more file for the same lines: the window's own record of the
// session, which --continue reads. A line it cannot take is named on
// standard error and costs nothing else (recordingWritten stays true).
bool startSessionRecord(const std::string& path, std::string& error);
// Writes the closing comment and closes every file.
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

// The comment lines of a recording that name its data and its last frame.
constexpr char RECORDED_DATA_PREFIX[] = "# data ";
constexpr char RECORDED_END_PREFIX[] = "# the session ended after frame ";

// A recorded session read back to be played again: its lines up to its last
// frame (what ended it left out), and that frame.
struct RecordedSession {
    std::vector<KeyScriptLine> script;
    int64_t lastFrame = 0;
};
// Reads the recording at path, made with the data whose digest is given;
// false with the reason (it cannot be read, it was made with other data, it
// is damaged) in error.
bool readRecordedSession(const std::string& path, const std::string& digest,
                         RecordedSession& session, std::string& error);
