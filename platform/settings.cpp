#include "platform/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>

#include "platform/ini_lines.h"
#include "platform/win32.h"
#else
#include <ini.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/numbers.h"
#include "platform/screenshot.h"

namespace {

// A settings file the game writes is a few hundred bytes; a bigger one is
// not read, and a damaged one names only its first lines.
constexpr off_t MAX_SETTINGS_BYTES = 1 << 20;
constexpr int MAX_PROBLEM_LINES = 20;

#ifdef _WIN32
// A folder of the environment with '/' between its parts, else "": only an
// absolute one ("C:/..." or "//server/share/...").
std::string absoluteFromEnvironment(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    const std::string path = value != nullptr ? utf8PathFromWide(value, -1) : "";
    // Without the NUL that a length of -1 brings along.
    const std::string folder = path.empty() ? path : path.substr(0, path.size() - 1);
    const bool absolute =
        (folder.size() >= 3 && folder[1] == ':' && folder[2] == '/') || folder.rfind("//", 0) == 0;
    return absolute ? folder : "";
}

// %variable%/tovaly, else "".
std::string windowsDirectory(const wchar_t* variable) {
    const std::string base = absoluteFromEnvironment(variable);
    return base.empty() ? "" : base + "/tovaly";
}
#else
// An absolute directory from the environment, else "".
std::string absoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : "";
}

// $variable/tovaly, else $HOME/homeRelative/tovaly; "" when neither is set
// to an absolute path.
std::string xdgDirectory(const char* variable, const char* homeRelative) {
    if (const std::string base = absoluteFromEnvironment(variable); !base.empty()) {
        return base + "/tovaly";
    }
    if (const std::string home = absoluteFromEnvironment("HOME"); !home.empty()) {
        return home + "/" + homeRelative + "/tovaly";
    }
    return "";
}
#endif

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
    });
}

bool parseSwitch(std::string_view word, bool& value) {
    for (const char* yes : {"true", "1", "yes"}) {
        if (equalsIgnoringCase(word, yes)) {
            value = true;
            return true;
        }
    }
    for (const char* no : {"false", "0", "no"}) {
        if (equalsIgnoringCase(word, no)) {
            value = false;
            return true;
        }
    }
    return false;
}

// One key's value into settings; false with the reason in why.
bool applyKey(std::string_view key, std::string_view value, Settings& settings, std::string& why) {
    const std::string quoted = "\"" + std::string(value) + "\"";
    bool* const switches[] = {&settings.fullscreen, &settings.mute, &settings.keysHintShown,
                              &settings.speak};
    const char* const switchKeys[] = {"fullscreen", "mute", "keys_hint_shown", "speak"};
    const auto named = std::find(std::begin(switchKeys), std::end(switchKeys), key);
    if (named != std::end(switchKeys)) {
        if (!parseSwitch(value, *switches[named - std::begin(switchKeys)])) {
            why = std::string(key) + ": " + quoted + " is not true or false";
            return false;
        }
        return true;
    }
    if (key == "scale") {
        if (!parseScaleMode(value, settings.scale)) {
            why = "scale: " + quoted + " is neither sharp nor integer";
            return false;
        }
        return true;
    }
    int64_t n = 0;
    if (key == "window_width" || key == "window_height") {
        const bool width = key == "window_width";
        const int smallest = width ? SETTINGS_MIN_WINDOW_WIDTH : SETTINGS_MIN_WINDOW_HEIGHT;
        if (!parseWholeNumber(value, 0, SETTINGS_MAX_WINDOW_SIDE, n, why) ||
            (n > 0 && n < smallest)) {
            why = std::string(key) + ": " +
                  (why.find("not a whole number") != std::string::npos
                       ? why
                       : quoted + " is out of range (0 for the default, or " +
                             std::to_string(smallest) + " to " +
                             std::to_string(SETTINGS_MAX_WINDOW_SIDE) + ")");
            return false;
        }
        (width ? settings.windowWidth : settings.windowHeight) = int(n);
        return true;
    }
    int* const percent = key == "volume"           ? &settings.volume
                         : key == "music_volume"   ? &settings.musicVolume
                         : key == "effects_volume" ? &settings.effectsVolume
                                                   : nullptr;
    if (percent == nullptr) {
        why = "unknown key \"" + std::string(key) + "\"";
        return false;
    }
    if (!parseWholeNumber(value, 0, 100, n, why)) {
        why = std::string(key) + ": " + why;
        return false;
    }
    *percent = int(n);
    return true;
}

// The file read a line at a time and handed to the parser. Counting the
// lines here names each one: the parser tells its handler no line numbers,
// and of the lines it cannot read it reports only the first.
struct SettingsReader {
    FILE* file = nullptr;
    const std::string& path;
    Settings& settings;
    int lineNumber = 0;
    std::string line;       // the line being parsed, as the parser was given it
    bool lineUsed = false;  // the parser handed one of its keys to the handler
    bool lineTooLong = false;
    int problems = 0;

