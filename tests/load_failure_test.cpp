// A message text that cannot be loaded: the load-failure box, the quit
// before any frame, then exit code 1, whatever stands in data.txt's place,
// headless and in the window. A game that finds no data directory at all
// says so in one line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "support/fixture.h"

namespace {

namespace fs = std::filesystem;

// The lines of standard error that hold word.
size_t countLines(const std::string& text) {
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

TEST(LoadFailure, EveryMessageTextThatCannotBeLoadedEndsWithExitCodeOne) {
    const struct Case {
        const char* what;
        void (*make)(const TempDir& dir);
        const char* why;
    } cases[] = {
        {"missing", [](const TempDir&) {}, "not found in"},
        {"a directory", [](const TempDir& dir) { fs::create_directory(dir.file("data.txt")); },
         "is a directory"},
        {"a FIFO", [](const TempDir& dir) { mkfifo(dir.file("data.txt").c_str(), 0600); },
         "a FIFO"},
        {"a link loop",
         [](const TempDir& dir) { fs::create_symlink(dir.file("data.txt"), dir.file("data.txt")); },
         "in a loop"},
        {"over 16 MiB",
         [](const TempDir& dir) {
             dir.write("data.txt", "tx0<!");
             fs::resize_file(dir.file("data.txt"), (16u << 20) + 1);
         },
         "larger than 16 MiB"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeStartUpData(dir);
        fs::remove(dir.file("data.txt"));
        c.make(dir);
        const GameRun run = runHeadless(dir, "", {"--frames", "5"}, 60);
        EXPECT_FALSE(run.timedOut) << c.what;
        EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << run.standardError;
        EXPECT_TRUE(run.traceLines.empty()) << c.what << ": the quit comes before any frame";
        EXPECT_NE(run.standardError.find("data.txt: "), std::string::npos) << run.standardError;
        EXPECT_NE(run.standardError.find(c.why), std::string::npos) << run.standardError;
        EXPECT_NE(run.standardError.find("[Push return]"), std::string::npos) << run.standardError;
    }
}

// An empty data directory, headless and in the window (SDL's dummy driver,
// whose box returns at once): the box and the quit, then 1.
TEST(LoadFailure, AnEmptyDataDirectoryEndsWithExitCodeOneInBothBackEnds) {
    TempDir empty;
    const ProgramRun headless =
        runProgram({TOVALY_EXE, "--headless", "--data", empty.path(), "--frames", "5"}, "", 60);
    EXPECT_EQ(headless.exitCode, 1) << headless.err;
    EXPECT_NE(headless.err.find("[Push return]"), std::string::npos) << headless.err;

    const ProgramRun window =
        runProgram({TOVALY_EXE, "--windowed", "--data", empty.path()}, "", 60,
                   {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}});
    EXPECT_FALSE(window.timedOut);
    EXPECT_EQ(window.exitCode, 1) << window.err;
    EXPECT_NE(window.err.find("[Push return]"), std::string::npos) << window.err;
}

// The game copied where no data lies beside it, started in a directory
// without data.txt: one line names where it looked and --data, exit 1.
TEST(LoadFailure, AGameThatFindsNoDataDirectorySaysWhereItLookedInOneLine) {
    if (fs::exists(TOVALY_INSTALL_DATA_DIR)) {
        GTEST_SKIP() << "the game is installed in " << TOVALY_INSTALL_DATA_DIR
                     << ", where a copy finds its data";
    }
    TempDir tree;
    fs::create_directory(tree.file("bin"));
    const std::string exe = tree.file("bin/tovaly");
    fs::copy_file(TOVALY_EXE, exe);
    TempDir elsewhere;
    for (const char* mode : {"--headless", "--windowed"}) {
        const ProgramRun run =
            runProgram({exe, mode}, elsewhere.path(), 60, {{"SDL_VIDEODRIVER", "dummy"}});
        EXPECT_EQ(run.exitCode, 1) << mode << "\n" << run.err;
        EXPECT_EQ(countLines(run.err), 1u) << mode << "\n" << run.err;
        EXPECT_EQ(run.err.rfind("tovaly: no data directory: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("working directory"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(tree.file("share/tovaly")), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(TOVALY_INSTALL_DATA_DIR), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("--data DIR"), std::string::npos) << run.err;
    }
}

}  // namespace
