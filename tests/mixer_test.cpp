// The mixer on its own, rendered into memory: sample formats, resampling,
// buffers ending in the middle of a mix, clipping, refused formats.
#include "platform/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/bytes.h"
#include "support/wave.h"

namespace {

constexpr int RATE = 48000;

class MixerTest : public testing::Test {
protected:
    void SetUp() override {
        mixerSetOutputRate(RATE);
        mixerSetGroupGains(1.0f, 1.0f);
    }
    void TearDown() override {
        mixerSetGroupGains(1.0f, 1.0f);
        for (MixerBuffer* buffer : buffers) {
            mixerStop(buffer);
            mixerDestroyBuffer(buffer);
        }
    }
    MixerBuffer* make(const PcmFormat& format, const std::vector<uint8_t>& bytes) {
        MixerBuffer* buffer = mixerCreateBuffer(format, uint32_t(bytes.size()));
        EXPECT_NE(buffer, nullptr);
        if (buffer != nullptr) {
            mixerWriteBuffer(buffer, bytes.data(), uint32_t(bytes.size()));
            buffers.push_back(buffer);
        }
        return buffer;
    }
    // frames output frames, pulled pull frames at a time as a device does.
    static std::vector<int16_t> render(int frames, int pull = 1 << 30) {
        std::vector<int16_t> out(size_t(2 * frames));
        for (int done = 0; done < frames; done += pull) {
            mixerRender(out.data() + 2 * done, std::min(pull, frames - done));
        }
        return out;
    }
    std::vector<MixerBuffer*> buffers;
};

std::vector<uint8_t> samples16(const std::vector<int16_t>& values) {
    std::vector<uint8_t> bytes;
    for (int16_t v : values) {
        appendLe16(bytes, uint16_t(v));
    }
    return bytes;
}

TEST_F(MixerTest, EachFormatReachesTheRightChannels) {
    struct Case {
        PcmFormat format;
        std::vector<uint8_t> bytes;
        std::vector<int16_t> expected;  // two output frames, then the end
    };
    const Case cases[] = {
        {pcmFormat(1, 8, RATE), {0, 255, 0, 255}, {-32768, -32768, 32512, 32512}},
        {pcmFormat(2, 8, RATE), {0, 192, 160, 128}, {-32768, 16384, 8192, 0}},
        {pcmFormat(1, 16, RATE), samples16({-1234, 32767}), {-1234, -1234, 32767, 32767}},
        {pcmFormat(2, 16, RATE), samples16({1000, -2000, -3000, 4000}), {1000, -2000, -3000, 4000}},
    };
    for (const Case& c : cases) {
        MixerBuffer* buffer = make(c.format, c.bytes);
        ASSERT_NE(buffer, nullptr);
        mixerPlay(buffer, false);
        const int frames = int(c.bytes.size()) / c.format.blockAlign;
        std::vector<int16_t> out = render(frames + 1);
        EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 4), c.expected)
            << c.format.channels << " channels, " << c.format.bitsPerSample << " bits";
        EXPECT_EQ(out[size_t(2 * frames)], 0);
        EXPECT_FALSE(mixerIsPlaying(buffer));
    }
}

TEST_F(MixerTest, SlowerRatesAreInterpolatedBetweenSamples) {
    MixerBuffer* buffer = make(pcmFormat(1, 16, RATE / 2), samples16({0, 1000, 3000, -1000}));
    mixerPlay(buffer, true);
    const std::vector<int16_t> out = render(10);
    // Half the output rate: every second frame lies halfway; the last sample
    // leads back into the first one when looping.
    const int16_t expected[] = {0, 500, 1000, 2000, 3000, 1000, -1000, -500, 0, 500};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(out[2 * i], expected[i]) << "frame " << i;
    }
}

