#include "platform/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/bytes.h"
#include "platform/cpu.h"

struct MixerBuffer {
    PcmFormat format;
    uint8_t* data = nullptr;
    uint32_t bytes = 0;
    uint32_t frames = 0;  // whole sample frames in the bytes
    // Position in sample frames, 32.32 fixed point.
    uint64_t position = 0;
    int64_t frequency = 0;
    // Position step per output frame at stepRate (0: not worked out yet).
    uint64_t step = 0;
    int stepRate = 0;
    int32_t volume = 0;
    int32_t pan = 0;
    float leftGain = 1.0f;
    float rightGain = 1.0f;
    bool playing = false;
    bool looping = false;
    MixerGroup group = MixerGroup::Music;
    // Links of the list of playing buffers.
    MixerBuffer* previous = nullptr;
    MixerBuffer* next = nullptr;
};

namespace {

constexpr int BLOCK_FRAMES = 1024;
// Bytes kept after a buffer's sound, so that the vector path may read a
// few samples past the last one it uses; never played.
constexpr uint32_t READ_PADDING = 16;
constexpr uint64_t ONE = uint64_t(1) << 32;
constexpr float FRACTION_SCALE = 1.0f / 4294967296.0f;

MixerBuffer* playingList = nullptr;
int outputRate = 0;
// The block being mixed, left and right apart (interleaved only when the
// block is turned into samples, once for all voices).
float mixLeft[BLOCK_FRAMES];
float mixRight[BLOCK_FRAMES];
// The player's gains of the music and the effects; while either is not 1
// the effects are summed into these, apart from the music.
float musicGroupGain = 1.0f;
float effectsGroupGain = 1.0f;
float effectsLeft[BLOCK_FRAMES];
float effectsRight[BLOCK_FRAMES];

void link(MixerBuffer* buffer) {
    buffer->previous = nullptr;
    buffer->next = playingList;
    if (playingList != nullptr) {
        playingList->previous = buffer;
    }
    playingList = buffer;
}

void unlink(MixerBuffer* buffer) {
    if (buffer->previous != nullptr) {
        buffer->previous->next = buffer->next;
    } else {
        playingList = buffer->next;
    }
    if (buffer->next != nullptr) {
        buffer->next->previous = buffer->previous;
    }
    buffer->previous = buffer->next = nullptr;
}

float decibelGain(int32_t hundredthsDb) {
    return float(std::pow(10.0, double(hundredthsDb) / 2000.0));
}

void updateGains(MixerBuffer* buffer) {
    const float gain = decibelGain(buffer->volume);
    buffer->leftGain = gain * (buffer->pan > 0 ? decibelGain(-buffer->pan) : 1.0f);
    buffer->rightGain = gain * (buffer->pan < 0 ? decibelGain(buffer->pan) : 1.0f);
}

// One sample frame as full-scale 16-bit values: 8-bit samples are unsigned
// around 128, 16-bit ones signed little-endian.
template <int Bits, int Channels>
inline void readFrame(const uint8_t* data, uint32_t index, float& left, float& right) {
    if constexpr (Bits == 8) {
        const uint8_t* p = data + size_t(index) * Channels;
        left = float(int(p[0]) - 128) * 256.0f;
        right = Channels == 2 ? float(int(p[1]) - 128) * 256.0f : left;
    } else {
        const uint8_t* p = data + size_t(index) * 2 * Channels;
        left = float(int16_t(uint16_t(p[0] | (p[1] << 8))));
        right = Channels == 2 ? float(int16_t(uint16_t(p[2] | (p[3] << 8)))) : left;
    }
}

#if defined(__x86_64__)
const bool HAS_AVX2 = cpuHasAvx2();

// Eight output frames from each one's sample and the next (as integers of
// the buffer's depth) and the fraction between them, added to the left and
// right sums: the same float operations in the same order as the plain path.
template <int Bits>
__attribute__((target("avx2"), always_inline)) inline void addEightFrames(
    __m256i i0, __m256i i1, __m256i fraction, __m256 lg, __m256 rg, float* left, float* right) {
    __m256 s0, s1;
    if constexpr (Bits == 16) {
        s0 = _mm256_cvtepi32_ps(i0);
        s1 = _mm256_cvtepi32_ps(i1);
    } else {
        const __m256i byteCentre = _mm256_set1_epi32(128);
        const __m256 byteScale = _mm256_set1_ps(256.0f);
        s0 = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(i0, byteCentre)), byteScale);
        s1 = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(i1, byteCentre)), byteScale);
    }
    // float(fraction) rounded once, as the scalar conversion does: the two
    // halves are exact and their sum is rounded.
    const __m256 f = _mm256_mul_ps(
        _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(fraction, 16)),
                                    _mm256_set1_ps(65536.0f)),
                      _mm256_cvtepi32_ps(_mm256_and_si256(fraction, _mm256_set1_epi32(0xFFFF)))),
        _mm256_set1_ps(FRACTION_SCALE));
    const __m256 value = _mm256_add_ps(s0, _mm256_mul_ps(_mm256_sub_ps(s1, s0), f));
    _mm256_storeu_ps(left, _mm256_add_ps(_mm256_loadu_ps(left), _mm256_mul_ps(value, lg)));
    _mm256_storeu_ps(right, _mm256_add_ps(_mm256_loadu_ps(right), _mm256_mul_ps(value, rg)));
}

