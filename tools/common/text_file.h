// Reading a source file of the content tools whole, and writing a file the
// tools make. Header-only: the sound tool is built before the game library,
// which needs its output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// Writes the bytes as the whole file, replacing what was there; false when it
// cannot be written.
inline bool writeBytes(const std::string& path, const void* bytes, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), std::streamsize(size));
    out.close();
    return bool(out);
}

inline bool writeBytes(const std::string& path, const std::string& bytes) {
    return writeBytes(path, bytes.data(), bytes.size());
}

inline bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    return writeBytes(path, bytes.data(), bytes.size());
}
