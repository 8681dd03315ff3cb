// The player's volume: its curve, its steps and indicator, and what it does
// to the sound of a whole headless run.
#include "platform/volume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/mixer.h"
#include "support/fixture.h"
#include "support/wave.h"

namespace {

// Each case lists the overall volume, the music's, the effects' and the mute. A group's gain is
// the cube of the overall fraction times its own: 70 % with music at 50 % gives 0.35 cubed,
// 0.042875, while the effects at 100 % keep 0.343. EXPECT_EQ compares the floats exactly, so a
// gain off by one rounding step fails.
TEST(PlayerVolume, TheGainsFollowTheCubeOfTheVolumesAndAreExactAtFull) {
    const struct Case {
        PlayerVolume volume;
        double music, effects;
    } cases[] = {
        {{100, 100, 100, false}, 1.0, 1.0},
        {{70, 100, 100, false}, 0.343, 0.343},
        {{50, 100, 100, false}, 0.125, 0.125},
        {{10, 100, 100, false}, 0.001, 0.001},
        {{100, 50, 0, false}, 0.125, 0.0},
        {{70, 50, 100, false}, 0.042875, 0.343},
        {{0, 100, 100, false}, 0.0, 0.0},
        {{100, 100, 100, true}, 0.0, 0.0},
        {{70, 60, 40, true}, 0.0, 0.0},
        // Outside 0-100: taken as 100 or 0.
        {{150, 100, -20, false}, 1.0, 0.0},
        {{INT_MIN, INT_MAX, 100, false}, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const PlayerVolume& v = c.volume;
        const std::string what = std::to_string(v.volume) + " % " + std::to_string(v.music) +
                                 " % " + std::to_string(v.effects) + " %" +
                                 (v.mute ? " muted" : "");
        EXPECT_EQ(musicGain(v), float(c.music)) << what;
        EXPECT_EQ(effectsGain(v), float(c.effects)) << what;
    }
    // Each step down of 10 % is a few decibels more, as loudness goes.
    EXPECT_NEAR(20 * std::log10(musicGain({70, 100, 100, false})), -9.29, 0.01);
    // The cube makes the level 60 times the logarithm of the fraction: 60 * log10(0.9) is about
    // -2.75 dB.
    EXPECT_NEAR(20 * std::log10(musicGain({90, 100, 100, false})), -2.75, 0.01);
}

// A step clamps the old volume before it moves: -50 up gives 10, where adding first would give -40
// and then 0, and INT_MAX up must not overflow. Steps don't snap to multiples of ten, so 75 down
// is 65.
TEST(PlayerVolume, StepsAreTensKeptWithinTheRangeAndTheIndicatorSaysTheVolume) {
    const struct Step {
        int percent, direction, result;
    } steps[] = {
        {100, 1, 100}, {100, -1, 90}, {0, -1, 0},        {0, 1, 10},   {5, 1, 15},
        {95, 1, 100},  {75, -1, 65},  {INT_MAX, 1, 100}, {-50, 1, 10}, {INT_MIN, -1, 0},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(stepVolume(s.percent, s.direction), s.result)
            << s.percent << " % " << (s.direction > 0 ? "up" : "down");
    }
    EXPECT_EQ(volumeIndicatorText({70, 100, 100, false}), "Volume 70 %");
    EXPECT_EQ(volumeIndicatorText({0, 100, 100, false}), "Volume 0 %");
    // The indicator shows the overall volume alone, even with both groups at 0.
    EXPECT_EQ(volumeIndicatorText({100, 0, 0, false}), "Volume 100 %");
    EXPECT_EQ(volumeIndicatorText({70, 100, 100, true}), "Muted");

    VolumeOptions options;
    // Only the music is set here; the volume, the effects and the mute must come through as they
    // were.
    options.music = 20;
    const PlayerVolume held = withVolumeOptions({60, 80, 40, true}, options);
    EXPECT_EQ(held.volume, 60);
    EXPECT_EQ(held.music, 20);
    EXPECT_EQ(held.effects, 40);
    EXPECT_TRUE(held.mute);
}

TEST(PlayerVolume, ApplyingItSetsTheMixersGainsUnderTheBackEndsLock) {
    ASSERT_TRUE(platformSelectHeadless(HeadlessOptions{}));
    // The same rate as the buffers', so that the first frame rendered is the first sample stored.
    mixerSetOutputRate(22050);
    // Four 16-bit samples, low byte first: 40 * 256 = 10240. Both buffers at full add up to 20480,
    // still below the 32767 limit, so no clipping hides a wrong gain.
    const std::vector<uint8_t> bytes = {0, 40, 0, 40, 0, 40, 0, 40};  // 10240 a sample
    MixerBuffer* music = mixerCreateBuffer(pcmFormat(1, 16, 22050), uint32_t(bytes.size()));
    MixerBuffer* effect = mixerCreateBuffer(pcmFormat(1, 16, 22050), uint32_t(bytes.size()));
    mixerWriteBuffer(music, bytes.data(), uint32_t(bytes.size()));
    mixerWriteBuffer(effect, bytes.data(), uint32_t(bytes.size()));
    mixerSetGroup(effect, MixerGroup::Effects);
    // Renders the whole four-frame buffers at the given volume and returns the first left sample.
    // Both are rewound first, so that no call depends on where the one before stopped.
    const auto firstFrame = [&](const PlayerVolume& v) {
        applyPlayerVolume(v);
        mixerSetPosition(music, 0);
        mixerSetPosition(effect, 0);
        mixerPlay(music, false);
        mixerPlay(effect, false);
        int16_t out[8] = {};
        mixerRender(out, 4);
        mixerStop(music);
        mixerStop(effect);
        return out[0];
    };
    EXPECT_EQ(firstFrame({100, 100, 100, false}), 20480);
    EXPECT_EQ(firstFrame({50, 100, 100, false}), 2560);  // 20480 / 8
    EXPECT_EQ(firstFrame({100, 100, 0, false}), 10240);
    EXPECT_EQ(firstFrame({100, 0, 100, false}), 10240);
    EXPECT_EQ(firstFrame({100, 100, 100, true}), 0);
    // Full again after the mute: a volume applied replaces the earlier gains and doesn't multiply
    // them.
    EXPECT_EQ(firstFrame({100, 100, 100, false}), 20480);
    mixerDestroyBuffer(music);
    mixerDestroyBuffer(effect);
}

// The sound of the first 3000 frames of a playthrough on the built data
// (the title's effects, the prologue's music), with the volume options.
std::vector<int16_t> runSound(const std::vector<std::string>& volume) {
    // Static, so the key script is made once, on the first call, and every run plays the same
    // keys.
    static const ProgramRun keys =
        runProgram({TOVALY_SOURCE_DIR "/tools/outcome-keys", "hiyori", "happy"});
    // EXPECT and not ASSERT: gtest's ASSERT returns without a value, which this function can't.
    // After a failure it still returns what it has, so callers check the size before they index.
    EXPECT_EQ(keys.exitCode, 0) << keys.err;
    TempDir out;
    std::vector<std::string> arguments = {"--frames", "3000", "--audio", out.file("a.wav")};
    arguments.insert(arguments.end(), volume.begin(), volume.end());
    const GameRun run =
        runHeadless(TOVALY_BUILD_DATA_DIR, keys.out, arguments, 60, TraceReading::LastFrame);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(run.traceLines.size(), 3000u);
    int rate = 0;
    std::vector<int16_t> samples;
    EXPECT_TRUE(readStereoWav(out.file("a.wav"), rate, samples));
    // 3000 frames at 60 a second are 50 seconds, with two samples for each of the 44100 a second.
    EXPECT_EQ(samples.size(), size_t(2 * 50 * 44100));
    return samples;
}

// Counts single samples, left and right apart, not stereo frames.
std::ptrdiff_t sounding(const std::vector<int16_t>& samples) {
    return std::count_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; });
}

