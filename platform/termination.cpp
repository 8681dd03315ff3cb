#include "platform/termination.h"

#include <csignal>

#ifdef _WIN32

// Windows has SIGINT (Ctrl+C) and SIGTERM through signal() and no SIGHUP.
// The game's waits already look at the flag every slice, so no wake-up
// descriptor is needed; a message box there is the system's own, shown by
// the calling thread, and is left to the player.

namespace {

volatile std::sig_atomic_t signalled = 0;
bool watching = false;

void onTerminationSignal(int number) {
    signalled = 1;
    // Windows resets a handler to the default once it has run.
    std::signal(number, onTerminationSignal);
}

}  // namespace

void watchTerminationSignals() {
    if (watching) {
        return;
    }
    watching = true;
    std::signal(SIGINT, onTerminationSignal);
    std::signal(SIGTERM, onTerminationSignal);
}

bool terminationSignalled() {
    return signalled != 0;
}

bool showUntilTerminated(const std::function<void()>& show) {
    if (signalled != 0) {
        return false;
    }
    show();
    return signalled == 0;
}

#else

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace {

constexpr int SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

volatile std::sig_atomic_t signalled = 0;
// The handler writes a byte here, so that a wait on descriptors wakes.
int wakeRead = -1;
int wakeWrite = -1;
bool watching = false;

void onTerminationSignal(int) {
    const int saved = errno;
    signalled = 1;
    if (wakeWrite >= 0) {
        const char byte = 't';
        [[maybe_unused]] const ssize_t written = write(wakeWrite, &byte, 1);
    }
    errno = saved;
}

}  // namespace

void watchTerminationSignals() {
    if (watching) {
        return;
    }
    watching = true;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead = ends[0];
        wakeWrite = ends[1];
    }
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : SIGNALS) {
        sigaction(number, &action, nullptr);
    }
}

bool terminationSignalled() {
    return signalled != 0;
}

bool showUntilTerminated(const std::function<void()>& show) {
    if (signalled != 0) {
        return false;
    }
    int stop[2];
    if (wakeRead < 0 || pipe2(stop, O_CLOEXEC) != 0) {
        show();
        return signalled == 0;
    }
    const pid_t game = getpid();
    std::thread watcher([stopRead = stop[0], game] {
        pollfd waits[2] = {{stopRead, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        while (poll(waits, 2, -1) < 0 && errno == EINTR) {
        }
        if ((waits[0].revents & POLLIN) != 0 || signalled == 0) {
            return;
        }
        // The children of the thread showing the box (the game's main
        // thread): the box's own process, if it has one.
        std::ifstream list("/proc/" + std::to_string(game) + "/task/" + std::to_string(game) +
                           "/children");
        pid_t child = 0;
        while (list >> child) {
            kill(child, SIGKILL);
        }
        pollfd stopped = {stopRead, POLLIN, 0};
        constexpr int GRACE_MS = 500;
        if (poll(&stopped, 1, GRACE_MS) <= 0) {
            std::fprintf(stderr,
                         "tovaly: a termination signal came while a message box was up "
                         "that does not close; ending at once\n");
            _exit(1);
        }
    });
    show();
    [[maybe_unused]] const ssize_t written = write(stop[1], "s", 1);
    watcher.join();
    close(stop[0]);
    close(stop[1]);
    return signalled == 0;
}

#endif
