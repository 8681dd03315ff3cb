#include "platform/capture.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "platform/screen.h"
#include "platform/wave_image.h"

namespace {

std::string systemError() {
    return std::strerror(errno);
}

// The PNG encoding itself. libpng reports an error (a failed write) by a
// long jump back to the setjmp here, so nothing with a destructor is made
// between the two: row is the caller's, and png and info are not changed
// after the setjmp.
bool encodeFramePng(FILE* file, const uint8_t* pixels, int width, int height,
                    const PaletteEntry* palette, png_byte* row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = pixels + size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            const PaletteEntry& c = palette[in[x]];
            row[size_t(x) * 3] = c.red;
            row[size_t(x) * 3 + 1] = c.green;
            row[size_t(x) * 3 + 2] = c.blue;
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool writeFramePng(const std::string& path, const uint8_t* pixels, int width, int height,
                   const PaletteEntry* palette, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = systemError();
        return false;
    }
    std::vector<png_byte> row(size_t(width) * 3);
    if (!encodeFramePng(file, pixels, width, height, palette, row.data())) {
        std::fclose(file);
        error = "PNG encoding failed (the file could not be written)";
        return false;
    }
    if (std::fclose(file) != 0) {
        error = systemError();
        return false;
    }
    return true;
}

bool writeStereoWav(const std::string& path, const std::vector<int16_t>& samples, int sampleRate,
                    std::string& error) {
    PcmFormat stereo16;
    stereo16.formatTag = WAVE_FORMAT_PCM;
    stereo16.channels = 2;
    stereo16.samplesPerSec = uint32_t(sampleRate);
    stereo16.avgBytesPerSec = uint32_t(sampleRate) * 4;
    stereo16.blockAlign = 4;
    stereo16.bitsPerSample = 16;
    std::vector<uint8_t> sampleBytes;
    sampleBytes.reserve(samples.size() * 2);
    for (int16_t s : samples) {
        appendLe16(sampleBytes, uint16_t(s));
    }
    const std::vector<uint8_t> bytes = makeWave44(stereo16, sampleBytes);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = systemError();
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) {
        error = systemError();
        return false;
    }
    return true;
}
