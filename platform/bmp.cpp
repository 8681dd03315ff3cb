#include "platform/bmp.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/bytes.h"
#include "platform/files.h"

namespace {

int32_t readI32(const uint8_t* p) {
    return int32_t(readLe32(p));
}

constexpr size_t FILE_HEADER_SIZE = 14;
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;

// Expands RLE8 data into bottom-up rows; pixels the data skips stay 0.
bool decodeRle8(const uint8_t* data, size_t size, int32_t width, int32_t height,
                std::vector<uint8_t>& rows, std::string& error) {
    size_t pos = 0;
    int32_t x = 0;
    int32_t y = 0;
    auto overrun = [&] {
        error = "RLE8 data runs past the picture";
        return false;
    };
    while (true) {
        if (pos + 2 > size) {
            error = "RLE8 data ends before its end-of-bitmap code";
            return false;
        }
        uint8_t count = data[pos];
        uint8_t value = data[pos + 1];
        pos += 2;
        if (count > 0) {
            if (y >= height || x + count > width) {
                return overrun();
            }
            std::memset(&rows[size_t(y) * width + x], value, count);
            x += count;
        } else if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            return true;
        } else if (value == 2) {  // delta
            if (pos + 2 > size) {
                error = "RLE8 data ends inside a delta code";
                return false;
            }
            x += data[pos];
            y += data[pos + 1];
            pos += 2;
            if (x > width || y > height) {
                return overrun();
            }
        } else {  // a literal run of value bytes, padded to an even length
            size_t padded = (value + 1u) & ~1u;
            if (pos + padded > size) {
                error = "RLE8 data ends inside a literal run";
                return false;
            }
            if (y >= height || x + value > width) {
                return overrun();
            }
            std::memcpy(&rows[size_t(y) * width + x], data + pos, value);
            x += value;
            pos += padded;
        }
    }
}

// What the file header and the info header say, in the fields the reader
// uses. The info header comes in several sizes; the fields a short one lacks
// keep their defaults.
struct BmpHeader {
    uint32_t pixelOffset = 0;
    uint32_t headerSize = 0;
    bool core = false;  // the old header: 16-bit sizes, 3-byte colours
    int32_t width = 0;
    int32_t height = 0;  // negative for a picture stored top row first
    uint32_t planes = 0;
    uint32_t bitCount = 0;
    uint32_t compression = BI_RGB;
    uint32_t coloursUsed = 0;

    bool topDown() const { return height < 0; }
    // Only once the height has been checked: -INT32_MIN does not exist.
    int32_t rows() const { return topDown() ? -height : height; }
    // Headers from 36 bytes on have a field counting the colours.
    bool hasColourCount() const { return headerSize >= 36; }
};

bool isKnownHeaderSize(uint32_t headerSize) {
    switch (headerSize) {
        case 12:
        case 16:
        case 40:
        case 52:
        case 56:
        case 64:
        case 108:
        case 124:
            return true;
        default:
            return false;
    }
}

// The fields past the header size, at the places the header's kind keeps them.
void readInfoFields(const uint8_t* info, BmpHeader& header) {
    if (header.core) {
        header.width = int32_t(readLe16(info + 4));
        header.height = int16_t(readLe16(info + 6));
        header.planes = readLe16(info + 8);
        header.bitCount = readLe16(info + 10);
        return;
    }
    header.width = readI32(info + 4);
    header.height = readI32(info + 8);
    header.planes = readLe16(info + 12);
    header.bitCount = readLe16(info + 14);
    if (header.headerSize >= 20) {
        header.compression = readLe32(info + 16);
    }
    if (header.hasColourCount()) {
        header.coloursUsed = readLe32(info + 32);
    }
}

