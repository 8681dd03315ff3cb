// Writes the small seed files of the fuzz targets: fuzz_seeds OUT_DIR
// [SCRIPT_TEXT]. Songs of the shapes the game plays (steps, loops, pans,
// a file shorter than its tracks), wave images of every format the mixer
// takes in both layouts and the drum kit, and message texts (the game's
// own when given) behind a label and key bytes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "music/song.h"
#include "platform/mixer.h"
#include "sound/resources.h"
#include "support/wave.h"
#include "text/message.h"

namespace {

// Creates the target's directory on demand and replaces an existing file. Binary mode keeps byte
// 10 from being widened to a line ending on Windows.
void write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Makes a header with equal track and song lengths; callers change single fields afterwards for
// the odd cases. Channels differ by octave and volume: channel 1 gets octave 3 and volume 280.
SongHeader songOf(uint32_t interval, int32_t length, int32_t loop, uint32_t noteLength) {
    SongHeader header;
    header.stepInterval = interval;
    header.trackLength = length;
    header.songLength = length;
    header.loopStep = loop;
    header.drumVolume = 280;
    for (int c = 0; c < TONE_CHANNEL_COUNT; ++c) {
        ChannelTone& tone = header.tones[size_t(c)];
        tone.octave = uint8_t(2 + c);
        tone.noteLength = noteLength;
        tone.volume = 300 - 20 * c;
        for (int n = 0; n < WAVEFORM_SIZE; ++n) {
            // Falls from 100 to -27 at n = 127, then goes on from -28 and climbs to 99 at n = 255,
            // so every value fits int8_t.
            tone.waveform[size_t(n)] = int8_t(n < 128 ? 100 - n : n - 156);
        }
        for (int j = 0; j < ENVELOPE_SIZE; ++j) {
            tone.envelope[size_t(j)] = int8_t(127 - 2 * j);
        }
    }
    return header;
}

void writeSongs(const std::filesystem::path& dir) {
    std::array<std::vector<uint32_t>, TRACK_COUNT> steps;
    for (int c = 0; c < TRACK_COUNT; ++c) {
        for (int s = 0; s < 16; ++s) {
            // A note or drum every other step, a pan change every fourth.
            const uint32_t note = s % 2 == 0 ? uint32_t(1) << ((s + 5 * c) % 24) : 0;
            // The value runs from 1 to 7 and sits above the 24 note bits, so a pan step is never
            // 0, which means no change here. Track 1 at step 4 has note bit 9 and pan 3, giving
            // 0x03000200.
            const uint32_t pan = s % 4 == 0 ? uint32_t(1 + (s / 4 + c) % 7) << 24 : 0;
            steps[size_t(c)].push_back(note | pan);
        }
    }
    write(dir / "steps.pmd", encodeSong(songOf(20, 16, 4, 2205), steps));
    // Covers the lowest step interval, 0, with a loop over the whole song.
    write(dir / "fast.pmd", encodeSong(songOf(0, 16, 0, 64), steps));
    // The loop step 11 lies inside the 12-step tracks but past the song length of 6 set next.
    SongHeader shorter = songOf(30, 12, 11, 1000);
    shorter.songLength = 6;
    write(dir / "song-shorter-than-tracks.pmd", encodeSong(shorter, steps));
    std::vector<uint8_t> cut = encodeSong(songOf(25, 16, 2, 500), steps);
    // Keeps the header whole and ends the file 70 bytes into what follows, while the header still
    // promises 16 steps.
    cut.resize(SONG_HEADER_SIZE + 70);
    write(dir / "file-ends-in-tracks.pmd", cut);
    SongHeader high = songOf(16, 4, 0, 300);
    // Far above the octaves songOf gives, which start at 2 and rise by one a channel.
    high.tones[0].octave = 31;
    high.tones[1].octave = 40;
    write(dir / "high-octaves.pmd", encodeSong(high, steps));
}

// Waves of frames frames of patterned bytes, in the game's 58-byte layout
// and in the common 44-byte one.
std::vector<uint8_t> wave58(uint16_t channels, uint16_t bits, uint32_t rate, size_t frames,
                            int64_t dataSize = -1) {
    const PcmFormat format = pcmFormat(channels, bits, rate);
    // The size follows from the format: 200 frames of 16-bit stereo at 4 bytes each make 800
    // bytes.
    std::vector<uint8_t> samples(frames * format.blockAlign);
    for (size_t i = 0; i < samples.size(); ++i) {
        // The product alone would repeat every 256 bytes; mixing in i >> 3 stretches the pattern
        // to 2048. At i = 8, 296 ^ 1 is 297, stored as 41.
        samples[i] = uint8_t((i * 37) ^ (i >> 3));
    }
    return makeWave58(format, samples, dataSize);
}

std::vector<uint8_t> wave44(uint16_t channels, uint16_t bits, uint32_t rate, size_t frames) {
    const PcmFormat format = pcmFormat(channels, bits, rate);
    std::vector<uint8_t> samples(frames * format.blockAlign);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = uint8_t(i * 11);
    }
    return makeWave44(format, samples);
}

