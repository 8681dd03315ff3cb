// The command line of the game.
#pragma once

#include <string>

#include "platform/platform.h"

struct Options {
    bool headless = false;
    bool help = false;
    bool version = false;
    std::string dataDir;  // empty: the default
    WindowOptions window;
    HeadlessOptions headlessRun;
    std::string traceFile;
    std::string recordFile;  // key script of the session; empty: none
};

// Parses argv; false with a one-line reason in error.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);
// The directory of --data can be opened and listed; false with a one-line
// reason in error (missing, not a directory, a loop of links, no access).
// Whether it holds the game's data is the game's to find out.
bool checkDataDirectory(const std::string& dir, std::string& error);
extern const char USAGE[];