// Reads both headers, refusing a file that is no bitmap, has a header of a
// kind not known here, or ends inside it.
bool readHeader(const uint8_t* data, size_t size, BmpHeader& header, std::string& error) {
    if (size < FILE_HEADER_SIZE + 12 || data[0] != 'B' || data[1] != 'M') {
        error = "not a bitmap file";
        return false;
    }
    header.pixelOffset = readLe32(data + 10);
    const uint8_t* info = data + FILE_HEADER_SIZE;
    header.headerSize = readLe32(info);
    header.core = header.headerSize == 12;
    if (!isKnownHeaderSize(header.headerSize)) {
        error = "unknown bitmap header size " + std::to_string(header.headerSize);
        return false;
    }
    if (FILE_HEADER_SIZE + header.headerSize > size) {
        error = "file ends inside its header";
        return false;
    }
    readInfoFields(info, header);
    return true;
}

// Refuses pictures the game has no use for: anything but one plane of 8-bit
// indices, uncompressed or RLE8, of a size the game can hold.
bool checkFormat(const BmpHeader& header, std::string& error) {
    if (header.planes != 1) {
        error = "planes field is " + std::to_string(header.planes) + ", not 1";
        return false;
    }
    if (header.bitCount != 8) {
        error =
            std::to_string(header.bitCount) + " bits per pixel; only 8-bit bitmaps are supported";
        return false;
    }
    if (header.compression != BI_RGB && header.compression != BI_RLE8) {
        error = "compression " + std::to_string(header.compression) + " is not supported";
        return false;
    }
    const int32_t width = header.width;
    const int32_t height = header.height;
    if (width <= 0 || height == 0 || height == INT32_MIN || width > BMP_MAX_SIDE ||
        header.rows() > BMP_MAX_SIDE) {
        error = "picture size " + std::to_string(width) + "x" + std::to_string(height) +
                " is out of range (at most " + std::to_string(BMP_MAX_SIDE) + " a side)";
        return false;
    }
    if (header.topDown() && header.compression == BI_RLE8) {
        error = "a top-down bitmap cannot be RLE8 compressed";
        return false;
    }
    return true;
}

// The colour table follows the header; without a count field it fills the
// room up to the pixels. More than 256 entries are cut to 256.
bool readColourTable(const uint8_t* data, size_t size, const BmpHeader& header, Bitmap8& bitmap,
                     std::string& error) {
    const size_t tableStart = FILE_HEADER_SIZE + header.headerSize;
    const size_t entrySize = header.core ? 3 : 4;
    if (header.pixelOffset < tableStart || header.pixelOffset > size) {
        error = "pixel offset " + std::to_string(header.pixelOffset) + " does not fit the file";
        return false;
    }
    size_t count;
    if (header.hasColourCount()) {
        count = header.coloursUsed == 0 ? 256 : header.coloursUsed;
    } else {
        count = (header.pixelOffset - tableStart) / entrySize;
    }
    count = count > 256 ? 256 : count;
    if (count == 0 || tableStart + count * entrySize > header.pixelOffset) {
        error = "colour table of " +
                std::to_string(header.hasColourCount() ? header.coloursUsed : count) +
                " entries does not fit before the pixels";
        return false;
    }
    bitmap.colourCount = int(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = data + tableStart + i * entrySize;
        bitmap.colours[i] = {entry[2], entry[1], entry[0]};
    }
    return true;
}

// The rows in file order, bottom row first unless the file is top-down. A
// picture of the largest size takes 256 MB; when the machine cannot give that
// much, the file is refused rather than the game stopped.
bool readPixels(const uint8_t* data, size_t size, const BmpHeader& header, Bitmap8& bitmap,
                std::string& error) {
    const int32_t width = bitmap.width;
    const int32_t rows = bitmap.height;
    const size_t stride = (size_t(width) + 3) & ~size_t(3);
    if (header.compression == BI_RGB && stride * rows > size - header.pixelOffset) {
        error = "file ends before its pixels (truncated)";
        return false;
    }
    std::vector<uint8_t>& stored = bitmap.pixels;
    try {
        stored.assign(size_t(width) * rows, 0);
    } catch (const std::bad_alloc&) {
        error = "picture size " + std::to_string(width) + "x" + std::to_string(rows) +
                " is too large for the memory there is";
        return false;
    }
    const uint8_t* pixels = data + header.pixelOffset;
    if (header.compression == BI_RGB) {
        for (int32_t y = 0; y < rows; ++y) {
            std::memcpy(&stored[size_t(y) * width], pixels + y * stride, width);
        }
        return true;
    }
    return decodeRle8(pixels, size - header.pixelOffset, width, rows, stored, error);
}

