// The settings file: where it lives, what it reads, the lines it passes over
// (each named with its number), and how it is written.
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "support/fixture.h"
#ifdef _WIN32
#include "platform/win32.h"
#endif

// Every field, for a failure's message (found by the tests' printer beside
// Settings).
void PrintTo(const Settings& s, std::ostream* out) {
    *out << "fullscreen " << s.fullscreen << ", window " << s.windowWidth << "x" << s.windowHeight
         << ", scale " << scaleModeName(s.scale) << ", volume " << s.volume << ", music "
         << s.musicVolume << ", effects " << s.effectsVolume << ", mute " << s.mute
         << ", keys hint shown " << s.keysHintShown << ", speak " << s.speak;
}

namespace {

// Splits at line ends without counting a final one as the start of another line: "a\nb\n" and
// "a\nb" both give two entries, and an empty text gives none. The tests rely on this when they
// take the number of entries as the number of messages.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // With no further line end, end is npos and the length is far too large; substr cuts it to
        // what is left, so the last line still comes out whole.
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator promises no order, so without the sort a comparison with a fixed list
    // could fail on some file systems.
    std::sort(names.begin(), names.end());
    return names;
}

// A folder of the player's own.
int makeFolder(const std::string& path) {
#ifdef _WIN32
    // The mkdir of Windows takes a path and no mode.
    return mkdir(path.c_str());
#else
    return mkdir(path.c_str(), 0700);
#endif
}

// Loads the file, returning what it wrote on standard error.
std::string load(const std::string& path, Settings& settings) {
    // The capture has to begin before the load and end right after it, so that the returned text
    // holds the load's messages and not those of a neighbouring step. An empty result means that
    // the load had nothing to say.
    testing::internal::CaptureStderr();
    loadSettings(path, settings);
    return testing::internal::GetCapturedStderr();
}

TEST(Settings, WhatIsSavedIsReadBackAsItWasInKeyValueLines) {
    TempDir dir;
    // Neither config nor tovaly exists yet in the fresh folder, so the save has to make two levels
    // before it can write the file.
    const std::string path = dir.file("config/tovaly/settings.ini");
    Settings saved;
    saved.fullscreen = false;
    saved.windowWidth = 1366;
    saved.windowHeight = 768;
    saved.scale = ScaleMode::Integer;
    saved.volume = 70;
    saved.musicVolume = 0;
    saved.effectsVolume = 35;
    saved.mute = true;
    saved.keysHintShown = true;
    saved.speak = true;
    std::string error;
    ASSERT_TRUE(saveSettings(path, saved, error)) << error;

    Settings read;
    EXPECT_EQ(load(path, read), "");
    EXPECT_EQ(read, saved);
    const std::string text = readTextFile(path);
    for (const char* line :
         {"fullscreen = false", "window_width = 1366", "window_height = 768", "scale = integer",
          "volume = 70", "music_volume = 0", "effects_volume = 35", "mute = true",
          "keys_hint_shown = true", "speak = true"}) {
        // The line end in front ties the match to the start of a line. Without it "volume = 35"
        // would be found inside "effects_volume = 35". It also means that none of these lines may
        // be the first of the file.
        EXPECT_NE(text.find(std::string("\n") + line + "\n"), std::string::npos) << line;
    }
    // The folders made for it are the player's own (Windows folders have no
    // mode bits); no temporary file is left.
#ifndef _WIN32
    struct stat info {};
    ASSERT_EQ(stat(dir.file("config/tovaly").c_str(), &info), 0);
    // st_mode carries the file type as well; the mask leaves the nine permission bits, which must
    // give the owner full access and others none.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(dir.file("config").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
#endif
    EXPECT_EQ(namesIn(dir.file("config/tovaly")), std::vector<std::string>{"settings.ini"});

    // Saved again over it, and the defaults read back as defaults.
    ASSERT_TRUE(saveSettings(path, Settings{}, error)) << error;
    // read still holds the values of the first round, so the defaults have to replace them for the
    // next comparison to hold.
    EXPECT_EQ(load(path, read), "");
    EXPECT_EQ(read, Settings{});
}

