// The game's own texts are Shift-JIS byte strings; the window system wants
// UTF-8 where it shows them.
#pragma once

#include <string>

// Converts Shift-JIS (code page 932) to UTF-8; bytes that do not convert
// become U+FFFD.
std::string shiftJisToUtf8(const std::string& bytes);

// Converts bytes in the named character set to UTF-8 into out; false when
// the C library has no converter by that name.
bool convertToUtf8(const std::string& bytes, const char* charset, std::string& out);
