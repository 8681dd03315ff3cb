#include "platform/settings.h"

#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string settingsFilePath() {
    const std::string directory = xdgDirectory("XDG_CONFIG_HOME", ".config");
    return directory.empty() ? "" : directory + "/settings.ini";
}

std::string stateDirectory() {
    return xdgDirectory("XDG_STATE_HOME", ".local/state");
}

void loadSettings(const std::string& path, Settings& settings) {
    // Without blocking, so that a FIFO in the file's place cannot hold the
    // game up; only a regular file is read.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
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
    ini_parse_stream(SettingsReader::next, &reader, SettingsReader::handle, &reader);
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
        error = "no place for the settings (neither XDG_CONFIG_HOME nor HOME is set)";
        return false;
    }
    // A link (a dotfiles folder, say) stays a link: its target is replaced.
    std::string target = path;
    struct stat linkInfo {};
    if (lstat(path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
        if (char* resolved = realpath(path.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    if (slash != std::string::npos && slash > 0 && !makeDirectories(folder, error, 0700)) {
        return false;
    }
    // Hidden beside the file, named after it.
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temporary = folder + "/." + name + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = temporary + ": " + std::strerror(errno);
        return false;
    }
    const bool written = writeAll(fd, settingsText(settings)) && fsync(fd) == 0;
    const int writeError = errno;
    if (close(fd) != 0 || !written) {
        error = temporary + ": " + std::strerror(written ? errno : writeError);
        unlink(temporary.c_str());
        return false;
    }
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
    return true;
}
