// Wave files for the sound tests: images in the game's 58-byte layout and in
// the common 44-byte one, and the reader of the 16-bit stereo captures that
// headless runs write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mixer.h"

// Mono 8-bit PCM at a rate, as most effect sounds are.
PcmFormat monoFormat8(uint32_t rate);
PcmFormat pcmFormat(uint16_t channels, uint16_t bits, uint32_t rate);

// RIFF, an 18-byte format at 20, a fact chunk, the data size at 54 and the
// samples from 58. dataSize defaults to the number of samples given.
std::vector<uint8_t> makeWave58(const PcmFormat& format, const std::vector<uint8_t>& samples,
                                int64_t dataSize = -1);
// RIFF, a 16-byte format at 20, "data" at 36, its size at 40, samples from 44.
std::vector<uint8_t> makeWave44(const PcmFormat& format, const std::vector<uint8_t>& samples);

// A 16-bit stereo PCM capture: its rate and interleaved samples. False when
// the file is not one.
bool readStereoWav(const std::string& path, int& rate, std::vector<int16_t>& samples);
