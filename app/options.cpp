/*
 * Turns the command line into an Options and holds the usage text. parseOptions walks the words
 * with an OptionReader, which recognises one option at a time, takes its value from the next word
 * and writes straight into the caller's Options. The first error ends the walk with its reason,
 * leaving the options read before it in place. Rules between two options are checked after the
 * last word, so the order in which they were given does not matter.
 */
#include "app/options.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "platform/files.h"
#include "platform/numbers.h"

// Written by hand: nothing ties it to the names that OptionReader accepts, so a new option has to
// be added in both places. The extern declaration in options.h lets main.cpp link to this const
// array.
const char USAGE[] =
    "Usage: tovaly [OPTIONS]\n"
    "Plays tovaly, full screen unless --windowed.\n"
    "\n"
    "  --windowed            start in a 1280x960 window\n"
    "  --scale sharp|integer fill the screen with sharp pixels, or scale by whole numbers only\n"
    "  --volume N            the volume in percent (0-100), for this run\n"
    "  --music-volume N      the music's volume in percent (0-100), for this run\n"
    "  --effects-volume N    the sound effects' volume in percent (0-100), for this run\n"
    "  --continue            play on from where the last session ended\n"
    "  --speak               read the game aloud (S switches it; a headless run traces it)\n"
    "  --data DIR            read the game's data from DIR\n"
    "  --record FILE         save the session as a key script that --headless --keys replays\n"
    "  --help                show this help\n"
    "  --version             print the version\n"
    "\n"
    "Keys: arrows, Space (go on, choose), F1 (skip a message), Escape (quit),\n"
    "Alt+Enter (full screen or window), F12 (screenshot into the pictures folder's tovaly/),\n"
    "Tab (fast-forward while held), - and = (volume), M (mute).\n"
    "Return and a left click play as Space, a right click as F1, the mouse wheel as Up/Down.\n"
    "A game controller's D-pad or left stick, A and B play as the arrows, Space and F1;\n"
    "its right shoulder fast-forwards.\n"
    "Settings are kept in $XDG_CONFIG_HOME/tovaly/settings.ini, the last session in\n"
    "$XDG_STATE_HOME/tovaly/last-session.keys (for --continue).\n"
    "\n"
    "Headless runs (no window; for tests and captures):\n"
    "  --headless            run without a window, frames as fast as possible\n"
    "  --frames N            end after frame N\n"
    "  --keys FILE           key script: lines 'FRAME KEY...', 'FRAME !pause MS', 'FRAME !close',\n"
    "                        'FRAME !time SECONDS' (the calendar time from that frame on)\n"
    "  --time SECONDS        fix the calendar time (over the key script's !time lines)\n"
    "  --clock-start MS      start the millisecond clock at MS\n"
    "  --trace FILE          write one JSON line of game state per frame (a window's run too)\n"
    "  --screenshot F:FILE   write frame F as a PNG (may be repeated)\n"
    "  --audio FILE          write all the sound mixed as a WAV\n";

namespace {

// An option that takes a text as it stands; the last one given wins.
struct TextOption {
    const char* name;
    // Points at a field of the caller's Options, so reading the value stores it there directly;
    // null means that no option matched.
    std::string* text;
    bool headlessOnly;
};

// Walks the command line one option at a time. An option that takes a value
// reads it from the word after it.
struct OptionReader {
    // The reader keeps references to the caller's options and error text, so both must outlive it.
    int argc;
    char** argv;
    Options& options;
    std::string& error;
    // Starts at 1 because argv[0] is the program's name.
    int at = 1;                 // the word being read
    // A copy, so an error can still name the option after at has moved on to its value.
    std::string arg;            // the option being read
    bool headlessOnly = false;  // an option was given that works only with --headless

    OptionReader(int count, char** words, Options& out, std::string& reason)
        : argc(count), argv(words), options(out), error(reason) {}

    // Leaves at on the value, and the loop in parseOptions then steps past it: with "--data d", at
    // goes from 1 to 2 here and to 3 in the loop. The next word is taken whatever it looks like,
    // even if it begins with dashes. When there is none, out is left alone.
    bool value(std::string& out) {
        if (at + 1 >= argc) {
            error = arg + " needs a value";
            return false;
        }
        out = argv[++at];
        return true;
    }

    // A missing value has already set error; a bad number gets the option's name put before the
    // parser's reason.
    bool number(int64_t low, int64_t high, int64_t& out) {
        std::string text;
        if (!value(text)) {
            return false;
        }
        std::string why;
        if (!parseWholeNumber(text, low, high, out, why)) {
            error = arg + ": " + why;
            return false;
        }
        return true;
    }

    // The text option named arg, or one whose text is null.
    TextOption findTextOption() const {
        // Built on each call because it holds the addresses of this reader's own options. The
        // match is returned by value, as the table ends with the call while the fields it points
        // to live on.
        const TextOption textOptions[] = {
            {"--data", &options.dataDir, false},
            {"--record", &options.recordFile, false},
            {"--keys", &options.headlessRun.keysFile, true},
            {"--trace", &options.traceFile, false},
            {"--audio", &options.headlessRun.audioFile, true},
        };
        const auto found =
            std::find_if(std::begin(textOptions), std::end(textOptions),
                         [&](const TextOption& option) { return arg == option.name; });
        return found != std::end(textOptions) ? *found : TextOption{nullptr, nullptr, false};
    }

