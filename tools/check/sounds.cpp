// The effect sounds and the songs, through the game's wave reader and song
// loader.
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "check.h"
#include "music/sequencer.h"
#include "music/song.h"
#include "music/voices.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/mixer.h"
#include "sound/samples.h"

namespace {

// Rates of sounds made for playing; the device takes 100 to 200000.
constexpr uint32_t USUAL_RATE_MIN = 8000;
constexpr uint32_t USUAL_RATE_MAX = 48000;

// A step is counted against the frames (60 a second): shorter steps cannot
// be kept, and one of more than two seconds is no music.
constexpr uint32_t STEP_INTERVAL_MIN = 16;
constexpr uint32_t STEP_INTERVAL_MAX = 2000;

// The levels the game sets: level * 8 - 2400 hundredths of a decibel within
// the mixer's range. The game passes over any other level.
constexpr int32_t LEVEL_MIN = (MIXER_VOLUME_MIN + 2400) / 8;
constexpr int32_t LEVEL_MAX = (MIXER_VOLUME_MAX + 2400) / 8;

// A voice's phase step of a whole cycle is 65536; from half of that on, a
// note lies past the 11025 Hz that 22050 samples a second carry.
constexpr double NYQUIST_STEP = 32768;

const char* const NOTE_NAMES[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                    "F#", "G",  "G#", "A",  "A#", "B"};

bool tagAt(const std::vector<uint8_t>& bytes, size_t offset, const char* tag) {
    return std::memcmp(bytes.data() + offset, tag, 4) == 0;
}

// The first field of the fixed layout that the image does not hold, or "".
// The game reads only the offsets; the fields say the file was written in
// this layout and not in another one whose offsets mean something else.
std::string layoutProblem(const std::vector<uint8_t>& image) {
    struct Field {
        size_t offset;
        const char* tag;  // or null: the number
        uint32_t number;
    };
    static const Field FIELDS[] = {
        {8, "WAVE", 0},  {12, "fmt ", 0},  {16, nullptr, 18},
        {38, "fact", 0}, {42, nullptr, 4}, {50, "data", 0},
    };
    for (const Field& field : FIELDS) {
        const bool ok = field.tag != nullptr
                            ? tagAt(image, field.offset, field.tag)
                            : readLe32(image.data() + field.offset) == field.number;
        if (ok) {
            continue;
        }
        std::string expected = field.tag != nullptr ? std::string("\"") + field.tag + "\""
                                                    : std::to_string(field.number);
        return "not the game's wave layout: " + expected + " belongs at byte " +
               std::to_string(field.offset) +
               " (an 18-byte format at 20, a fact chunk, the data size at 54, the samples from "
               "58)";
    }
    return "";
}

}  // namespace

int checkSounds(Findings& findings) {
    for (int slot = 0; slot < EFFECT_COUNT; ++slot) {
        const char* name = EFFECT_FILES[slot];
        const std::string path = findDataFileChecked(
            findings, name,
            "effect sound " + std::to_string(slot) + ", \"<wv" + std::to_string(slot) + "\"",
            "wave file");
        if (path.empty()) {
            continue;
        }
        const std::string resave =
            "save it again in the game's 58-byte layout: tovaly-sfx render RECIPE.txt " +
            std::string(name) + " writes one (docs/sound-recipes.md)";
        std::vector<uint8_t> image;
        size_t fileSize = 0;
        const std::string problem = readWaveFile(path, image, fileSize);
        if (!problem.empty()) {
            findings.fault(path, problem + "; " + resave);
            continue;
        }
        if (fileSize < WAVE_DATA_OFFSET) {
            findings.fault(path, std::to_string(fileSize) + " bytes, too short for the " +
                                     std::to_string(WAVE_DATA_OFFSET) + "-byte wave header; " +
                                     resave);
            continue;
        }
        // The game reads the RIFF size + 8 bytes, as far as the file holds them.
        const uint64_t riffEnd = uint64_t(readLe32(image.data() + 4)) + 8;
        if (riffEnd != fileSize) {
            const std::string sizes = "the RIFF size says " + std::to_string(riffEnd) +
                                      " bytes, the file has " + std::to_string(fileSize);
            const std::string setRiff = "set the RIFF size (byte 4) to " +
                                        std::to_string(fileSize - 8) + ", the file's length - 8";
            if (riffEnd > fileSize) {
                findings.fault(path,
                               sizes + ": the file looks cut short; " + resave + ", or " + setRiff);
            } else if (image.size() < WAVE_DATA_OFFSET) {
                findings.fault(path, sizes + ": the game reads only the first " +
                                         std::to_string(riffEnd) + ", too few for the " +
                                         std::to_string(WAVE_DATA_OFFSET) + "-byte wave header; " +
                                         setRiff);
                continue;
            } else {
                findings.fault(path, sizes + ": the game reads only the first " +
                                         std::to_string(riffEnd) + "; " + setRiff);
            }
        }
        WaveSound sound;  // the image holds the header: checked above
        readWaveSound(image.data(), image.size(), sound);
        const PcmFormat& format = sound.format;
        const char* refused = mixerBufferProblem(format, sound.bytes);
        if (tagAt(image, 36, "data")) {
            // The format is at 20 in both layouts; the size and the samples are not.
            findings.fault(path,
                           "in the common 44-byte wave layout (data size at 40, samples from 44), "
                           "not the game's 58-byte one (data size at 54, samples from 58): the "
                           "game " +
                               (refused != nullptr
                                    ? std::string("refuses it")
                                    : "plays " + std::to_string(sound.bytes) + " bytes from 58") +
                               "; " + resave);
            continue;
        }
        const std::string layout = layoutProblem(image);
        if (!layout.empty()) {
            findings.fault(path, layout + "; " + resave);
            continue;
        }
        if (sound.bytes < sound.dataSize) {
            findings.fault(path, "data size " + std::to_string(sound.dataSize) +
                                     " runs past the end: " + std::to_string(sound.bytes) +
                                     " bytes of samples follow; set the data size (byte 54) to " +
                                     std::to_string(sound.bytes) + ", or " + resave);
        }
        if (refused != nullptr) {
            findings.fault(path, std::string("not a sound the game plays: ") + refused + " (" +
                                     std::to_string(format.channels) + " channels, " +
                                     std::to_string(format.bitsPerSample) + " bits, " +
                                     std::to_string(format.samplesPerSec) + " samples/s); " +
                                     resave);
        } else if (format.samplesPerSec < USUAL_RATE_MIN || format.samplesPerSec > USUAL_RATE_MAX) {
            findings.fault(path, "a rate of " + std::to_string(format.samplesPerSec) +
                                     " samples/s is not a sound's (" +
                                     std::to_string(USUAL_RATE_MIN) + " to " +
                                     std::to_string(USUAL_RATE_MAX) + "); " + resave);
        }
    }
    return EFFECT_COUNT;
}

