#include "platform/termination.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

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

void restoreDefaults() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int number : SIGNALS) {
        sigaction(number, &action, nullptr);
    }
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

bool runAsideUntilTerminated(const std::function<void()>& show) {
    if (signalled != 0) {
        return false;
    }
    // The child holds the write end of this pipe until it ends: the read end
    // then reports the end of the file.
    int ended[2];
    if (wakeRead < 0 || pipe2(ended, O_CLOEXEC) != 0) {
        show();
        return true;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(ended[0]);
        close(ended[1]);
        show();
        return true;
    }
    if (child == 0) {
        // A process group of its own, so that what it starts ends with it,
        // and the signals' defaults, so that it can be ended.
        setpgid(0, 0);
        restoreDefaults();
        close(ended[0]);
        show();
        _exit(0);
    }
    setpgid(child, child);
    close(ended[1]);
    bool finished = false;
    while (signalled == 0) {
        pollfd waits[2] = {{ended[0], POLLIN, 0}, {wakeRead, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0 && errno != EINTR) {
            finished = true;  // nothing to wait on but the child itself
            break;
        }
        if ((waits[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            finished = true;
            break;
        }
    }
    if (!finished) {
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
    }
    close(ended[0]);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return finished;
}
