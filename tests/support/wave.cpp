#include "support/wave.h"

#include <fstream>
#include <iterator>

#include "platform/bytes.h"

namespace {

void putText(std::vector<uint8_t>& out, const char* text) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(uint8_t(text[i]));
    }
}

void putFormat16(std::vector<uint8_t>& out, const PcmFormat& f) {
    appendLe16(out, f.formatTag);
    appendLe16(out, f.channels);
    appendLe32(out, f.samplesPerSec);
    appendLe32(out, f.avgBytesPerSec);
    appendLe16(out, f.blockAlign);
    appendLe16(out, f.bitsPerSample);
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
    putText(out, "RIFF");
    appendLe32(out, uint32_t(50 + samples.size()));
    putText(out, "WAVE");
    putText(out, "fmt ");
    appendLe32(out, 18);
    putFormat16(out, format);
    appendLe16(out, format.extraSize);
    putText(out, "fact");
    appendLe32(out, 4);
    appendLe32(out, format.blockAlign ? uint32_t(samples.size() / format.blockAlign) : 0);
    putText(out, "data");
    appendLe32(out, dataSize < 0 ? uint32_t(samples.size()) : uint32_t(dataSize));
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

std::vector<uint8_t> makeWave44(const PcmFormat& format, const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> out;
    putText(out, "RIFF");
    appendLe32(out, uint32_t(36 + samples.size()));
    putText(out, "WAVE");
    putText(out, "fmt ");
    appendLe32(out, 16);
    putFormat16(out, format);
    putText(out, "data");
    appendLe32(out, uint32_t(samples.size()));
    out.insert(out.end(), samples.begin(), samples.end());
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
        samples[i] = int16_t(uint16_t(b[44 + 2 * i] | (b[45 + 2 * i] << 8)));
    }
    return true;
}