namespace {

struct GameSong {
    const char* name;
    const char* use;
};
const GameSong SONGS[] = {
    {"kura3.pmd", "the title's song"},
    {"koi.pmd", "the prologue's and the routes' song"},
    {"end.pmd", "the staff roll's song"},
};

// How to put a header field right: the song notation's line for it.
std::string rewrite(const std::string& line) {
    return "; write " + line +
           " in the song's text (tovaly-song dump gives it) and compile it again "
           "(docs/song-format.md)";
}

std::string levelRange() {
    return "from " + std::to_string(LEVEL_MIN) + " to " + std::to_string(LEVEL_MAX);
}

// Note k of a channel at that octave, named as the song notation names it.
std::string noteName(int k, int octave) {
    return std::string(NOTE_NAMES[k % 12]) + std::to_string(octave + 1 + k / 12);
}

// The phase step that note k of a channel at that octave stands for, before
// the game's 32-bit arithmetic wraps it.
double noteStep(int k, int octave) {
    return PITCH_STEPS[size_t(k % 12)] * std::ldexp(1.0, octave) / (k < 12 ? 16 : 8);
}

// Whether the channel's highest note played, top, sounds as its pitch; a
// fault naming it and the octave that would carry it when not.
void checkOctave(Findings& findings, const std::string& path, int c, int octave, int top) {
    if (noteStep(top, octave) < NYQUIST_STEP) {
        return;
    }
    int fits = octave;
    while (fits > 0 && noteStep(top, fits) >= NYQUIST_STEP) {
        --fits;
    }
    findings.fault(path, "channel " + std::to_string(c) + " (octave " + std::to_string(octave) +
                             ") plays " + noteName(top, octave) +
                             ", past the 11025 Hz that 22050 samples a second carry: it sounds "
                             "as another pitch or none" +
                             rewrite("octave " + std::to_string(fits) + " or lower"));
}

// The song in memory (just loaded) as music: interval, lengths, loop, pans,
// notes, octaves and levels. Each problem once.
void checkLoadedSong(Findings& findings, const std::string& path) {
    const SongHeader& h = songHeader;
    const std::string tempo = rewrite("tempo " + std::to_string(STEP_INTERVAL_MIN) + " to " +
                                      std::to_string(STEP_INTERVAL_MAX));
    if (h.stepInterval >= uint32_t(1) << 31) {
        // A step is due once more than the interval has passed.
        findings.fault(path, "a step interval of " + std::to_string(h.stepInterval) +
                                 " ms: the game waits more than 24 days for each step, so the "
                                 "song stays silent" +
                                 tempo);
    } else if (h.stepInterval < STEP_INTERVAL_MIN || h.stepInterval > STEP_INTERVAL_MAX) {
        findings.fault(path, "a step interval of " + std::to_string(h.stepInterval) +
                                 " ms is not from " + std::to_string(STEP_INTERVAL_MIN) + " to " +
                                 std::to_string(STEP_INTERVAL_MAX) + tempo);
    }
    if (h.songLength > h.trackLength) {
        findings.fault(path, "song length " + std::to_string(h.songLength) +
                                 " is past the track length " + std::to_string(h.trackLength));
    }
    if (h.songLength <= h.loopStep) {
        findings.fault(path, "loop step " + std::to_string(h.loopStep) +
                                 " is not before the song length " + std::to_string(h.songLength) +
                                 ": the song would repeat that one step");
    }
    // The steps the song plays.
    const size_t played = size_t(std::max(0, std::min(h.songLength, h.trackLength)));
    bool anyNote = false;
    for (int c = 0; c < TRACK_COUNT; ++c) {
        const std::vector<uint32_t>& track = tracks[size_t(c)];
        size_t badPans = 0, firstBad = 0;
        uint32_t notes = 0;  // every note bit the played steps set
        for (size_t s = 0; s < track.size(); ++s) {
            if (stepPan(track[s]) >= int(PAN_POSITIONS.size())) {
                firstBad = badPans++ == 0 ? s : firstBad;
            }
            notes |= s < played ? track[s] & STEP_NOTE_MASK : 0;
        }
        if (badPans > 0) {
            findings.fault(path, "track " + std::to_string(c) + ": pan " +
                                     std::to_string(stepPan(track[firstBad])) + " at step " +
                                     std::to_string(firstBad) + " is not 0 to 7 (" +
                                     std::to_string(badPans) + " steps)");
        }
        anyNote = anyNote || notes != 0;
        if (notes == 0) {
            continue;
        }
        if (c == TRACK_COUNT - 1) {
            if (h.drumVolume < LEVEL_MIN || h.drumVolume > LEVEL_MAX) {
                findings.fault(path, "the drums' level of " + std::to_string(h.drumVolume) +
                                         " is not " + levelRange() +
                                         ": the game leaves the drums at the level they had "
                                         "(full at first)" +
                                         rewrite("drums " + std::to_string(LEVEL_MIN) + " to " +
                                                 std::to_string(LEVEL_MAX)));
            }
            continue;
        }
        const ChannelTone& tone = h.tones[size_t(c)];
        if (tone.noteLength < MIXER_BUFFER_MIN_BYTES) {
            findings.fault(path, "channel " + std::to_string(c) +
                                     " plays notes, but its note "
                                     "length of " +
                                     std::to_string(tone.noteLength) + " bytes makes no sound");
        }
        checkOctave(findings, path, c, tone.octave, 31 - std::countl_zero(notes));
        if (tone.volume < LEVEL_MIN || tone.volume > LEVEL_MAX) {
            findings.fault(path, "channel " + std::to_string(c) + "'s volume of " +
                                     std::to_string(tone.volume) + " is not " + levelRange() +
                                     ": the game leaves the channel at full level" +
                                     rewrite("volume " + std::to_string(LEVEL_MIN) + " to " +
                                             std::to_string(LEVEL_MAX)));
        }
    }
    if (!anyNote) {
        findings.fault(path, "the song plays no note");
    }
}

}  // namespace

