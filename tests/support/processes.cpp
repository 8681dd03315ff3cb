/*
 * Starts a program after setup code has run in the child, waits for a child with a limit, and
 * polls a file until a text shows up. The two timed waits use the steady clock, so a change of the
 * system time does not stretch or cut them.
 */
#include "support/processes.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "support/fixture.h"

int runArranged(const std::vector<std::string>& args, const std::function<void()>& arrange,
                const std::function<void()>& whileRunning) {
    const pid_t child = fork();
    if (child == 0) {
        // Runs after the fork, so what it changes in the process stays in the child and passes to
        // the program.
        arrange();
        std::vector<std::string> words = args;
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Must return by itself: the wait after it has no limit.
    whileRunning();
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int waitOrKill(pid_t child, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    // Collects the killed child, which would otherwise stay a zombie.
    waitpid(child, nullptr, 0);
    return -1;
}

bool waitForFileText(const std::string& path, const std::string& text,
                     std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (readTextFile(path).find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}
