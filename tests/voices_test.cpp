// The note voices: increments, the byte arithmetic and the envelope parts,
// checked against the literal per-sample rule; then the voices as the sound
// layer plays them, with their levels and the drum levels.
#include "music/voices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/platform.h"
#include "sound/sound.h"
#include "support/wave.h"

namespace {

TEST(NoteIncrement, BasesOverSixteenAndEightWithOctavesWrappingIn32Bits) {
    struct Case {
        int octave, note;
        uint32_t increment;
    };
    const Case cases[] = {
        {0, 0, 96},                                // 1551 / 16 truncated
        {0, 12, 193},                              // 1551 / 8, not twice 96
        {0, 9, 163},                               // 54.84 Hz
        {0, 21, 327},                              // 110.02 Hz
        {3, 9, 1308},                              // 440.08 Hz
        {4, 11, 2938},       {20, 23, 385089536},  // 2938 << 20 still fits
        {21, 23, 233308160},                       // 2938 << 21 wraps: 1866465280 / 8
        {31, 0, 134217728},                        // 1551 << 31 = 2^31 mod 2^32
        {32, 5, 0},          {255, 23, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(noteIncrement(c.note, octaveFactor(uint8_t(c.octave))), c.increment)
            << "octave " << c.octave << " note " << c.note;
    }
    for (int octave = 0; octave < 20; ++octave) {
        for (int k = 0; k < 12; ++k) {
            EXPECT_EQ(noteIncrement(k + 12, octaveFactor(uint8_t(octave))),
                      noteIncrement(k, octaveFactor(uint8_t(octave + 1))));
        }
    }
}

std::vector<uint8_t> render(const int8_t* waveform, const int8_t* envelope, uint32_t increment,
                            uint32_t noteLength) {
    ToneTable table;
    prepareToneTable(waveform, envelope, table);
    std::vector<uint8_t> out(noteLength);
    renderVoice(table, increment, noteLength, out.data());
    return out;
}

TEST(RenderVoice, BytesAreTheTruncatedProductAroundSilence) {
    struct Case {
        int w, e;
        uint8_t byte;
    };
    const Case cases[] = {
        {-128, -128, 0},                                // 128 + 128 = 256 wraps to 0
        {127, 127, 254}, {-128, 127, 1}, {-1, 1, 128},  // -1 / 128 truncates to 0, not -1
        {-100, 100, 50},                                // -78.125 truncates to -78
        {100, -100, 50}, {0, 127, 128},  {127, 0, 128},
    };
    for (const Case& c : cases) {
        std::vector<int8_t> waveform(256, int8_t(c.w));
        std::vector<int8_t> envelope(64, int8_t(c.e));
        const std::vector<uint8_t> out = render(waveform.data(), envelope.data(), 163, 100);
        EXPECT_EQ(out, std::vector<uint8_t>(100, c.byte)) << c.w << " x " << c.e;
    }

    // A silent envelope or waveform gives silence whatever the other holds.
    std::vector<int8_t> noise(256), zero(256, 0), loud(64, 127), quiet(64, 0);
    for (size_t n = 0; n < 256; ++n) {
        noise[n] = int8_t(n * 37);
    }
    EXPECT_EQ(render(noise.data(), quiet.data(), 1308, 500), std::vector<uint8_t>(500, 128));
    EXPECT_EQ(render(zero.data(), loud.data(), 1308, 500), std::vector<uint8_t>(500, 128));
}

TEST(RenderVoice, EnvelopePartsCoverTheNoteInSixtyFourths) {
    // With w = -128 the byte is 128 - e, so envelope[j] = j shows part j.
    std::vector<int8_t> waveform(256, -128), envelope(64);
    for (int j = 0; j < 64; ++j) {
        envelope[size_t(j)] = int8_t(j);
    }
    const std::vector<uint8_t> short64 = render(waveform.data(), envelope.data(), 96, 64);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(short64[size_t(i)], 128 - i) << i;
    }
    const std::vector<uint8_t> second = render(waveform.data(), envelope.data(), 96, 22050);
    std::vector<int> samplesOfPart(64, 0);
    for (uint32_t i = 0; i < 22050; ++i) {
        const int part = 128 - second[i];
        ASSERT_EQ(uint32_t(part), i * 64 / 22050) << i;
        ++samplesOfPart[size_t(part)];
    }
    for (int count : samplesOfPart) {
        EXPECT_TRUE(count == 344 || count == 345) << count;
    }
}

TEST(RenderVoice, MatchesTheSampleBySampleRule) {
    std::mt19937 random(7);
    std::vector<int8_t> waveform(256), envelope(64);
    for (int8_t& w : waveform) {
        w = int8_t(random());
    }
    for (int8_t& e : envelope) {
        e = int8_t(random());
    }
    for (uint32_t noteLength :
         {1u, 2u, 3u, 63u, 64u, 65u, 127u, 1000u, 1024u, 2047u, 22050u, 22051u}) {
        for (uint8_t octave : {0, 3, 7, 19, 21}) {
            for (int k : {0, 9, 12, 23}) {
                const uint32_t increment = noteIncrement(k, octaveFactor(octave));
                std::vector<uint8_t> expected(noteLength);
                uint32_t phase = 0;
                for (uint32_t i = 0; i < noteLength; ++i) {
                    const int w = waveform[(phase / 256) % 256];
                    const int e = envelope[(i * 64) / noteLength];
                    expected[i] = uint8_t((e * w) / 128 + 128);
                    phase += increment;
                }
                ASSERT_EQ(render(waveform.data(), envelope.data(), increment, noteLength), expected)
                    << "length " << noteLength << " octave " << int(octave) << " note " << k;
            }
        }
    }
}

// The voices through the sound layer, heard by rendering the mixer: a voice
// of 22050 samples a second at the 44100 output rate lands each byte exactly
// on every second output frame.
class VoicesTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platformSelectHeadless(HeadlessOptions{}));
        ASSERT_TRUE(initSound(nullptr));
        ASSERT_EQ(mixerOutputRate(), 44100);
        songHeader = SongHeader{};
        for (int c = 0; c < 3; ++c) {
            ChannelTone& tone = songHeader.tones[size_t(c)];
            tone.octave = uint8_t(2 + c);
            tone.noteLength = uint32_t(300 + 37 * c);
            tone.volume = 300;
            for (int n = 0; n < 256; ++n) {
                tone.waveform[size_t(n)] = int8_t(n * (c + 3));
            }
            for (int j = 0; j < 64; ++j) {
                tone.envelope[size_t(j)] = int8_t(127 - j * (c + 1));
            }
        }
        songHeader.drumVolume = 300;
    }
    void TearDown() override { releaseSound(); }

    // Left and right output of the slot alone, played from its start.
    static std::vector<int16_t> hear(int32_t slot, int frames) {
        playSound(slot, SOUND_RESTART);
        std::vector<int16_t> out(size_t(2 * frames));
        mixerRender(out.data(), frames);
        playSound(slot, SOUND_STOP);
        return out;
    }

    // A drum slot filled with a constant sample at the output rate.
    static void fillConstant(int32_t slot) {
        const PcmFormat format = monoFormat8(44100);
        const std::vector<uint8_t> bytes(400, 200);
        ASSERT_TRUE(createSoundBuffer(slot, format, uint32_t(bytes.size())));
        ASSERT_TRUE(writeSoundBuffer(slot, bytes.data(), uint32_t(bytes.size())));
    }
    static double level(int32_t slot, int side) { return hear(slot, 64)[size_t(2 * 32 + side)]; }
};