// The interpolation loop below for a mono buffer, eight output frames at a
// time, with the same arithmetic in the same order (so the same result to
// the bit). count frames must all lie before the buffer's last sample
// frame; returns how many were mixed (a multiple of 8), position moved past
// them. This one, for more than one sample frame per output frame, gathers
// each pair of samples.
template <int Bits>
__attribute__((target("avx2"))) int mixMonoAvx2(const uint8_t* data, float* left, float* right,
                                                int count, uint64_t& position, uint64_t step,
                                                float leftGain, float rightGain) {
    const int groups = count / 8;
    if (groups == 0) {
        return 0;
    }
    // The eight frames' positions, whole sample frames and fractions apart;
    // a fraction that wraps carries one into its whole part.
    alignas(32) uint32_t wholes[8];
    alignas(32) uint32_t fractions[8];
    for (int k = 0; k < 8; ++k) {
        const uint64_t at = position + uint64_t(k) * step;
        wholes[k] = uint32_t(at >> 32);
        fractions[k] = uint32_t(at);
    }
    __m256i index = _mm256_load_si256(reinterpret_cast<const __m256i*>(wholes));
    __m256i fraction = _mm256_load_si256(reinterpret_cast<const __m256i*>(fractions));
    const __m256i wholeAdvance = _mm256_set1_epi32(int(uint32_t((8 * step) >> 32)));
    const __m256i fractionAdvance = _mm256_set1_epi32(int(uint32_t(8 * step)));
    const __m256i signBit = _mm256_set1_epi32(INT32_MIN);
    const __m256 lg = _mm256_set1_ps(leftGain);
    const __m256 rg = _mm256_set1_ps(rightGain);
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    const auto* words = reinterpret_cast<const int*>(data);
    for (int g = 0; g < groups; ++g, left += 8, right += 8) {
        // Each frame's sample and the next one, as integers.
        __m256i i0, i1;
        if constexpr (Bits == 16) {
            const __m256i pair = _mm256_i32gather_epi32(words, index, 2);
            i0 = _mm256_srai_epi32(_mm256_slli_epi32(pair, 16), 16);
            i1 = _mm256_srai_epi32(pair, 16);
        } else {
            const __m256i pair = _mm256_i32gather_epi32(words, index, 1);
            i0 = _mm256_and_si256(pair, byteMask);
            i1 = _mm256_and_si256(_mm256_srli_epi32(pair, 8), byteMask);
        }
        addEightFrames<Bits>(i0, i1, fraction, lg, rg, left, right);

        // On to the next eight: the carry is -1 where the fraction wrapped
        // (the new one below the old one, compared unsigned).
        const __m256i moved = _mm256_add_epi32(fraction, fractionAdvance);
        const __m256i carry = _mm256_cmpgt_epi32(_mm256_xor_si256(fraction, signBit),
                                                 _mm256_xor_si256(moved, signBit));
        index = _mm256_sub_epi32(_mm256_add_epi32(index, wholeAdvance), carry);
        fraction = moved;
    }
    position += uint64_t(groups) * 8 * step;
    return groups * 8;
}

