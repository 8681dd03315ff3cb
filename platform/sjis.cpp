/*
 * Feeds the text to iconv through a 256-byte buffer, piece by piece; without a converter the input
 * comes back unchanged.
 */
#include "platform/sjis.h"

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
        // A full buffer also ends in an error, but with output written: only an error without
        // output skips a byte.
        if (result == size_t(-1) && outLeft == sizeof buffer) {
            out += "\xEF\xBF\xBD";  // a byte that does not convert
            ++in;
            --inLeft;
        }
    }
    iconv_close(converter);
    return out;
}
