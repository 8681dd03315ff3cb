#include "platform/process.h"

#ifdef _WIN32

// Windows has no SIGPIPE: a write to a closed pipe fails with an error the
// writer reports. The standard streams are as prepareStandardStreams sets
// them; the C library keeps file numbers 0 to 2 for them even where the
// process was started without them, so no file the game opens takes one.
void prepareProcess() {}

#else

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

void prepareProcess() {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free number: this one, as those below are open.
            const int opened = open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != descriptor) {
                close(opened);
            }
        }
    }
    signal(SIGPIPE, SIG_IGN);
}

#endif
