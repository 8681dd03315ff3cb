// Captures written to files: a frame as a PNG through its palette, and mixed
// sound as a 16-bit stereo WAV written as it comes. Used by the headless back
// end and the screenshot key.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct PaletteEntry;

// Writes a width x height frame of 8-bit indices as an RGB PNG.
bool writeFramePng(const std::string& path, const uint8_t* pixels, int width, int height,
                   const PaletteEntry* palette, std::string& error);

// The most sample bytes a WAV file holds: its RIFF size (the data and the
// 36 bytes of header before it) is 32 bits. Whole stereo 16-bit frames only.
constexpr uint64_t WAV_MAX_DATA_BYTES = (UINT32_MAX - 36) / 4 * 4;

// Interleaved stereo 16-bit samples streamed to a PCM WAV file: each write
// goes to the file at once, so memory stays the same however long the sound,
// and finish fills in the header's sizes (a pipe gets the most a WAV holds,
// as streams do). Sound past maxDataBytes is not written: the file stays a
// whole WAV of what fits, and finish reports it.
class StereoWavWriter {
public:
    explicit StereoWavWriter(uint64_t maxDataBytes = WAV_MAX_DATA_BYTES);
    ~StereoWavWriter();
    StereoWavWriter(const StereoWavWriter&) = delete;
    StereoWavWriter& operator=(const StereoWavWriter&) = delete;

    // Creates the file and writes its header; false with the reason in error.
    bool open(const std::string& path, int sampleRate, std::string& error);
    bool isOpen() const { return file_ != nullptr; }
    // Appends frameCount stereo frames. Once a write has failed or the file
    // is full, the rest is dropped (finish says why).
    void write(const int16_t* stereoFrames, size_t frameCount);
    // Writes the sizes into the header and closes the file. False, with the
    // reason, when any of the sound could not be written.
    bool finish(std::string& error);

private:
    void fail(const std::string& why);
    bool writeSizes();

    FILE* file_ = nullptr;
    uint64_t maxDataBytes_;
    uint64_t dataBytes_ = 0;
    bool seekable_ = false;  // a file whose header finish can go back to
    int sampleRate_ = 0;
    std::string error_;  // the first failure; empty while all is written
};