// Every index must name an entry of the colour table.
bool checkIndices(const Bitmap8& bitmap, std::string& error) {
    for (uint8_t index : bitmap.pixels) {
        if (index >= bitmap.colourCount) {
            error = "pixel index " + std::to_string(index) + " lies past the colour table of " +
                    std::to_string(bitmap.colourCount) + " entries";
            return false;
        }
    }
    return true;
}

// Swaps the rows in place so that the top row comes first.
void turnTopFirst(Bitmap8& bitmap) {
    std::vector<uint8_t>& stored = bitmap.pixels;
    const int32_t width = bitmap.width;
    const int32_t rows = bitmap.height;
    for (int32_t y = 0; y < rows / 2; ++y) {
        std::swap_ranges(stored.begin() + ptrdiff_t(y) * width,
                         stored.begin() + ptrdiff_t(y + 1) * width,
                         stored.begin() + ptrdiff_t(rows - 1 - y) * width);
    }
}

}  // namespace

bool decodeBmp8(const uint8_t* data, size_t size, Bitmap8& out, std::string& error) {
    BmpHeader header;
    if (!readHeader(data, size, header, error) || !checkFormat(header, error)) {
        return false;
    }
    Bitmap8 bitmap;
    bitmap.width = header.width;
    bitmap.height = header.rows();
    if (!readColourTable(data, size, header, bitmap, error) ||
        !readPixels(data, size, header, bitmap, error) || !checkIndices(bitmap, error)) {
        return false;
    }
    if (!header.topDown()) {
        turnTopFirst(bitmap);
    }
    out = std::move(bitmap);
    return true;
}

bool readBmp8File(const std::string& path, Bitmap8& out, std::string& error) {
    std::vector<uint8_t> bytes;
    // The largest picture accepted, with its headers and row padding.
    const size_t maxBytes = size_t(BMP_MAX_SIDE + 4) * BMP_MAX_SIDE + 4096;
    size_t length = 0;
    if (isRegularFile(path) && readFileStart(path, 0, bytes, length) && length > maxBytes) {
        error = std::to_string(length) + " bytes, more than the largest picture takes (" +
                std::to_string(maxBytes) + ")";
        return false;
    }
    if (!readWholeFile(path, bytes, maxBytes)) {
        error = "cannot be read (" + readFailure() + ")";
        return false;
    }
    return decodeBmp8(bytes.data(), bytes.size(), out, error);
}

std::vector<uint8_t> encodeBmp8(const Bitmap8& bitmap) {
    const uint32_t stride = (uint32_t(bitmap.width) + 3) & ~3u;
    const uint32_t pixelOffset = 14 + 40 + 256 * 4;
    const uint32_t imageSize = stride * uint32_t(bitmap.height);
    std::vector<uint8_t> out;
    out.reserve(pixelOffset + imageSize);
    out.push_back('B');
    out.push_back('M');
    appendLe32(out, pixelOffset + imageSize);
    appendLe32(out, 0);
    appendLe32(out, pixelOffset);
    appendLe32(out, 40);
    appendLe32(out, uint32_t(bitmap.width));
    appendLe32(out, uint32_t(bitmap.height));
    appendLe16(out, 1);
    appendLe16(out, 8);
    appendLe32(out, BI_RGB);
    appendLe32(out, imageSize);
    appendLe32(out, 2835);
    appendLe32(out, 2835);
    appendLe32(out, 256);
    appendLe32(out, 0);
    for (const BitmapColour& c : bitmap.colours) {
        out.push_back(c.blue);
        out.push_back(c.green);
        out.push_back(c.red);
        out.push_back(0);
    }
    for (int32_t y = bitmap.height - 1; y >= 0; --y) {
        const uint8_t* row = bitmap.pixels.data() + size_t(y) * bitmap.width;
        out.insert(out.end(), row, row + bitmap.width);
        out.insert(out.end(), stride - uint32_t(bitmap.width), 0);
    }
    return out;
}