// The table is both the file and the expectation: entry i becomes line i + 1. Messages are matched
// with the bad entries in order, and the settings at the end must be what the good entries alone
// give. A new entry therefore may need a change to the wanted settings below, and it must not
// contain a line end, or the numbers after it shift.
TEST(Settings, EachLineThatCannotBeUsedIsNamedByItsNumberAndTheOthersApply) {
    const struct Line {
        std::string text;
        const char* problem;  // null: a good line
    } lines[] = {
        {"\xEF\xBB\xBF# settings of my own", nullptr},
        {"volume = 40", nullptr},
        {"loudness = 3", "unknown key \"loudness\""},
        {"fullscreen = no", nullptr},
        {"music_volume = loud", "music_volume: \"loud\" is not a whole number"},
        {"effects_volume = 101", "effects_volume: \"101\" is out of range (0 to 100)"},
        {"volume = -1", "volume: \"-1\" is out of range (0 to 100)"},
        {"volume = 400", "volume: \"400\" is out of range"},
        {"window_width = 100",
         "window_width: \"100\" is out of range (0 for the default, or "
         "320 to 16384)"},
        {"window_height = 99999", "window_height: \"99999\" is out of range"},
        {"window_width = 1024", nullptr},
        {"window_height=768\r", nullptr},
        {"mute = maybe", "mute: \"maybe\" is not true or false"},
        {"fullscreen =", "fullscreen: \"\" is not true or false"},
        {"scale = smooth", "scale: \"smooth\" is neither sharp nor integer"},
        {"", nullptr},
        {"; a comment", nullptr},
        {"[video]", "[video]: sections are not used here"},
        {"scale = integer", nullptr},
        {"just some words", "not a line of the form key = value"},
        {"[broken", "not a line of the form key = value"},
        {"   indented words", "not a line of the form key = value"},
        {"effects_volume = " + std::string(300, '7'), "the line is too long"},
        {"music_volume: 20", nullptr},
        {"mute = YES", nullptr},
        {"keys_hint_shown = 1", nullptr},
        {"speak = aloud", "speak: \"aloud\" is not true or false"},
        {"effects_volume = 0 ; none", nullptr},
        {std::string("volume = 5\0", 11) + "0", "the line holds a NUL byte"},
        {"music_volume = 2.5", "music_volume: \"2.5\" is not a whole number"},
    };
    TempDir dir;
    std::string file;
    for (const Line& line : lines) {
        file += line.text + "\n";
    }
    // The last entry is a bad one, so the message wanted for it also shows that a line without a
    // line end is still read.
    file.pop_back();  // the last line without its line end
    dir.write("settings.ini", file);

    Settings read;
    const std::string path = dir.file("settings.ini");
    const std::vector<std::string> told = linesOf(load(path, read));
    // Index of the next message not yet matched. It moves on bad entries only, so a message about
    // a good line puts the two lists out of step and fails the test.
    size_t next = 0;
    for (size_t i = 0; i < std::size(lines); ++i) {
        if (lines[i].problem == nullptr) {
            continue;
        }
        // For example, "loudness = 3" is entry 2 of the table, so its message must begin with the
        // path followed by ":3: ".
        const std::string start = "tovaly: " + path + ":" + std::to_string(i + 1) + ": ";
        // Fatal, because the checks after it read told[next], which would lie past the end.
        ASSERT_LT(next, told.size()) << "nothing said of line " << i + 1;
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the message begins with the prefix.
        EXPECT_EQ(told[next].rfind(start, 0), 0u) << told[next] << "\nwanted: " << start;
        // A search and not an equality, since some entries give just part of the message: the one
        // for 400 leaves out the allowed range.
        EXPECT_NE(told[next].find(lines[i].problem), std::string::npos)
            << told[next] << "\nwanted: " << lines[i].problem;
        ++next;
    }
    EXPECT_EQ(next, told.size()) << "one line for each line passed over, no more";

    // The last good line for a key wins and a refused one changes nothing. volume stays 40 through
    // -1, 400 and the line with the NUL, which would have given 5 if it had been cut at that byte.
    // effects_volume is 0 because the text after the semicolon is dropped, and music_volume is 20
    // through a colon in place of the equals sign. speak keeps its default, as its one line is
    // refused.
    Settings wanted;
    wanted.volume = 40;
    wanted.fullscreen = false;
    wanted.windowWidth = 1024;
    wanted.windowHeight = 768;
    wanted.scale = ScaleMode::Integer;
    wanted.musicVolume = 20;
    wanted.mute = true;
    wanted.effectsVolume = 0;
    wanted.keysHintShown = true;
    EXPECT_EQ(read, wanted);
}

