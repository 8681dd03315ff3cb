// The game run headless: start-up palette, key words from a script, the ways
// out, the pause, screenshots, captures streamed to their files, outputs that
// cannot be written, and the data directory of the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/bytes.h"
#include "support/fixture.h"

namespace {

namespace fs = std::filesystem;

// The sizes a WAV file's header gives (RIFF at 4, data at 40) and the size
// of the file.
struct WavSizes {
    uint64_t riff = 0, data = 0, file = 0;
};

WavSizes wavSizes(const std::string& path) {
    WavSizes sizes;
    std::ifstream in(path, std::ios::binary);
    uint8_t header[44] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    if (in.gcount() == sizeof header) {
        sizes.riff = readLe32(header + 4);
        sizes.data = readLe32(header + 40);
        sizes.file = fs::file_size(path);
    }
    return sizes;
}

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

// Five minutes of paused sound (53 MB of WAV) go to the file as they are
// made: the run holds no more memory than with a pause of a second.
TEST_F(Headless, ALongPauseStreamsItsSoundWithoutHoldingIt) {
    TempDir out;
    const GameRun brief =
        runHeadless(data, "5 !pause 1000\n", {"--frames", "10", "--audio", out.file("brief.wav")});
    const GameRun longer =
        runHeadless(data, "5 !pause 300000\n", {"--frames", "10", "--audio", out.file("long.wav")});
    ASSERT_EQ(brief.exitCode, 0) << brief.standardError;
    ASSERT_EQ(longer.exitCode, 0) << longer.standardError;
    const WavSizes sizes = wavSizes(out.file("long.wav"));
    EXPECT_GE(sizes.data, 300u * 44100u * 4u);
    EXPECT_LE(sizes.data, 301u * 44100u * 4u);
    EXPECT_EQ(sizes.riff, sizes.data + 36);
    EXPECT_EQ(sizes.file, sizes.data + 44);
    EXPECT_GT(brief.peakMemoryKb, 0);
    EXPECT_LT(longer.peakMemoryKb - brief.peakMemoryKb, 16 * 1024)
        << brief.peakMemoryKb << " KiB with a second's pause, " << longer.peakMemoryKb
        << " KiB with five minutes'";
}

// SIGTERM while a day's pause renders its sound: the run closes at once (the
// pause is cut short, the frames after it never run) with a whole WAV of the
// sound so far. The signal goes once the WAV holds more than the frames
// before the pause make, so inside the pause however slow the machine; the
// pause cut short shows in the frames, not in a time.
TEST_F(Headless, SigtermDuringALongPauseEndsTheRunAtOnce) {
    TempDir out;
    out.write("keys.txt", "5 !pause 86400000\n");
    const std::string wav = out.file("day.wav");
    const pid_t child = fork();
    if (child == 0) {
        FILE* err = std::freopen(out.file("stderr.txt").c_str(), "w", stderr);
        (void)err;
        execl(TOVALY_EXE, TOVALY_EXE, "--headless", "--data", data.path().c_str(), "--frames", "10",
              "--keys", out.file("keys.txt").c_str(), "--trace", out.file("trace.jsonl").c_str(),
              "--audio", wav.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    constexpr uintmax_t IN_THE_PAUSE = 8u << 20;  // 4 frames make 12 KB
    int status = 0;
    bool ended = false;
    std::error_code error;
    while (!ended && !(fs::file_size(wav, error) > IN_THE_PAUSE && !error)) {
        ended = waitpid(child, &status, WNOHANG) == child;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(ended) << "the run ended before its pause";
    kill(child, SIGTERM);
    // A guard only: the whole day's sound would take minutes.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!ended && std::chrono::steady_clock::now() < until) {
        ended = waitpid(child, &status, WNOHANG) == child;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    ASSERT_TRUE(ended) << "still running 120 s after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << readTextFile(out.file("stderr.txt"));
    const WavSizes sizes = wavSizes(wav);
    EXPECT_GT(sizes.data, 0u);
    EXPECT_EQ(sizes.file, sizes.data + 44);
    EXPECT_EQ(sizes.riff, sizes.data + 36);
    const std::string trace = readTextFile(out.file("trace.jsonl"));
    EXPECT_LT(std::count(trace.begin(), trace.end(), '\n'), 10) << "the pause ran to its end";
}

// Each output that cannot be written, wholly or in part, is named on the
// last line of standard error with its reason, and the run exits with 1
// after writing the rest (a screenshot of frame 3).
TEST_F(Headless, AnOutputThatCannotBeWrittenIsNamedAndTheRunExitsWithOne) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this system";
    }
    TempDir out;
    const std::string missing = out.file("no/such/dir/shot.png");
    const std::string late = out.file("late.png");
    const struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string file;
        const char* why;
    } cases[] = {
        {"a trace on a full device", {"--trace", "/dev/full"}, "/dev/full", "No space left"},
        {"sound on a full device", {"--audio", "/dev/full"}, "/dev/full", "No space left"},
        {"a screenshot into a missing directory",
         {"--screenshot", "5:" + missing},
         missing,
         "No such file or directory"},
        {"a screenshot past the last frame",
         {"--screenshot", "9999:" + late},
         late,
         "the run ended after frame 10, before frame 9999"},
    };
    for (const Case& c : cases) {
        fs::remove(out.file("three.png"));
        std::vector<std::string> arguments = {"--frames", "10", "--screenshot",
                                              "3:" + out.file("three.png")};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const GameRun run = runHeadless(data, "", arguments);
        EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << run.standardError;
        EXPECT_EQ(linesMentioning(run.standardError, c.file), 1) << c.what << run.standardError;
        std::string last = run.standardError;
        while (!last.empty() && last.back() == '\n') {
            last.pop_back();
        }
        last = last.substr(last.rfind('\n') + 1);
        EXPECT_NE(last.find(c.file), std::string::npos) << c.what << ": " << last;
        EXPECT_NE(last.find(c.why), std::string::npos) << c.what << ": " << last;
        uint32_t width = 0;
        uint32_t height = 0;
        EXPECT_FALSE(readPngRgb(out.file("three.png"), width, height).empty()) << c.what;
    }
}

TEST(CommandLine, HelpListsTheOptionsAndBadOptionsAreRefused) {
    const ProgramRun help = runProgram({TOVALY_EXE, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option :
         {"--windowed", "--data", "--record", "--headless", "--keys", "!time", "--trace"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    EXPECT_NE(runProgram({TOVALY_EXE, "--bogus"}).exitCode, 0);
    EXPECT_NE(runProgram({TOVALY_EXE, "--keys", "x.keys"}).exitCode, 0);  // needs --headless
}

// An explicit --data that cannot be listed as a directory is refused before
// the game starts, on one line; a directory without the game's data is the
// game's to report (its load-failure box, then exit code 1).
TEST(CommandLine, DataThatIsNoReadableDirectoryIsRefusedUpFront) {
    TempDir dir;
    dir.write("file.txt", "not a directory");
    fs::create_symlink(dir.file("loop"), dir.file("loop"));
    fs::create_directory(dir.file("empty"));
    fs::create_directory(dir.file("locked"));
    chmod(dir.file("locked").c_str(), 0);
    const bool locksHold = geteuid() != 0;  // root lists any directory
    const struct Case {
        std::string path;
        const char* why;  // null: not refused
    } cases[] = {
        {dir.file("missing"), "No such file or directory"},
        {dir.file("loop"), "Too many levels of symbolic links"},
        {dir.file("file.txt"), "Not a directory"},
        {dir.file("locked"), locksHold ? "Permission denied" : nullptr},
        {dir.file("empty"), nullptr},
    };
    for (const Case& c : cases) {
        const ProgramRun run =
            runProgram({TOVALY_EXE, "--headless", "--frames", "3", "--data", c.path}, "", 30);
        if (c.why == nullptr) {
            EXPECT_EQ(run.exitCode, 1) << c.path << "\n" << run.err;
            EXPECT_NE(run.err.find("[Push return]"), std::string::npos) << c.path << run.err;
            continue;
        }
        EXPECT_EQ(run.exitCode, 2) << c.path << "\n" << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.path << run.err;
        EXPECT_NE(run.err.find("--data " + c.path), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
    }
    chmod(dir.file("locked").c_str(), 0700);
}

}  // namespace