// One buffer mixed sample by sample: linear interpolation between sample
// frames at a 32.32 fixed-point position, the last frame leading into the
// first when looping and held otherwise, gains in float, the player's gain
// of its group, then clipped and rounded.
std::vector<int16_t> plainMix(const PcmFormat& format, const std::vector<uint8_t>& bytes,
                              int64_t frequency, bool looping, float leftGain, float rightGain,
                              int outputFrames, float groupGain = 1.0f) {
    const int channels = format.channels;
    const uint32_t frames = uint32_t(bytes.size()) / format.blockAlign;
    auto sample = [&](uint32_t frame, int channel) {
        const size_t at =
            size_t(frame) * format.blockAlign + size_t(channel * format.bitsPerSample / 8);
        if (format.bitsPerSample == 8) {
            return float(int(bytes[at]) - 128) * 256.0f;
        }
        return float(int16_t(uint16_t(bytes[at] | bytes[at + 1] << 8)));
    };
    const uint64_t one = uint64_t(1) << 32;
    const uint64_t step = (uint64_t(frequency) << 32) / uint64_t(RATE);
    const uint64_t end = uint64_t(frames) * one;
    uint64_t position = 0;
    std::vector<int16_t> out(size_t(2 * outputFrames), 0);
    for (int i = 0; i < outputFrames; ++i) {
        if (position >= end) {
            if (!looping) {
                break;
            }
            position %= end;
        }
        const uint32_t index = uint32_t(position >> 32);
        const uint32_t next = index + 1 < frames ? index + 1 : looping ? 0 : frames - 1;
        const float fraction = float(uint32_t(position)) * (1.0f / 4294967296.0f);
        for (int side = 0; side < 2; ++side) {
            const int channel = channels == 2 ? side : 0;
            const float s0 = sample(index, channel);
            const float s1 = sample(next, channel);
            const float value =
                (s0 + (s1 - s0) * fraction) * (side == 0 ? leftGain : rightGain) * groupGain;
            out[size_t(2 * i + side)] =
                int16_t(std::lrintf(std::clamp(value, -32768.0f, 32767.0f)));
        }
        position += step;
    }
    return out;
}

// Long buffers, where the mixer works eight frames at a time, at rates
// below, at and above the output's (up to four sample frames per output
// frame; half of it, where each sample frame gives two output frames), once
// and looping, at full level and attenuated and panned, in pulls of a
// headless frame (735), of the audio thread (512), of one frame and whole.
TEST_F(MixerTest, LongMixesMatchThePlainSampleBySampleMix) {
    std::mt19937 random(5);
    const float attenuated = float(std::pow(10.0, -600 / 2000.0));
    const float panned = attenuated * float(std::pow(10.0, -350 / 2000.0));
    for (uint16_t channels : {1, 2}) {
        for (uint16_t bits : {8, 16}) {
            for (int64_t frequency :
                 {11025, 22050, RATE / 2, 47999, 48000, 61000, 100000, 200000}) {
                for (bool looping : {false, true}) {
                    for (bool level : {false, true}) {
                        for (int pull : {735, 512, 1, 3001}) {
                            const PcmFormat format = pcmFormat(channels, bits, 22050);
                            std::vector<uint8_t> bytes(size_t(format.blockAlign) *
                                                       (500 + random() % 400));
                            for (uint8_t& b : bytes) {
                                b = uint8_t(random());
                            }
                            MixerBuffer* buffer = make(format, bytes);
                            ASSERT_NE(buffer, nullptr);
                            ASSERT_TRUE(mixerSetFrequency(buffer, frequency));
                            if (level) {
                                ASSERT_TRUE(mixerSetVolume(buffer, -600));
                                ASSERT_TRUE(mixerSetPan(buffer, 350));
                            }
                            mixerPlay(buffer, looping);
                            // Pulls end blocks anywhere, not only on eight-frame
                            // groups.
                            const int frames = 3001;
                            const std::vector<int16_t> expected =
                                plainMix(format, bytes, frequency, looping, level ? panned : 1.0f,
                                         level ? attenuated : 1.0f, frames);
                            ASSERT_EQ(render(frames, pull), expected)
                                << channels << " channels, " << bits << " bits, " << frequency
                                << " Hz, " << (looping ? "looping" : "once")
                                << (level ? ", attenuated and panned" : "") << ", pulls of "
                                << pull;
                            mixerStop(buffer);
                        }
                    }
                }
            }
        }
    }
}

