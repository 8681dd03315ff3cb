// The frame trace of a headless run: one JSON object per frame, written
// after the flip, with the game's state for tests to read.
#pragma once

#include <cstdint>
#include <string>

bool openTrace(const std::string& path);
void closeTrace();
// Writes the line of the frame just shown; nothing when no trace is open.
// Either way the frame's list of restarted sounds starts again empty.
void writeTraceFrame(int64_t frame);
