/*
 * Saves a frame as a PNG in the tovaly folder under the user's pictures directory, under a name
 * made from the local time. saveScreenshot finds the directory, creates what is missing of the
 * path, claims an unused name by creating an empty file, and then has the image written to that
 * path. Lookups report failure as an empty string; the steps that touch the disk return false with
 * the reason in error.
 */
#include "platform/screenshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <shlobj.h>

#include "platform/win32.h"
#else
#include <pwd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

#include "platform/capture.h"
#include "platform/screen.h"

namespace {

// The number of names tried for one time stamp before saveScreenshot gives up.
constexpr int MAX_COPIES = 100;

#ifndef O_CLOEXEC
#define O_CLOEXEC 0  // Windows starts no programs that could inherit it
#endif

#ifndef _WIN32

// An unset variable and an empty one both give an empty string, so callers need only one test.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// HOME comes first; the password database is asked only when HOME is unset or empty. The result
// can still be empty, which callers must handle.
std::string homeDirectory() {
    std::string home = environment("HOME");
    if (home.empty()) {
        if (const passwd* user = getpwuid(getuid())) {
            if (user->pw_dir != nullptr) {
                home = user->pw_dir;
            }
        }
    }
    return home;
}

// The value of the XDG_PICTURES_DIR line of a user-dirs.dirs file: a quoted
// "$HOME/..." or absolute path, backslash escaping the next character. Empty
// when the file has no usable line.
std::string userDirsPictures(const std::string& file, const std::string& home) {
    std::ifstream in(file);
    std::string line;
    std::string found;
    // Reading goes on to the end of the file, so a later usable line replaces an earlier one.
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(" \t");
        const std::string key = "XDG_PICTURES_DIR=\"";
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) {
            continue;
        }
        std::string value;
        bool closed = false;
        for (size_t i = start + key.size(); i < line.size(); ++i) {
            // An escaped quote becomes part of the value instead of closing it. A backslash at the
            // very end of the line is kept as it is, but such a line has no closing quote and is
            // skipped.
            if (line[i] == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value += line[i];
            }
        }
        if (!closed) {
            continue;
        }
        // The slash in the test keeps a name like $HOMES from matching. With home "/h",
        // "$HOME/Pics" loses its first five characters and becomes "/h/Pics". A relative path
        // matches neither branch and leaves found as it was.
        if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) {
            found = home.empty() ? "" : home + value.substr(5);
        } else if (!value.empty() && value[0] == '/') {
            found = value;
        }
    }
    return found;
}
#endif

}  // namespace

#ifdef _WIN32
// The user's known Pictures folder.
std::string picturesDirectory() {
    PWSTR folder = nullptr;
    std::string path;
    if (SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_CREATE, nullptr, &folder) == S_OK) {
        path = utf8PathFromWide(folder, int(wcslen(folder)));
    }
    // The buffer must be freed whether or not the call succeeded; freeing null does nothing.
    CoTaskMemFree(folder);
    return path;
}
#else
// The environment variable wins, then the user-dirs.dirs file, then Pictures under the home
// directory. The result is empty only when none of these gives a path, and the directory named
// need not exist yet.
std::string picturesDirectory() {
    const std::string fromEnvironment = environment("XDG_PICTURES_DIR");
    if (!fromEnvironment.empty()) {
        return fromEnvironment;
    }
    const std::string home = homeDirectory();
    std::string config = environment("XDG_CONFIG_HOME");
    if (config.empty() && !home.empty()) {
        config = home + "/.config";
    }
    if (!config.empty()) {
        const std::string fromFile = userDirsPictures(config + "/user-dirs.dirs", home);
        if (!fromFile.empty()) {
            return fromFile;
        }
    }
    return home.empty() ? "" : home + "/Pictures";
}
#endif

// Creates the path one prefix at a time, parents first: "/a/b" gives "/a", then "/a/b". Searching
// from end + 1 steps over a leading slash, and the last round, where find returns npos, takes the
// whole path. Directories made before a failure stay.
bool makeDirectories(const std::string& path, std::string& error, unsigned mode) {
    if (path.empty()) {
        error = "no directory";
        return false;
    }
    size_t end = 0;
    while (end != std::string::npos) {
        end = path.find('/', end + 1);
        const std::string part = path.substr(0, end);
#ifdef _WIN32
        (void)mode;  // Windows folders have no mode bits
        // A drive ("C:") or the server and share of a network path are
        // there or not; the folders below them are made.
        if (part.back() == ':' ||
            (part.rfind("//", 0) == 0 && std::count(part.begin(), part.end(), '/') < 4)) {
            // "//server/share" has three slashes and is passed over; "//server/share/x" has four
            // and is created.
            continue;
        }
        if (mkdir(part.c_str()) == 0) {
            continue;
        }
#else
        if (mkdir(part.c_str(), mode_t(mode)) == 0) {
            continue;
        }
#endif
        // errno is kept before stat can overwrite it. A failed mkdir is no error if the directory
        // is there already, whatever the failure was. If something else holds the name, EEXIST is
        // reported as "not a directory", which tells the user more than "file exists".
        const int made = errno;
        struct stat info;
        if (stat(part.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            error = part + ": " + std::strerror(made == EEXIST ? ENOTDIR : made);
            return false;
        }
    }
    return true;
}

// The first copy has no number; the second ends in "-2.png". If the time cannot be converted, the
// stamp stays "unknown-time" and the copy number alone tells files apart.
std::string screenshotName(int64_t when, int copy) {
    const std::time_t time = std::time_t(when);
    std::tm local{};
    char stamp[32] = "unknown-time";
    if (localtime_r(&time, &local) != nullptr) {
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    }
    std::string name = std::string("tovaly-") + stamp;
    if (copy > 1) {
        name += '-';
        name += std::to_string(copy);
    }
    return name + ".png";
}

// path is meaningful only when this returns true; after a failure it may hold a name that was
// tried.
bool saveScreenshot(const uint8_t* pixels, const PaletteEntry* palette, int64_t when,
                    std::string& path, std::string& error) {
    const std::string pictures = picturesDirectory();
    if (pictures.empty()) {
#ifdef _WIN32
        error = "no pictures folder (Windows names none)";
#else
        error = "no pictures folder (neither XDG_PICTURES_DIR nor HOME is set)";
#endif
        return false;
    }
    const std::string directory = pictures + "/tovaly";
    if (!makeDirectories(directory, error)) {
        return false;
    }
    // The name is claimed by creating the file, so that no file is written over.
    for (int copy = 1; copy <= MAX_COPIES; ++copy) {
        path = directory + "/" + screenshotName(when, copy);
        const int claimed = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (claimed < 0) {
            // Only a taken name is worth another try; other errors, such as a missing permission,
            // end the attempt at once.
            if (errno == EEXIST) {
                continue;
            }
            error = path + ": " + std::strerror(errno);
            return false;
        }
        close(claimed);
        std::string why;
        if (!writeFramePng(path, pixels, SCREEN_WIDTH, SCREEN_HEIGHT, palette, why)) {
            // Removes the claimed file, so a failed save leaves no empty or partial picture and
            // the name is free again.
            unlink(path.c_str());
            error = path + ": " + why;
            return false;
        }
        return true;
    }
    error = directory + ": " + std::to_string(MAX_COPIES) + " screenshots of the same second";
    return false;
}