    bool readOption() {
        arg = argv[at];
        if (const TextOption option = findTextOption(); option.text != nullptr) {
            if (!value(*option.text)) {
                return false;
            }
            // Once set it stays set, whatever options follow. --trace and --record leave it alone,
            // as they work in a window too.
            headlessOnly = headlessOnly || option.headlessOnly;
            return true;
        }
        // False here means only that arg is no switch, so the search goes on; false from the value
        // readers below means an error that is already set.
        if (setFlag()) {
            return true;
        }
        if (arg == "--frames" || arg == "--time" || arg == "--clock-start") {
            return readNumberOption();
        }
        if (arg == "--screenshot") {
            return readScreenshot();
        }
        if (arg == "--volume" || arg == "--music-volume" || arg == "--effects-volume") {
            return readVolume();
        }
        if (arg == "--scale") {
            return readScale();
        }
        // A word that is no option's value ends here too, with or without dashes.
        error = "unknown option " + arg;
        return false;
    }

    // Sets the switch that arg names; false when arg names none.
    bool setFlag() {
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--windowed") {
            options.window.windowed = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--continue") {
            options.window.continueSession = true;
        } else if (arg == "--speak") {
            // Set for both kinds of run, because --headless may still follow.
            options.window.speak = true;
            options.headlessRun.speak = true;
        } else {
            return false;
        }
        return true;
    }

    // --frames, --time and --clock-start: numbers of the headless run.
    bool readNumberOption() {
        int64_t n = 0;
        if (arg == "--frames") {
            if (!number(0, MAX_RUN_FRAMES, n)) {
                return false;
            }
            options.headlessRun.frames = n;
        } else if (arg == "--time") {
            if (!number(0, MAX_CALENDAR_SECONDS, n)) {
                return false;
            }
            options.headlessRun.calendarTime = n;
        } else {
            // This branch is --clock-start only because readOption calls this method for no other
            // names. The cast below relies on MAX_CLOCK_MS fitting in 32 bits.
            if (!number(0, MAX_CLOCK_MS, n)) {
                return false;
            }
            options.headlessRun.clockStart = uint32_t(n);
        }
        headlessOnly = true;
        return true;
    }

    // --volume, --music-volume, --effects-volume: percent, for the window
    // and for a headless run's sound alike.
    bool readVolume() {
        int64_t n = 0;
        if (!number(0, 100, n)) {
            return false;
        }
        // A pointer to member picks the field once for both structs: "--music-volume 30" sets
        // music to 30 in the window's volumes and in the headless run's. A name that is neither of
        // the first two falls through to effects.
        std::optional<int> VolumeOptions::*const field = arg == "--volume" ? &VolumeOptions::volume
                                                         : arg == "--music-volume"
                                                             ? &VolumeOptions::music
                                                             : &VolumeOptions::effects;
        options.window.volume.*field = int(n);
        options.headlessRun.volume.*field = int(n);
        return true;
    }

    // --scale sharp|integer.
    bool readScale() {
        std::string word;
        if (!value(word)) {
            return false;
        }
        // Only a starting value: the window's scale is written after the word has been accepted,
        // so a bad word leaves it unchanged.
        ScaleMode mode = ScaleMode::Sharp;
        if (!parseScaleMode(word, mode)) {
            error = "--scale: \"" + word + "\" is neither sharp nor integer";
            return false;
        }
        options.window.scale = mode;
        return true;
    }

    // --screenshot FRAME:FILE; it may be given more than once.
    bool readScreenshot() {
        std::string shot;
        if (!value(shot)) {
            return false;
        }
        // Split at the first colon, so the file name may hold more of them: "5:a:b.png" is frame 5
        // and the file "a:b.png".
        const size_t colon = shot.find(':');
        // Catches a missing colon and an empty file name: in "5:" the colon is at 1 and the size
        // is 2.
        if (colon == std::string::npos || colon + 1 == shot.size()) {
            error = "--screenshot wants FRAME:FILE.png, not \"" + shot + "\"";
            return false;
        }
        int64_t n = 0;
        std::string why;
        // The lower bound is frame 1 here, whereas --frames also takes 0.
        if (!parseWholeNumber(std::string_view(shot).substr(0, colon), 1, MAX_RUN_FRAMES, n, why)) {
            error = "--screenshot " + shot + ": the frame " + why;
            return false;
        }
        // Added to the list, so earlier shots stay, unlike the text options, where a later value
        // replaces the first.
        options.headlessRun.screenshots.emplace_back(n, shot.substr(colon + 1));
        headlessOnly = true;
        return true;
    }
};

}  // namespace

bool parseOptions(int argc, char** argv, Options& options, std::string& error) {
    OptionReader reader(argc, argv, options, error);
    // readOption may itself move at onto a value, so this step always lands on the next option.
    for (; reader.at < argc; ++reader.at) {
        if (!reader.readOption()) {
            return false;
        }
    }
    // Checked after the loop so that "--keys f --headless" passes just as "--headless --keys f"
    // does.
    if (reader.headlessOnly && !options.headless) {
        error = "--frames, --keys, --time, --clock-start, --screenshot and --audio need --headless";
        return false;
    }
    if (options.headless && options.window.continueSession) {
        error = "--continue plays on in a window; it cannot be used with --headless";
        return false;
    }
    return true;
}

// Kept apart from parseOptions, which does not look at the directory itself. The error text is
// changed only on failure and begins with the option and the path as given.
bool checkDataDirectory(const std::string& dir, std::string& error) {
    std::string why;
    if (!isUsableDirectory(dir, why)) {
        error = "--data " + dir + ": " + why;
        return false;
    }
    return true;
}
