// The bitmap reader on any bytes: it accepts or refuses with a reason, and
// what it accepts is a whole picture whose indices lie inside its colour
// table and which the writer and the reader carry through unchanged.
#include <cstring>
#include <string>

#include "fuzz/support.h"
#include "platform/bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bitmap8 bitmap;
    std::string error;
    if (!decodeBmp8(data, size, bitmap, error)) {
        fuzzCheck(!error.empty(), "a refused bitmap has a reason");
        return 0;
    }
    fuzzCheck(bitmap.width >= 1 && bitmap.width <= BMP_MAX_SIDE, "width in range");
    fuzzCheck(bitmap.height >= 1 && bitmap.height <= BMP_MAX_SIDE, "height in range");
    fuzzCheck(bitmap.pixels.size() == size_t(bitmap.width) * size_t(bitmap.height),
              "one byte a pixel");
    fuzzCheck(bitmap.colourCount >= 1 && bitmap.colourCount <= 256, "colour count in range");
    for (uint8_t index : bitmap.pixels) {
        fuzzCheck(index < bitmap.colourCount, "indices inside the colour table");
    }

    const std::vector<uint8_t> encoded = encodeBmp8(bitmap);
    Bitmap8 again;
    fuzzCheck(decodeBmp8(encoded.data(), encoded.size(), again, error), "written bitmap reads");
    fuzzCheck(again.width == bitmap.width && again.height == bitmap.height &&
                  again.pixels == bitmap.pixels,
              "written bitmap has the same pixels");
    fuzzCheck(std::memcmp(again.colours.data(), bitmap.colours.data(), sizeof bitmap.colours) == 0,
              "written bitmap has the same colours");
    return 0;
}
