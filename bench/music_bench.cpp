// Building a song's 72 note voices (three channels of one-second notes)
// beside a plain loop of the same arithmetic and the floor: a plain loop
// writing the same number of bytes.
#include <benchmark/benchmark.h>

#include <vector>

#include "music/song.h"
#include "music/voices.h"
#include "platform/platform.h"
#include "sound/sound.h"

namespace {

constexpr uint32_t NOTE_LENGTH = 22050;
constexpr size_t VOICE_BYTES = size_t(3 * NOTES_PER_CHANNEL) * NOTE_LENGTH;

void setUpSong() {
    for (int c = 0; c < TONE_CHANNEL_COUNT; ++c) {
        ChannelTone& tone = songHeader.tones[size_t(c)];
        tone.octave = uint8_t(1 + c);
        tone.noteLength = NOTE_LENGTH;
        tone.volume = 300;
        for (int n = 0; n < WAVEFORM_SIZE; ++n) {
            tone.waveform[size_t(n)] = int8_t(n < 128 ? 100 - n : n - 156);
        }
        for (int j = 0; j < ENVELOPE_SIZE; ++j) {
            tone.envelope[size_t(j)] = int8_t(127 - 2 * j);
        }
    }
    songHeader.drumVolume = 300;
}

void BM_BuildNoteVoices(benchmark::State& state) {
    platformSelectHeadless(HeadlessOptions{});
    initSound(nullptr);
    setUpSong();
    for (auto _ : state) {
        buildNoteVoices();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(VOICE_BYTES));
    releaseSound();
}
BENCHMARK(BM_BuildNoteVoices)->Unit(benchmark::kMillisecond);

// The synthesis alone, into memory, without the sound buffers.
void BM_RenderVoicesOnly(benchmark::State& state) {
    setUpSong();
    std::vector<uint8_t> out(VOICE_BYTES);
    ToneTable table;
    for (auto _ : state) {
        uint8_t* p = out.data();
        for (const ChannelTone& tone : songHeader.tones) {
            prepareToneTable(tone.waveform.data(), tone.envelope.data(), table);
            for (int k = 0; k < NOTES_PER_CHANNEL; ++k, p += NOTE_LENGTH) {
                renderVoice(table, noteIncrement(k, octaveFactor(tone.octave)), NOTE_LENGTH, p);
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(VOICE_BYTES));
}
BENCHMARK(BM_RenderVoicesOnly)->Unit(benchmark::kMillisecond);

// The same voices by a plain loop of the same arithmetic, sample by sample:
// the waveform at the phase's second byte, the envelope part by a division,
// the product scaled around silence.
void BM_PlainVoiceArithmetic(benchmark::State& state) {
    setUpSong();
    std::vector<uint8_t> out(VOICE_BYTES);
    for (auto _ : state) {
        uint8_t* p = out.data();
        for (const ChannelTone& tone : songHeader.tones) {
            for (int k = 0; k < NOTES_PER_CHANNEL; ++k, p += NOTE_LENGTH) {
                const uint32_t increment = noteIncrement(k, octaveFactor(tone.octave));
                uint32_t phase = 0;
                for (uint32_t i = 0; i < NOTE_LENGTH; ++i) {
                    const int w = tone.waveform[(phase / 256) % 256];
                    const int e = tone.envelope[(i * 64) / NOTE_LENGTH];
                    p[i] = uint8_t((e * w) / 128 + 128);
                    phase += increment;
                }
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(VOICE_BYTES));
}
BENCHMARK(BM_PlainVoiceArithmetic)->Unit(benchmark::kMillisecond);

// The floor: the same number of bytes written by a plain loop.
void BM_PlainByteLoop(benchmark::State& state) {
    std::vector<uint8_t> out(VOICE_BYTES);
    for (auto _ : state) {
        uint8_t* p = out.data();
        for (size_t i = 0; i < VOICE_BYTES; ++i) {
            p[i] = uint8_t(i);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(VOICE_BYTES));
}
BENCHMARK(BM_PlainByteLoop)->Unit(benchmark::kMillisecond);

}  // namespace