int checkSongs(Findings& findings) {
    for (const GameSong& song : SONGS) {
        const std::string path = findDataFileChecked(findings, song.name, song.use, "song file");
        if (path.empty()) {
            continue;
        }
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(path, error);
        const uintmax_t largest = songFileBytes(size_t(MAX_TRACK_LENGTH));
        if (error) {
            findings.fault(path, "cannot be read (" + error.message() + ")");
            continue;
        }
        if (size > largest) {
            findings.fault(path, std::to_string(size) + " bytes, more than any song the game " +
                                     "takes (" + std::to_string(largest) + ")");
            continue;
        }
        std::vector<uint8_t> bytes;
        if (!readWholeFile(path, bytes, size_t(largest))) {
            findings.fault(path, "cannot be read (" + readFailure() + ")");
            continue;
        }
        if (bytes.size() < SONG_HEADER_SIZE) {
            findings.fault(path, std::to_string(bytes.size()) + " bytes, shorter than the " +
                                     std::to_string(SONG_HEADER_SIZE) + "-byte song header");
            continue;
        }
        const SongHeader header = decodeSongHeader(bytes.data());
        const std::string refused = songHeaderProblem(header);
        if (!refused.empty()) {
            findings.fault(path, refused + ": the game does not load it");
            continue;
        }
        const size_t expected = songFileBytes(size_t(header.trackLength));
        if (bytes.size() != expected) {
            findings.fault(path,
                           std::to_string(bytes.size()) + " bytes, but a song of " +
                               std::to_string(header.trackLength) + " steps has " +
                               std::to_string(expected) +
                               (bytes.size() < expected ? ": the steps it lacks are silent" : ""));
            continue;
        }
        if (!loadSong(song.name)) {
            findings.fault(path, "the game's loader does not take it");
            continue;
        }
        checkLoadedSong(findings, path);
    }
    return int(std::size(SONGS));
}
