// The music in a headless run of the game: the first song is loaded at
// start-up but not started, and the trace shows the music's state.
#include <gtest/gtest.h>

#include "music/song.h"
#include "support/fixture.h"

namespace {

TEST(MusicRun, TheFirstSongIsLoadedAtStartUpAndWaits) {
    TempDir dir;
    dir.write("data.txt", "tx0<!");
    SongHeader header;
    header.stepInterval = 10;
    header.trackLength = 4;
    header.songLength = 4;
    std::array<std::vector<uint32_t>, TRACK_COUNT> songTracks;
    songTracks.fill(std::vector<uint32_t>(4, 1));
    dir.write("KURA3.PMD", encodeSong(header, songTracks));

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

TEST(MusicRun, AMissingFirstSongIsNamedAndTheGameGoesOn) {
    TempDir dir;
    dir.write("data.txt", "tx0<!");
    const GameRun run = runHeadless(dir, "", {"--frames", "3"});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_NE(run.standardError.find("kura3.pmd: song not found"), std::string::npos)
        << run.standardError;
    EXPECT_EQ(run.frames.size(), 3u);
}

}  // namespace
