// Finding and reading the game's data files. Names are the game's own
// (Windows style): "..\" and "bmp\" become directories, and each part of a
// name is matched without regard to case, relative to the data directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The data directory: --data DIR, else the working directory when it holds
// data.txt (in any case), else contentDirectory().
void setDataDirectory(const std::string& directory);
const std::string& dataDirectory();
std::string defaultDataDirectory();
// The game's own content: the build tree's data directory for a game run
// from its build tree, else the installed data directory found from the
// executable's directory (share/tovaly beside bin/ by default), else the data
// directory of the configured install prefix.
std::string contentDirectory();
// The same for the executable at exe (its full path; "" when it is not
// known, which finds only the configured install prefix's directory). A
// build configured with TOVALY_BUILD_TREE_DATA=OFF knows no build tree.
std::string contentDirectoryFor(const std::string& exe);

// The places contentDirectory looks in, in its order; it takes the first
// that is a directory, else the last.
std::vector<std::string> contentDirectoryPlaces();

// True when the directory can be both listed and entered, as the game's
// look-ups need; else false with the reason: "cannot be read as a directory
// (Permission denied)", "cannot be entered (Permission denied)"...
bool isUsableDirectory(const std::string& path, std::string& why);

// True when path names a directory (or a link to one).
bool isDirectoryPath(const std::string& path);

// True when path names an existing regular file (or a link to one).
bool isRegularFile(const std::string& path);

// What a game file name leads to in the data directory. Where several
// entries match a part of the name without regard to case, the one spelt
// exactly as the name is taken, else the byte-wise smallest name.
struct DataFileLookup {
    // The entry the name leads to (a regular file, or whatever stands in its
    // place); "" when nothing matches.
    std::string path;
    // "" when path is a regular file (or a link to one); else what it is
    // instead: "is a directory", "is not a regular file (a FIFO)", "is a
    // symbolic link that leads nowhere (to TARGET)", "is a symbolic link in a
    // loop"...
    std::string problem;
    // The entries passed over for names differing only in case, at any part.
    std::vector<std::string> caseTwins;

    bool found() const { return !path.empty() && problem.empty(); }
};
DataFileLookup lookUpDataFile(const std::string& name);

// The path of an existing regular file for a game file name, or "" when none
// matches.
std::string findDataFile(const std::string& name);

// Reads a whole file (at most maxBytes; larger files fail). False when it
// cannot be opened or read.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, size_t maxBytes);
// The first bytes of a file (at most limit) and its length. False when it
// cannot be opened or read.
bool readFileStart(const std::string& path, size_t limit, std::vector<uint8_t>& bytes,
                   size_t& length);

// Why the last readWholeFile or readFileStart failed: the system's reason
// ("Permission denied"), or that the file ended before its length.
std::string readFailure();

// The file's bytes as text; false when it cannot be read.
bool readText(const std::string& path, std::string& text);
// Writes the bytes as the whole file, replacing what was there; false when
// it cannot be written.
bool writeBytes(const std::string& path, const void* bytes, size_t size);
bool writeBytes(const std::string& path, const std::string& bytes);
bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