TEST(Settings, AFileThatIsMissingOrNoFileLeavesTheSettingsAsTheyWere) {
    TempDir dir;
    // Two MiB of padding follow a valid first line. A loader that read just the beginning of the
    // file would turn the 33 set below into 50 and be caught.
    dir.write("big.ini", "volume = 50\n" + std::string(2 << 20, '#'));
    ASSERT_EQ(makeFolder(dir.file("folder.ini")), 0);
#ifndef _WIN32
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a loader
    // that simply opened the path would hang instead of failing.
    ASSERT_EQ(mkfifo(dir.file("fifo.ini").c_str(), 0600), 0);
#endif
    const struct Case {
        std::string path;
        const char* said;  // null: nothing
    } cases[] = {
        {dir.file("missing.ini"), nullptr},
        {dir.file("missing/folder/settings.ini"), nullptr},
        {dir.file("folder.ini"), "not read: not a regular file"},
#ifndef _WIN32
        {dir.file("fifo.ini"), "not read: not a regular file"},
#endif
        {dir.file("big.ini"), "not read: too big for a settings file"},
    };
    for (const Case& c : cases) {
        Settings read;
        // A value set before the load and found in none of the files; seeing it afterwards shows
        // that the load applied nothing.
        read.volume = 33;
        const std::string said = load(c.path, read);
        EXPECT_EQ(read.volume, 33) << c.path;
        // A missing file, or a missing folder on the way to it, passes in silence. The other cases
        // must give exactly one line, with the path in it.
        if (c.said == nullptr) {
            EXPECT_EQ(said, "") << c.path;
        } else {
            EXPECT_EQ(linesOf(said).size(), 1u) << said;
            EXPECT_NE(said.find("tovaly: " + c.path + ": " + c.said), std::string::npos) << said;
        }
    }
}

TEST(Settings, AFileThatCannotBeWrittenIsReportedAndTheOldOneStays) {
    TempDir dir;
    dir.write("plain-file", "a file where a folder should be");
    ASSERT_EQ(makeFolder(dir.file("settings-folder.ini")), 0);
    // Gives the folder some content, so that the end of the test can tell whether the failed save
    // left it whole.
    dir.write("settings-folder.ini/kept", "kept");
    // A name that fits, whose temporary name beside it is one too long.
    const std::string longName(250, 's');
    // Common Linux file systems allow 255 bytes in a name. These 250 fit, but a temporary name
    // that adds six or more doesn't, so the save fails before the old file is touched.
    dir.write(longName, "volume = 20\n");
    const struct Case {
        std::string path;
        std::string reason;  // in the error
    } cases[] = {
#ifdef _WIN32
        // The system's own words, in the language it speaks: only the paths.
        {dir.file("plain-file/tovaly/settings.ini"), dir.file("plain-file") + ": "},
        {dir.file("settings-folder.ini"), dir.file("settings-folder.ini") + ": "},
        {dir.file(longName), dir.file("." + longName)},
#else
        {dir.file("plain-file/tovaly/settings.ini"), dir.file("plain-file") + ": Not a directory"},
        {dir.file("settings-folder.ini"), dir.file("settings-folder.ini") + ": Is a directory"},
        {dir.file(longName), "File name too long"},
#endif
        {"", "no place for the settings"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so a reason left over from the case before can't satisfy
        // the search.
        std::string error;
        EXPECT_FALSE(saveSettings(c.path, Settings{}, error)) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    EXPECT_EQ(readTextFile(dir.file("plain-file")), "a file where a folder should be");
    EXPECT_EQ(readTextFile(dir.file("settings-folder.ini/kept")), "kept");
    EXPECT_EQ(readTextFile(dir.file(longName)), "volume = 20\n");
    // The expected names stand in sorted order, as namesIn returns them: "se" comes before "ss",
    // which puts the long name last.
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{"plain-file", "settings-folder.ini", longName}))
        << "no temporary file is left behind";
}

