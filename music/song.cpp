/*
 * Turns a song file's bytes into the header and step tracks held in memory, and turns a header and
 * tracks back into the same byte layout. Loading finds the file, decodes and checks the header,
 * reads the tracks into a local copy, and only then replaces the shared songHeader and tracks. The
 * encoder and decoder use the same fixed offsets, so a change to one must be made in the other.
 * Numbers are stored as little-endian 32-bit words.
 */
#include "music/song.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "platform/files.h"

SongHeader songHeader;
std::array<std::vector<uint32_t>, TRACK_COUNT> tracks;

namespace {

// The three tones fill bytes 24 to 1043 (24 + 3 x 340 = 1044), and the drum volume takes the last
// four bytes of the 1048.
constexpr size_t TONES_OFFSET = 24;
constexpr size_t DRUM_VOLUME_OFFSET = 1044;

}  // namespace

// Track 0 can answer for all four: loadSong gives them one common length, which songHeaderProblem
// keeps at 1 or more.
bool songLoaded() {
    return !tracks[0].empty();
}

void encodeSongHeader(const SongHeader& header, uint8_t out[SONG_HEADER_SIZE]) {
    // Clears the bytes that no field covers, such as 0-7 and 1-3 of each tone, so equal headers
    // give equal images.
    std::memset(out, 0, SONG_HEADER_SIZE);
    writeLe32(out + 8, header.stepInterval);
    writeLe32(out + 12, uint32_t(header.loopStep));
    writeLe32(out + 16, uint32_t(header.songLength));
    writeLe32(out + 20, uint32_t(header.trackLength));
    for (int c = 0; c < TONE_CHANNEL_COUNT; ++c) {
        const ChannelTone& tone = header.tones[size_t(c)];
        uint8_t* t = out + TONES_OFFSET + CHANNEL_TONE_SIZE * size_t(c);
        t[0] = tone.octave;
        writeLe32(t + 4, tone.noteLength);
        writeLe32(t + 8, uint32_t(tone.volume));
        std::memcpy(t + 20, tone.waveform.data(), WAVEFORM_SIZE);
        std::memcpy(t + 276, tone.envelope.data(), ENVELOPE_SIZE);
    }
    writeLe32(out + DRUM_VOLUME_OFFSET, uint32_t(header.drumVolume));
}

// Checks nothing: a stored length of 0xFFFFFFFF comes out as -1, and songHeaderProblem has to
// refuse it.
SongHeader decodeSongHeader(const uint8_t bytes[SONG_HEADER_SIZE]) {
    SongHeader header;
    header.stepInterval = readLe32(bytes + 8);
    header.loopStep = int32_t(readLe32(bytes + 12));
    header.songLength = int32_t(readLe32(bytes + 16));
    header.trackLength = int32_t(readLe32(bytes + 20));
    for (int c = 0; c < TONE_CHANNEL_COUNT; ++c) {
        ChannelTone& tone = header.tones[size_t(c)];
        const uint8_t* t = bytes + TONES_OFFSET + CHANNEL_TONE_SIZE * size_t(c);
        tone.octave = t[0];
        tone.noteLength = readLe32(t + 4);
        tone.volume = int32_t(readLe32(t + 8));
        std::memcpy(tone.waveform.data(), t + 20, WAVEFORM_SIZE);
        std::memcpy(tone.envelope.data(), t + 276, ENVELOPE_SIZE);
    }
    header.drumVolume = int32_t(readLe32(bytes + DRUM_VOLUME_OFFSET));
    return header;
}

std::vector<uint8_t> encodeSong(const SongHeader& header,
                                const std::array<std::vector<uint32_t>, TRACK_COUNT>& songTracks) {
    // A negative length counts as 0; cast directly to size_t it would ask for an enormous buffer.
    const size_t length = header.trackLength > 0 ? size_t(header.trackLength) : 0;
    std::vector<uint8_t> bytes(songFileBytes(length), 0);
    encodeSongHeader(header, bytes.data());
    uint8_t* p = bytes.data() + SONG_HEADER_SIZE;
    for (const std::vector<uint32_t>& track : songTracks) {
        for (size_t s = 0; s < length; ++s, p += 4) {
            // The header's length rules: a shorter track is padded with zero words, a longer one
            // is cut.
            writeLe32(p, s < track.size() ? track[s] : 0);
        }
    }
    return bytes;
}