TEST_F(VoicesTest, EveryVoiceHoldsItsNoteInItsSlot) {
    buildNoteVoices();
    for (int c = 0; c < 3; ++c) {
        const ChannelTone& tone = songHeader.tones[size_t(c)];
        for (int k = 0; k < 24; ++k) {
            const int32_t slot = VOICE_SLOT_BASE + 24 * c + k;
            const std::vector<uint8_t> expected =
                render(tone.waveform.data(), tone.envelope.data(),
                       noteIncrement(k, octaveFactor(tone.octave)), tone.noteLength);
            const std::vector<int16_t> out = hear(slot, int(2 * tone.noteLength));
            for (uint32_t i = 0; i < tone.noteLength; ++i) {
                ASSERT_EQ(out[4 * i], (expected[i] - 128) * 256) << slot << " " << i;
                ASSERT_EQ(out[4 * i + 1], out[4 * i]) << "centre pan";
            }
        }
    }
}

TEST_F(VoicesTest, VoiceAndDrumLevels) {
    for (int32_t k = 0; k < 24; ++k) {
        fillConstant(DRUM_SLOT_BASE + k);
        setSoundPan(DRUM_SLOT_BASE + k, 96);
    }
    songHeader.tones[1].volume = 210;
    buildNoteVoices();
    const double dB720 = std::pow(10.0, -720 / 2000.0);
    // Channel 1 at level 210: its first voice starts with the same bytes as a
    // level-300 copy of it would, 7.2 dB down.
    {
        const ChannelTone& tone = songHeader.tones[1];
        const std::vector<uint8_t> bytes =
            render(tone.waveform.data(), tone.envelope.data(),
                   noteIncrement(5, octaveFactor(tone.octave)), tone.noteLength);
        const std::vector<int16_t> out = hear(424 + 5, 200);
        for (int i = 10; i < 100; ++i) {
            EXPECT_NEAR(out[size_t(4 * i)], (bytes[size_t(i)] - 128) * 256 * dB720, 1.0) << i;
        }
    }
    // Drums: even slots at the song's level, odd ones at 70 % of the level
    // number, all at centre pan.
    for (int32_t k = 0; k < 24; k += 2) {
        EXPECT_NEAR(level(DRUM_SLOT_BASE + k, 0), 72 * 256, 1.0) << k;
        EXPECT_NEAR(level(DRUM_SLOT_BASE + k, 1), 72 * 256, 1.0) << k;
        EXPECT_NEAR(level(DRUM_SLOT_BASE + k + 1, 0), 72 * 256 * dB720, 1.0) << k;
        EXPECT_NEAR(level(DRUM_SLOT_BASE + k + 1, 1), 72 * 256 * dB720, 1.0) << k;
    }
    // Level 99: the twins get 69, which is 240 hundredths of a decibel less
    // (0.759 of the amplitude, not 0.7).
    songHeader.drumVolume = 99;
    buildNoteVoices();
    EXPECT_NEAR(level(DRUM_SLOT_BASE + 1, 0) / level(DRUM_SLOT_BASE, 0),
                std::pow(10.0, -240 / 2000.0), 0.002);
}

