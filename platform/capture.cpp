#include "platform/capture.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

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
    // Both failures meet here: a null png leaves info null too, and png_destroy_write_struct
    // accepts a pointer to a null png.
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
    // Buffered bytes may reach the disk only now, so a full disk can first show up in fclose.
    if (std::fclose(file) != 0) {
        error = systemError();
        return false;
    }
    return true;
}

// Rounded down to whole 4-byte frames: a limit of 1003 becomes 1000, so a full file does not end
// inside a frame.
StereoWavWriter::StereoWavWriter(uint64_t maxDataBytes) : maxDataBytes_(maxDataBytes / 4 * 4) {}

// Without finish the file is closed with the sizes that open gave it.
StereoWavWriter::~StereoWavWriter() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool StereoWavWriter::open(const std::string& path, int sampleRate, std::string& error) {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        error = systemError();
        return false;
    }
    // Written straight through, so that what is counted is what the file
    // took: on a full disk the header then gives what is in the file.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    sampleRate_ = sampleRate;
    dataBytes_ = 0;
    error_.clear();
    PcmFormat stereo16;
    stereo16.formatTag = WAVE_FORMAT_PCM;
    stereo16.channels = 2;
    stereo16.samplesPerSec = uint32_t(sampleRate);
    stereo16.avgBytesPerSec = uint32_t(sampleRate) * 4;
    stereo16.blockAlign = 4;
    stereo16.bitsPerSample = 16;
    // The sizes are those of no sound until finish writes the real ones. A
    // pipe cannot go back to them: its header gives the most a WAV holds,
    // which readers of a stream take as "up to the end".
    struct stat info {};
    seekable_ = fstat(fileno(file_), &info) == 0 && S_ISREG(info.st_mode);
    std::vector<uint8_t> header = makeWave44(stereo16, {});
    if (!seekable_) {
        writeLe32(header.data() + 4, uint32_t(36 + maxDataBytes_));
        writeLe32(header.data() + 40, uint32_t(maxDataBytes_));
    }
    // A file that takes no bytes (a full disk) is still the run's to name at
    // its end, as a file that stops taking them is.
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
        fail(systemError());
    }
    return true;
}

// For 1000 bytes of samples this puts 1036 at byte 4 and 1000 at byte 40. The position is then
// byte 44, on the first sample, so no sound may be written afterwards.
bool StereoWavWriter::writeSizes() {
    uint8_t size[4];
    writeLe32(size, uint32_t(36 + dataBytes_));
    if (std::fseek(file_, 4, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file_) != 4) {
        return false;
    }
    writeLe32(size, uint32_t(dataBytes_));
    return std::fseek(file_, 40, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
}

void StereoWavWriter::fail(const std::string& why) {
    if (error_.empty()) {
        error_ = why;
    }
}

void StereoWavWriter::write(const int16_t* stereoFrames, size_t frameCount) {
    if (file_ == nullptr || !error_.empty()) {
        return;
    }
    const uint64_t room = (maxDataBytes_ - dataBytes_) / 4;
    const size_t count = size_t(std::min<uint64_t>(frameCount, room));
    // Little-endian bytes, a piece at a time.
    uint8_t bytes[16384];
    for (size_t done = 0; done < count;) {
        const size_t piece = std::min(count - done, sizeof bytes / 4);
        for (size_t i = 0; i < piece * 2; ++i) {
            const uint16_t sample = uint16_t(stereoFrames[done * 2 + i]);
            bytes[i * 2] = uint8_t(sample);
            bytes[i * 2 + 1] = uint8_t(sample >> 8);
        }
        const size_t written = std::fwrite(bytes, 1, piece * 4, file_);
        dataBytes_ += written;
        if (written != piece * 4) {
            fail(systemError());
            return;
        }
        done += piece;
    }
    if (count < frameCount) {
        const uint64_t seconds = dataBytes_ / 4 / uint64_t(sampleRate_ > 0 ? sampleRate_ : 1);
        fail("the sound is longer than a WAV file holds (" + std::to_string(maxDataBytes_) +
             " bytes of samples); the file ends after " + std::to_string(seconds) + " s");
    }
}

bool StereoWavWriter::finish(std::string& error) {
    if (file_ == nullptr) {
        error = error_.empty() ? "not open" : error_;
        return false;
    }
    // A write cut short in a frame leaves the file at the last whole one.
    if (seekable_ && dataBytes_ % 4 != 0) {
        dataBytes_ -= dataBytes_ % 4;
        if (ftruncate(fileno(file_), off_t(44 + dataBytes_)) != 0) {
            fail(systemError());
        }
    }
    if (seekable_ && !writeSizes()) {
        fail(systemError());
    }
    if (std::fclose(file_) != 0) {
        fail(systemError());
    }
    file_ = nullptr;
    error = error_;
    return error_.empty();
}
