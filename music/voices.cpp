#include "music/voices.h"

#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/cpu.h"
#include "sound/sound.h"

const std::array<int32_t, 12> PITCH_STEPS = {1551, 1652, 1747, 1848, 1955, 2074,
                                             2205, 2324, 2461, 2616, 2770, 2938};

uint32_t octaveFactor(uint8_t octave) {
    return octave < 32 ? uint32_t(1) << octave : 0;
}

uint32_t noteIncrement(int note, uint32_t factor) {
    if (note < 12) {
        return uint32_t(PITCH_STEPS[size_t(note)]) * factor / 16;
    }
    return uint32_t(PITCH_STEPS[size_t(note - 12)]) * factor / 8;
}

void prepareToneTable(const int8_t* waveform, const int8_t* envelope, ToneTable& table) {
    for (int part = 0; part < ENVELOPE_SIZE; ++part) {
        const int e = envelope[part];
        for (int n = 0; n < WAVEFORM_SIZE; ++n) {
            table.level[part][n] = uint8_t((e * waveform[n]) / 128 + 128);
        }
    }
}

namespace {

// Bytes [from, to) of one envelope part; returns the phase after them.
uint32_t renderPart(const uint8_t* level, uint32_t high, uint32_t step, uint8_t* out, uint32_t from,
                    uint32_t to) {
    uint32_t i = from;
    for (; i + 4 <= to; i += 4) {
        out[i] = level[high >> 24];
        out[i + 1] = level[(high + step) >> 24];
        out[i + 2] = level[(high + 2 * step) >> 24];
        out[i + 3] = level[(high + 3 * step) >> 24];
        high += 4 * step;
    }
    for (; i < to; ++i) {
        out[i] = level[high >> 24];
        high += step;
    }
    return high;
}

#if defined(__x86_64__)
const bool HAS_SSE41 = cpuHasSse41();

// Looks up bytes K to 7 of two groups of eight, a and b the phases of byte
// K of each, and puts each byte straight into its place in a vector.
template <int K>
__attribute__((target("sse4.1"), always_inline)) inline void fillPair(
    __m128i& first, __m128i& second, const uint8_t* level, uint32_t a, uint32_t b, uint32_t step) {
    first = _mm_insert_epi8(first, level[a >> 24], K);
    second = _mm_insert_epi8(second, level[b >> 24], K);
    if constexpr (K < 7) {
        fillPair<K + 1>(first, second, level, a + step, b + step, step);
    }
}

// The same bytes sixteen at a time, filled as two groups of eight side by
// side (two independent chains), so a group costs one store, not sixteen.
__attribute__((target("sse4.1"))) uint32_t renderPartSse41(const uint8_t* level, uint32_t high,
                                                           uint32_t step, uint8_t* out,
                                                           uint32_t from, uint32_t to) {
    uint32_t i = from;
    for (; i + 16 <= to; i += 16) {
        const uint32_t b = high + 8 * step;
        __m128i first = _mm_cvtsi32_si128(level[high >> 24]);
        __m128i second = _mm_cvtsi32_si128(level[b >> 24]);
        fillPair<1>(first, second, level, high + step, b + step, step);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi64(first, second));
        high += 16 * step;
    }
    return renderPart(level, high, step, out, i, to);
}
#endif

}  // namespace

void renderVoice(const ToneTable& table, uint32_t increment, uint32_t noteLength, uint8_t* out) {
    if (noteLength > (uint32_t(1) << 26)) {
        // i x 64 wraps in 32 bits here; keep the literal part index.
        uint32_t phase = 0;
        for (uint32_t i = 0; i < noteLength; ++i) {
            out[i] = table.level[(i * 64) / noteLength][(phase >> 8) & 255];
            phase += increment;
        }
        return;
    }
    // Envelope part j covers the samples i with i x 64 / noteLength = j, that
    // is from ceil(j x noteLength / 64) on. Only phase mod 65536 picks the
    // waveform sample, so the loop keeps it in the top 16 bits, where the
    // sample number is simply the top byte.
    uint32_t high = 0;
    const uint32_t step = increment << 16;
    uint32_t start = 0;
    for (uint32_t part = 0; part < ENVELOPE_SIZE; ++part) {
        const uint32_t end = uint32_t((uint64_t(part + 1) * noteLength + 63) / 64);
#if defined(__x86_64__)
        if (HAS_SSE41) {
            high = renderPartSse41(table.level[part], high, step, out, start, end);
            start = end;
            continue;
        }
#endif
        high = renderPart(table.level[part], high, step, out, start, end);
        start = end;
    }
}

namespace {

// Every voice: 8-bit unsigned mono at 22050 samples a second.
const PcmFormat VOICE_FORMAT = {WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};

}  // namespace

bool synthesizeChannel(const int8_t* waveform, const int8_t* envelope, uint32_t factor,
                       uint32_t noteLength, int firstSlot) {
    for (int k = 0; k < NOTES_PER_CHANNEL; ++k) {
        if (!createSoundBuffer(firstSlot + k, VOICE_FORMAT, noteLength)) {
            return false;
        }
    }
    ToneTable table;
    prepareToneTable(waveform, envelope, table);
    std::vector<uint8_t> scratch(noteLength);
    for (int k = 0; k < NOTES_PER_CHANNEL; ++k) {
        renderVoice(table, noteIncrement(k, factor), noteLength, scratch.data());
        if (!writeSoundBuffer(firstSlot + k, scratch.data(), noteLength)) {
            return false;
        }
    }
    return true;
}

void buildNoteVoices() {
    for (int c = 0; c < TONE_CHANNEL_COUNT; ++c) {
        const ChannelTone& tone = songHeader.tones[size_t(c)];
        const int first = VOICE_SLOT_BASE + VOICES_PER_CHANNEL * c;
        for (int k = 0; k < VOICES_PER_CHANNEL; ++k) {
            releaseSoundSlot(first + k);
        }
        synthesizeChannel(tone.waveform.data(), tone.envelope.data(), octaveFactor(tone.octave),
                          tone.noteLength, first);
        for (int k = 0; k < VOICES_PER_CHANNEL; ++k) {
            setSoundVolume(first + k, tone.volume);
            setSoundPan(first + k, PAN_CENTRE);
        }
    }
    const int32_t drumVolume = songHeader.drumVolume;
    for (int k = 0; k < VOICES_PER_CHANNEL; k += 2) {
        setSoundPan(DRUM_SLOT_BASE + k, PAN_CENTRE);
        setSoundPan(DRUM_SLOT_BASE + k + 1, PAN_CENTRE);
        setSoundVolume(DRUM_SLOT_BASE + k, drumVolume);
        // Of the level number, not of the amplitude; the product is taken in
        // 64 bits so that no level overflows.
        setSoundVolume(DRUM_SLOT_BASE + k + 1, int32_t(int64_t(drumVolume) * 70 / 100));
    }
}
