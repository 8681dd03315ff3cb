// The file given to --keys: a directory or a device is refused, as is a
// line too long for a script; a byte-order mark first is passed over; a
// recording whose path holds a line end still replays; pauses before one
// frame add up.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/fixture.h"

namespace {

namespace fs = std::filesystem;

TEST(KeyScriptFile, ADirectoryADeviceOrAnEndlessLineIsRefusedWithExitCodeTwo) {
    TempDir data;
    writeStartUpData(data);
    TempDir dir;
    dir.write("long.keys", "1 SPACE\n2 " + std::string(5000, ' ') + "SPACE\n");
    const struct Case {
        std::string path;
        const char* why;
    } cases[] = {
        {dir.path(), "is a directory"},
#ifndef _WIN32  // Windows has no device that reads without end
        {"/dev/zero", "is not a regular file"},
#endif
        {dir.file("long.keys"), "line 2: longer than 4096 bytes"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runProgram(
            {TOVALY_EXE, "--headless", "--data", data.path(), "--frames", "3", "--keys", c.path},
            "", 60);
        EXPECT_FALSE(run.timedOut) << c.path;
        EXPECT_EQ(run.exitCode, 2) << c.path << "\n" << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(c.path + ": "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
        EXPECT_LT(run.peakMemoryKb, 256 * 1024) << c.path;
    }
}

TEST(KeyScriptFile, AByteOrderMarkFirstIsPassedOver) {
    TempDir data;
    writeStartUpData(data);
    const GameRun run = runHeadless(data,
                                    "\xEF\xBB\xBF"
                                    "3 SPACE\n",
                                    {"--frames", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    ASSERT_EQ(run.frames.size(), 3u);
    EXPECT_EQ(run.frames[2]["keysPressed"].asInt(), 0x100);
}

// The recording's own comment names its path: a line end in it stays in
// the comment, and the recording replays. (Windows' names hold no line
// ends.)
#ifndef _WIN32
TEST(KeyScriptFile, ARecordingWhosePathHoldsALineEndReplays) {
    TempDir data;
    writeStartUpData(data);
    TempDir out;
    const std::string path = out.file("session\n7 JUMP.keys");
    const GameRun recorded = runHeadless(data, "3 SPACE\n", {"--frames", "5", "--record", path});
    ASSERT_EQ(recorded.exitCode, 0) << recorded.standardError;
    const ProgramRun replay = runProgram(
        {TOVALY_EXE, "--headless", "--data", data.path(), "--frames", "5", "--keys", path}, "", 60);
    EXPECT_EQ(replay.exitCode, 0) << replay.err;
}
#endif

// Two pauses before one frame (the recorder writes one per focus loss) add
// up: the sound of the run is that of one pause as long as both.
TEST(KeyScriptFile, TwoPausesBeforeOneFrameAddUp) {
    TempDir data;
    writeStartUpData(data);
    TempDir out;
    const GameRun two = runHeadless(data, "5 !pause 1000\n5 !pause 2000\n",
                                    {"--frames", "10", "--audio", out.file("two.wav")});
    const GameRun one =
        runHeadless(data, "5 !pause 3000\n", {"--frames", "10", "--audio", out.file("one.wav")});
    ASSERT_EQ(two.exitCode, 0) << two.standardError;
    ASSERT_EQ(one.exitCode, 0) << one.standardError;
    EXPECT_EQ(two.traceLines, one.traceLines);
    EXPECT_EQ(fs::file_size(out.file("two.wav")), fs::file_size(out.file("one.wav")));
    EXPECT_GT(fs::file_size(out.file("one.wav")), 3u * 44100 * 4);
}

}  // namespace
