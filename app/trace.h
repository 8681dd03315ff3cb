// The frame trace of a headless run: one JSON object per frame, written
// after the flip, with the game's state for tests to read. Each line goes to
// the file as its frame ends.
#pragma once

#include <cstdint>
#include <string>

bool openTrace(const std::string& path);
// Closes the trace; the reason it could not be written wholly (the first
// write that failed, or the close), empty when it was.
std::string closeTrace();
// Writes the line of the frame just shown; nothing when no trace is open.
// Either way the frame's list of restarted sounds starts again empty.
void writeTraceFrame(int64_t frame);

// text (UTF-8) as a JSON string, quotes and escapes included.
std::string jsonString(const std::string& text);