    SettingsReader(FILE* in, const std::string& name, Settings& out)
        : file(in), path(name), settings(out) {}

    void problem(const std::string& why) {
        if (++problems <= MAX_PROBLEM_LINES) {
            std::fprintf(stderr, "tovaly: %s:%d: %s\n", path.c_str(), lineNumber, why.c_str());
        }
    }

    // Reads the next line whole, without its line end; false at the end of
    // the file. Bytes past limit are read and dropped (lineTooLong).
    bool readLine(size_t limit) {
        line.clear();
        lineTooLong = false;
        int c = 0;
        while ((c = std::getc(file)) != EOF && c != '\n') {
            if (line.size() < limit) {
                line.push_back(char(c));
            } else {
                lineTooLong = true;
            }
        }
        return c != EOF || !line.empty() || lineTooLong;
    }

    // A line the parser passed over without a key: blank and comment lines
    // are meant so; a section or anything else is named.
    void judgeLine() {
        if (lineNumber == 0 || lineUsed || lineTooLong) {
            return;
        }
        const size_t start = line.find_first_not_of(" \t\r\f\v");
        if (start == std::string::npos || line[start] == ';' || line[start] == '#') {
            return;
        }
        const size_t close = line.find(']', start);
        if (line[start] == '[' && close != std::string::npos) {
            problem(line.substr(start, close + 1 - start) +
                    ": sections are not used here; the lines after it are read as before it");
        } else {
            problem("not a line of the form key = value");
        }
    }

    // The parser's fgets: the next line, left-trimmed (so that no line is
    // taken as the continuation of the one before), in at most size - 1
    // bytes. A line that does not fit, or holds a NUL byte, is named and
    // handed over as an empty line, so that nothing of it is read.
    static char* next(char* out, int size, void* self) {
        auto& reader = *static_cast<SettingsReader*>(self);
        reader.judgeLine();
        // Room for the text, the parser's line end and its NUL.
        const size_t limit = size_t(std::max(size, 3)) - 3;
        if (!reader.readLine(limit)) {
            return nullptr;
        }
        ++reader.lineNumber;
        reader.lineUsed = false;
        if (reader.lineNumber == 1 && reader.line.rfind("\xEF\xBB\xBF", 0) == 0) {
            reader.line.erase(0, 3);  // a byte order mark
        }
        reader.line.erase(0, reader.line.find_first_not_of(" \t"));
        if (reader.lineTooLong) {
            reader.problem("the line is too long (over " + std::to_string(limit) + " characters)");
            reader.line.clear();
        } else if (reader.line.find('\0') != std::string::npos) {
            reader.problem("the line holds a NUL byte");
            reader.line.clear();
            reader.lineUsed = true;
        }
        std::memcpy(out, reader.line.c_str(), reader.line.size() + 1);
        return out;
    }

    static int handle(void* self, const char*, const char* key, const char* value) {
        auto& reader = *static_cast<SettingsReader*>(self);
        reader.lineUsed = true;
        std::string why;
        if (!applyKey(key, value, reader.settings, why)) {
            reader.problem(why);
        }
        return 1;
    }
};

// Writes text to the file descriptor whole; false with errno set.
bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            errno = wrote < 0 ? errno : EIO;
            return false;
        }
        done += size_t(wrote);
    }
    return true;
}

std::string settingsText(const Settings& s) {
    const auto onOff = [](bool on) { return on ? "true" : "false"; };
    return std::string("# tovaly's settings, written by the game when they change in play\n") +
           "fullscreen = " + onOff(s.fullscreen) + "\n" +
           "window_width = " + std::to_string(s.windowWidth) + "\n" +
           "window_height = " + std::to_string(s.windowHeight) + "\n" +
           "scale = " + scaleModeName(s.scale) + "\n" + "volume = " + std::to_string(s.volume) +
           "\n" + "music_volume = " + std::to_string(s.musicVolume) + "\n" +
           "effects_volume = " + std::to_string(s.effectsVolume) + "\n" +
           "mute = " + onOff(s.mute) + "\n" + "keys_hint_shown = " + onOff(s.keysHintShown) + "\n" +
           "speak = " + onOff(s.speak) + "\n";
}

}  // namespace

#ifdef _WIN32
// The settings roam with the player's profile; the last session belongs to
// this machine's game and data, so it stays in the local folder.
std::string settingsFilePath() {
    const std::string directory = windowsDirectory(L"APPDATA");
    return directory.empty() ? "" : directory + "/settings.ini";
}

