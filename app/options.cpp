#include "app/options.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

const char USAGE[] =
    "Usage: tovaly [OPTIONS]\n"
    "Plays tovaly, full screen unless --windowed.\n"
    "\n"
    "  --windowed            start in a 1280x960 window\n"
    "  --data DIR            read the game's data from DIR\n"
    "  --record FILE         save the session as a key script that --headless --keys replays\n"
    "  --help                show this help\n"
    "  --version             print the version\n"
    "\n"
    "Keys: arrows, Space (go on, choose), F1 (skip a message), Escape (quit),\n"
    "Alt+Enter (full screen or window), F12 (screenshot into the pictures folder's tovaly/).\n"
    "A game controller's D-pad or left stick, A and B play as the arrows, Space and F1.\n"
    "\n"
    "Headless runs (no window; for tests and captures):\n"
    "  --headless            run without a window, frames as fast as possible\n"
    "  --frames N            end after frame N\n"
    "  --keys FILE           key script: lines 'FRAME KEY...', 'FRAME !pause MS', 'FRAME !close',\n"
    "                        'FRAME !time SECONDS' (the calendar time from that frame on)\n"
    "  --time SECONDS        fix the calendar time (over the key script's !time lines)\n"
    "  --clock-start MS      start the millisecond clock at MS\n"
    "  --trace FILE          write one JSON line of game state per frame\n"
    "  --screenshot F:FILE   write frame F as a PNG (may be repeated)\n"
    "  --audio FILE          write all the sound mixed as a WAV\n";

namespace {

bool parseNumber(const std::string& text, long long low, long long high, long long& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return *end == '\0' && value >= low && value <= high;
}

}  // namespace

bool parseOptions(int argc, char** argv, Options& options, std::string& error) {
    // The options that take a text as it stands; the last one given wins.
    const struct {
        const char* name;
        std::string* text;
        bool headlessOnly;
    } textOptions[] = {
        {"--data", &options.dataDir, false},
        {"--record", &options.recordFile, false},
        {"--keys", &options.headlessRun.keysFile, true},
        {"--trace", &options.traceFile, true},
        {"--audio", &options.headlessRun.audioFile, true},
    };
    bool headlessOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        auto number = [&](long long low, long long high, long long& out) {
            std::string text;
            if (!value(text)) {
                return false;
            }
            if (!parseNumber(text, low, high, out)) {
                error = arg + ": \"" + text + "\" is not a number from " + std::to_string(low) +
                        " to " + std::to_string(high);
                return false;
            }
            return true;
        };
        const auto textOption =
            std::find_if(std::begin(textOptions), std::end(textOptions),
                         [&](const auto& option) { return arg == option.name; });
        if (textOption != std::end(textOptions)) {
            if (!value(*textOption->text)) {
                return false;
            }
            headlessOnly = headlessOnly || textOption->headlessOnly;
            continue;
        }
        long long n = 0;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--windowed") {
            options.window.windowed = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--frames") {
            if (!number(0, INT64_MAX, n)) {
                return false;
            }
            options.headlessRun.frames = n;
            headlessOnly = true;
        } else if (arg == "--time") {
            if (!number(0, INT64_MAX, n)) {
                return false;
            }
            options.headlessRun.calendarTime = n;
            headlessOnly = true;
        } else if (arg == "--clock-start") {
            if (!number(0, UINT32_MAX, n)) {
                return false;
            }
            options.headlessRun.clockStart = uint32_t(n);
            headlessOnly = true;
        } else if (arg == "--screenshot") {
            std::string shot;
            if (!value(shot)) {
                return false;
            }
            const size_t colon = shot.find(':');
            if (colon == std::string::npos || colon + 1 == shot.size() ||
                !parseNumber(shot.substr(0, colon), 1, INT64_MAX, n)) {
                error = "--screenshot wants FRAME:FILE.png, not \"" + shot + "\"";
                return false;
            }
            options.headlessRun.screenshots.emplace_back(n, shot.substr(colon + 1));
            headlessOnly = true;
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    if (headlessOnly && !options.headless) {
        error =
            "--frames, --keys, --time, --clock-start, --trace, --screenshot and --audio "
            "need --headless";
        return false;
    }
    return true;
}
