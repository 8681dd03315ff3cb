// The game's levels as the build makes them. Each song's repeating part has
// no offset, no rumble below 20 Hz and no drop-out; each song and each effect
// stays within its share of the mix, so that any effect over any song stays
// below full scale; and each of the six outcomes, played through the game to
// "The End", has no sample at full scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "music/song.h"
#include "platform/files.h"
#include "support/fixture.h"
#include "support/wave.h"

namespace {

// The shares of the 16-bit mix: an effect's loudest 8-bit sample lies at most
// 80 from silence (-4.1 dB of full scale, 80 x 256 in the mix), and a song
// keeps below the rest (-8.5 dB; one less, as the mix rounds only the sum),
// so that one effect over any moment of any song never reaches full scale.
constexpr int EFFECT_PEAK_LIMIT = 80;
constexpr int SONG_PEAK_LIMIT = INT16_MAX - EFFECT_PEAK_LIMIT * 256 - 1;

// A song's repeating part: the mean of either side under 0.002 of full
// scale; its energy below 20 Hz under -35 dB of the whole (a note whose wave
// is not balanced around zero adds a step of offset, heard as a thump); and
// no drop-out: more than 100 ms (a step of the quickest song; shorter gaps
// are the rests between staccato notes) with both sides below -60 dB of full
// scale (32768 x 10^-3 = 32.8).
constexpr double OFFSET_LIMIT = 0.002;
constexpr double RUMBLE_LIMIT_DB = -35.0;
constexpr double RUMBLE_BELOW_HZ = 20.0;
constexpr double LONGEST_QUIET_SECONDS = 0.1;
constexpr int QUIET = 32;

constexpr int FRAMES_PER_SECOND = 60;
constexpr double PI = 3.14159265358979323846;

const char* const SONGS[] = {"kura3.pmd", "koi.pmd", "end.pmd"};
const char* const EFFECTS[] = {"End.wav", "Crash.wav", "Houtyo.wav", "Han.wav",
                               "mag.wav", "messg.wav", "hako3.wav",  "punch3.wav"};

// In place, for a power-of-two size.
void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(a[i], a[j]);
        }
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> turn = std::polar(1.0, -2.0 * PI / double(length));
        for (size_t start = 0; start < n; start += length) {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> even = a[start + k];
                const std::complex<double> odd = a[start + k + length / 2] * w;
                a[start + k] = even + odd;
                a[start + k + length / 2] = even - odd;
                w *= turn;
            }
        }
    }
}

// The share of a signal's energy below a frequency, in dB. The signal is
// windowed (Hann), so that its cut ends add no spread of their own, padded
// with silence to a power of two and transformed; the bins below the
// frequency, on both sides, are set against the energy of the whole
// windowed signal (Parseval: the bins' sum is the size times the samples'
// sum of squares).
double energyBelowDb(const std::vector<double>& signal, int rate, double hz) {
    size_t size = 1;
    while (size < signal.size()) {
        size <<= 1;
    }
    std::vector<std::complex<double>> bins(size);
    double total = 0;
    for (size_t i = 0; i < signal.size(); ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * PI * double(i) / double(signal.size()));
        bins[i] = signal[i] * w;
        total += std::norm(bins[i]);
    }
    fft(bins);
    const size_t below = size_t(hz * double(size) / rate);
    double low = std::norm(bins[0]);
    for (size_t k = 1; k < below; ++k) {
        low += std::norm(bins[k]) + std::norm(bins[size - k]);
    }
    return 10.0 * std::log10(low / (total * double(size)));
}

struct SongRender {
    int rate = 0;
    std::vector<int16_t> samples;     // interleaved stereo, from the first frame
    size_t loopFrom = 0, loopTo = 0;  // sample frames of the second time round the loop
};

