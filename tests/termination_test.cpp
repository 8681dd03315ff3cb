// SIGTERM, SIGINT and SIGHUP end the game whatever is on the screen: a box
// in a process of its own is ended and the game goes on to its close, one
// that cannot be ended ends the game at once, and the window's load-failure
// box, on a real X server, no longer holds the game. (A headless run's close on each signal:
// window_test.)
#include "platform/termination.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "support/fixture.h"
#include "support/processes.h"

namespace {

namespace fs = std::filesystem;

constexpr int SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

bool processExists(pid_t pid) {
    return kill(pid, 0) == 0 || errno != ESRCH;
}

// A box that never closes by itself; it says its process on the pipe once
// it is up.
void holdForEver(int up, pid_t shownBy) {
    [[maybe_unused]] const ssize_t n = write(up, &shownBy, sizeof shownBy);
    while (true) {
        pause();
    }
}

// A game (a child process) that shows the box with the watcher, and exits
// with 0 when the wait ended for a signal, 2 when the box returned; the
// process showing the box once it is up, or 0.
pid_t startGameWithBox(const std::function<void(int up)>& box, pid_t& shownBy) {
    int up[2];
    shownBy = 0;
    if (pipe(up) != 0) {
        return -1;
    }
    const pid_t game = fork();
    if (game == 0) {
        close(up[0]);
        watchTerminationSignals();
        const bool returned = showUntilTerminated([&] { box(up[1]); });
        _exit(returned ? 2 : terminationSignalled() ? 0 : 1);
    }
    close(up[1]);
    if (read(up[0], &shownBy, sizeof shownBy) != ssize_t(sizeof shownBy)) {
        shownBy = 0;
    }
    close(up[0]);
    return game;
}

// The box in a process of its own, waited for as SDL waits for its box (a
// signal does not end the wait): the signal ends the box, and the game goes
// on to its close.
TEST(Termination, EachSignalEndsABoxInAProcessOfItsOwn) {
    for (int number : SIGNALS) {
        pid_t box = 0;
        const pid_t game = startGameWithBox(
            [](int up) {
                const pid_t child = fork();
                if (child == 0) {
                    holdForEver(up, getpid());
                }
                while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
                }
            },
            box);
        ASSERT_GT(box, 0) << strsignal(number);
        kill(game, number);
        EXPECT_EQ(waitOrKill(game), 0) << strsignal(number) << ": the box held the game";
        EXPECT_FALSE(processExists(box)) << strsignal(number) << ": the box is still up";
    }
}

// A box that holds the thread itself and cannot be ended: the game ends at
// once all the same, with exit code 1.
TEST(Termination, ABoxThatCannotBeEndedStillEndsTheGame) {
    pid_t box = 0;
    const pid_t game = startGameWithBox([](int up) { holdForEver(up, getpid()); }, box);
    ASSERT_EQ(box, game);
    kill(game, SIGTERM);
    EXPECT_EQ(waitOrKill(game), 1) << "-1: the box held the game";
}

// Without a signal the box is the player's to dismiss: the wait lasts until
// it returns, and says so.
TEST(Termination, ABoxThatReturnsByItselfEndsTheWaitAsReturned) {
    const pid_t game = fork();
    if (game == 0) {
        watchTerminationSignals();
        const bool returned =
            showUntilTerminated([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
        _exit(returned && !terminationSignalled() ? 0 : 1);
    }
    EXPECT_EQ(waitOrKill(game), 0);
}

// The real thing: SDL's load-failure box on an X server (Xvfb with its
// core fonts), then SIGTERM. The game ends as a failed load, and the box
// with it.
TEST(Termination, SigtermEndsTheWindowWhileItsLoadFailureBoxIsUp) {
    const std::string xvfb = findOnPath("Xvfb");
    if (xvfb.empty()) {
        GTEST_SKIP() << "no Xvfb (package xvfb) to show the box on";
    }
    // Xvfb picks a free display and writes its number on this pipe.
    int shown[2];
    ASSERT_EQ(pipe(shown), 0);
    TempDir serverDir;
    const std::string serverLog = serverDir.file("xvfb.txt");
    const pid_t server = fork();
    if (server == 0) {
        close(shown[0]);
        (void)!std::freopen(serverLog.c_str(), "w", stderr);
        const std::string fd = std::to_string(shown[1]);
        execl(xvfb.c_str(), xvfb.c_str(), "-displayfd", fd.c_str(), "-nolisten", "tcp",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(shown[1]);
    char number[16] = {};
    // The pipe stays open while the server runs: it may write the number
    // again, and a closed pipe would end it.
    const ssize_t got = read(shown[0], number, sizeof number - 1);
    if (got <= 0) {
        close(shown[0]);
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        GTEST_SKIP() << "Xvfb did not start";
    }
    const std::string display =
        ":" + std::string(number, size_t(got)).substr(0, strcspn(number, "\n"));

    TempDir data;
    writeStartUpData(data);
    fs::remove(data.file("data.txt"));
    TempDir out;
    const pid_t game = fork();
    if (game == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        FILE* err = std::freopen(out.file("stderr.txt").c_str(), "w", stderr);
        (void)err;
        execl(TOVALY_EXE, TOVALY_EXE, "--windowed", "--data", data.path().c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // The box is announced on standard error as it is shown.
    EXPECT_TRUE(waitForFileText(out.file("stderr.txt"), "[Push return]"))
        << display << "\n"
        << readTextFile(out.file("stderr.txt")) << readTextFile(serverLog);
    // The box is up once the server shows its window (xwininfo, x11-utils),
    // or at least once the game has a process showing it.
    const std::string xwininfo = findOnPath("xwininfo");
    const std::string children =
        "/proc/" + std::to_string(game) + "/task/" + std::to_string(game) + "/children";
    auto boxIsUp = [&] {
        if (xwininfo.empty()) {
            return !readTextFile(children).empty();
        }
        const ProgramRun tree = runProgram({xwininfo, "-display", display, "-root", "-tree"});
        return tree.out.find("\"Push return\"") != std::string::npos;
    };
    // A zombie: the game ended without waiting on its box.
    auto gameEnded = [&] {
        const std::string stat = readTextFile("/proc/" + std::to_string(game) + "/stat");
        const size_t close = stat.rfind(')');
        return close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool up = false;
    while (!(up = boxIsUp()) && !gameEnded() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!up && gameEnded()) {
        waitpid(game, nullptr, 0);
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        close(shown[0]);
        GTEST_SKIP() << "SDL's box could not be shown on Xvfb (its core fonts come with "
                        "xfonts-base)\n"
                     << readTextFile(out.file("stderr.txt"));
    }
    EXPECT_TRUE(up) << "the box never showed";
    kill(game, SIGTERM);
    const int exitCode = waitOrKill(game, std::chrono::seconds(30));
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    close(shown[0]);
    EXPECT_EQ(exitCode, 1) << "-1: the box held the game\n" << readTextFile(out.file("stderr.txt"));
}

}  // namespace
