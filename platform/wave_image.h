// Writing wave file images: the 58-byte layout of the game's effect files
// and the common 44-byte one. Header-only, for the sound tool (built before
// the game library) as much as for the tests and the fuzz seeds.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bytes.h"
#include "platform/mixer.h"

namespace waveimage {

// RIFF with its size, WAVE, and a format chunk of fmtSize bytes that starts
// with the 16 common bytes.
inline void putHead(std::vector<uint8_t>& out, uint32_t riffSize, uint32_t fmtSize,
                    const PcmFormat& f) {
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

inline void putData(std::vector<uint8_t>& out, uint32_t size, const std::vector<uint8_t>& samples) {
    appendTag(out, "data");
    appendLe32(out, size);
    out.insert(out.end(), samples.begin(), samples.end());
}

}  // namespace waveimage

// RIFF, an 18-byte format at 20, a fact chunk, the data size at 54 and the
// samples from 58. dataSize defaults to the number of samples given.
inline std::vector<uint8_t> makeWave58(const PcmFormat& format, const std::vector<uint8_t>& samples,
                                       int64_t dataSize = -1) {
    std::vector<uint8_t> out;
    waveimage::putHead(out, uint32_t(50 + samples.size()), 18, format);
    appendLe16(out, format.extraSize);
    appendTag(out, "fact");
    appendLe32(out, 4);
    appendLe32(out, format.blockAlign ? uint32_t(samples.size() / format.blockAlign) : 0);
    waveimage::putData(out, dataSize < 0 ? uint32_t(samples.size()) : uint32_t(dataSize), samples);
    return out;
}

// RIFF, a 16-byte format at 20, "data" at 36, its size at 40, samples from 44.
inline std::vector<uint8_t> makeWave44(const PcmFormat& format,
                                       const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> out;
    waveimage::putHead(out, uint32_t(36 + samples.size()), 16, format);
    waveimage::putData(out, uint32_t(samples.size()), samples);
    return out;
}
