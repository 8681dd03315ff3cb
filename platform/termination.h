// SIGTERM, SIGINT and SIGHUP as the game's close request. Both back ends
// watch for them from start-up; the shell's close then ends the game through
// its normal path. A message box blocks the thread that shows it, so it is
// shown by a process of its own that a signal ends at once.
#pragma once

#include <functional>

// Installs the handlers (once). Until then the signals keep their defaults.
void watchTerminationSignals();
// True once one of the signals has come.
bool terminationSignalled();

// Runs show in a child process and waits until it returns or a signal
// asks the game to end; in that case the child and anything it started are
// ended at once. True when show returned by itself. Where no child can be
// made, show runs here.
bool runAsideUntilTerminated(const std::function<void()>& show);
