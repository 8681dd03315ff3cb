#include "platform/files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include "platform/win32.h"

// Windows' stat tells no sockets (and no symbolic links: see whatIsThere).
#define S_ISSOCK(mode) false
#endif

namespace {

std::string dataDir = ".";
int lastReadError = 0;  // errno of the last read that failed; 0: it ended early

bool isDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The entry of directory whose name equals part without regard to case: the
// one spelt exactly as part, else the byte-wise smallest name, so that the
// choice does not hang on the order the directory lists them in. The paths
// of the others go to twins.
std::string matchEntry(const std::string& directory, const std::string& part,
                       std::vector<std::string>& twins) {
    if (part == "." || part == "..") {
        return part;
    }
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) {
        // A directory that cannot be listed may still be searched.
        struct stat info;
#ifdef _WIN32
        return stat((directory + "/" + part).c_str(), &info) == 0 ? part : "";
#else
        return lstat((directory + "/" + part).c_str(), &info) == 0 ? part : "";
#endif
    }
    std::vector<std::string> matches;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, part.c_str()) == 0) {
            matches.push_back(entry->d_name);
        }
    }
    closedir(dir);
    if (matches.empty()) {
        return "";
    }
    std::sort(matches.begin(), matches.end());
    auto chosen = std::find(matches.begin(), matches.end(), part);
    if (chosen == matches.end()) {
        chosen = matches.begin();
    }
    for (const std::string& match : matches) {
        if (match != *chosen) {
            twins.push_back(directory + "/" + match);
        }
    }
    return *chosen;
}

// What stands at path when it is no regular file (or link to one); "" when
// it is one.
std::string whatIsThere(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISREG(info.st_mode)) {
            return "";
        }
        if (S_ISDIR(info.st_mode)) {
            return "is a directory";
        }
        const char* kind = S_ISFIFO(info.st_mode)   ? "a FIFO"
                           : S_ISSOCK(info.st_mode) ? "a socket"
                           : S_ISCHR(info.st_mode)  ? "a character device"
                           : S_ISBLK(info.st_mode)  ? "a block device"
                                                    : "of an unknown kind";
        return std::string("is not a regular file (") + kind + ")";
    }
    const int error = errno;
#ifndef _WIN32
    struct stat link;
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (error == ELOOP) {
            return "is a symbolic link in a loop";
        }
        if (error == ENOENT || error == ENOTDIR) {
            char target[4096];
            const ssize_t length = readlink(path.c_str(), target, sizeof target);
            return "is a symbolic link that leads nowhere" +
                   (length > 0 ? " (to " + std::string(target, size_t(length)) + ")"
                               : std::string());
        }
    }
#endif
    return std::string("cannot be reached (") + std::strerror(error) + ")";
}

// A game file name, part by part from directory.
DataFileLookup lookUp(const std::string& directory, const std::string& name) {
    // The game's names use backslashes and are relative; an absolute name or
    // an empty part is not one of them.
    if (name.empty() || name[0] == '/' || name[0] == '\\') {
        return {};
    }
    DataFileLookup found;
    std::string path = directory;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos) {
            end = name.size();
        }
        const std::string part = name.substr(start, end - start);
        if (part.empty()) {
            return {};
        }
        const std::string entry = matchEntry(path, part, found.caseTwins);
        if (entry.empty()) {
            return {};
        }
        path += "/" + entry;
        start = end + 1;
    }
    found.path = path;
    found.problem = whatIsThere(path);
    return found;
}

#ifdef _WIN32
// long has 32 bits on Windows: a file's length past 2 GiB takes the 64-bit
// calls.
int seekFile(FILE* file, int whence) {
    return _fseeki64(file, 0, whence);
}
long long fileOffset(FILE* file) {
    return _ftelli64(file);
}
#else
int seekFile(FILE* file, int whence) {
    return std::fseek(file, 0, whence);
}
long fileOffset(FILE* file) {
    return std::ftell(file);
}
#endif

// The first bytes of the file (at most limit) and its length; with
// refuseLonger a file longer than limit fails before anything is read.
bool readStart(const std::string& path, size_t limit, bool refuseLonger,
               std::vector<uint8_t>& bytes, size_t& length) {
    lastReadError = 0;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        lastReadError = errno;
        return false;
    }
    bool ok = false;
    if (seekFile(file, SEEK_END) == 0) {
        const auto end = fileOffset(file);
        if (end >= 0 && !(refuseLonger && size_t(end) > limit) && seekFile(file, SEEK_SET) == 0) {
            length = size_t(end);
            bytes.resize(std::min(length, limit));
            ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
            if (!ok) {
                lastReadError = std::ferror(file) ? errno : 0;
            }
        } else if (end >= 0 && refuseLonger && size_t(end) > limit) {
            lastReadError = EFBIG;
        } else {
            lastReadError = errno;
        }
    } else {
        lastReadError = errno;
    }
    std::fclose(file);
    return ok;
}

}  // namespace

