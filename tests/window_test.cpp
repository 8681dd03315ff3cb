// The window back end on SDL's dummy video driver, which never reports the
// focus: the game plays from the start, and SIGTERM ends it through the
// normal close with exit code 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/fixture.h"

namespace {

// Waits up to the deadline for the child; kills it and gives -1 when it
// does not end.
int waitOrKill(pid_t child, std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

TEST(WindowBackEnd, PlaysWithoutAFocusReportAndEndsOnSigterm) {
    TempDir data;
    writeBitmap(data, "system.BMP", makeBitmap(640, 384, 1));
    writeBitmap(data, "game_w.BMP", makeBitmap(640, 480, 245));
    data.write("data.txt", "tx0<!");
    TempDir out;
    const std::string recording = out.file("session.txt");
    const pid_t child = fork();
    if (child == 0) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        FILE* err = std::freopen(out.file("stderr.txt").c_str(), "w", stderr);
        (void)err;
        execl(TOVALY_EXE, TOVALY_EXE, "--windowed", "--data", data.path().c_str(), "--record",
              recording.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(child, SIGTERM);
    EXPECT_EQ(waitOrKill(child, std::chrono::seconds(10)), 0);

    // The recording ends with the close, after the frames the game ran.
    std::ifstream in(recording);
    std::string line;
    std::string closeLine;
    while (std::getline(in, line)) {
        if (line.find("!close") != std::string::npos) {
            closeLine = line;
        }
    }
    ASSERT_FALSE(closeLine.empty()) << "no close in the recording";
    EXPECT_GT(std::stol(closeLine), 10) << closeLine;
}

}  // namespace
