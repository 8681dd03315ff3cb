// Recorded sounds into slots of soundBuffers, once, at start-up: the drum
// kit from the wave images in the executable, and the eight effect files.
// Both go through one fixed-offset reader of a wave image: the format at
// byte 20, the data size at 54, the samples from 58.
#pragma once

#include <cstdint>

constexpr uint32_t WAVE_FORMAT_OFFSET = 20;
constexpr uint32_t WAVE_DATA_SIZE_OFFSET = 54;
constexpr uint32_t WAVE_DATA_OFFSET = 58;

constexpr int32_t EFFECT_COUNT = 8;
// The effect file of each slot 0-7.
extern const char* const EFFECT_FILES[EFFECT_COUNT];

// The drum resource of that name into the slot; false when it is not found
// or the slot cannot be filled.
bool loadWaveResource(const char* name, int32_t slot);
// The wave file (a game file name, found in the data directory without
// regard to case) into the slot. False, with one line on standard error,
// when the file is missing, is not RIFF or holds no playable sound. A data
// size that runs past the end takes the bytes that exist (and says so).
bool loadWaveFile(const char* path, int32_t slot);
// The drum kit into slots 472-495: each sample into its pair of slots,
// 478 and 479 left empty, "HAT2" also into 486-495. Each load on its own: a
// failed one leaves its slot empty.
void loadDrumSamples();