std::string stateDirectory() {
    return windowsDirectory(L"LOCALAPPDATA");
}
#else
std::string settingsFilePath() {
    const std::string directory = xdgDirectory("XDG_CONFIG_HOME", ".config");
    return directory.empty() ? "" : directory + "/settings.ini";
}

std::string stateDirectory() {
    return xdgDirectory("XDG_STATE_HOME", ".local/state");
}
#endif

void loadSettings(const std::string& path, Settings& settings) {
    // Without blocking, so that a FIFO in the file's place cannot hold the
    // game up; only a regular file is read.
#ifdef _WIN32
    // Binary, so that the lines reach the parser as they are on Linux.
    const int fd = open(path.c_str(), O_RDONLY | O_BINARY);
#else
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
#endif
    if (fd < 0) {
#ifdef _WIN32
        // Windows refuses to open a folder as a file: named as on Linux.
        struct stat folder {};
        if (const int openError = errno;
            openError == EACCES && stat(path.c_str(), &folder) == 0 && !S_ISREG(folder.st_mode)) {
            std::fprintf(stderr, "tovaly: %s: not read: not a regular file\n", path.c_str());
            return;
        } else {
            errno = openError;
        }
#endif
        if (errno != ENOENT) {
            std::fprintf(stderr, "tovaly: %s: cannot be read (%s)\n", path.c_str(),
                         std::strerror(errno));
        }
        return;
    }
    struct stat info {};
    const char* problem = fstat(fd, &info) != 0    ? std::strerror(errno)
                          : !S_ISREG(info.st_mode) ? "not a regular file"
                          : info.st_size > MAX_SETTINGS_BYTES
                              ? "too big for a settings file (over 1 MiB)"
                              : nullptr;
    FILE* file = problem == nullptr ? fdopen(fd, "r") : nullptr;
    if (file == nullptr) {
        std::fprintf(stderr, "tovaly: %s: not read: %s\n", path.c_str(),
                     problem != nullptr ? problem : std::strerror(errno));
        close(fd);
        return;
    }
    SettingsReader reader(file, path, settings);
#ifdef _WIN32
    ini::parseStream(SettingsReader::next, &reader, SettingsReader::handle, &reader);
#else
    ini_parse_stream(SettingsReader::next, &reader, SettingsReader::handle, &reader);
#endif
    if (reader.problems > MAX_PROBLEM_LINES) {
        std::fprintf(stderr, "tovaly: %s: %d more lines passed over\n", path.c_str(),
                     reader.problems - MAX_PROBLEM_LINES);
    }
    if (std::ferror(file)) {
        std::fprintf(stderr, "tovaly: %s: reading stopped at line %d (%s)\n", path.c_str(),
                     reader.lineNumber, std::strerror(errno));
    }
    std::fclose(file);
}

bool saveSettings(const std::string& path, const Settings& settings, std::string& error) {
    if (path.empty()) {
#ifdef _WIN32
        error = "no place for the settings (APPDATA is not set to a folder)";
#else
        error = "no place for the settings (neither XDG_CONFIG_HOME nor HOME is set)";
#endif
        return false;
    }
    std::string target = path;
#ifdef _WIN32
    const size_t slash = target.find_last_of("/\\");
#else
    // A link (a dotfiles folder, say) stays a link: its target is replaced.
    struct stat linkInfo {};
    if (lstat(path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
        if (char* resolved = realpath(path.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    const size_t slash = target.rfind('/');
#endif
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    if (slash != std::string::npos && slash > 0 && !makeDirectories(folder, error, 0700)) {
        return false;
    }
    // Hidden beside the file, named after it.
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
#ifdef _WIN32
    // Named after this process, so that two games saving at once do not
    // write into one file.
    const std::string temporary =
        folder + "/." + name + "." + std::to_string(GetCurrentProcessId()) + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0600);
#else
    std::string temporary = folder + "/." + name + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
#endif
    if (fd < 0) {
        error = temporary + ": " + std::strerror(errno);
        return false;
    }
#ifdef _WIN32
    const bool written = writeAll(fd, settingsText(settings)) && _commit(fd) == 0;
#else
    const bool written = writeAll(fd, settingsText(settings)) && fsync(fd) == 0;
#endif
    const int writeError = errno;
    if (close(fd) != 0 || !written) {
        error = temporary + ": " + std::strerror(written ? errno : writeError);
        unlink(temporary.c_str());
        return false;
    }
#ifdef _WIN32
    // Replaced in one step, the move itself on the disk before it returns.
    if (!replaceFile(temporary, target)) {
        error = target + ": " + lastErrorText();
        unlink(temporary.c_str());
        return false;
    }
#else
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        error = target + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    if (const int directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        directory >= 0) {
        fsync(directory);
        close(directory);
    }
#endif
    return true;
}