class SongLevels : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override { setDataDirectory(TOVALY_BUILD_DATA_DIR); }

    // The song through its intro and twice round its loop, as the game plays
    // it; the second time round, with the first one's notes rung out, is the
    // part measured.
    static void render(const char* song, SongRender& out) {
        ASSERT_TRUE(loadSong(song));
        const int64_t played = std::min(songHeader.songLength, songHeader.trackLength);
        const int64_t loop = played - songHeader.loopStep;
        ASSERT_GT(loop, 0);
        // A step is due on the first 60 Hz frame after more than the interval.
        const int64_t stepFrames = int64_t(songHeader.stepInterval) * FRAMES_PER_SECOND / 1000 + 1;
        const int64_t fromFrame = (played + 1) * stepFrames;
        const int64_t toFrame = fromFrame + loop * stepFrames;
        TempDir dir;
        const std::string wav = dir.file("song.wav");
        const ProgramRun run =
            runProgram({TOVALY_SONG_EXE, "render", findDataFile(song), wav, "--seconds",
                        std::to_string(double(toFrame + FRAMES_PER_SECOND) / FRAMES_PER_SECOND)});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ASSERT_TRUE(readStereoWav(wav, out.rate, out.samples));
        out.loopFrom = size_t(fromFrame * out.rate / FRAMES_PER_SECOND);
        out.loopTo = size_t(toFrame * out.rate / FRAMES_PER_SECOND);
        ASSERT_LE(2 * out.loopTo, out.samples.size());
    }
};

TEST_P(SongLevels, TheRepeatingPartHasNoOffsetNoRumbleAndNoDropOut) {
    SongRender song;
    ASSERT_NO_FATAL_FAILURE(render(GetParam(), song));
    double sums[2] = {0, 0};
    std::vector<double> mono;
    size_t quiet = 0, longestQuiet = 0, longestQuietEnd = 0;
    for (size_t f = song.loopFrom; f < song.loopTo; ++f) {
        const int left = song.samples[2 * f];
        const int right = song.samples[2 * f + 1];
        sums[0] += left;
        sums[1] += right;
        mono.push_back((double(left) + double(right)) / 2.0);
        quiet = std::abs(left) <= QUIET && std::abs(right) <= QUIET ? quiet + 1 : 0;
        if (quiet > longestQuiet) {
            longestQuiet = quiet;
            longestQuietEnd = f + 1;
        }
    }
    const double frames = double(song.loopTo - song.loopFrom);
    for (const double sum : sums) {
        EXPECT_LT(std::abs(sum / frames / 32768.0), OFFSET_LIMIT) << "mean of one side";
    }
    EXPECT_LT(energyBelowDb(mono, song.rate, RUMBLE_BELOW_HZ), RUMBLE_LIMIT_DB);
    EXPECT_LE(double(longestQuiet) / song.rate, LONGEST_QUIET_SECONDS)
        << "quiet until " << double(longestQuietEnd) / song.rate << " s of the render";
}

TEST_P(SongLevels, LeavesTheLoudestEffectRoomAboveIt) {
    SongRender song;
    ASSERT_NO_FATAL_FAILURE(render(GetParam(), song));
    int loudest = 0;
    for (const int16_t sample : song.samples) {
        loudest = std::max(loudest, std::abs(int(sample)));
    }
    EXPECT_LE(loudest, SONG_PEAK_LIMIT);
}

INSTANTIATE_TEST_SUITE_P(Songs, SongLevels, testing::ValuesIn(SONGS),
                         [](const testing::TestParamInfo<const char*>& info) {
                             const std::string file = info.param;
                             return file.substr(0, file.find('.'));
                         });