void writeWaves(const std::filesystem::path& dir) {
    write(dir / "mono8.wav", wave58(1, 8, 22050, 300));
    write(dir / "stereo16.wav", wave58(2, 16, 44100, 200));
    write(dir / "mono16-slow.wav", wave58(1, 16, 8000, 50));
    // Two frames of two bytes: only four bytes of samples.
    write(dir / "stereo8-tiny.wav", wave58(2, 8, 11025, 2));
    write(dir / "layout44.wav", wave44(1, 8, 22050, 400));
    // A data size past the end of the file.
    write(dir / "data-size-past-end.wav", wave58(1, 8, 22050, 100, 0xFF));
    for (int i = 0; i < WAVE_RESOURCE_COUNT; ++i) {
        const WaveResource& drum = WAVE_RESOURCES[i];
        write(dir / (std::string("drum-") + drum.name + ".wav"),
              std::vector<uint8_t>(drum.bytes, drum.bytes + drum.size));
    }
}

// Must match how script_fuzz.cpp splits its input: with eight keys the text starts at offset 10.
// The count is a single byte, so at most 255 keys fit.
std::vector<uint8_t> scriptInput(char label, const std::vector<uint8_t>& keys,
                                 const std::string& text) {
    std::vector<uint8_t> out = {uint8_t(label), uint8_t(keys.size())};
    out.insert(out.end(), keys.begin(), keys.end());
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

void writeScripts(const std::filesystem::path& dir, const std::string& scriptPath) {
    // Key bytes: 0 none, 1 Space, 2 F1; mostly none, as a player types.
    const std::vector<uint8_t> space = {0, 0, 0, 0, 0, 0, 0, 1};
    // The fuzz target repeats the list, one byte a frame: here F1 comes at frame 3 and Space at
    // frame 5 of each six, while the list above presses Space every eighth frame.
    const std::vector<uint8_t> skip = {0, 0, 0, 2, 0, 1};
    write(dir / "codes.txt", scriptInput('0', space,
                                         "tx0One</two<+three<*four</five</six</seven</eight"
                                         "<qnine<wv3ten<wv<w<x<!tx1next<!"));
    // Starts at label 1, whose message has no closing <! and stops right after a lone <.
    write(dir / "no-end.txt", scriptInput('1', skip, "tx0first<!tx1runs off the end<"));
    // Puts a bare t and unfinished tx marks before the real label, so the search has to get past
    // near matches.
    write(dir / "labels.txt", scriptInput('#', space, "t tx txtx#\x82\xa0\x83\x41<!"));
    if (!scriptPath.empty()) {
        std::ifstream in(scriptPath, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        // Writes the same text once per label, so each of the game's messages has a seed that
        // starts at it. A script file that cannot be opened gives an empty text, and the seeds are
        // still written.
        for (const char* label = MESSAGE_LABELS; *label != '\0'; ++label) {
            const auto index = label - MESSAGE_LABELS;
            // The name carries the label's position, not its character, which might not suit a
            // file name. The first nine labels use the Space-only keys, the rest the list with F1.
            write(dir / (std::string("data-") + std::to_string(index) + ".txt"),
                  scriptInput(*label, index < 9 ? space : skip, text));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUT_DIR [SCRIPT_TEXT]\n");
        return 2;
    }
    // Each group goes to a subdirectory named after the target that reads it.
    const std::filesystem::path out = argv[1];
    writeSongs(out / "song_fuzz");
    writeWaves(out / "wave_fuzz");
    writeScripts(out / "script_fuzz", argc > 2 ? argv[2] : "");
    return 0;
}
