// A digest of the game's data as it lies in the data directory, so that a
// recorded session can tell whether it is replayed with the data it was
// played with.
#pragma once

#include <string>

// Sixteen lower-case hex digits over the names, sizes and bytes of the
// regular files in the data directory and its picture folder (bmp/, in any
// case), in byte order of their names. A file too large for the game to read
// counts by its name and size only.
std::string dataDigest();
