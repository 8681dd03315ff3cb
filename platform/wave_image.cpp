/*
 * Builds each image front to back in one vector; the sizes come from the sample count beforehand,
 * so nothing is patched afterwards.
 */
#include "platform/wave_image.h"

#include "platform/bytes.h"

namespace {

// RIFF with its size, WAVE, and a format chunk of fmtSize bytes that starts
// with the 16 common bytes.
void putHead(std::vector<uint8_t>& out, uint32_t riffSize, uint32_t fmtSize, const PcmFormat& f) {
    appendTag(out, "RIFF");
    appendLe32(out, riffSize);
    appendTag(out, "WAVE");
    appendTag(out, "fmt ");
    appendLe32(out, fmtSize);
    appendLe16(out, f.formatTag);
    appendLe16(out, f.channels);
    appendLe32(out, f.samplesPerSec);
    appendLe32(out, f.avgBytesPerSec);
    appendLe16(out, f.blockAlign);
    appendLe16(out, f.bitsPerSample);
}

void putData(std::vector<uint8_t>& out, uint32_t size, const std::vector<uint8_t>& samples) {
    appendTag(out, "data");
    appendLe32(out, size);
    out.insert(out.end(), samples.begin(), samples.end());
}

}  // namespace

std::vector<uint8_t> makeWave58(const PcmFormat& format, const std::vector<uint8_t>& samples,
                                int64_t dataSize) {
    std::vector<uint8_t> out;
    // The RIFF size omits its own first 8 bytes: 58 - 8 = 50. The extraSize appended next
    // completes the 18-byte format.
    putHead(out, uint32_t(50 + samples.size()), 18, format);
    appendLe16(out, format.extraSize);
    appendTag(out, "fact");
    appendLe32(out, 4);
    // Sample frames: 400 bytes at blockAlign 4 give 100; blockAlign 0 must not divide.
    appendLe32(out, format.blockAlign ? uint32_t(samples.size() / format.blockAlign) : 0);
    // A dataSize from 0 up is written even where it differs from the samples; the RIFF size
    // ignores it.
    putData(out, dataSize < 0 ? uint32_t(samples.size()) : uint32_t(dataSize), samples);
    return out;
}

std::vector<uint8_t> makeWave44(const PcmFormat& format, const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> out;
    // Again without the first 8 bytes: 44 - 8 = 36.
    putHead(out, uint32_t(36 + samples.size()), 16, format);
    putData(out, uint32_t(samples.size()), samples);
    return out;
}
