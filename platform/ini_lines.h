// The settings file's line parser for the builds that have no libinih (the
// Windows build): the same reading of `key = value` lines, line by line, as
// Debian's libinih with the options Debian builds it with (lines of at most
// 200 bytes with their end, sections and names of 49, a byte order mark on
// the first line passed over, `;` and `#` comments at a line's start, `;`
// after a space also later, `:` as well as `=`, an indented line continuing
// the value of the key before it, whole, with no comment cut from it, every
// error counted and parsing going on).
#pragma once

namespace ini {

constexpr int MAX_LINE = 200;
constexpr int MAX_NAME = 50;  // with the terminating NUL, for sections too

// reader fills line (size bytes at most, NUL-terminated) as fgets does, or
// returns null at the end. handler gets each key with its value (and the
// section it is in); a zero return counts as an error on that line.
using LineReader = char* (*)(char* line, int size, void* stream);
using KeyHandler = int (*)(void* user, const char* section, const char* name, const char* value);

// The number of the first line in error, else 0.
int parseStream(LineReader reader, void* stream, KeyHandler handler, void* user);

}  // namespace ini
