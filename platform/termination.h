// SIGTERM, SIGINT and SIGHUP as the game's close request. Both back ends
// watch for them from start-up; the shell's close then ends the game through
// its normal path. A message box holds the thread that shows it, so while
// one is up a watcher ends it when a signal comes.
#pragma once

#include <functional>

// Installs the handlers (once). Until then the signals keep their defaults.
void watchTerminationSignals();
// True once one of the signals has come.
bool terminationSignalled();

// Runs show, a call that blocks until the player is done with it (a message
// box), while a watcher waits for a signal. On one, the processes the call
// started are ended, so that it returns (SDL shows its box in a process of
// its own); should it still not return within half a second, the game ends
// at once with exit code 1. True when show returned by itself.
bool showUntilTerminated(const std::function<void()>& show);