TEST(SongOnsets, TheTitleSongsIntroRisesFromSilenceWithoutAJump) {
    // A note that starts at a loud sample right after silence is heard as a
    // tick: a sample more than 512 from zero (-36 dB of full scale) after at
    // least 16 samples within QUIET of it, on either side.
    constexpr int JUMP = 512;
    constexpr int QUIET_RUN = 16;
    constexpr double INTRO_SECONDS = 8.0;
    TempDir dir;
    const std::string wav = dir.file("kura3.wav");
    setDataDirectory(TOVALY_BUILD_DATA_DIR);
    const ProgramRun run = runProgram({TOVALY_SONG_EXE, "render", findDataFile("kura3.pmd"), wav,
                                       "--seconds", std::to_string(INTRO_SECONDS)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    int rate = 0;
    std::vector<int16_t> samples;
    ASSERT_TRUE(readStereoWav(wav, rate, samples));
    ASSERT_GE(samples.size(), size_t(2 * rate * (INTRO_SECONDS - 0.1)));
    int notes = 0;  // onsets after silence, loud or not
    std::string jumps;
    for (int side = 0; side < 2; ++side) {
        int quiet = 0;
        for (size_t f = 0; 2 * f + 1 < samples.size(); ++f) {
            const int sample = std::abs(int(samples[2 * f + size_t(side)]));
            if (quiet >= QUIET_RUN && sample > QUIET) {
                ++notes;
                if (sample > JUMP) {
                    jumps += " " + std::to_string(double(f) / rate) + " s (" +
                             std::to_string(sample) + ")";
                }
            }
            quiet = sample <= QUIET ? quiet + 1 : 0;
        }
    }
    EXPECT_GE(notes, 20) << "the intro's notes start after silence";
    EXPECT_EQ(jumps, "") << "jumps from silence:" << jumps;
}

TEST(EffectLevels, EveryEffectLeavesTheMusicItsShare) {
    for (const char* effect : EFFECTS) {
        SCOPED_TRACE(effect);
        const std::string wave = readTextFile(std::string(TOVALY_BUILD_DATA_DIR) + "/" + effect);
        ASSERT_GT(wave.size(), 58u);  // the game's 58-byte header, then one byte a sample
        int loudest = 0;
        for (size_t i = 58; i < wave.size(); ++i) {
            loudest = std::max(loudest, std::abs(int(uint8_t(wave[i])) - 128));
        }
        EXPECT_LE(loudest, EFFECT_PEAK_LIMIT);
    }
}

struct Outcome {
    const char* route;
    const char* ending;
    int64_t answer;  // the first menu's answer that takes the route
    bool happy;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << outcome.route << " " << outcome.ending;
}

const Outcome OUTCOMES[] = {
    {"hiyori", "happy", 0, true}, {"hiyori", "rainy", 0, false}, {"heren", "happy", 1, true},
    {"heren", "rainy", 1, false}, {"fuuya", "happy", 2, true},   {"fuuya", "rainy", 2, false},
};

class OutcomeLevels : public testing::TestWithParam<Outcome> {};

TEST_P(OutcomeLevels, PlayedToTheEndNoSampleReachesFullScale) {
    const Outcome& outcome = GetParam();
    const ProgramRun keys =
        runProgram({TOVALY_SOURCE_DIR "/tools/outcome-keys", outcome.route, outcome.ending});
    ASSERT_EQ(keys.exitCode, 0) << keys.err;
    TempDir out;
    const GameRun run = runHeadless(TOVALY_BUILD_DATA_DIR, keys.out,
                                    {"--audio", out.file("game.wav")}, 60, TraceReading::LastFrame);
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    ASSERT_FALSE(run.frames.empty());
    const Json& last = run.frames.back();
    EXPECT_EQ(last["chapter"].asInt(), 5);
    EXPECT_EQ(last["scenes"].asInts()[5], 2) << "not at The End";
    EXPECT_EQ(last["firstAnswer"].asInt(), outcome.answer);
    EXPECT_EQ(last["happyEnding"].asInt(), outcome.happy ? 1 : 0);

    int rate = 0;
    std::vector<int16_t> samples;
    ASSERT_TRUE(readStereoWav(out.file("game.wav"), rate, samples));
    ASSERT_GE(samples.size(), 2 * size_t(last["frame"].asInt()) * size_t(rate) / 60 - 2 * 735);
    size_t fullScale = 0;
    int loudest = 0;
    for (const int16_t sample : samples) {
        fullScale += sample == INT16_MAX || sample == INT16_MIN ? 1 : 0;
        loudest = std::max(loudest, std::abs(int(sample)));
    }
    EXPECT_EQ(fullScale, 0u);
    EXPECT_GE(loudest, EFFECT_PEAK_LIMIT * 256 / 2) << "the capture holds the effects";
}

INSTANTIATE_TEST_SUITE_P(Outcomes, OutcomeLevels, testing::ValuesIn(OUTCOMES),
                         [](const testing::TestParamInfo<Outcome>& info) {
                             return std::string(info.param.route) + "_" + info.param.ending;
                         });

}  // namespace
