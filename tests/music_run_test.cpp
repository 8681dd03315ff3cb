// The music in a headless run of the game: the first song is loaded at
// start-up but not started, the trace shows the music's state, and the
// steps keep their interval when the millisecond clock wraps.
#include <gtest/gtest.h>

#include "music/song.h"
#include "support/fixture.h"

namespace {

// A data directory with a one-message text, and the first song when asked.
class MusicRun : public testing::Test {
protected:
    void SetUp() override { dir.write("data.txt", "tx0<!"); }
    // KURA3.PMD stepping every interval ms over length steps, every track
    // word set to word.
    void writeFirstSong(uint32_t interval, int32_t length, uint32_t word) {
        SongHeader header;
        header.stepInterval = interval;
        header.trackLength = length;
        header.songLength = length;
        std::array<std::vector<uint32_t>, TRACK_COUNT> songTracks;
        songTracks.fill(std::vector<uint32_t>(size_t(length), word));
        dir.write("KURA3.PMD", encodeSong(header, songTracks));
    }
    TempDir dir;
};

TEST_F(MusicRun, TheFirstSongIsLoadedAtStartUpAndWaits) {
    writeFirstSong(10, 4, 1);

    const GameRun run = runHeadless(dir, "", {"--frames", "5"});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardError.find("kura3.pmd"), std::string::npos) << run.standardError;
    ASSERT_EQ(run.frames.size(), 5u);
    for (const Json& frame : run.frames) {
        EXPECT_EQ(frame["music"]["playing"].asInt(), 0);
        EXPECT_EQ(frame["music"]["step"].asInt(), -1);
        EXPECT_EQ(frame["music"]["step"].kind, Json::Number);
    }
}

TEST_F(MusicRun, AMissingFirstSongIsNamedAndTheGameGoesOn) {
    const GameRun run = runHeadless(dir, "", {"--frames", "3"});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_NE(run.standardError.find("kura3.pmd: song not found"), std::string::npos)
        << run.standardError;
    EXPECT_EQ(run.frames.size(), 3u);
}

// The frames at which the trace's music step moves on.
std::vector<int64_t> stepFrames(const GameRun& run) {
    std::vector<int64_t> frames;
    int64_t last = -1;
    for (const Json& frame : run.frames) {
        const int64_t step = frame["music"]["step"].asInt();
        if (step != last) {
            frames.push_back(frame["frame"].asInt());
            last = step;
        }
    }
    return frames;
}

TEST_F(MusicRun, StepsKeepTheirIntervalAcrossTheClockWrap) {
    writeFirstSong(100, 1000, 0);  // a step every seventh frame (116 ms)

    // The title starts the song at about frame 80; a clock that starts 3 s
    // (180 frames) or 1.5 s below 2^32 wraps while it plays.
    const std::vector<std::string> frames = {"--frames", "400"};
    const GameRun fromZero = runHeadless(dir, "", frames);
    ASSERT_EQ(fromZero.exitCode, 0) << fromZero.standardError;
    const std::vector<int64_t> expected = stepFrames(fromZero);
    ASSERT_GT(expected.size(), 40u);
    ASSERT_LT(expected[1], 170) << "the song starts after the wrap";
    for (size_t i = 2; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i] - expected[i - 1], 7) << "step at frame " << expected[i];
    }
    for (const char* start : {"4294964296", "4294965796", "4294967295"}) {
        SCOPED_TRACE(start);
        std::vector<std::string> arguments = frames;
        arguments.insert(arguments.end(), {"--clock-start", start});
        const GameRun run = runHeadless(dir, "", arguments);
        ASSERT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_EQ(stepFrames(run), expected);
    }
}

}  // namespace
