// --record: a session saved as a key script replays frame for frame, with
// Escape, pauses, the close and the calendar time the route draw saw.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "story/routes.h"
#include "support/fixture.h"

namespace {

// Records a run, replays the recording, and expects the same trace.
void expectReplaySame(const std::string& dataDir, const std::string& script,
                      const std::vector<std::string>& arguments, const std::string& what,
                      std::string* recorded = nullptr) {
    // The session file goes into a directory of its own, so dataDir is the same for the recording
    // and the replay.
    TempDir out;
    std::vector<std::string> recording = arguments;
    // The caller's arguments come first and go to the recorded session alone; --record is added to
    // them here.
    recording.insert(recording.end(), {"--record", out.file("session.txt")});
    const GameRun session = runHeadless(dataDir, script, recording);
    ASSERT_EQ(session.exitCode, 0) << what << session.standardError;
    ASSERT_FALSE(session.traceLines.empty()) << what;
    const std::string keys = readTextFile(out.file("session.txt"));
    // The replay gets no --frames and no --time. Its length and its calendar time have to come
    // from the recording itself, so a lost !close or !time line would show up as a different
    // trace.
    const GameRun replay = runHeadless(dataDir, "", {"--keys", out.file("session.txt")});
    ASSERT_EQ(replay.exitCode, 0) << what << replay.standardError;
    // Equal counts are asserted first because the loop below indexes both traces with one counter,
    // and a replay that merely starts the same must not pass.
    ASSERT_EQ(replay.traceLines.size(), session.traceLines.size()) << what << "\n" << keys;
    for (size_t i = 0; i < session.traceLines.size(); ++i) {
        ASSERT_EQ(replay.traceLines[i], session.traceLines[i])
            << what << ": frame " << i + 1 << "\n"
            << keys;
    }
    // Reached only when every assertion above held. A failed ASSERT returns from this helper but
    // not from the calling test, which then goes on with its string still empty.
    if (recorded != nullptr) {
        *recorded = keys;
    }
}

// The tests on this fixture run on the small start-up data written below, in a directory that is
// new for each test; the story test further down uses the built content instead.
class Recording : public ::testing::Test {
protected:
    void SetUp() override { writeStartUpData(data); }
    TempDir data;
};

// The cases pin the text of the recording as well as its replay. Keys come out in a fixed order
// (SPACE UP is saved as UP SPACE), and a run ended by its frame count is closed on the frame after
// the last: 12 frames give "13 !close". The Escape case has no !close line. In the last case the
// SPACE given for the same frame as the pause is not in the recording, nor is its release at 5.
TEST_F(Recording, KeysEscapePausesAndTheCloseReplayToTheSameTrace) {
    const struct Case {
        const char* script;
        std::vector<std::string> arguments;
        const char* lines;  // what the recording holds besides comments
    } cases[] = {
        {"3 SPACE\n4 SPACE UP\n6\n8 Z X F2\n9 LEFT RIGHT DOWN C V F1\n",
         {"--frames", "12"},
         "3 SPACE\n4 UP SPACE\n6\n8 Z X F2\n9 LEFT RIGHT DOWN C V F1\n13 !close\n"},
        {"4 UP\n6 UP ESC\n", {"--frames", "20"}, "4 UP\n6 UP ESC\n"},
        {"5 !close\n", {"--frames", "20"}, "5 !close\n"},
        {"3 SPACE\n5 !pause 700\n7 UP\n8\n",
         {"--frames", "10"},
         "3 SPACE\n5 !pause 700\n7 UP\n8\n11 !close\n"},
        {"4 SPACE\n4 !pause 250\n5\n", {"--frames", "6"}, "4 !pause 250\n7 !close\n"},
    };
    for (const Case& c : cases) {
        std::string recorded;
        expectReplaySame(data.path(), c.script, c.arguments, c.script, &recorded);
        std::istringstream lines(recorded);
        std::string line;
        std::string commands;
        // Comment lines and blank lines are dropped, so the wording of the recording's comments
        // can change without touching the expected texts.
        while (std::getline(lines, line)) {
            if (!line.empty() && line[0] != '#') {
                commands += line + "\n";
            }
        }
        EXPECT_EQ(commands, c.lines) << c.script;
    }
}

// Nothing creates the directory no/such/dir, so the file cannot be opened. The run has to stop
// with 2 before its first frame, unlike a recording that fails later, which lets the game finish.
TEST_F(Recording, AFileThatCannotBeWrittenIsRefused) {
    const GameRun run =
        runHeadless(data, "", {"--frames", "3", "--record", data.file("no/such/dir/keys.txt")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.standardError.find("no/such/dir/keys.txt: cannot be written"), std::string::npos)
        << run.standardError;
    EXPECT_TRUE(run.frames.empty());
}

// A recording that stops being written (a full device) is named once on
// standard error; the game plays on to its end and then exits with 1.
TEST_F(Recording, ARecordingThatCannotBeWrittenInFullEndsTheRunWithOne) {
    // /dev/full can be opened like a normal file but fails each write with "No space left on
    // device", which gives a full disk without filling one. It is a Linux device, hence the skip
    // elsewhere.
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this system";
    }
    const GameRun run =
        runHeadless(data, "2 SPACE\n4\n", {"--frames", "8", "--record", "/dev/full"});
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    // All 8 frames asked for are there, so the failed write did not cut the game short.
    EXPECT_EQ(run.frames.size(), 8u);
    EXPECT_EQ(linesMentioning(run.standardError, "/dev/full"), 1) << run.standardError;
    EXPECT_NE(run.standardError.find("/dev/full: cannot be written (No space left on device)"),
              std::string::npos)
        << run.standardError;
}

// The story on the built content, through a route's draw: Space every 40
// frames and Down between, a pause on the way.
std::string storyScript() {
    // Lines are added in rising frame order. Space goes down at 20, 60, 100 and so on up to 2980
    // and is let go three frames later.
    std::string script;
    for (int frame = 20; frame < 3000; frame += 40) {
        script += std::to_string(frame) + " SPACE\n" + std::to_string(frame + 3) + "\n";
        // True for every fifth press: 60, 260, 460 and so on. Down is then held from 80 to 82,
        // between the release of Space at 63 and its next press at 100.
        if (frame % 200 == 60) {
            script += std::to_string(frame + 20) + " DOWN\n" + std::to_string(frame + 22) + "\n";
        }
        // 1020 is one of the loop's frames (20 + 25 * 40), so the pause is added exactly once,
        // after the release at 1023 and before the press at 1060.
        if (frame == 1020) {
            script += "1030 !pause 1500\n";
        }
    }
    return script;
}

TEST(RecordingStory, TheRouteDrawSeesTheRecordedCalendarTime) {
    const int64_t time = 1234567;
    std::string recorded;
    expectReplaySame(TOVALY_BUILD_DATA_DIR, storyScript(),
                     {"--frames", "3200", "--time", std::to_string(time)}, "story", &recorded);
    // The search text starts at the space because the frame number before !time is not fixed here.
    EXPECT_NE(recorded.find(" !time 1234567\n"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("1030 !pause 1500\n"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("3201 !close\n"), std::string::npos) << recorded;

    // The script's !time line decides the draw: with the line changed to
    // each of the two other draws, the route turns the other way at least
    // once. --time wins over the line.
    const std::string timeLine = " !time " + std::to_string(time) + "\n";
    // The scene slots at the end of an unrecorded run with the same script and time are the
    // reference for the runs below.
    const std::vector<int64_t> scenes = [&] {
        const GameRun original = runHeadless(TOVALY_BUILD_DATA_DIR, storyScript(),
                                             {"--frames", "3200", "--time", std::to_string(time)});
        return original.frames.back()["scenes"].asInts();
    }();
    int turned = 0;
    std::vector<int32_t> draws = {routeDrawFor(uint32_t(time))};
    // Walks upward from the next second and skips times whose draw was already seen. The list
    // starts with the original draw, so the body below runs for two further draws and ends at
    // three distinct ones.
    for (int64_t other = time + 1; draws.size() < 3; ++other) {
        const int32_t draw = routeDrawFor(uint32_t(other));
        if (std::find(draws.begin(), draws.end(), draw) != draws.end()) {
            continue;
        }
        draws.push_back(draw);
        std::string changed = recorded;
        // Only the time is exchanged; the frame number in front of it and the rest of the session
        // stay as recorded.
        changed.replace(changed.find(timeLine), timeLine.size(),
                        " !time " + std::to_string(other) + "\n");
        TempDir out;
        out.write("session.txt", changed);
        const GameRun otherDraw =
            runHeadless(TOVALY_BUILD_DATA_DIR, "", {"--keys", out.file("session.txt")});
        ASSERT_FALSE(otherDraw.frames.empty()) << otherDraw.standardError;
        turned += otherDraw.frames.back()["scenes"].asInts() != scenes ? 1 : 0;
        // The same changed file, now with the original time on the command line: the scenes must
        // be the reference ones again.
        const GameRun overridden =
            runHeadless(TOVALY_BUILD_DATA_DIR, "",
                        {"--keys", out.file("session.txt"), "--time", std::to_string(time)});
        ASSERT_FALSE(overridden.frames.empty()) << overridden.standardError;
        EXPECT_EQ(overridden.frames.back()["scenes"].asInts(), scenes);
    }
    // One turn is enough, since two different draws may still end in the same scenes.
    EXPECT_GE(turned, 1);
}

}  // namespace