// mixMonoAvx2 for at most one sample frame per output frame (the usual
// case), where the eight frames' samples lie within nine from the first
// one's and come from two short loads. The first frame's position is kept
// whole in a register; the others' fractions and offsets from it follow
// from the fixed distances k * step, a fraction that wraps carrying one.
template <int Bits>
__attribute__((target("avx2"))) int mixMonoNearAvx2(const uint8_t* data, float* left, float* right,
                                                    int count, uint64_t& position, uint64_t step,
                                                    float leftGain, float rightGain) {
    const int groups = count / 8;
    alignas(32) uint32_t spanFractions[8];
    alignas(32) int32_t spanWholes[8];
    for (int k = 0; k < 8; ++k) {
        spanFractions[k] = uint32_t(uint64_t(k) * step);
        spanWholes[k] = int32_t((uint64_t(k) * step) >> 32) + 1;
    }
    const __m256i spanFraction = _mm256_load_si256(reinterpret_cast<const __m256i*>(spanFractions));
    const __m256i spanWholePlusOne =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(spanWholes));
    const __m256 lg = _mm256_set1_ps(leftGain);
    const __m256 rg = _mm256_set1_ps(rightGain);
    uint64_t at = position;
    for (int g = 0; g < groups; ++g, left += 8, right += 8, at += 8 * step) {
        const uint32_t first = uint32_t(at >> 32);
        const __m256i fraction =
            _mm256_add_epi32(_mm256_set1_epi32(int(uint32_t(at))), spanFraction);
        // No carry where the sum did not wrap: fraction >= spanFraction,
        // compared unsigned; offset = whole + 1 - (no carry).
        const __m256i noCarry =
            _mm256_cmpeq_epi32(_mm256_max_epu32(fraction, spanFraction), fraction);
        const __m256i offset = _mm256_add_epi32(spanWholePlusOne, noCarry);
        __m256i from, next;
        if constexpr (Bits == 16) {
            const uint8_t* p = data + size_t(first) * 2;
            from = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
            next = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2)));
        } else {
            const uint8_t* p = data + first;
            from = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
            next = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 1)));
        }
        const __m256i i0 = _mm256_permutevar8x32_epi32(from, offset);
        const __m256i i1 = _mm256_permutevar8x32_epi32(next, offset);
        addEightFrames<Bits>(i0, i1, fraction, lg, rg, left, right);
    }
    position = at;
    return groups * 8;
}

// Eight sample frames of a mono buffer from index first on, and the eight
// after each of them, as full-scale floats.
template <int Bits>
__attribute__((target("avx2"))) inline void loadEight(const uint8_t* data, uint32_t first,
                                                      __m256& s0, __m256& s1) {
    if constexpr (Bits == 16) {
        const uint8_t* p = data + size_t(first) * 2;
        s0 = _mm256_cvtepi32_ps(
            _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
        s1 = _mm256_cvtepi32_ps(
            _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2))));
    } else {
        const uint8_t* p = data + first;
        const __m256i centre = _mm256_set1_epi32(128);
        const __m256 scale = _mm256_set1_ps(256.0f);
        const __m256i i0 =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
        const __m256i i1 =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 1)));
        s0 = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(i0, centre)), scale);
        s1 = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(i1, centre)), scale);
    }
}

// A mono buffer stepping exactly half a sample frame per output frame (a
// 22050 sound played at 44100, as every one of the game's is), from a whole
// or half position: each sample frame gives two output frames, itself
// (s0 + (s1 - s0) * 0 is s0 to the bit) and the point half-way to the next
// one, worked out as the loop below does with a fraction of 0.5. Sixteen
// output frames from eight contiguous samples, no positions or gathers.
// count frames must all lie before the last sample frame; returns how many
// were mixed (a multiple of 16), position moved past them.
template <int Bits>
__attribute__((target("avx2"))) int mixMonoHalfAvx2(const uint8_t* data, float* left, float* right,
                                                    int count, uint64_t& position, float leftGain,
                                                    float rightGain) {
    const int groups = count / 16;
    const bool halfway = uint32_t(position) != 0;
    uint32_t first = uint32_t(position >> 32);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 lg = _mm256_set1_ps(leftGain);
    const __m256 rg = _mm256_set1_ps(rightGain);
    for (int g = 0; g < groups; ++g, left += 16, right += 16, first += 8) {
        __m256 s0, s1;
        loadEight<Bits>(data, first, s0, s1);
        const __m256 middle = _mm256_add_ps(s0, _mm256_mul_ps(_mm256_sub_ps(s1, s0), half));
        // From a whole position: sample, middle, next sample, ...; from a
        // half one: middle, next sample, middle, ...
        const __m256 even = halfway ? middle : s0;
        const __m256 odd = halfway ? s1 : middle;
        // Interleaved within each 128-bit half (frames 0-3, 8-11 and 4-7,
        // 12-15), then put in order.
        const __m256 low = _mm256_unpacklo_ps(even, odd);
        const __m256 high = _mm256_unpackhi_ps(even, odd);
        const __m256 a = _mm256_permute2f128_ps(low, high, 0x20);
        const __m256 b = _mm256_permute2f128_ps(low, high, 0x31);
        _mm256_storeu_ps(left, _mm256_add_ps(_mm256_loadu_ps(left), _mm256_mul_ps(a, lg)));
        _mm256_storeu_ps(left + 8, _mm256_add_ps(_mm256_loadu_ps(left + 8), _mm256_mul_ps(b, lg)));
        _mm256_storeu_ps(right, _mm256_add_ps(_mm256_loadu_ps(right), _mm256_mul_ps(a, rg)));
        _mm256_storeu_ps(right + 8,
                         _mm256_add_ps(_mm256_loadu_ps(right + 8), _mm256_mul_ps(b, rg)));
    }
    position += uint64_t(groups) * 8 * ONE;
    return groups * 16;
}
#endif

