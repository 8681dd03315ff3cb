// The song in memory: its header and four tracks of step words, read from a
// song file by loadSong. Only the playback command MUSIC_LOAD (sequencer.h)
// loads; the voices (voices.h) and the sequencer read the song.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t SONG_HEADER_SIZE = 1048;
constexpr size_t CHANNEL_TONE_SIZE = 340;
constexpr int TONE_CHANNEL_COUNT = 3;
constexpr int TRACK_COUNT = 4;  // tracks 0-2: the tone channels; 3: the drums
constexpr int WAVEFORM_SIZE = 256;
constexpr int ENVELOPE_SIZE = 64;

// Bounds past which a song file is refused: no song comes near them, and
// honouring them would take gigabytes. 1,000,000 steps are 16 MB of tracks;
// a note of 10 seconds makes 72 voices of 16 MB together.
constexpr int32_t MAX_TRACK_LENGTH = 1000000;
constexpr uint32_t MAX_NOTE_LENGTH = 22050 * 10;

// The bytes of a song file whose tracks hold trackLength words each.
constexpr size_t songFileBytes(size_t trackLength) {
    return SONG_HEADER_SIZE + size_t(TRACK_COUNT) * 4 * trackLength;
}

// The sound of one tone channel.
struct ChannelTone {
    uint8_t octave = 0;       // the channel's pitches are multiplied by 1 << octave
    uint32_t noteLength = 0;  // bytes of every voice (22050 a second)
    int32_t volume = 0;       // level of the channel's voices (300 = full)
    std::array<int8_t, WAVEFORM_SIZE> waveform{};  // one cycle of the tone
    std::array<int8_t, ENVELOPE_SIZE> envelope{};  // amplitude e / 128 over a note
};

struct SongHeader {
    uint32_t stepInterval = 0;  // milliseconds between two steps
    int32_t loopStep = 0;       // step played after the last one
    int32_t songLength = 0;     // steps before the song wraps to loopStep
    int32_t trackLength = 0;    // words in each track
    std::array<ChannelTone, TONE_CHANNEL_COUNT> tones{};
    int32_t drumVolume = 0;  // level of the drum slots (300 = full)
};

// Bits of a step word: 0-23 restart voice k of the channel; 24-31 pick a pan
// position (0: no change).
constexpr uint32_t STEP_NOTE_MASK = 0x00FFFFFF;
inline int stepPan(uint32_t word) {
    return int(word >> 24);
}

extern SongHeader songHeader;
// Word s of track c is channel c's step word at step s; empty until a song
// has been loaded.
extern std::array<std::vector<uint32_t>, TRACK_COUNT> tracks;

// True once a song has been loaded (its tracks exist).
bool songLoaded();

// Reads the song file of that game name (found through the data directory)
// into songHeader and tracks. False when it cannot be opened or is refused
// (one line on standard error); the song in memory is then left as it was.
// A file shorter than its tracks loads; the words it does not reach are 0.
bool loadSong(const char* path);

// The file image of a header and tracks (reserved bytes zero): what the song
// tool writes and loadSong reads back.
std::vector<uint8_t> encodeSong(const SongHeader& header,
                                const std::array<std::vector<uint32_t>, TRACK_COUNT>& songTracks);
void encodeSongHeader(const SongHeader& header, uint8_t out[SONG_HEADER_SIZE]);
SongHeader decodeSongHeader(const uint8_t bytes[SONG_HEADER_SIZE]);
// Why a header cannot be played ("" when it can).
std::string songHeaderProblem(const SongHeader& header);
