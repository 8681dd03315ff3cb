/*
 * Fills in PCM format descriptions and decodes stereo captures at fixed header offsets, without
 * walking the chunks.
 */
#include "support/wave.h"

#include <fstream>
#include <iterator>

#include "platform/bytes.h"

PcmFormat pcmFormat(uint16_t channels, uint16_t bits, uint32_t rate) {
    PcmFormat f;
    f.formatTag = WAVE_FORMAT_PCM;
    f.channels = channels;
    f.samplesPerSec = rate;
    // Set before the byte rate, which multiplies by it: 2 channels of 16 bits give 4.
    f.blockAlign = uint16_t(channels * bits / 8);
    f.avgBytesPerSec = rate * f.blockAlign;
    f.bitsPerSample = bits;
    return f;
}

PcmFormat monoFormat8(uint32_t rate) {
    return pcmFormat(1, 8, rate);
}

bool readStereoWav(const std::string& path, int& rate, std::vector<int16_t>& samples) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>()};
    // The size test comes first so that the offsets exist; a file that cannot be opened reads as
    // empty and fails here, with rate and samples untouched.
    if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" || b[22] != 2 ||
        b[34] != 16 || std::string(b.begin() + 36, b.begin() + 40) != "data") {
        return false;
    }
    rate = int(readLe32(b.data() + 24));
    // A stated size past the end of the file is cut to what follows the 44-byte header; halving
    // then drops an odd last byte.
    const size_t bytes = std::min<size_t>(readLe32(b.data() + 40), b.size() - 44);
    samples.resize(bytes / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = int16_t(uint16_t(readLe16(b.data() + 44 + 2 * i)));
    }
    return true;
}