std::string songHeaderProblem(const SongHeader& header) {
    if (header.trackLength < 1 || header.trackLength > MAX_TRACK_LENGTH) {
        return "track length " + std::to_string(header.trackLength) + " is not from 1 to " +
               std::to_string(MAX_TRACK_LENGTH);
    }
    // Runs after the track length check, so trackLength - 1 is at least 0 here. With 64 steps,
    // loop steps 0 to 63 pass.
    if (header.loopStep < 0 || header.loopStep >= header.trackLength) {
        return "loop step " + std::to_string(header.loopStep) + " is not from 0 to " +
               std::to_string(header.trackLength - 1);
    }
    for (int c = 0; c < TONE_CHANNEL_COUNT; ++c) {
        const uint32_t noteLength = header.tones[size_t(c)].noteLength;
        if (noteLength > MAX_NOTE_LENGTH) {
            return "note length " + std::to_string(noteLength) + " of channel " +
                   std::to_string(c) + " is above " + std::to_string(MAX_NOTE_LENGTH);
        }
    }
    return "";
}

bool loadSong(const char* path) {
    // A std::string must not be built from a null pointer, so null becomes the empty name.
    const std::string name = path != nullptr ? path : "";
    const DataFileLookup found = lookUpDataFile(name);
    if (found.path.empty()) {
        std::fprintf(stderr, "tovaly: %s: song not found in %s\n", name.c_str(),
                     dataDirectory().c_str());
        return false;
    }
    if (!found.problem.empty()) {
        std::fprintf(stderr, "tovaly: %s: %s; the song is not loaded\n", found.path.c_str(),
                     found.problem.c_str());
        return false;
    }
    const std::string& file = found.path;
    FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "tovaly: %s: song cannot be opened (%s)\n", file.c_str(),
                     std::strerror(errno));
        return false;
    }

    // Header bytes past the end of a short file keep the previous song's values.
    uint8_t bytes[SONG_HEADER_SIZE];
    encodeSongHeader(songHeader, bytes);
    const size_t headerRead = std::fread(bytes, 1, SONG_HEADER_SIZE, in);
    const SongHeader header = decodeSongHeader(bytes);
    // Must come before the track buffers are sized, because trackLength is still whatever the file
    // says.
    const std::string problem = songHeaderProblem(header);
    if (!problem.empty()) {
        std::fclose(in);
        std::fprintf(stderr, "tovaly: %s: %s; the song is not loaded\n", name.c_str(),
                     problem.c_str());
        return false;
    }

    const size_t length = size_t(header.trackLength);
    std::array<std::vector<uint32_t>, TRACK_COUNT> loaded;
    std::vector<uint8_t> raw(4 * length);
    size_t wordsRead = 0;
    for (std::vector<uint32_t>& track : loaded) {
        track.assign(length, 0);
        // Counts whole words only: with 10 bytes left, got is 2 and the odd two bytes are dropped.
        // Tracks lie one after another, so a short file leaves the later ones at zero.
        const size_t got = std::fread(raw.data(), 4, length, in);
        for (size_t s = 0; s < got; ++s) {
            track[s] = readLe32(raw.data() + 4 * s);
        }
        wordsRead += got;
    }
    std::fclose(in);
    if (headerRead < SONG_HEADER_SIZE || wordsRead < TRACK_COUNT * length) {
        std::fprintf(stderr,
                     "tovaly: %s: the file ends early (%zu of %zu header bytes, %zu of %zu track "
                     "words); what it lacks stays silent\n",
                     name.c_str(), headerRead, SONG_HEADER_SIZE, wordsRead, TRACK_COUNT * length);
    }

    // Nothing shared has changed before this point, so each earlier return keeps the old song
    // whole. Header and tracks are replaced together because the step positions in one refer to
    // the other.
    songHeader = header;
    tracks = std::move(loaded);
    return true;
}
