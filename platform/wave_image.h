// Writing wave file images: the 58-byte layout of the game's effect files
// and the common 44-byte one. Used by the sound tool, the audio capture, the
// tests and the fuzz seeds.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/mixer.h"

// RIFF, an 18-byte format at 20, a fact chunk, the data size at 54 and the
// samples from 58. dataSize defaults to the number of samples given.
std::vector<uint8_t> makeWave58(const PcmFormat& format, const std::vector<uint8_t>& samples,
                                int64_t dataSize = -1);

// RIFF, a 16-byte format at 20, "data" at 36, its size at 40, samples from 44.
std::vector<uint8_t> makeWave44(const PcmFormat& format, const std::vector<uint8_t>& samples);
