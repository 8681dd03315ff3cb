// Shift-JIS to UTF-8, as the game's texts are drawn and shown: the same on
// every platform, whatever converter the platform has (glibc's CP932 on
// Linux, code page 932 on Windows).
#include "platform/sjis.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

const std::string BAD = "\xEF\xBF\xBD";

TEST(ShiftJis, ConvertsAndReplacesByteByByte) {
    const struct {
        const char* name;
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {"ASCII, backslash and tilde as they are", "a\\~", "a\\~"},
        {"the fatal caption", "\x89\xBD\x82\xC5\x82\xB6\x82\xE1\x82\xA0",
         "\xE4\xBD\x95\xE3\x81\xA7\xE3\x81\x98\xE3\x82\x83\xE3\x81\x82"},
        {"half-width katakana", "\xA1\xDF", "\xEF\xBD\xA1\xEF\xBE\x9F"},
        {"ideographic space", "\x81\x40", "\xE3\x80\x80"},
        {"NEC circled one", "\x87\x40", "\xE2\x91\xA0"},
        {"IBM extension", "\xFA\x40", "\xE2\x85\xB0"},
        {"user-defined area", "\xF0\x40", "\xEE\x80\x80"},
        {"single bytes without a character", "\x80\xA0\xFD\xFE\xFF", BAD + BAD + BAD + BAD + BAD},
        {"a lead byte before a byte that cannot follow it", "\x81 x", BAD + " x"},
        {"a lead byte before 0x7F", "\x81\x7F", BAD + "\x7F"},
        {"a lead byte at the end", "ab\x82", "ab" + BAD},
        {"the last code of the table and the one after", "\xFC\x4B\xFC\x4C",
         "\xE9\xBB\x91" + BAD + "L"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shiftJisToUtf8(c.bytes), c.utf8) << c.name;
    }
}

// Every byte alone and every pair with a first byte from 0x80: 33,024
// inputs, hashed (FNV-1a over each result and a line end). The number is
// glibc's conversion of them.
TEST(ShiftJis, EveryByteAndPairConvertsAsGlibcDoes) {
    uint64_t hash = 14695981039346656037ull;
    auto add = [&hash](const std::string& text) {
        for (char c : text + "\n") {
            hash = (hash ^ uint8_t(c)) * 1099511628211ull;
        }
    };
    for (int first = 0; first < 256; ++first) {
        add(shiftJisToUtf8(std::string(1, char(first))));
    }
    for (int first = 0x80; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            add(shiftJisToUtf8(std::string{char(first), char(second)}));
        }
    }
    EXPECT_EQ(hash, 4685648803251501448ull);
}

}  // namespace