TEST(PlayerVolume, AHeadlessRunMixesAtTheVolumeOfItsOptions) {
    const std::vector<int16_t> game = runSound({});
    // Without this a silent game would pass the comparisons below.
    ASSERT_GT(sounding(game), std::ssize(game) / 2);
    EXPECT_EQ(runSound({"--volume", "100", "--music-volume", "100"}), game)
        << "at 100 % the sound is the game's own, byte for byte";
    EXPECT_EQ(sounding(runSound({"--volume", "0"})), 0);

    // Each group alone: the effects without the music and the music without
    // the effects add up to the whole (within the rounding of each).
    const std::vector<int16_t> effects = runSound({"--music-volume", "0"});
    const std::vector<int16_t> music = runSound({"--effects-volume", "0"});
    EXPECT_GT(sounding(effects), 0);
    EXPECT_GT(sounding(music), sounding(effects));
    ASSERT_EQ(effects.size(), game.size());
    ASSERT_EQ(music.size(), game.size());
    int furthest = 0;
    for (size_t i = 0; i < game.size(); ++i) {
        // Keeps only the largest difference, so that a mismatch fails once and not for each of the
        // millions of samples.
        furthest = std::max(furthest, std::abs(int(game[i]) - int(music[i]) - int(effects[i])));
    }
    EXPECT_LE(furthest, 2);

    // 70 %: the cube of 0.7 of every sample.
    const std::vector<int16_t> lower = runSound({"--volume", "70"});
    ASSERT_EQ(lower.size(), game.size());
    // The step is odd, so the samples checked alternate between left and right.
    for (size_t i = 0; i < game.size(); i += 97) {
        EXPECT_NEAR(lower[i], game[i] * 0.343, 2.0) << "sample " << i;
    }
}

}  // namespace
