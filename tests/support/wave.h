// Wave files for the sound tests: formats, the images of
// platform/wave_image.h, and the reader of the 16-bit stereo captures that
// headless runs write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mixer.h"
#include "platform/wave_image.h"

// Mono 8-bit PCM at a rate, as most effect sounds are.
PcmFormat monoFormat8(uint32_t rate);
PcmFormat pcmFormat(uint16_t channels, uint16_t bits, uint32_t rate);

// makeWave58 and makeWave44 come from platform/wave_image.h.

// A 16-bit stereo PCM capture: its rate and interleaved samples. False when
// the file is not one.
bool readStereoWav(const std::string& path, int& rate, std::vector<int16_t>& samples);
