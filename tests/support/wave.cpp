#include "support/wave.h"

#include <fstream>
#include <iterator>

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

PcmFormat pcmFormat(uint16_t channels, uint16_t bits, uint32_t rate) {
    PcmFormat f;
    f.formatTag = WAVE_FORMAT_PCM;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.blockAlign = uint16_t(channels * bits / 8);
    f.avgBytesPerSec = rate * f.blockAlign;
    f.bitsPerSample = bits;
    return f;
}

PcmFormat monoFormat8(uint32_t rate) {
    return pcmFormat(1, 8, rate);
}

std::vector<uint8_t> makeWave58(const PcmFormat& format, const std::vector<uint8_t>& samples,
                                int64_t dataSize) {
    std::vector<uint8_t> out;
    putHead(out, uint32_t(50 + samples.size()), 18, format);
    appendLe16(out, format.extraSize);
    appendTag(out, "fact");
    appendLe32(out, 4);
    appendLe32(out, format.blockAlign ? uint32_t(samples.size() / format.blockAlign) : 0);
    putData(out, dataSize < 0 ? uint32_t(samples.size()) : uint32_t(dataSize), samples);
    return out;
}

std::vector<uint8_t> makeWave44(const PcmFormat& format, const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> out;
    putHead(out, uint32_t(36 + samples.size()), 16, format);
    putData(out, uint32_t(samples.size()), samples);
    return out;
}

bool readStereoWav(const std::string& path, int& rate, std::vector<int16_t>& samples) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>()};
    if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" || b[22] != 2 ||
        b[34] != 16 || std::string(b.begin() + 36, b.begin() + 40) != "data") {
        return false;
    }
    rate = int(readLe32(b.data() + 24));
    const size_t bytes = std::min<size_t>(readLe32(b.data() + 40), b.size() - 44);
    samples.resize(bytes / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = int16_t(uint16_t(readLe16(b.data() + 44 + 2 * i)));
    }
    return true;
}