TEST_F(VoicesTest, RebuildingStopsASoundingNote) {
    buildNoteVoices();
    playSound(VOICE_SLOT_BASE + 3, SOUND_RESTART);
    std::vector<int16_t> out(2 * 40);
    mixerRender(out.data(), 40);
    ASSERT_NE(std::count(out.begin(), out.end(), 0), long(out.size()));
    buildNoteVoices();
    mixerRender(out.data(), 40);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), long(out.size()));
}

TEST_F(VoicesTest, AChannelWhoseVoicesCannotBeMadeIsSilentAndTheOthersPlay) {
    songHeader.tones[1].noteLength = 0;  // the device refuses empty buffers
    buildNoteVoices();
    for (int k = 0; k < 24; ++k) {
        EXPECT_NE(soundBuffers[400 + k], nullptr);
        EXPECT_EQ(soundBuffers[424 + k], nullptr);
        EXPECT_NE(soundBuffers[448 + k], nullptr);
    }

    // A creation that fails part-way keeps the voices made before it, silent.
    for (int k = 0; k < 24; ++k) {
        releaseSoundSlot(400 + k);
    }
    const ChannelTone& tone = songHeader.tones[0];
    const PcmFormat format = monoFormat8(22050);
    ASSERT_TRUE(createSoundBuffer(410, format, 16));
    EXPECT_FALSE(synthesizeChannel(tone.waveform.data(), tone.envelope.data(), 4, 300, 400));
    for (int k = 0; k < 10; ++k) {
        ASSERT_NE(soundBuffers[400 + k], nullptr);
        const std::vector<int16_t> out = hear(400 + k, 100);
        EXPECT_EQ(std::count(out.begin(), out.end(), 0), long(out.size())) << k;
    }
    for (int k = 11; k < 24; ++k) {
        EXPECT_EQ(soundBuffers[400 + k], nullptr);
    }
}

}  // namespace
