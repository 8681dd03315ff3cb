// Files and directories that the player may not read: every message names
// the file and ends with the system's reason, and the game and tovaly-check
// refuse a data directory that cannot be both listed and entered, the same
// way. Run as root, the programs run as the user nobody, for whom the
// modes hold.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "support/fixture.h"
#include "support/processes.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t NOBODY = 65534;

// The program run as a user whom modes bind, its standard error in err.
ProgramRun runBound(const std::vector<std::string>& arguments) {
    TempDir work;
    chmod(work.path().c_str(), 0777);
    const std::string errFile = work.file("err");
    ProgramRun run;
    run.exitCode = runArranged(arguments, [&] {
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0)) {
            _exit(126);
        }
        if (!std::freopen(errFile.c_str(), "w", stderr) ||
            !std::freopen("/dev/null", "w", stdout)) {
            _exit(126);
        }
    });
    run.err = readTextFile(errFile);
    return run;
}

// A directory that the bound user may enter and list, with the start-up data.
void openToAll(const TempDir& dir) {
    chmod(dir.path().c_str(), 0755);
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        chmod(entry.path().c_str(), 0644);
    }
}

TEST(Permissions, EachFileThatCannotBeReadIsNamedWithTheSystemsReason) {
    const struct Case {
        const char* file;  // made unreadable
        const char* line;  // the line names the path, then this
    } cases[] = {
        {"data.txt", ": cannot be read (Permission denied)"},
        {"Houtyo.wav", ": cannot be read (Permission denied)"},
        {"kura3.pmd", ": song cannot be opened (Permission denied)"},
        {"stage1.BMP", "cannot be read (Permission denied)"},
    };
    for (const Case& c : cases) {
        TempDir data;
        writeStartUpData(data);
        data.write("Houtyo.wav", "RIFF");
        data.write("kura3.pmd", "song");
        writeBitmap(data, "stage1.BMP", makeBitmap(512, 272, 3));
        openToAll(data);
        chmod(data.file(c.file).c_str(), 0);
        const ProgramRun run =
            runBound({TOVALY_EXE, "--headless", "--data", data.path(), "--frames", "2"});
        EXPECT_NE(run.err.find(data.file(c.file)), std::string::npos) << c.file << "\n" << run.err;
        EXPECT_NE(run.err.find(c.line), std::string::npos) << c.file << "\n" << run.err;
    }

    // An output in a directory the user may not write to.
    TempDir data;
    writeStartUpData(data);
    openToAll(data);
    TempDir locked;
    chmod(locked.path().c_str(), 0555);
    const std::string trace = locked.file("trace.jsonl");
    const ProgramRun run = runBound(
        {TOVALY_EXE, "--headless", "--data", data.path(), "--frames", "2", "--trace", trace});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(trace + ": cannot be written (Permission denied)"), std::string::npos)
        << run.err;
    chmod(locked.path().c_str(), 0755);
}

// Listed but not entered (r--), entered but not listed (--x): refused by
// both programs with exit code 2 and one line giving the reason.
TEST(Permissions, ADataDirectoryThatCannotBeListedOrEnteredIsRefusedByGameAndCheck) {
    const struct Case {
        mode_t mode;
        const char* why;
    } cases[] = {
        {0555 & ~0111, "cannot be entered (Permission denied)"},
        {0111, "cannot be read as a directory (Permission denied)"},
    };
    for (const Case& c : cases) {
        TempDir data;
        writeStartUpData(data);
        openToAll(data);
        chmod(data.path().c_str(), c.mode);
        const ProgramRun game =
            runBound({TOVALY_EXE, "--headless", "--data", data.path(), "--frames", "2"});
        const ProgramRun check = runBound({TOVALY_CHECK_EXE, data.path()});
        chmod(data.path().c_str(), 0755);
        for (const ProgramRun* run : {&game, &check}) {
            EXPECT_EQ(run->exitCode, 2) << c.why << "\n" << run->err;
            EXPECT_EQ(std::count(run->err.begin(), run->err.end(), '\n'), 1) << run->err;
            EXPECT_NE(run->err.find(data.path() + ": " + c.why), std::string::npos) << run->err;
        }
    }
}

}  // namespace
