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

std::string shiftJisToUtf8(const std::string& bytes) {
    iconv_t converter = iconv_open("UTF-8", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return bytes;
    }
    std::string out;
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
    return out;
}

#endif