// A fixed scene of the game's kind at 44100 frames a second: many buffers
// of every format, most at half the output rate (the game's 22050), some
// at other rates, started, stopped, moved and retuned between pulls of
// uneven lengths. Its bytes hash to what the first mixer (sample by sample
// and eight frames at a time alike) made of it, so any faster path must
// give the same bytes in the same order of sums.
TEST_F(MixerTest, AFixedSceneMixesToTheSameBytesAsEver) {
    mixerSetOutputRate(44100);
    std::mt19937 random(11);
    struct Voice {
        uint16_t channels;
        uint16_t bits;
        int64_t frequency;  // 0: its own 22050
        bool looping;
    };
    const Voice voices[] = {
        {1, 8, 0, true},       {1, 8, 0, false},    {1, 16, 0, true},     {1, 16, 0, false},
        {2, 8, 0, true},       {2, 16, 0, false},   {1, 16, 11000, true}, {1, 16, 30713, true},
        {1, 16, 54526, false}, {1, 8, 44100, true}, {2, 16, 22051, true}, {1, 8, 100000, true},
        {1, 8, 0, true},       {1, 16, 0, true},    {2, 8, 16000, false}, {1, 8, 0, false},
    };
    std::vector<MixerBuffer*> scene;
    for (const Voice& v : voices) {
        const PcmFormat format = pcmFormat(v.channels, v.bits, 22050);
        std::vector<uint8_t> bytes(size_t(format.blockAlign) * (700 + random() % 3000));
        for (uint8_t& b : bytes) {
            b = uint8_t(random());
        }
        MixerBuffer* buffer = make(format, bytes);
        ASSERT_NE(buffer, nullptr);
        if (v.frequency != 0) {
            ASSERT_TRUE(mixerSetFrequency(buffer, v.frequency));
        }
        ASSERT_TRUE(mixerSetVolume(buffer, -int32_t(random() % 1200)));
        ASSERT_TRUE(mixerSetPan(buffer, int32_t(random() % 2001) - 1000));
        scene.push_back(buffer);
    }
    const int pulls[] = {735, 512, 1, 3001, 7, 256, 255, 257, 3, 1000};
    std::vector<int16_t> out;
    for (int round = 0; round < 40; ++round) {
        // Between pulls: a few buffers start, stop, move or change rate.
        for (int change = 0; change < 3; ++change) {
            const size_t which = random() % scene.size();
            MixerBuffer* buffer = scene[which];
            switch (random() % 6) {
                case 0:
                case 1:
                    mixerPlay(buffer, voices[which].looping);
                    break;
                case 2:
                    mixerStop(buffer);
                    break;
                case 3:
                    mixerSetPosition(buffer, uint32_t(random() % 4000));
                    break;
                case 4:
                    // Off the half rate for a while: the position keeps a
                    // fraction that is neither whole nor a half.
                    mixerSetFrequency(buffer, 22050 + int64_t(random() % 3) - 1);
                    break;
                default:
                    mixerSetFrequency(
                        buffer, voices[which].frequency != 0 ? voices[which].frequency : 22050);
                    break;
            }
        }
        const int frames = pulls[round % std::size(pulls)];
        const size_t at = out.size();
        out.resize(at + size_t(2 * frames));
        mixerRender(out.data() + at, frames);
    }
    // FNV-1a over the little-endian bytes of every sample.
    uint64_t hash = 14695981039346656037u;
    for (int16_t sample : out) {
        for (int shift : {0, 8}) {
            hash = (hash ^ ((uint16_t(sample) >> shift) & 0xFF)) * 1099511628211u;
        }
    }
    const auto silent = std::count(out.begin(), out.end(), int16_t(0));
    EXPECT_LT(silent, std::ssize(out) / 10) << "the scene should sound most of the time";
    EXPECT_EQ(out.size(), size_t(2 * 4 * (735 + 512 + 1 + 3001 + 7 + 256 + 255 + 257 + 3 + 1000)));
    EXPECT_EQ(hash, 10404069628844711825u);
}

