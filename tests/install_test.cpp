// cmake --install into a temporary prefix: the game, its tools, its data,
// the manual pages, the desktop entry, the icons and the AppStream entry land
// where the layout says, and the installed game, started from another
// directory, reads the installed data. Once from this build tree, and once
// from a fresh tree in which only the game was built (as ./tools/play does),
// in the layout of the Debian package.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/icon.h"
#include "support/fixture.h"

namespace {

namespace fs = std::filesystem;

struct Layout {
    std::string gameDir;  // the game's directory, relative to the prefix
    std::string dataDir;  // its data's
};

// Checks everything an installation holds, and plays its game from
// elsewhere; builtData is the data directory of the build installed.
void checkInstallation(const TempDir& prefix, const Layout& layout, const std::string& builtData) {
    EXPECT_EQ(access(prefix.file(layout.gameDir + "/tovaly").c_str(), X_OK), 0);
    for (const char* tool : {"tovaly-check", "tovaly-song", "tovaly-sfx"}) {
        EXPECT_EQ(
            access(prefix.file(TOVALY_INSTALL_TOOLS_DIR "/" + std::string(tool)).c_str(), X_OK), 0)
            << tool;
    }
    // Everything the build made for the game is installed with it.
    size_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(builtData)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(fs::is_regular_file(prefix.file(layout.dataDir + "/" + name))) << name;
        ++files;
    }
    EXPECT_GT(files, 20u);
    for (const char* page :
         {"man6/tovaly.6", "man1/tovaly-check.1", "man1/tovaly-song.1", "man1/tovaly-sfx.1"}) {
        const std::string installed =
            readTextFile(prefix.file(TOVALY_INSTALL_MAN_DIR "/" + std::string(page)));
        EXPECT_NE(installed.find(".SH NAME"), std::string::npos) << page;
    }

    const std::string share = prefix.file(TOVALY_INSTALL_SHARE_DIR);
    const std::string desktop = readTextFile(share + "/applications/tovaly.desktop");
    for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nExec=tovaly\n",
                             "\nIcon=tovaly\n", "\nCategories=Game;", "\nActions=Continue;\n",
                             "\n[Desktop Action Continue]\n", "\nExec=tovaly --continue\n"}) {
        EXPECT_NE(desktop.find(line), std::string::npos) << line << " in\n" << desktop;
    }
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const std::string side = std::to_string(size);
        IconImage icon;
        std::string error;
        ASSERT_TRUE(readIconPng(share + "/icons/hicolor/" + side + "x" + side + "/apps/tovaly.png",
                                icon, error))
            << error;
        EXPECT_EQ(icon.width, size);
        EXPECT_EQ(icon.height, size);
    }
    EXPECT_EQ(readTextFile(share + "/icons/hicolor/scalable/apps/tovaly.svg"),
              readTextFile(TOVALY_SOURCE_DIR "/assets/pictures/icon.svg"));
    // The AppStream entry is named by the id it holds.
    const std::string metainfo = readTextFile(TOVALY_SOURCE_DIR "/assets/tovaly.metainfo.xml");
    const size_t idStart = metainfo.find("<id>") + 4;
    const std::string id = metainfo.substr(idStart, metainfo.find("</id>") - idStart);
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(readTextFile(share + "/metainfo/" + id + ".metainfo.xml"), metainfo);

    TempDir elsewhere;
    const std::string exe = prefix.file(layout.gameDir + "/tovaly");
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
        EXPECT_NE(line.find("not found in " + prefix.file(layout.dataDir)), std::string::npos)
            << line;
        const size_t nameStart = line.find(": ") + 2;
        const std::string name = line.substr(nameStart, line.find(':', nameStart) - nameStart);
        EXPECT_FALSE(fs::exists(fs::path(builtData) / name)) << line;
    }
}

// One test per installation (ctest runs each test in a process of its own).
TEST(Install, ThisBuildInstallsWholeInItsLayoutAndTheGameFindsItsDataFromElsewhere) {
    TempDir prefix;
    const ProgramRun installed = runProgram(
        {TOVALY_CMAKE_COMMAND, "--install", TOVALY_BINARY_DIR, "--prefix", prefix.path()});
    ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    checkInstallation(prefix, {TOVALY_INSTALL_GAME_DIR, TOVALY_INSTALL_GAME_DATA_DIR},
                      TOVALY_BUILD_DATA_DIR);
}

TEST(Install, AFreshTreeThatBuiltOnlyTheGameInstallsWholeInTheGamesLayout) {
    TempDir tree;
    const std::string build = tree.file("build");
    const Layout games{"games", "share/games/tovaly"};
    const ProgramRun configured = runProgram(
        {TOVALY_CMAKE_COMMAND, "-S", TOVALY_SOURCE_DIR, "-B", build, "-DBUILD_TESTING=OFF",
         "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DCMAKE_CXX_COMPILER=" TOVALY_CXX_COMPILER,
         "-DTOVALY_INSTALL_BINDIR=" + games.gameDir, "-DTOVALY_INSTALL_DATADIR=" + games.dataDir},
        "", 300);
    ASSERT_EQ(configured.exitCode, 0) << configured.out << configured.err;
    const unsigned jobs = std::max(2u, std::thread::hardware_concurrency());
    const ProgramRun built = runProgram(
        {TOVALY_CMAKE_COMMAND, "--build", build, "--target", "tovaly", "-j", std::to_string(jobs)},
        "", 900);
    ASSERT_EQ(built.exitCode, 0) << built.out.substr(built.out.size() -
                                                     std::min<size_t>(built.out.size(), 4000))
                                 << built.err;

    TempDir prefix;
    const ProgramRun installed =
        runProgram({TOVALY_CMAKE_COMMAND, "--install", build, "--prefix", prefix.path()});
    ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    checkInstallation(prefix, games, build + "/data");
}

}  // namespace
