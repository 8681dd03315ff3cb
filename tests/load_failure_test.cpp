// A message text that cannot be loaded: the load-failure box, the quit
// before any frame, then exit code 1, whatever stands in data.txt's place,
// headless and in the window. A game that finds no data directory at all
// says so in one line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/sjis.h"
#include "support/fixture.h"

namespace {

namespace fs = std::filesystem;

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

// The box is given its Shift-JIS text as UTF-8, with the same in English
// beside it for a box whose font has no Japanese letters (the headless run
// writes what the box is given). The browser build's C library knows the
// character set only as SHIFT_JIS: it converts the game's texts the same.
TEST(LoadFailure, TheBoxIsGivenItsTextInUtf8BesideAnEnglishLine) {
    TempDir empty;
    const ProgramRun run =
        runProgram({TOVALY_EXE, "--headless", "--data", empty.path(), "--frames", "5"}, "", 60);
    const std::string loadFailed = "\xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x89\xE5\xA4\xB1\xE6\x95\x97";
    EXPECT_NE(run.err.find("tovaly: [Push return] " + loadFailed +
                           " (load failed: data.txt cannot be read)\n"),
              std::string::npos)
        << run.err;

    const struct Case {
        std::string shiftJis, utf8;
    } cases[] = {
        {"\x83\x8D\x81\x5B\x83\x68\x8E\xB8\x94\x73", loadFailed},
        {"\x89\xBD\x82\xC5\x82\xB6\x82\xE1\x82\xA0",
         "\xE4\xBD\x95\xE3\x81\xA7\xE3\x81\x98\xE3\x82\x83\xE3\x81\x82"},  // the fatal caption
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shiftJisToUtf8(c.shiftJis), c.utf8);
        std::string converted;
        ASSERT_TRUE(convertToUtf8(c.shiftJis, "SHIFT_JIS", converted));
        EXPECT_EQ(converted, c.utf8);
    }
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
