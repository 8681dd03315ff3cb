// Reading a source file of the content tools whole. Header-only: the sound
// tool is built before the game library, which needs its output.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

// The file's bytes as text; false when it cannot be read.
inline bool readText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::stringstream all;
    all << in.rdbuf();
    text = all.str();
    return !in.bad();
}
