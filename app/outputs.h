// The files a run writes (--trace, --audio, --record, --screenshot), checked
// before any of them is opened: two that are one file would mix, and one
// that is a file of the data directory would destroy the data.
#pragma once

#include <string>

#include "app/options.h"

// False with a one-line reason in error when two outputs are one file, or
// an output is a file in the data directory (or its bmp/).
bool checkOutputs(const Options& options, const std::string& dataDir, std::string& error);
