// Captures written to files: a frame as a PNG through its palette, and mixed
// sound as a 16-bit stereo WAV. Used by the headless back end, the
// screenshot key and the song tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PaletteEntry;

// Writes a width x height frame of 8-bit indices as an RGB PNG.
bool writeFramePng(const std::string& path, const uint8_t* pixels, int width, int height,
                   const PaletteEntry* palette, std::string& error);

// Writes interleaved stereo 16-bit samples as a PCM WAV file.
bool writeStereoWav(const std::string& path, const std::vector<int16_t>& samples, int sampleRate,
                    std::string& error);
