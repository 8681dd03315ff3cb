// The mixer's cost: one second of 44100 Hz stereo output with 96 voices
// sounding (72 resampled 16-bit note voices, 24 8-bit drum voices, all at
// 22050 samples/s, panned and attenuated), rendered in 512-frame pulls as
// the audio thread makes them. Beside it the floor: a plain sum of the same
// number of samples with no resampling or gain. Time per iteration is the
// cost per second of sound (10 ms = 1 % of one core). The game's voices are
// mixed again at a player's volume below 100 %, where the music and the
// effects are summed apart and scaled, beside the same mix at 100 %.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/bytes.h"
#include "platform/mixer.h"
#include "support/wave.h"

namespace {

constexpr int OUTPUT_RATE = 44100;
constexpr int PULL_FRAMES = 512;
constexpr int NOTE_VOICES = 72;
constexpr int DRUM_VOICES = 24;
constexpr int VOICES = NOTE_VOICES + DRUM_VOICES;
constexpr int SOURCE_RATE = 22050;

// A second of a sine (notes) or of noise-like bytes (drums).
std::vector<uint8_t> voiceBytes(int voice, uint16_t bits) {
    std::vector<uint8_t> bytes;
    uint32_t seed = 1u + uint32_t(voice);
    for (int i = 0; i < SOURCE_RATE; ++i) {
        if (bits == 16) {
            const auto v = int16_t(8000 * std::sin(i * (0.01 + voice * 0.002)));
            appendLe16(bytes, uint16_t(v));
        } else {
            seed = seed * 1664525u + 1013904223u;
            bytes.push_back(uint8_t(96 + (seed >> 27)));
        }
    }
    return bytes;
}

// gameVoices: every voice as the game's are (its note voices and drums are
// 8-bit mono at 22050 samples a second, played at their own rate); else 72
// of them 16-bit at the rates of different notes. Every eighth voice is an
// effect; the player's gains are those of the volume given, in percent.
void mixNinetySixVoices(benchmark::State& state, bool gameVoices, int volume = 100) {
    mixerSetOutputRate(OUTPUT_RATE);
    const float gain = float(std::pow(volume / 100.0, 3));
    mixerSetGroupGains(gain, gain);
    std::vector<MixerBuffer*> voices;
    for (int v = 0; v < VOICES; ++v) {
        const bool note = !gameVoices && v < NOTE_VOICES;
        const uint16_t bits = note ? 16 : 8;
        const std::vector<uint8_t> bytes = voiceBytes(v, bits);
        MixerBuffer* buffer =
            mixerCreateBuffer(pcmFormat(1, bits, SOURCE_RATE), uint32_t(bytes.size()));
        mixerWriteBuffer(buffer, bytes.data(), uint32_t(bytes.size()));
        mixerSetVolume(buffer, -(v % 12) * 100);
        mixerSetPan(buffer, (v % 7 - 3) * 500);
        if (note) {
            mixerSetFrequency(buffer, 11000 + v * 613);  // rates of different notes
        }
        if (v % 8 == 7) {
            mixerSetGroup(buffer, MixerGroup::Effects);
        }
        mixerPlay(buffer, true);
        voices.push_back(buffer);
    }
    std::vector<int16_t> out(2 * PULL_FRAMES);
    for (auto _ : state) {
        for (int done = 0; done < OUTPUT_RATE; done += PULL_FRAMES) {
            mixerRender(out.data(), std::min(PULL_FRAMES, OUTPUT_RATE - done));
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(VOICES) * OUTPUT_RATE);
    for (MixerBuffer* buffer : voices) {
        mixerStop(buffer);
        mixerDestroyBuffer(buffer);
    }
    mixerSetGroupGains(1.0f, 1.0f);
}

void BM_MixNinetySixVoices(benchmark::State& state) {
    mixNinetySixVoices(state, false);
}
BENCHMARK(BM_MixNinetySixVoices)->Unit(benchmark::kMillisecond);

void BM_MixNinetySixGameVoices(benchmark::State& state) {
    mixNinetySixVoices(state, true);
}
BENCHMARK(BM_MixNinetySixGameVoices)->Unit(benchmark::kMillisecond);

void BM_MixNinetySixGameVoicesAtVolume70(benchmark::State& state) {
    mixNinetySixVoices(state, true, 70);
}
BENCHMARK(BM_MixNinetySixGameVoicesAtVolume70)->Unit(benchmark::kMillisecond);

// The same number of samples, already 16-bit at the output rate, summed
// into a stereo accumulator and clipped: what no mixer can beat.
void BM_PlainSumFloor(benchmark::State& state) {
    std::vector<std::vector<int16_t>> voices;
    for (int v = 0; v < VOICES; ++v) {
        const std::vector<uint8_t> bytes = voiceBytes(v, 16);
        std::vector<int16_t> samples(2 * OUTPUT_RATE);
        for (size_t i = 0; i < samples.size(); ++i) {
            const size_t at = 2 * (i % SOURCE_RATE);
            samples[i] = int16_t(readLe16(bytes.data() + at));
        }
        voices.push_back(std::move(samples));
    }
    std::vector<int32_t> sum(2 * PULL_FRAMES);
    std::vector<int16_t> out(2 * PULL_FRAMES);
    for (auto _ : state) {
        for (int done = 0; done < OUTPUT_RATE; done += PULL_FRAMES) {
            const int frames = std::min(PULL_FRAMES, OUTPUT_RATE - done);
            std::fill(sum.begin(), sum.end(), 0);
            for (const std::vector<int16_t>& voice : voices) {
                const int16_t* in = voice.data() + 2 * done;
                for (int i = 0; i < 2 * frames; ++i) {
                    sum[size_t(i)] += in[i];
                }
            }
            for (int i = 0; i < 2 * frames; ++i) {
                out[size_t(i)] = int16_t(std::clamp(sum[size_t(i)], -32768, 32767));
            }
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(VOICES) * OUTPUT_RATE);
}
BENCHMARK(BM_PlainSumFloor)->Unit(benchmark::kMillisecond);

}  // namespace
