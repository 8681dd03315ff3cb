// The sound device's stand-in: PCM buffers (8 or 16 bits, mono or stereo,
// any rate) with volume, pan and frequency, mixed to interleaved stereo
// 16-bit frames at the output rate. Portable code: the sound module drives
// it on the game thread, the back end's audio thread pulls mixerRender.
//
// Threading: mixerRender reads and advances the state of playing buffers.
// Every other call that touches a buffer's playing state, position, gains,
// frequency or bytes must be made while holding the audio lock
// (platformLockAudio); creating and destroying are the exceptions noted.
// Nothing here allocates or frees on the audio thread.
#pragma once

#include <cstddef>
#include <cstdint>

// The 18-byte wave format of a PCM buffer, in the order a wave file stores it.
struct PcmFormat {
    uint16_t formatTag = 0;  // WAVE_FORMAT_PCM
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
};
constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr size_t PCM_FORMAT_BYTES = 18;

// The 18 little-endian bytes of a stored format.
PcmFormat readPcmFormat(const uint8_t* bytes);

// What the device accepts. A setter given a value outside these limits
// refuses it and leaves the buffer as it was.
constexpr int32_t MIXER_VOLUME_MIN = -10000;  // hundredths of a decibel
constexpr int32_t MIXER_VOLUME_MAX = 0;
constexpr int32_t MIXER_PAN_MIN = -10000;  // hundredths of a decibel; negative: left
constexpr int32_t MIXER_PAN_MAX = 10000;
constexpr int64_t MIXER_FREQUENCY_MIN = 100;  // samples per second
constexpr int64_t MIXER_FREQUENCY_MAX = 200000;
constexpr uint32_t MIXER_BUFFER_MIN_BYTES = 4;
constexpr uint32_t MIXER_BUFFER_MAX_BYTES = 0x0FFFFFFF;

struct MixerBuffer;

// Why the device would refuse a buffer of this format and size (a short
// phrase), or null when it takes it: PCM only, 1 or 2 channels, 8 or 16
// bits, a block alignment that matches them, a rate within the limits.
const char* mixerBufferProblem(const PcmFormat& format, uint32_t bytes);

// A new silent, stopped buffer of exactly that many bytes at the format's
// rate, full volume, centre pan; null when refused. Allocates; no lock needed
// (the buffer is unknown to the audio thread until it plays).
MixerBuffer* mixerCreateBuffer(const PcmFormat& format, uint32_t bytes);
// Frees a buffer that is not playing (stop it under the lock first). No lock.
void mixerDestroyBuffer(MixerBuffer* buffer);

// Copies bytes into the buffer from its first byte on; at most its size.
void mixerWriteBuffer(MixerBuffer* buffer, const uint8_t* data, uint32_t bytes);

// Plays from the current position, once or looping. Playing once, the
// buffer stops at its end and stands at its first byte again.
void mixerPlay(MixerBuffer* buffer, bool looping);
// Silent at once; the position is kept.
void mixerStop(MixerBuffer* buffer);
bool mixerIsPlaying(const MixerBuffer* buffer);
// Moves the position to a byte offset (rounded down to a whole sample frame).
void mixerSetPosition(MixerBuffer* buffer, uint32_t byteOffset);

// Attenuation in hundredths of a decibel, 0 = full. False: refused.
bool mixerSetVolume(MixerBuffer* buffer, int32_t hundredthsDb);
// Balance in hundredths of a decibel: a positive pan attenuates the left
// channel by that much, a negative one the right. False: refused.
bool mixerSetPan(MixerBuffer* buffer, int32_t hundredthsDb);
// Playback rate in samples per second (resampled to the output rate).
// False: refused.
bool mixerSetFrequency(MixerBuffer* buffer, int64_t samplesPerSec);

// The output rate in frames per second; set once when the device opens,
// under the lock.
void mixerSetOutputRate(int rate);
int mixerOutputRate();

// The player's two volume groups: the music (note voices and drums) and the
// effects. The group changes nothing in the mix itself.
enum class MixerGroup : uint8_t { Music, Effects };
// Under the audio lock. A new buffer is in Music.
void mixerSetGroup(MixerBuffer* buffer, MixerGroup group);
// The player's gain of each group, applied after the mixer's sum of that
// group, before the conversion to 16 bits. Under the audio lock. At 1.0 and
// 1.0 (the start) the output is bit for bit the mix without groups: every
// buffer is summed into one sum in the order they play. Otherwise each
// group is summed apart, and the output is music * musicSum + effects *
// effectsSum. Gains are taken from 0 to 1; anything else (NaN among it) is
// clamped into that range.
void mixerSetGroupGains(float music, float effects);

// Mixes every playing buffer into frameCount interleaved stereo frames
// (silence when none plays). The back end calls it with the lock held.
void mixerRender(int16_t* stereoFrames, int frameCount);