TEST_F(MixerTest, FasterRatesSkipSamples) {
    MixerBuffer* buffer = make(pcmFormat(1, 16, RATE), samples16({1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_TRUE(mixerSetFrequency(buffer, 2 * RATE));
    mixerPlay(buffer, false);
    const std::vector<int16_t> out = render(5);
    EXPECT_EQ(out, (std::vector<int16_t>{1, 1, 3, 3, 5, 5, 7, 7, 0, 0}));
}

TEST_F(MixerTest, BuffersEndingInTheMiddleOfABlockLeaveTheOthersPlaying) {
    std::vector<MixerBuffer*> three;
    for (int length : {10, 300, 700}) {
        three.push_back(make(pcmFormat(1, 16, RATE),
                             samples16(std::vector<int16_t>(size_t(length), int16_t(length)))));
        mixerPlay(three.back(), false);
    }
    const std::vector<int16_t> out = render(800);
    for (int i = 0; i < 800; ++i) {
        const int expected = (i < 10 ? 10 : 0) + (i < 300 ? 300 : 0) + (i < 700 ? 700 : 0);
        ASSERT_EQ(out[2 * i], expected) << "frame " << i;
    }
    // All three have ended and may play again.
    mixerPlay(three[1], false);
    EXPECT_EQ(render(1)[0], 300);
}

TEST_F(MixerTest, LoudSumsClipInsteadOfWrapping) {
    for (int i = 0; i < 2; ++i) {
        mixerPlay(make(pcmFormat(1, 16, RATE), samples16({30000, -30000})), false);
    }
    EXPECT_EQ(render(2), (std::vector<int16_t>{32767, 32767, -32768, -32768}));
}

TEST_F(MixerTest, ATrailingPartialFrameIsNeverPlayed) {
    std::vector<uint8_t> bytes = samples16({100, 200});
    bytes.push_back(0x7F);
    MixerBuffer* buffer = make(pcmFormat(1, 16, RATE), bytes);
    mixerSetPosition(buffer, 3);  // inside the second frame: its start
    mixerPlay(buffer, false);
    EXPECT_EQ(render(2), (std::vector<int16_t>{200, 200, 0, 0}));
}

TEST_F(MixerTest, TheDeviceRefusesFormatsAndSizesThatMakeNoSense) {
    struct Case {
        const char* what;
        PcmFormat format;
        uint32_t bytes;
    };
    auto with = [](PcmFormat f, auto change) {
        change(f);
        return f;
    };
    const PcmFormat good = pcmFormat(2, 16, 22050);
    const Case cases[] = {
        {"float samples", with(good, [](PcmFormat& f) { f.formatTag = 3; }), 100},
        {"no channels", with(good, [](PcmFormat& f) { f.channels = 0; }), 100},
        {"three channels", pcmFormat(3, 16, 22050), 120},
        {"12 bits", pcmFormat(1, 12, 22050), 100},
        {"no bits", pcmFormat(1, 0, 22050), 100},
        {"wrong alignment", with(good, [](PcmFormat& f) { f.blockAlign = 2; }), 100},
        {"rate 0", pcmFormat(1, 8, 0), 100},
        {"rate 99", pcmFormat(1, 8, 99), 100},
        {"rate 200001", pcmFormat(1, 8, 200001), 100},
        {"3 bytes", pcmFormat(1, 8, 22050), 3},
        {"256 MiB", pcmFormat(1, 8, 22050), MIXER_BUFFER_MAX_BYTES + 1},
    };
    for (const Case& c : cases) {
        EXPECT_NE(mixerBufferProblem(c.format, c.bytes), nullptr) << c.what;
        EXPECT_EQ(mixerCreateBuffer(c.format, c.bytes), nullptr) << c.what;
    }
    EXPECT_EQ(mixerBufferProblem(good, 4), nullptr);
    EXPECT_EQ(mixerBufferProblem(pcmFormat(1, 8, 100), 4), nullptr);
}

TEST_F(MixerTest, RefusedSettingsLeaveTheBufferAsItWas) {
    MixerBuffer* buffer = make(pcmFormat(1, 16, RATE), samples16({10000, 10000, 10000, 10000}));
    ASSERT_TRUE(mixerSetVolume(buffer, -600));
    ASSERT_TRUE(mixerSetPan(buffer, 600));
    EXPECT_FALSE(mixerSetVolume(buffer, 1));
    EXPECT_FALSE(mixerSetVolume(buffer, -10001));
    EXPECT_FALSE(mixerSetPan(buffer, 10001));
    EXPECT_FALSE(mixerSetPan(buffer, -10001));
    EXPECT_FALSE(mixerSetFrequency(buffer, 99));
    EXPECT_FALSE(mixerSetFrequency(buffer, 200001));
    mixerPlay(buffer, false);
    const std::vector<int16_t> out = render(5);
    // -6 dB on both sides, another -6 dB on the left; still at its own rate.
    EXPECT_EQ(out, (std::vector<int16_t>{2512, 5012, 2512, 5012, 2512, 5012, 2512, 5012, 0, 0}));
}

// The player's volume groups. A scene of both groups, built afresh for each
// mix from the same seed: every format, rates below, at and above the
// output's, attenuated and panned, music and effects in turn, some looping,
// rendered in uneven pulls. Only the buffers of the groups asked for play.
std::vector<int16_t> mixGroupScene(std::vector<MixerBuffer*>& owned, bool music, bool effects,
                                   bool tagged) {
    std::mt19937 random(23);
    const int64_t rates[] = {11025, 22050, 24000, 44100, 48000, 61000};
    std::vector<MixerBuffer*> scene;
    for (int v = 0; v < 12; ++v) {
        const PcmFormat format =
            pcmFormat(uint16_t(1 + v % 2), uint16_t(v % 4 < 2 ? 8 : 16), 22050);
        std::vector<uint8_t> bytes(size_t(format.blockAlign) * (900 + random() % 2000));
        for (uint8_t& b : bytes) {
            b = uint8_t(random());
        }
        const bool isEffect = v % 3 == 0;
        MixerBuffer* buffer = mixerCreateBuffer(format, uint32_t(bytes.size()));
        owned.push_back(buffer);
        mixerWriteBuffer(buffer, bytes.data(), uint32_t(bytes.size()));
        mixerSetFrequency(buffer, rates[v % std::size(rates)]);
        mixerSetVolume(buffer, -int32_t(random() % 900));
        mixerSetPan(buffer, int32_t(random() % 2001) - 1000);
        if (tagged) {
            mixerSetGroup(buffer, isEffect ? MixerGroup::Effects : MixerGroup::Music);
        }
        if (isEffect ? effects : music) {
            mixerPlay(buffer, v % 4 != 3);
        }
        scene.push_back(buffer);
    }
    std::vector<int16_t> out;
    for (int frames : {735, 512, 1, 3001, 7, 1024, 2049}) {
        const size_t at = out.size();
        out.resize(at + size_t(2 * frames));
        mixerRender(out.data() + at, frames);
    }
    for (MixerBuffer* buffer : scene) {
        mixerStop(buffer);
    }
    return out;
}

TEST_F(MixerTest, AtFullGainsTheGroupsLeaveTheMixAsItWasToTheBit) {
    const std::vector<int16_t> untagged = mixGroupScene(buffers, true, true, false);
    // Gains that were lowered and are back at 1: the mix without groups.
    mixerSetGroupGains(0.5f, 0.25f);
    mixerSetGroupGains(1.0f, 1.0f);
    const std::vector<int16_t> tagged = mixGroupScene(buffers, true, true, true);
    EXPECT_EQ(tagged, untagged);
    EXPECT_GT(std::count_if(tagged.begin(), tagged.end(), [](int16_t s) { return s != 0; }),
              std::ssize(tagged) / 2);
}

TEST_F(MixerTest, EachGroupAtZeroLeavesTheOtherAsItSoundsAlone) {
    const std::vector<int16_t> musicAlone = mixGroupScene(buffers, true, false, true);
    const std::vector<int16_t> effectsAlone = mixGroupScene(buffers, false, true, true);
    mixerSetGroupGains(1.0f, 0.0f);
    EXPECT_EQ(mixGroupScene(buffers, true, true, true), musicAlone);
    mixerSetGroupGains(0.0f, 1.0f);
    EXPECT_EQ(mixGroupScene(buffers, true, true, true), effectsAlone);
    mixerSetGroupGains(0.0f, 0.0f);
    const std::vector<int16_t> silent = mixGroupScene(buffers, true, true, true);
    EXPECT_EQ(std::count(silent.begin(), silent.end(), int16_t(0)), std::ssize(silent));
    // Gains outside 0-1 are held to it.
    mixerSetGroupGains(std::nanf(""), -3.0f);
    const std::vector<int16_t> held = mixGroupScene(buffers, true, true, true);
    EXPECT_EQ(std::count(held.begin(), held.end(), int16_t(0)), std::ssize(held));
    mixerSetGroupGains(7.0f, 0.0f);
    EXPECT_EQ(mixGroupScene(buffers, true, true, true), musicAlone);
    EXPECT_NE(musicAlone, effectsAlone);
}

// One buffer at a lowered group gain against the plain mix, on every path
// the mixer picks by rate and format (and, with TOVALY_PLAIN_CODE=1, the
// plain ones).
TEST_F(MixerTest, AGroupGainScalesItsGroupsSumOnEveryPath) {
    std::mt19937 random(29);
    for (MixerGroup group : {MixerGroup::Music, MixerGroup::Effects}) {
        for (uint16_t channels : {1, 2}) {
            for (uint16_t bits : {8, 16}) {
                for (int64_t frequency : {11025, RATE / 2, 47999, 48000, 61000, 200000}) {
                    const PcmFormat format = pcmFormat(channels, bits, 22050);
                    std::vector<uint8_t> bytes(size_t(format.blockAlign) * (700 + random() % 400));
                    for (uint8_t& b : bytes) {
                        b = uint8_t(random());
                    }
                    MixerBuffer* buffer = make(format, bytes);
                    ASSERT_NE(buffer, nullptr);
                    ASSERT_TRUE(mixerSetFrequency(buffer, frequency));
                    mixerSetGroup(buffer, group);
                    const float gain = 0.343f;  // 70 %
                    group == MixerGroup::Music ? mixerSetGroupGains(gain, 0.0f)
                                               : mixerSetGroupGains(0.0f, gain);
                    mixerPlay(buffer, true);
                    EXPECT_EQ(render(3001, 735),
                              plainMix(format, bytes, frequency, true, 1.0f, 1.0f, 3001, gain))
                        << (group == MixerGroup::Music ? "music, " : "effects, ") << channels
                        << " channels, " << bits << " bits, " << frequency << " Hz";
                    mixerStop(buffer);
                }
            }
        }
    }
}

// Both groups sounding at once, each at its own gain: the two sums scaled
// and added, then rounded once.
TEST_F(MixerTest, TheGroupsSumsAreScaledApartAndAddedBeforeRounding) {
    MixerBuffer* music = make(pcmFormat(1, 16, RATE), samples16({30000, -30000, 1001, 7}));
    MixerBuffer* effect = make(pcmFormat(1, 16, RATE), samples16({30000, 20000, -999, 3}));
    mixerSetGroup(effect, MixerGroup::Effects);
    mixerSetGroupGains(0.5f, 0.25f);
    mixerPlay(music, false);
    mixerPlay(effect, false);
    const std::vector<int16_t> out = render(5);
    // 15000 + 7500; -15000 + 5000; 500.5 - 249.75 = 250.75; 3.5 + 0.75 = 4.25.
    EXPECT_EQ(out, (std::vector<int16_t>{22500, 22500, -10000, -10000, 251, 251, 4, 4, 0, 0}));
    // At full gains the same sum clips.
    mixerSetGroupGains(1.0f, 1.0f);
    mixerPlay(music, false);
    mixerPlay(effect, false);
    EXPECT_EQ(render(1), (std::vector<int16_t>{32767, 32767}));
}

}  // namespace
