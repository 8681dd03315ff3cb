// The note voices: every pitch of the three tone channels rendered into its
// own sound slot when a song is loaded, and the levels of the drum slots.
// Called by the playback commands (sequencer.h); the song tool renders the
// same voices for checking.
#pragma once

#include <array>
#include <cstdint>

#include "music/song.h"
#include "sound/sound.h"

// Each pitch of a channel has a voice slot of its own.
constexpr int NOTES_PER_CHANNEL = VOICES_PER_CHANNEL;

// Phase-increment bases of the twelve semitones, C to B.
extern const std::array<int32_t, 12> PITCH_STEPS;

// 1 << octave, taken mod 2^32 (0 from octave 32 on).
uint32_t octaveFactor(uint8_t octave);
// Phase increment of note 0-23 in unsigned 32-bit arithmetic, so that high
// octaves wrap: notes 0-11 (base x factor) / 16, notes 12-23 (base x factor) / 8.
uint32_t noteIncrement(int note, uint32_t factor);

// The output byte of every envelope part and waveform sample:
// ((e x w) / 128 truncated toward zero + 128) mod 256.
struct ToneTable {
    uint8_t level[64][256];
};
void prepareToneTable(const int8_t* waveform, const int8_t* envelope, ToneTable& table);
// Renders noteLength bytes of one voice: sample i is the waveform at
// (phase / 256) mod 256 under envelope part (i x 64) / noteLength, the phase
// starting at 0 and growing by increment each sample.
void renderVoice(const ToneTable& table, uint32_t increment, uint32_t noteLength, uint8_t* out);

// Renders the voices of channels 0-2 from songHeader into slots 400-471 (each
// released first, so a note still sounding stops), sets their volume and
// centre pan, and sets the drum slots' pan and volume (odd slots at 70 % of
// the drum level).
void buildNoteVoices();
// Creates and fills the 24 voices of one channel from firstSlot on; true when
// all 24 were created and written. A failure ends that channel's rendering.
bool synthesizeChannel(const int8_t* waveform, const int8_t* envelope, uint32_t factor,
                       uint32_t noteLength, int firstSlot);
