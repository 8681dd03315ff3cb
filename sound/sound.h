// The sound device and the table of sound buffers addressed by slot: effect
// sounds (0-7), the music's note voices (400-471) and the drum samples
// (472-495). Start-up opens the device; the music, the message window and
// the scenes play slots by number. An empty slot (or one out of range) is a
// valid target for every operation and does nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/mixer.h"
#include "platform/platform.h"

constexpr int32_t SOUND_SLOT_COUNT = 512;
constexpr int32_t VOICE_SLOT_BASE = 400;  // + channel * VOICES_PER_CHANNEL + note
constexpr int32_t VOICES_PER_CHANNEL = 24;
constexpr int32_t DRUM_SLOT_BASE = 472;

// Modes of playSound; any other mode does nothing.
constexpr int32_t SOUND_LOOP = -1;    // play looping from where the buffer stands
constexpr int32_t SOUND_STOP = 0;     // stop; the position stays
constexpr int32_t SOUND_RESTART = 1;  // from the first byte, once

// Volume levels: 300 is full volume, 0 is -24 dB. Pan positions: PAN_CENTRE
// is the centre, lower is left, higher is right.
constexpr int32_t SOUND_FULL_VOLUME = 300;
constexpr int32_t PAN_CENTRE = 256;

// Each slot empty (null) or holding one buffer that this table owns.
extern MixerBuffer* soundBuffers[SOUND_SLOT_COUNT];

// Opens the sound output and empties every slot. False when there is no
// device (one line on standard error): every later buffer creation fails
// and the game runs silent.
bool initSound(WindowHandle window);
// Releases slots 0-7, then closes the device; the other slots' buffers end
// with it.
void releaseSound();
// Releases the slot's buffer, if any; the slot may then be filled again.
void releaseSoundSlot(int32_t slot);

// SOUND_LOOP, SOUND_STOP or SOUND_RESTART the slot's buffer.
void playSound(int32_t slot, int32_t mode);
// Attenuation level * 8 - 2400 hundredths of a decibel. A level above 300
// (more than full volume) is refused and the buffer keeps its volume.
void setSoundVolume(int32_t slot, int32_t level);
// Pan (position - 256) * 10 hundredths of a decibel: a positive pan
// attenuates the left channel by that much, a negative one the right.
void setSoundPan(int32_t slot, int32_t position);
// Playback rate value * 10 + 100 samples per second.
void setSoundFrequency(int32_t slot, int32_t value);

// Creating and filling a slot, in two calls. createSoundBuffer puts a new
// silent buffer of that format and byte size into an empty slot: false when
// there is no device, the slot is taken or out of range, or the device
// refuses the format or size. writeSoundBuffer then copies the sound into
// it from the first byte (at most the buffer's size): false for an empty
// slot.
bool createSoundBuffer(int32_t slot, const PcmFormat& format, uint32_t bytes);
bool writeSoundBuffer(int32_t slot, const uint8_t* data, uint32_t bytes);

// The slots asked to SOUND_RESTART since the last clear, in order, for the
// frame trace (which clears it once per frame).
const std::vector<int32_t>& restartedSounds();
void clearRestartedSounds();
