// Whole numbers as the command line and the key scripts write them, read by
// one parser, and the limits of the headless run's numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Frames of a headless run (--frames, --screenshot, a key script line): a
// trillion frames is over 500 years at 60 a second, and the virtual clock
// holds that many in milliseconds and in sound frames without overflow.
constexpr int64_t MAX_RUN_FRAMES = 1'000'000'000'000;
// Calendar times (--time, !time) up to the last second of the year 9999.
constexpr int64_t MAX_CALENDAR_SECONDS = 253'402'300'799;
// The longest !pause, in milliseconds: a day.
constexpr int64_t MAX_PAUSE_MS = 86'400'000;
// The millisecond clock (--clock-start) is 32 bits.
constexpr int64_t MAX_CLOCK_MS = UINT32_MAX;

// Reads the whole of text as a decimal number from low to high: digits with
// an optional leading '-', nothing else (no '+', no spaces). False with the
// reason in error: "\"12x\" is not a whole number" or "\"99999999999999999999\"
// is out of range (0 to 1000000000000)".
bool parseWholeNumber(std::string_view text, int64_t low, int64_t high, int64_t& value,
                      std::string& error);
