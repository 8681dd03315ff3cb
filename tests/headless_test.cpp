// The game run headless: start-up palette, key words from a script, the ways
// out, the pause, and screenshots.
#include <gtest/gtest.h>

#include "support/fixture.h"

namespace {

class Headless : public ::testing::Test {
protected:
    void SetUp() override { writeStartUpData(data); }
    TempDir data;
};

TEST_F(Headless, FirstFrameRunsTheTitleOnTheStartUpPalette) {
    GameRun run = runHeadless(data, "", {"--frames", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    ASSERT_EQ(run.frames.size(), 2u);
    const Json& frame = run.frames[0];
    EXPECT_EQ(frame["frame"].asInt(), 1);
    EXPECT_EQ(frame["chapter"].asInt(), 0);
    EXPECT_EQ(frame["scenes"].asInts(), (std::vector<int64_t>{1, 0, 0, 0, 0, 0}));
    for (int i = 0; i < 256; ++i) {
        const BitmapColour c = tracePalette(frame, i);
        const BitmapColour expected =
            i >= 240 && i < 255 ? fixtureColour(i) : BitmapColour{0, 0, 0};
        EXPECT_EQ(c.red, expected.red) << i;
        EXPECT_EQ(c.green, expected.green) << i;
        EXPECT_EQ(c.blue, expected.blue) << i;
    }
    EXPECT_EQ(frame["visible"].asInts(), (std::vector<int64_t>{13}));  // the title's banner
    EXPECT_EQ(frame["cursorY"].asInt(), 359);
}

TEST_F(Headless, KeyScriptGivesHeldAndNewlyPressedKeys) {
    const std::string script =
        "# frame keys\n"
        "3 SPACE\n"
        "4 SPACE UP   # space still held, up goes down\n"
        "6\n"
        "8 Z X\n"
        "9 LEFT RIGHT DOWN C V F1 F2\n";
    GameRun run = runHeadless(data, script, {"--frames", "9"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    ASSERT_EQ(run.frames.size(), 9u);
    const std::vector<std::pair<int64_t, int64_t>> expected = {
        {0, 0}, {0, 0}, {0x100, 0x100}, {0x104, 0x004}, {0x104, 0},
        {0, 0}, {0, 0}, {0x030, 0x030}, {0x6CB, 0x6CB},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(run.frames[i]["keysHeld"].asInt(), expected[i].first) << "frame " << i + 1;
        EXPECT_EQ(run.frames[i]["keysPressed"].asInt(), expected[i].second) << "frame " << i + 1;
    }
}

TEST_F(Headless, EveryWayOutEndsTheRunWithExitCodeZero) {
    struct Case {
        const char* script;
        std::vector<std::string> arguments;
        size_t lastFrame;
    } cases[] = {
        {"5 ESC\n", {"--frames", "100"}, 4},     // Escape closes before frame 5 runs
        {"5 !close\n", {"--frames", "100"}, 4},  // a close from the system
        {"", {"--frames", "7"}, 7},              // the frame count
        {"3 ESC\n4\n", {"--frames", "10"}, 2},
    };
    for (const Case& c : cases) {
        GameRun run = runHeadless(data, c.script, c.arguments);
        EXPECT_EQ(run.exitCode, 0) << c.script << run.standardError;
        ASSERT_FALSE(run.frames.empty()) << c.script;
        EXPECT_EQ(run.frames.size(), c.lastFrame) << c.script;
        EXPECT_EQ(run.frames.back()["frame"].asInt(), int64_t(c.lastFrame)) << c.script;
    }
}

TEST_F(Headless, PauseFreezesAndTheFirstPollAfterItReportsNothing) {
    GameRun run = runHeadless(data, "5 SPACE\n5 !pause 2500\n", {"--frames", "7"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    ASSERT_EQ(run.frames.size(), 7u);
    EXPECT_EQ(run.frames[4]["keysHeld"].asInt(), 0);  // input lost: nothing read
    EXPECT_EQ(run.frames[4]["keysPressed"].asInt(), 0);
    EXPECT_EQ(run.frames[5]["keysPressed"].asInt(), 0x100);
}

TEST_F(Headless, BadKeyScriptIsRefusedNamingTheLine) {
    GameRun run = runHeadless(data, "3 SPACE\n2 JUMP\n", {"--frames", "3"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.standardError.find("line 2"), std::string::npos) << run.standardError;
    EXPECT_TRUE(run.frames.empty());
}

TEST_F(Headless, ScreenshotIsA640x480PictureThroughThePaletteOfItsFrame) {
    TempDir out;
    GameRun run =
        runHeadless(data, "", {"--frames", "3", "--screenshot", "2:" + out.file("two.png")});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    uint32_t width = 0;
    uint32_t height = 0;
    const std::vector<uint8_t> rgb = readPngRgb(out.file("two.png"), width, height);
    ASSERT_FALSE(rgb.empty());
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);
    // game_w.BMP is all index 245, which start-up leaves lit.
    const BitmapColour c = fixtureColour(245);
    EXPECT_EQ(rgb[0], c.red);
    EXPECT_EQ(rgb[1], c.green);
    EXPECT_EQ(rgb[2], c.blue);
}

TEST(CommandLine, HelpListsTheOptionsAndBadOptionsAreRefused) {
    const ProgramRun help = runProgram({TOVALY_EXE, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option :
         {"--windowed", "--data", "--record", "--headless", "--keys", "!time", "--trace"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    EXPECT_NE(runProgram({TOVALY_EXE, "--bogus"}).exitCode, 0);
    EXPECT_NE(runProgram({TOVALY_EXE, "--trace", "x.jsonl"}).exitCode, 0);  // needs --headless
}

}  // namespace