// Renaming a finished temporary file onto the given path would put a plain file in place of the
// link. The save therefore has to work on the link's target, and the test looks at both ends: the
// link itself and the file it points to.
TEST(Settings, ALinkedFileStaysALinkAndItsTargetIsReplaced) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need rights on Windows that a player seldom has";
#else
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("dotfiles").c_str(), 0700), 0);
    dir.write("dotfiles/tovaly.ini", "volume = 20\n");
    ASSERT_EQ(symlink(dir.file("dotfiles/tovaly.ini").c_str(), dir.file("settings.ini").c_str()),
              0);
    Settings saved;
    saved.volume = 60;
    std::string error;
    ASSERT_TRUE(saveSettings(dir.file("settings.ini"), saved, error)) << error;
    struct stat info {};
    // lstat describes the link itself; stat would follow it and report the regular file, so the
    // check for a link could not succeed.
    ASSERT_EQ(lstat(dir.file("settings.ini").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    Settings read;
    // Read by the target's own path and not through the link, which shows that the new volume
    // reached that file.
    EXPECT_EQ(load(dir.file("dotfiles/tovaly.ini"), read), "");
    EXPECT_EQ(read.volume, 60);
#endif
}

#ifdef _WIN32
// Sets (or, with no value, removes) APPDATA and LOCALAPPDATA for one case, and
// puts them back.
class Environment {
public:
    // Each old value is recorded before the new one is set. The names are string literals, so the
    // pointers kept in saved stay valid until the destructor uses them.
    Environment(std::optional<std::string> roaming, std::optional<std::string> local) {
        const std::pair<const wchar_t*, std::optional<std::string>> wanted[] = {
            {L"APPDATA", roaming}, {L"LOCALAPPDATA", local}};
        for (const auto& [name, value] : wanted) {
            // The pointer leads into the environment's own storage, which a later change may
            // overwrite, so the text is copied before the variable is set.
            const wchar_t* old = _wgetenv(name);
            saved.emplace_back(name,
                               old != nullptr ? std::optional<std::wstring>(old) : std::nullopt);
            // An empty value removes the variable on Windows, so here an empty string and no value
            // come to the same.
            _wputenv_s(name, value ? wideFromUtf8(*value).c_str() : L"");
        }
    }
    ~Environment() {
        for (const auto& [name, value] : saved) {
            _wputenv_s(name, value ? value->c_str() : L"");
        }
    }

private:
    std::vector<std::pair<const wchar_t*, std::optional<std::wstring>>> saved;
};

// Backslashes come back as forward slashes, and a network path keeps its double start. A missing
// variable, a relative folder or a drive without a root ("C:") gives an empty path. The settings
// follow APPDATA and the state folder follows LOCALAPPDATA.
TEST(Settings, TheFilesLiveInTheRoamingAndTheLocalApplicationDataFolders) {
    const std::nullopt_t unset = std::nullopt;
    const struct Case {
        std::optional<std::string> roaming, local;
        const char* settingsFile;
        const char* stateFolder;
    } cases[] = {
        {"C:\\Users\\p\\AppData\\Roaming", "C:\\Users\\p\\AppData\\Local",
         "C:/Users/p/AppData/Roaming/tovaly/settings.ini", "C:/Users/p/AppData/Local/tovaly"},
        {"D:\\ゲーム Tōvaly", "\\\\server\\share\\p", "D:/ゲーム Tōvaly/tovaly/settings.ini",
         "//server/share/p/tovaly"},
        {unset, unset, "", ""},
        {"relative\\folder", "C:", "", ""},
    };
    for (const Case& c : cases) {
        // Needs its name: an unnamed object would be destroyed at the end of this statement, and
        // the calls below would see the old environment.
        const Environment environment(c.roaming, c.local);
        const std::string what = "APPDATA=" + c.roaming.value_or("(unset)") +
                                 " LOCALAPPDATA=" + c.local.value_or("(unset)");
        EXPECT_EQ(settingsFilePath(), c.settingsFile) << what;
        EXPECT_EQ(stateDirectory(), c.stateFolder) << what;
    }
}
#else

// Sets or removes the three variables for one case, and puts them back.
class Environment {
public:
    // Unset and empty are different states here: no value removes the variable, while "" sets it
    // to an empty text. The cases use both, and both must lead to the same fallback.
    Environment(std::optional<std::string> config, std::optional<std::string> state,
                std::optional<std::string> home) {
        const std::pair<const char*, std::optional<std::string>> wanted[] = {
            {"XDG_CONFIG_HOME", config}, {"XDG_STATE_HOME", state}, {"HOME", home}};
        for (const auto& [name, value] : wanted) {
            // getenv points into the environment, and setenv may change what is there, so the old
            // text is copied into saved first.
            const char* old = std::getenv(name);
            saved.emplace_back(name,
                               old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            // The 1 makes setenv replace a value that exists; with 0 the caller's own variables
            // would stay and decide the result.
            value ? setenv(name, value->c_str(), 1) : unsetenv(name);
        }
    }
    // Runs at the end of each pass of the loop, so the next case starts from the real environment.
    // A variable that was not set before is removed again, not left empty.
    ~Environment() {
        for (const auto& [name, value] : saved) {
            value ? setenv(name, value->c_str(), 1) : unsetenv(name);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

// The two paths are worked out independently: with "/c" and neither of the others set, the
// settings have a place and the state folder is empty. HOME steps in when an XDG variable is
// unset, empty or relative, with .config for one and .local/state for the other. An empty or
// relative HOME is no help, and the result is then an empty string.
TEST(Settings, TheFilesLiveWhereTheXdgVariablesOrHomeSay) {
    const std::nullopt_t unset = std::nullopt;
    const struct Case {
        std::optional<std::string> config, state, home;
        const char* settingsFile;
        const char* stateFolder;
    } cases[] = {
        {"/c", "/s", "/h", "/c/tovaly/settings.ini", "/s/tovaly"},
        {unset, unset, "/home/p", "/home/p/.config/tovaly/settings.ini",
         "/home/p/.local/state/tovaly"},
        {"", "", "/home/p", "/home/p/.config/tovaly/settings.ini", "/home/p/.local/state/tovaly"},
        // A relative XDG path is ignored.
        {"conf", "state", "/home/p", "/home/p/.config/tovaly/settings.ini",
         "/home/p/.local/state/tovaly"},
        {"/c", unset, unset, "/c/tovaly/settings.ini", ""},
        {unset, "/s", "", "", "/s/tovaly"},
        {unset, unset, unset, "", ""},
        {"relative", "relative", "relative/home", "", ""},
    };
    for (const Case& c : cases) {
        const Environment environment(c.config, c.state, c.home);
        // Spells out an unset variable, so that a failure's message tells it from an empty one.
        const std::string what = "XDG_CONFIG_HOME=" + c.config.value_or("(unset)") +
                                 " XDG_STATE_HOME=" + c.state.value_or("(unset)") +
                                 " HOME=" + c.home.value_or("(unset)");
        EXPECT_EQ(settingsFilePath(), c.settingsFile) << what;
        EXPECT_EQ(stateDirectory(), c.stateFolder) << what;
    }
}
#endif

}  // namespace
