#include "platform/sjis.h"

#ifdef _WIN32

#include <windows.h>

#include "platform/win32.h"

namespace {

// Code page 932 as glibc's CP932 converts it: Windows maps the single bytes
// 0x80, 0xA0 and 0xFD to 0xFF to characters of their own, glibc refuses
// them, and the game's text must be drawn the same on both.
bool refusedSingleByte(unsigned char byte) {
    return byte == 0x80 || byte == 0xA0 || byte >= 0xFD;
}

bool leadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace

std::string shiftJisToUtf8(const std::string& bytes) {
    std::string out;
    size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            out += char(byte);
            ++i;
            continue;
        }
        const int length = leadByte(byte) && i + 1 < bytes.size() ? 2 : 1;
        wchar_t wide[2];
        const int converted =
            refusedSingleByte(byte) || (leadByte(byte) && length == 1)
                ? 0
                : MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data() + i, length, wide, 2);
        if (converted == 1) {
            out += utf8FromWide(wide, 1);
            i += size_t(length);
        } else {
            out += "\xEF\xBF\xBD";  // a byte that does not convert
            ++i;
        }
    }
    return out;
}

#else

#include <iconv.h>

namespace {

// Code page 932 is Shift-JIS with Microsoft's additions; a C library that
// does not know it by that name (the browser build's) knows Shift-JIS,
// which converts the game's texts the same.
constexpr const char* SHIFT_JIS_NAMES[] = {"CP932", "SHIFT_JIS"};

}  // namespace

std::string shiftJisToUtf8(const std::string& bytes) {
    for (const char* name : SHIFT_JIS_NAMES) {
        std::string out;
        if (convertToUtf8(bytes, name, out)) {
            return out;
        }
    }
    // No converter at all: each byte outside ASCII is one that does not convert.
    std::string out;
    for (char c : bytes) {
        out += (static_cast<unsigned char>(c) < 0x80) ? std::string(1, c) : "\xEF\xBF\xBD";
    }
    return out;
}

bool convertToUtf8(const std::string& bytes, const char* charset, std::string& out) {
    iconv_t converter = iconv_open("UTF-8", charset);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    out.clear();
    char buffer[256];
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t result = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, size_t(outPtr - buffer));
        if (result == size_t(-1) && outLeft == sizeof buffer) {
            out += "\xEF\xBF\xBD";  // a byte that does not convert
            ++in;
            --inLeft;
        }
    }
    iconv_close(converter);
    return true;
}

#endif
