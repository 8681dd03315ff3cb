// The key script of headless runs: read by the headless back end (--keys)
// and written by the session recorder (--record). One command a line:
// "F KEY..." (the keys down from frame F on), "F !pause MS", "F !close",
// "F !time SECONDS" (the calendar time from frame F on).
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "platform/keys.h"

struct KeyScriptLine {
    enum Kind { Keys, Pause, Close, Time };
    int64_t frame = 0;
    Kind kind = Keys;
    std::vector<uint8_t> keys;  // scan codes down from this frame on
    uint32_t pauseMs = 0;
    int64_t seconds = 0;  // calendar time of a Time line
};

// Key names are those of KEY_NAMES and EXTRA_KEY_NAMES (platform/keys.h).

// The longest line a script may hold; a recorded line takes under 100.
constexpr size_t KEY_SCRIPT_LINE_MAX = 4096;

// Reads a whole script; false with "line N: why" in error.
bool parseKeyScript(std::istream& in, std::vector<KeyScriptLine>& lines, std::string& error);

// The calendar time that the Time lines give frame, or -1 when there are
// none. Before the first Time line the first line's time holds.
int64_t scriptCalendarTime(const std::vector<KeyScriptLine>& lines, int64_t frame);
