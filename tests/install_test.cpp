// cmake --install into a temporary prefix: the game, its tools, its data,
// the desktop entry and the icon land in bin/ and share/, and the installed
// game, started from another directory, reads the installed data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "platform/icon.h"
#include "support/fixture.h"

namespace {

namespace fs = std::filesystem;

// One test, so that one installation is made (ctest runs each test in a
// process of its own).
TEST(Install, PlacesEverythingAndTheInstalledGameFindsItsDataFromElsewhere) {
    TempDir prefix;
    const ProgramRun installed = runProgram(
        {TOVALY_CMAKE_COMMAND, "--install", TOVALY_BINARY_DIR, "--prefix", prefix.path()},
        prefix.path());
    ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;

    for (const char* program : {"bin/tovaly", "bin/tovaly-song", "bin/tovaly-check"}) {
        EXPECT_EQ(access(prefix.file(program).c_str(), X_OK), 0) << program;
    }
    // Everything the build made for the game is installed with it.
    size_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(TOVALY_BUILD_DATA_DIR)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(fs::is_regular_file(prefix.file("share/tovaly/" + name))) << name;
        ++files;
    }
    EXPECT_GT(files, 20u);

    const std::string desktop = readTextFile(prefix.file("share/applications/tovaly.desktop"));
    for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nExec=tovaly\n",
                             "\nIcon=tovaly\n", "\nCategories=Game;"}) {
        EXPECT_NE(desktop.find(line), std::string::npos) << line << " in\n" << desktop;
    }
    IconImage icon;
    std::string error;
    ASSERT_TRUE(readIconPng(prefix.file("share/icons/hicolor/64x64/apps/tovaly.png"), icon, error))
        << error;
    EXPECT_EQ(icon.width, 64);
    EXPECT_EQ(icon.height, 64);

    TempDir elsewhere;
    const std::string exe = prefix.file("bin/tovaly");
    const ProgramRun version = runProgram({exe, "--version"}, elsewhere.path());
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("tovaly ") + TOVALY_VERSION + "\n");

    const ProgramRun game = runProgram({exe, "--headless", "--frames", "120", "--time", "1000000",
                                        "--screenshot", "120:" + elsewhere.file("shot.png")},
                                       elsewhere.path());
    EXPECT_EQ(game.exitCode, 0) << game.err;
    EXPECT_TRUE(fs::is_regular_file(elsewhere.file("shot.png")));
    // What is missing is missing from the installed data, and is none of the
    // files the build made.
    std::istringstream lines(game.err);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t notFound = line.find(" not found in ");
        if (notFound == std::string::npos) {
            continue;
        }
        EXPECT_NE(line.find("not found in " + prefix.file("share/tovaly")), std::string::npos)
            << line;
        const size_t nameStart = line.find(": ") + 2;
        const std::string name = line.substr(nameStart, line.find(':', nameStart) - nameStart);
        EXPECT_FALSE(fs::exists(fs::path(TOVALY_BUILD_DATA_DIR) / name)) << line;
    }
}

}  // namespace