// Adds frameCount output frames of the buffer into left and right, stepping its
// position by step and interpolating linearly between sample frames. A
// buffer that plays once stops at its end.
template <int Bits, int Channels>
void mixBuffer(MixerBuffer& buffer, float* left, float* right, int frameCount, uint64_t step) {
    const uint64_t end = uint64_t(buffer.frames) * ONE;
    // Below this position the next sample frame is inside the buffer.
    const uint64_t lastFrame = end - ONE;
    const float leftGain = buffer.leftGain;
    const float rightGain = buffer.rightGain;
    const uint8_t* data = buffer.data;
    uint64_t position = buffer.position;
    int done = 0;
    while (done < frameCount) {
        if (position >= end) {
            if (!buffer.looping) {
                buffer.playing = false;
                position = 0;
                break;
            }
            position %= end;
        }
        if (position < lastFrame) {
            const uint64_t room = lastFrame - position;
            // The whole rest of the block unless the buffer ends in it (the
            // usual case needs no division).
            const uint64_t rest = uint64_t(frameCount - done);
            const int count = int(room >= rest * step ? rest : (room + step - 1) / step);
            float* l = left + done;
            float* r = right + done;
            int k = 0;
#if defined(__x86_64__)
            if constexpr (Channels == 1) {
                if (HAS_AVX2) {
                    if (step == ONE / 2 && (uint32_t(position) & (uint32_t(ONE / 2) - 1)) == 0) {
                        k = mixMonoHalfAvx2<Bits>(data, l, r, count, position, leftGain, rightGain);
                    }
                    k += step <= ONE ? mixMonoNearAvx2<Bits>(data, l + k, r + k, count - k,
                                                             position, step, leftGain, rightGain)
                                     : mixMonoAvx2<Bits>(data, l + k, r + k, count - k, position,
                                                         step, leftGain, rightGain);
                }
            }
#endif
            for (; k < count; ++k) {
                const uint32_t index = uint32_t(position >> 32);
                const float fraction = float(uint32_t(position)) * FRACTION_SCALE;
                float l0, r0, l1, r1;
                readFrame<Bits, Channels>(data, index, l0, r0);
                readFrame<Bits, Channels>(data, index + 1, l1, r1);
                l[k] += (l0 + (l1 - l0) * fraction) * leftGain;
                r[k] += (r0 + (r1 - r0) * fraction) * rightGain;
                position += step;
            }
            done += count;
        } else {
            // The last sample frame leads into the first one when looping and
            // is held otherwise.
            float l0, r0, l1, r1;
            readFrame<Bits, Channels>(data, buffer.frames - 1, l0, r0);
            readFrame<Bits, Channels>(data, buffer.looping ? 0 : buffer.frames - 1, l1, r1);
            const float fraction = float(uint32_t(position)) * FRACTION_SCALE;
            left[done] += (l0 + (l1 - l0) * fraction) * leftGain;
            right[done] += (r0 + (r1 - r0) * fraction) * rightGain;
            position += step;
            ++done;
        }
    }
    buffer.position = position;
}

