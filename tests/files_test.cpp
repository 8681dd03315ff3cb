// Finding the game's data files: which of several names differing only in
// case is taken, what stands where a file should be, and which working
// directory counts as a data directory.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "music/song.h"
#include "support/fixture.h"

namespace {

// Small directory trees are built in a temporary directory, and the tests check what a game file
// name resolves to there. lookUpDataFile reports the path, the names passed over because they
// differ only in case, and what is wrong with the entry; findDataFile reduces that to a usable
// path or an empty string. Both search the directory last given to setDataDirectory, so it must be
// set before a lookup. Further tests follow a problem through to standard error and try
// defaultDataDirectory from different working directories.
TEST(Files, NamesDifferingOnlyInCaseAreChosenByAFixedRule) {
    struct Case {
        std::vector<std::string> files;  // made in this order
        std::string name;                // the game's name
        std::string taken;
        // Bare names without their directory, written in byte order to match the sorted result.
        std::vector<std::string> passedOver;
    };
    // Byte order puts capitals before small letters, so END.PMD comes before End.Pmd and that
    // before end.pmd. In the last case the folder bmp matches exactly and BMP is passed over;
    // inside bmp neither file matches X.bmp exactly, so X.BMP wins over x.bmp. BMP/y.bmp is there
    // only to make the second folder.
    const Case cases[] = {
        // The exact name first, however the directory lists them.
        {{"GAME_W.BMP", "game_w.BMP"}, "game_w.BMP", "game_w.BMP", {"GAME_W.BMP"}},
        {{"game_w.BMP", "GAME_W.BMP"}, "game_w.BMP", "game_w.BMP", {"GAME_W.BMP"}},
        // Else the byte-wise smallest name.
        {{"game_w.bmp", "GAME_W.BMP"}, "game_w.BMP", "GAME_W.BMP", {"game_w.bmp"}},
        {{"end.pmd", "END.PMD", "End.Pmd"}, "end.PMD", "END.PMD", {"End.Pmd", "end.pmd"}},
        {{"koi.PMD", "KOI.pmd"}, "Koi.pmd", "KOI.pmd", {"koi.PMD"}},
        {{"mag.wav", "MAG.wav", "Mag.WAV"}, "mAG.wav", "MAG.wav", {"Mag.WAV", "mag.wav"}},
        {{"hako3.wav", "Hako3.wav"}, "HAKO3.WAV", "Hako3.wav", {"hako3.wav"}},
        // Each part of a name by the same rule.
        {{"bmp/x.bmp", "BMP/y.bmp", "bmp/X.BMP"}, "bmp\\X.bmp", "bmp/X.BMP", {"BMP", "x.bmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const std::string& file : c.files) {
            // Names differing only in case must exist side by side, so these cases need a
            // case-sensitive file system.
            dir.write(file, "x");
        }
        setDataDirectory(dir.path());
        EXPECT_EQ(findDataFile(c.name), dir.file(c.taken));
        const DataFileLookup found = lookUpDataFile(c.name);
        std::vector<std::string> passedOver;
        for (const std::string& twin : found.caseTwins) {
            passedOver.push_back(std::filesystem::path(twin).filename().string());
        }
        // The twins are compared as a set: sorting removes any dependence on the order in which
        // the lookup lists them.
        std::sort(passedOver.begin(), passedOver.end());
        EXPECT_EQ(passedOver, c.passedOver);
    }
}

TEST(Files, WhatStandsWhereAFileShouldBeIsNamed) {
    TempDir dir;
    dir.write("real.wav", "RIFF");
    std::filesystem::create_directory(dir.file("Crash.wav"));
    // Opening a FIFO for reading normally blocks until a writer appears, so the lookup has to tell
    // what it is without such an open.
    ASSERT_EQ(mkfifo(dir.file("han.wav").c_str(), 0600), 0);
    std::filesystem::create_symlink("real.wav", dir.file("link.wav"));
    // Relative link targets are resolved from the directory holding the link. This one names a
    // file that does not exist, and the next one names itself.
    std::filesystem::create_symlink("gone.wav", dir.file("dangling.wav"));
    std::filesystem::create_symlink("loop.wav", dir.file("loop.wav"));
    std::filesystem::create_symlink("Crash.wav", dir.file("todir.wav"));
    setDataDirectory(dir.path());
    struct Case {
        const char* name;
        const char* entry;  // "" for none
        const char* problem;
    };
    // A link is judged by what it leads to: link.wav passes as a file, todir.wav is reported as a
    // directory. The last name treats the regular file real.wav as a folder, which counts as
    // nothing being there and not as a problem.
    const Case cases[] = {
        {"REAL.wav", "real.wav", ""},
        {"link.wav", "link.wav", ""},
        {"crash.WAV", "Crash.wav", "is a directory"},
        {"Han.wav", "han.wav", "is not a regular file (a FIFO)"},
        {"dangling.wav", "dangling.wav", "is a symbolic link that leads nowhere (to gone.wav)"},
        {"loop.wav", "loop.wav", "is a symbolic link in a loop"},
        {"todir.wav", "todir.wav", "is a directory"},
        {"none.wav", "", ""},
        {"real.wav\\x", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DataFileLookup found = lookUpDataFile(c.name);
        // The path is filled in even when the entry is unusable, so that a message can name it,
        // and for a link it is the link's own path. findDataFile, by contrast, gives an empty
        // string whenever there is a problem.
        EXPECT_EQ(found.path, *c.entry != '\0' ? dir.file(c.entry) : "");
        EXPECT_EQ(found.problem, c.problem);
        EXPECT_EQ(found.found(), *c.entry != '\0' && *c.problem == '\0');
        EXPECT_EQ(findDataFile(c.name), found.found() ? found.path : "");
    }
}

// The song loader and the text loader name what stands in a file's place.
TEST(Files, TheGameSaysWhatStandsWhereItsSongOrTextShouldBe) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("kura3.pmd").c_str(), 0600), 0);
    setDataDirectory(dir.path());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(loadSong("KURA3.pmd"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tovaly: " + dir.file("kura3.pmd") +
                  ": is not a regular file (a FIFO); the song is not loaded\n");

    writeStartUpData(dir);
    std::filesystem::remove(dir.file("data.txt"));
    std::filesystem::create_directory(dir.file("Data.txt"));
    const GameRun run = runHeadless(dir, "", {"--frames", "5"});
    EXPECT_EQ(run.exitCode, 1);  // the load failure
    EXPECT_EQ(
        linesMentioning(run.standardError, "tovaly: " + dir.file("Data.txt") + ": is a directory"),
        1)
        << run.standardError;
}

// Runs defaultDataDirectory() in the directory and goes back.
std::string defaultDataDirectoryIn(const std::string& directory) {
    // The working directory belongs to the whole process, so it is put back before returning. The
    // lookup has to run in between, as its answer depends on the current directory.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(directory);
    const std::string found = defaultDataDirectory();
    std::filesystem::current_path(before);
    return found;
}

TEST(Files, AWorkingDirectoryHoldingDataTxtInAnyCaseIsTheDataDirectory) {
    struct Case {
        const char* entry;
        bool isFile;
        bool recognised;
    };
    // The name must match apart from case and must belong to a file: a directory called data.txt
    // does not count, nor does a file without the dot.
    const Case cases[] = {
        {"data.txt", true, true}, {"DATA.TXT", true, true},   {"Data.txt", true, true},
        {"data.TXT", true, true}, {"data.txt", false, false}, {"Data.Txt", false, false},
        {"datatxt", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        TempDir dir;
        if (c.isFile) {
            dir.write(c.entry, "tx0<!");
        } else {
            std::filesystem::create_directory(dir.file(c.entry));
        }
        const std::string found = defaultDataDirectoryIn(dir.path());
        if (c.recognised) {
            // A recognised working directory is given as the relative ".", not as its full path;
            // otherwise the answer is contentDirectory().
            EXPECT_EQ(found, ".");
        } else {
            EXPECT_EQ(found, contentDirectory());
        }
    }
}

// Where the game's own content is looked for, by where the executable is.
// An executable whose path is not known (no /proc) gets only the configured
// install directory: never the build tree, which on an installed game
// would be a directory of the machine that built it. A build configured
// with TOVALY_BUILD_TREE_DATA=OFF (the Debian package's) knows no build tree.
TEST(Files, TheContentIsLookedForOnlyWhereTheExecutableBelongs) {
    TempDir prefix;
    std::filesystem::create_directories(prefix.file(TOVALY_INSTALL_GAME_DIR));
    std::filesystem::create_directories(prefix.file(TOVALY_INSTALL_GAME_DATA_DIR));
    TempDir bare;
    struct Case {
        const char* what;
        std::string exe;
        std::string content;
    };
    const Case cases[] = {
        {"unknown", "", TOVALY_INSTALL_DATA_DIR},
        {"in the build tree", TOVALY_BINARY_DIR "/tovaly",
         TOVALY_BUILD_TREE_DATA ? TOVALY_BUILD_DATA_DIR : TOVALY_INSTALL_DATA_DIR},
        {"installed elsewhere", prefix.file(TOVALY_INSTALL_GAME_DIR "/tovaly"),
         std::filesystem::path(prefix.file(TOVALY_INSTALL_GAME_DATA_DIR)).lexically_normal()},
        {"without data beside it", bare.file("bin/tovaly"), TOVALY_INSTALL_DATA_DIR},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(contentDirectoryFor(c.exe), c.content) << c.what << ": " << c.exe;
    }
}

}  // namespace
