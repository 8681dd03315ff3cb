// Recorded sounds into slots of soundBuffers, once, at start-up: the drum
// kit from the wave images in the executable, and the eight effect files.
// Both go through one fixed-offset reader of a wave image: the format at
// byte 20, the data size at 54, the samples from 58.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/mixer.h"

constexpr uint32_t WAVE_FORMAT_OFFSET = 20;
constexpr uint32_t WAVE_DATA_SIZE_OFFSET = 54;
constexpr uint32_t WAVE_DATA_OFFSET = 58;

constexpr int32_t EFFECT_COUNT = 8;
// The effect file of each slot 0-7.
extern const char* const EFFECT_FILES[EFFECT_COUNT];

// The sound in a wave image as the reader takes it: the format at 20, the
// data size at 54, and the samples from 58 as far as the image holds them.
struct WaveSound {
    PcmFormat format;
    uint32_t dataSize = 0;  // as stored
    uint32_t bytes = 0;     // of those, what the image holds: the sound's size
    const uint8_t* samples = nullptr;
};
// False when the image is shorter than the 58-byte header.
bool readWaveSound(const uint8_t* image, size_t size, WaveSound& sound);

// The wave image of a file as loadWaveFile reads it: the file's bytes up to
// its RIFF size + 8, as far as the file holds them; fileSize is the file's
// length. "" when read, else why not ("cannot be read", "not a RIFF file").
std::string readWaveFile(const std::string& path, std::vector<uint8_t>& image, size_t& fileSize);

// The drum resource of that name into the slot; false when it is not found
// or the slot cannot be filled.
bool loadWaveResource(const char* name, int32_t slot);
// The wave file (a game file name, found in the data directory without
// regard to case) into the slot. False, with one line on standard error,
// when the file is missing, is not RIFF or holds no playable sound. A data
// size that runs past the end takes the bytes that exist (and says so).
bool loadWaveFile(const char* path, int32_t slot);
// What loading the drums does to the music above it: the music stops being
// counted as playing. The shell wires the music's stop here at start-up.
extern void (*drumsLoading)();

// The drum kit into slots 472-495: each sample into its pair of slots,
// 478 and 479 left empty, "HAT2" also into 486-495. Each load on its own: a
// failed one leaves its slot empty.
void loadDrumSamples();