void mixAny(MixerBuffer& buffer, float* left, float* right, int frameCount, uint64_t step) {
    const bool wide = buffer.format.bitsPerSample == 16;
    const bool stereo = buffer.format.channels == 2;
    if (wide) {
        stereo ? mixBuffer<16, 2>(buffer, left, right, frameCount, step)
               : mixBuffer<16, 1>(buffer, left, right, frameCount, step);
    } else {
        stereo ? mixBuffer<8, 2>(buffer, left, right, frameCount, step)
               : mixBuffer<8, 1>(buffer, left, right, frameCount, step);
    }
}

// sum = sum * music + effects * effectsGain for count frames: the groups'
// sums scaled and added, the same float operations on every path (the
// compiler may do them several at a time).
void scaleGroups(float* sum, const float* effects, int count, float music, float effectsGain) {
    for (int i = 0; i < count; ++i) {
        sum[i] = sum[i] * music + effects[i] * effectsGain;
    }
}

int16_t toSample(float value) {
    return int16_t(std::lrintf(std::clamp(value, -32768.0f, 32767.0f)));
}

#if defined(__x86_64__)
// toSample for eight frames at a time, interleaving left and right: the
// same clamp, then rounding to the nearest (even) integer; returns how many
// frames were converted.
__attribute__((target("avx2"))) int toSamplesAvx2(const float* left, const float* right,
                                                  int16_t* out, int frames) {
    const __m256 low = _mm256_set1_ps(-32768.0f);
    const __m256 high = _mm256_set1_ps(32767.0f);
    int i = 0;
    for (; i + 8 <= frames; i += 8) {
        const __m256 l = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(left + i), low), high);
        const __m256 r = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(right + i), low), high);
        // Frames 0, 1, 4, 5 and 2, 3, 6, 7; packing within each half puts
        // them back in order.
        const __m256i a = _mm256_cvtps_epi32(_mm256_unpacklo_ps(l, r));
        const __m256i b = _mm256_cvtps_epi32(_mm256_unpackhi_ps(l, r));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i), _mm256_packs_epi32(a, b));
    }
    return i;
}
#endif

}  // namespace

PcmFormat readPcmFormat(const uint8_t* b) {
    PcmFormat format;
    format.formatTag = uint16_t(readLe16(b));
    format.channels = uint16_t(readLe16(b + 2));
    format.samplesPerSec = readLe32(b + 4);
    format.avgBytesPerSec = readLe32(b + 8);
    format.blockAlign = uint16_t(readLe16(b + 12));
    format.bitsPerSample = uint16_t(readLe16(b + 14));
    format.extraSize = uint16_t(readLe16(b + 16));
    return format;
}

const char* mixerBufferProblem(const PcmFormat& format, uint32_t bytes) {
    if (format.formatTag != WAVE_FORMAT_PCM) {
        return "not PCM";
    }
    if (format.channels != 1 && format.channels != 2) {
        return "not 1 or 2 channels";
    }
    if (format.bitsPerSample != 8 && format.bitsPerSample != 16) {
        return "not 8 or 16 bits a sample";
    }
    if (format.blockAlign != format.channels * format.bitsPerSample / 8) {
        return "block alignment does not match channels and bits";
    }
    if (format.samplesPerSec < MIXER_FREQUENCY_MIN || format.samplesPerSec > MIXER_FREQUENCY_MAX) {
        return "rate out of range";
    }
    if (bytes < MIXER_BUFFER_MIN_BYTES || bytes > MIXER_BUFFER_MAX_BYTES) {
        return bytes < MIXER_BUFFER_MIN_BYTES ? "too few bytes of sound" : "too many bytes";
    }
    return nullptr;
}

MixerBuffer* mixerCreateBuffer(const PcmFormat& format, uint32_t bytes) {
    if (mixerBufferProblem(format, bytes) != nullptr) {
        return nullptr;
    }
    auto* buffer = new MixerBuffer;
    buffer->format = format;
    buffer->bytes = bytes;
    buffer->frames = bytes / format.blockAlign;
    buffer->data = new uint8_t[bytes + READ_PADDING];
    // Silence: 128 for unsigned 8-bit samples, 0 for signed 16-bit ones.
    std::memset(buffer->data, format.bitsPerSample == 8 ? 128 : 0, bytes + READ_PADDING);
    buffer->frequency = format.samplesPerSec;
    return buffer;
}

void mixerDestroyBuffer(MixerBuffer* buffer) {
    if (buffer == nullptr) {
        return;
    }
    delete[] buffer->data;
    delete buffer;
}

