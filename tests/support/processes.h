// Child processes of the tests that wait on events: a program started with
// its streams, limits or user arranged in the child, waits for a child's end
// or for a text in a file it writes, each with a limit far beyond any fair
// delay (a test fails rather than hangs).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Runs the program args[0] with the arguments in a child that first runs
// arrange, while whileRunning runs here; its exit code, 128 + the signal
// when one ended it.
int runArranged(
    const std::vector<std::string>& args, const std::function<void()>& arrange,
    const std::function<void()>& whileRunning = [] {});

// Waits for the child to end; kills it and gives -1 when it has not ended
// by the limit.
int waitOrKill(pid_t child, std::chrono::milliseconds limit = std::chrono::seconds(60));

// Waits until the file holds text; false when it does not by the limit.
bool waitForFileText(const std::string& path, const std::string& text,
                     std::chrono::milliseconds limit = std::chrono::seconds(60));
