// The game's three songs as the build makes them: each loads with the game's
// loader, is long enough before it loops, keeps a playable step interval,
// plays all three tone channels and the drums in its repeating part, and
// renders through the game's mixer without clipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "music/song.h"
#include "platform/files.h"
#include "support/fixture.h"
#include "support/wave.h"

namespace {

struct SongCase {
    const char* file;
    int32_t minimumSteps;  // steps before the first wrap, and in the part that repeats
};

void PrintTo(const SongCase& song, std::ostream* out) {
    *out << song.file;
}

const SongCase SONGS[] = {{"kura3.pmd", 48}, {"koi.pmd", 64}, {"end.pmd", 64}};

class BuiltSong : public testing::TestWithParam<SongCase> {
protected:
    void SetUp() override { setDataDirectory(TOVALY_BUILD_DATA_DIR); }
};

// Steps the sequencer plays before it wraps to the loop step.
int32_t playedLength() {
    return std::min(songHeader.songLength, songHeader.trackLength);
}

TEST_P(BuiltSong, LoadsWithALoopAfterEnoughSteps) {
    ASSERT_TRUE(loadSong(GetParam().file));
    EXPECT_EQ(songHeaderProblem(songHeader), "");
    EXPECT_GE(songHeader.stepInterval, 60u);
    EXPECT_LE(songHeader.stepInterval, 400u);
    EXPECT_GE(playedLength(), GetParam().minimumSteps);
    EXPECT_GE(songHeader.loopStep, 0);
    EXPECT_GE(playedLength() - songHeader.loopStep, GetParam().minimumSteps)
        << "loop step " << songHeader.loopStep;
}

TEST_P(BuiltSong, EveryChannelPlaysInTheRepeatingPart) {
    ASSERT_TRUE(loadSong(GetParam().file));
    for (int c = 0; c < TRACK_COUNT; ++c) {
        int notes = 0;
        for (int32_t s = std::max(songHeader.loopStep, 0); s < playedLength(); ++s) {
            notes += (tracks[size_t(c)][size_t(s)] & STEP_NOTE_MASK) != 0 ? 1 : 0;
        }
        // More than a token note or two: at least one step in sixteen.
        EXPECT_GE(notes * 16, playedLength() - songHeader.loopStep) << "channel " << c;
    }
    for (const ChannelTone& tone : songHeader.tones) {
        EXPECT_GT(tone.noteLength, 0u);
        EXPECT_GT(tone.volume, 0);
        EXPECT_LE(tone.volume, 300);
    }
    EXPECT_GT(songHeader.drumVolume, 0);
    EXPECT_LE(songHeader.drumVolume, 300);
}

TEST_P(BuiltSong, RendersPastItsLoopWithoutClipping) {
    ASSERT_TRUE(loadSong(GetParam().file));
    // Through the first wrap and a good way into the second time round: a
    // step lasts at most the interval and one frame more.
    const double seconds =
        double(playedLength() + 64) * (double(songHeader.stepInterval) + 17.0) / 1000.0;
    TempDir dir;
    const std::string wav = dir.file("song.wav");
    const ProgramRun render = runProgram({TOVALY_SONG_EXE, "render", findDataFile(GetParam().file),
                                          wav, "--seconds", std::to_string(seconds)});
    ASSERT_EQ(render.exitCode, 0) << render.err;
    int rate = 0;
    std::vector<int16_t> samples;
    ASSERT_TRUE(readStereoWav(wav, rate, samples));
    ASSERT_GE(samples.size(), size_t(2.0 * seconds * rate) - 2 * size_t(rate));
    int clipped = 0;
    double energy = 0;
    for (const int16_t sample : samples) {
        clipped += sample == INT16_MAX || sample == INT16_MIN ? 1 : 0;
        energy += double(sample) * double(sample);
    }
    EXPECT_EQ(clipped, 0);
    // Music, not near-silence: an average level above -30 dB of full scale.
    EXPECT_GT(energy / double(samples.size()), 32768.0 * 32768.0 / 1000.0);
}

INSTANTIATE_TEST_SUITE_P(Songs, BuiltSong, testing::ValuesIn(SONGS),
                         [](const testing::TestParamInfo<SongCase>& info) {
                             const std::string file = info.param.file;
                             return file.substr(0, file.find('.'));
                         });

}  // namespace
