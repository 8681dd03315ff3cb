/*
 * Makes a temporary directory on first request, points the game's data lookup at it and writes
 * inputs there, aborting when the directory or a write fails.
 */
#include "fuzz/support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/files.h"

namespace {

// Being non-empty is what marks the directory as made.
std::string directory;

void removeDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

}  // namespace

const std::string& fuzzDataDirectory() {
    if (directory.empty()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tovaly-fuzz-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so pattern holds the real name afterwards.
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("tovaly fuzz: mkdtemp");
            std::abort();
        }
        directory = pattern;
        std::atexit(removeDirectory);
        setDataDirectory(directory);
    }
    return directory;
}

void writeFuzzFile(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = fuzzDataDirectory() + "/" + name;
    FILE* out = std::fopen(path.c_str(), "wb");
    // An empty input skips fwrite but still truncates the previous file.
    if (out == nullptr || (size > 0 && std::fwrite(data, 1, size, out) != size)) {
        std::perror(path.c_str());
        std::abort();
    }
    std::fclose(out);
}

void fuzzCheck(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "tovaly fuzz: broken: %s\n", what);
        std::abort();
    }
}
