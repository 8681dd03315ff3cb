#include "platform/capture.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "display/surfaces.h"
#include "platform/bytes.h"

namespace {

std::string systemError() {
    return std::strerror(errno);
}

}  // namespace

bool writeFramePng(const std::string& path, const uint8_t* pixels, int width, int height,
                   const PaletteEntry* palette, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = systemError();
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        std::fclose(file);
        error = "PNG encoding failed";
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = pixels + size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            const PaletteEntry& c = palette[in[x]];
            row[size_t(x) * 3] = c.red;
            row[size_t(x) * 3 + 1] = c.green;
            row[size_t(x) * 3 + 2] = c.blue;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) {
        error = systemError();
        return false;
    }
    return true;
}

bool writeStereoWav(const std::string& path, const std::vector<int16_t>& samples, int sampleRate,
                    std::string& error) {
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::vector<uint8_t> bytes;
    bytes.reserve(44 + dataBytes);
    auto text = [&](const char* four) { bytes.insert(bytes.end(), four, four + 4); };
    text("RIFF");
    appendLe32(bytes, 36 + dataBytes);
    text("WAVE");
    text("fmt ");
    appendLe32(bytes, 16);
    appendLe16(bytes, 1);  // PCM
    appendLe16(bytes, 2);  // stereo
    appendLe32(bytes, uint32_t(sampleRate));
    appendLe32(bytes, uint32_t(sampleRate) * 4);
    appendLe16(bytes, 4);
    appendLe16(bytes, 16);
    text("data");
    appendLe32(bytes, dataBytes);
    for (int16_t s : samples) {
        appendLe16(bytes, uint16_t(s));
    }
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