bool isUsableDirectory(const std::string& path, std::string& why) {
    DIR* listing = opendir(path.c_str());
    if (listing == nullptr) {
        why = std::string("cannot be read as a directory (") + std::strerror(errno) + ")";
        return false;
    }
    closedir(listing);
#ifndef _WIN32
    // Windows has no right to enter a folder apart from listing it.
    if (access(path.c_str(), X_OK) != 0) {
        why = std::string("cannot be entered (") + std::strerror(errno) + ")";
        return false;
    }
#endif
    return true;
}

bool isDirectoryPath(const std::string& path) {
    return isDirectory(path);
}

bool isRegularFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void setDataDirectory(const std::string& directory) {
    dataDir = directory.empty() ? "." : directory;
}

const std::string& dataDirectory() {
    return dataDir;
}

#ifdef _WIN32
std::vector<std::string> contentDirectoryPlaces() {
    // On Windows the data is beside the game, in the build folder as in the
    // zip: data/ in the executable's directory.
    const std::string directory = executableDirectory();
    return {directory.empty() ? "data" : directory + "/data"};
}

std::string contentDirectory() {
    return contentDirectoryPlaces().front();
}
#else
namespace {

std::vector<std::string> contentDirectoryPlacesFor(const std::string& exe) {
    std::vector<std::string> places;
#ifdef TOVALY_BUILD_DATA_DIR
    // A game run from its build tree reads the content that build made. A
    // game whose own path is not known is never taken for one: an installed
    // game without /proc must not read a build directory of the machine
    // that built it.
    if (!exe.empty()) {
        const std::string buildData = TOVALY_BUILD_DATA_DIR;
        std::string buildDir = buildData.substr(0, buildData.rfind('/'));
        if (char* resolved = realpath(buildDir.c_str(), nullptr)) {
            buildDir = resolved;
            std::free(resolved);
        }
        if (exe.rfind(buildDir + "/", 0) == 0) {
            places.push_back(buildData);
        }
    }
#endif
    // An installed one reads the data directory at its place relative to the
    // executable's directory (../share/tovaly by default), else that of the
    // configured install prefix.
    if (!exe.empty()) {
        const std::string bin = exe.substr(0, exe.rfind('/'));
        places.push_back(
            std::filesystem::path(bin + "/" TOVALY_DATA_FROM_BIN).lexically_normal().string());
    }
    if (std::find(places.begin(), places.end(), TOVALY_INSTALL_DATA_DIR) == places.end()) {
        places.push_back(TOVALY_INSTALL_DATA_DIR);
    }
    return places;
}

// The game's own path, "" when /proc does not tell it.
std::string ownPath() {
    std::string exe;
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        exe.assign(self, size_t(length));
    }
    return exe;
}

}  // namespace

std::string contentDirectoryFor(const std::string& exe) {
    const std::vector<std::string> places = contentDirectoryPlacesFor(exe);
    for (const std::string& place : places) {
        if (isDirectory(place)) {
            return place;
        }
    }
    return places.back();
}

std::vector<std::string> contentDirectoryPlaces() {
    return contentDirectoryPlacesFor(ownPath());
}

std::string contentDirectory() {
    return contentDirectoryFor(ownPath());
}
#endif

std::string defaultDataDirectory() {
    if (lookUp(".", "data.txt").found()) {
        return ".";
    }
    return contentDirectory();
}

DataFileLookup lookUpDataFile(const std::string& name) {
    return lookUp(dataDir, name);
}

std::string findDataFile(const std::string& name) {
    DataFileLookup found = lookUpDataFile(name);
    return found.found() ? found.path : "";
}

std::string readFailure() {
    return lastReadError != 0 ? std::strerror(lastReadError) : "the file ended early";
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, size_t maxBytes) {
    size_t length = 0;
    return readStart(path, maxBytes, true, bytes, length);
}

bool readFileStart(const std::string& path, size_t limit, std::vector<uint8_t>& bytes,
                   size_t& length) {
    return readStart(path, limit, false, bytes, length);
}

bool readText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::stringstream all;
    all << in.rdbuf();
    text = all.str();
    return !in.bad();
}

bool writeBytes(const std::string& path, const void* bytes, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), std::streamsize(size));
    out.close();
    return bool(out);
}

bool writeBytes(const std::string& path, const std::string& bytes) {
    return writeBytes(path, bytes.data(), bytes.size());
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    return writeBytes(path, bytes.data(), bytes.size());
}