void mixerWriteBuffer(MixerBuffer* buffer, const uint8_t* data, uint32_t bytes) {
    std::memcpy(buffer->data, data, std::min(bytes, buffer->bytes));
}

void mixerPlay(MixerBuffer* buffer, bool looping) {
    buffer->looping = looping;
    if (!buffer->playing) {
        buffer->playing = true;
        link(buffer);
    }
}

void mixerStop(MixerBuffer* buffer) {
    if (buffer->playing) {
        buffer->playing = false;
        unlink(buffer);
    }
}

bool mixerIsPlaying(const MixerBuffer* buffer) {
    return buffer->playing;
}

void mixerSetPosition(MixerBuffer* buffer, uint32_t byteOffset) {
    const uint32_t frame = std::min(byteOffset / buffer->format.blockAlign, buffer->frames);
    buffer->position = uint64_t(frame) * ONE;
}

bool mixerSetVolume(MixerBuffer* buffer, int32_t hundredthsDb) {
    if (hundredthsDb < MIXER_VOLUME_MIN || hundredthsDb > MIXER_VOLUME_MAX) {
        return false;
    }
    buffer->volume = hundredthsDb;
    updateGains(buffer);
    return true;
}

bool mixerSetPan(MixerBuffer* buffer, int32_t hundredthsDb) {
    if (hundredthsDb < MIXER_PAN_MIN || hundredthsDb > MIXER_PAN_MAX) {
        return false;
    }
    buffer->pan = hundredthsDb;
    updateGains(buffer);
    return true;
}

bool mixerSetFrequency(MixerBuffer* buffer, int64_t samplesPerSec) {
    if (samplesPerSec < MIXER_FREQUENCY_MIN || samplesPerSec > MIXER_FREQUENCY_MAX) {
        return false;
    }
    buffer->frequency = samplesPerSec;
    buffer->stepRate = 0;
    return true;
}

void mixerSetGroup(MixerBuffer* buffer, MixerGroup group) {
    buffer->group = group;
}

void mixerSetGroupGains(float music, float effects) {
    // NaN fails both comparisons and becomes 0, as does anything below.
    const auto unit = [](float gain) { return gain > 0.0f ? std::min(gain, 1.0f) : 0.0f; };
    musicGroupGain = unit(music);
    effectsGroupGain = unit(effects);
}

void mixerSetOutputRate(int rate) {
    outputRate = rate;
}

int mixerOutputRate() {
    return outputRate;
}

void mixerRender(int16_t* stereoFrames, int frameCount) {
    // At full gains nothing is summed apart or scaled: the mix stays the one
    // it has always been, to the bit.
    const bool grouped = musicGroupGain != 1.0f || effectsGroupGain != 1.0f;
    while (frameCount > 0) {
        const int count = std::min(frameCount, BLOCK_FRAMES);
        std::fill(mixLeft, mixLeft + count, 0.0f);
        std::fill(mixRight, mixRight + count, 0.0f);
        if (grouped) {
            std::fill(effectsLeft, effectsLeft + count, 0.0f);
            std::fill(effectsRight, effectsRight + count, 0.0f);
        }
        if (outputRate > 0) {
            MixerBuffer* buffer = playingList;
            while (buffer != nullptr) {
                MixerBuffer* next = buffer->next;
                if (buffer->stepRate != outputRate) {
                    buffer->step = (uint64_t(buffer->frequency) << 32) / uint64_t(outputRate);
                    buffer->stepRate = outputRate;
                }
                const bool apart = grouped && buffer->group == MixerGroup::Effects;
                mixAny(*buffer, apart ? effectsLeft : mixLeft, apart ? effectsRight : mixRight,
                       count, buffer->step);
                if (!buffer->playing) {
                    unlink(buffer);  // played to its end
                }
                buffer = next;
            }
        }
        if (grouped) {
            scaleGroups(mixLeft, effectsLeft, count, musicGroupGain, effectsGroupGain);
            scaleGroups(mixRight, effectsRight, count, musicGroupGain, effectsGroupGain);
        }
        int i = 0;
#if defined(__x86_64__)
        if (HAS_AVX2) {
            i = toSamplesAvx2(mixLeft, mixRight, stereoFrames, count);
        }
#endif
        for (; i < count; ++i) {
            stereoFrames[2 * i] = toSample(mixLeft[i]);
            stereoFrames[2 * i + 1] = toSample(mixRight[i]);
        }
        stereoFrames += 2 * count;
        frameCount -= count;
    }
}
