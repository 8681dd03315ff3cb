#include "platform/keyscript.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// Calendar times up to the year 9999.
constexpr long long MAX_SECONDS = 253402300799LL;

// The whole word as a decimal number from low to high.
bool parseNumber(const std::string& word, long long low, long long high, long long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(word.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

bool readNumber(std::istringstream& words, long long low, long long high, long long& value) {
    std::string word;
    return words >> word && parseNumber(word, low, high, value);
}

}  // namespace

bool parseKeyScript(std::istream& in, std::vector<KeyScriptLine>& lines, std::string& error) {
    std::string text;
    int lineNumber = 0;
    int64_t lastFrame = 0;
    while (std::getline(in, text)) {
        ++lineNumber;
        text = text.substr(0, text.find('#'));
        std::istringstream words(text);
        std::string word;
        if (!(words >> word)) {
            continue;
        }
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        };
        long long frame = 0;
        if (!parseNumber(word, 0, LLONG_MAX, frame)) {
            return fail("a line starts with a frame number from 1, not \"" + word + "\"");
        }
        if (frame < lastFrame) {
            return fail("frame numbers must not go down");
        }
        lastFrame = frame;
        KeyScriptLine line;
        line.frame = frame;
        bool command = false;
        while (words >> word) {
            if (command) {
                return fail("a command line holds nothing after its command");
            }
            long long number = 0;
            if (word == "!close") {
                line.kind = KeyScriptLine::Close;
                command = true;
            } else if (word == "!pause") {
                if (!readNumber(words, 0, 86400000, number)) {
                    return fail("!pause needs a number of milliseconds");
                }
                line.kind = KeyScriptLine::Pause;
                line.pauseMs = uint32_t(number);
                command = true;
            } else if (word == "!time") {
                if (!readNumber(words, 0, MAX_SECONDS, number)) {
                    return fail("!time needs a calendar time in seconds");
                }
                line.kind = KeyScriptLine::Time;
                line.seconds = number;
                command = true;
            } else {
                const KeyName* key = nullptr;
                for (const KeyName& name : KEY_NAMES) {
                    if (word == name.name) {
                        key = &name;
                    }
                }
                if (key == nullptr) {
                    return fail("unknown key \"" + word + "\"");
                }
                line.keys.push_back(key->code);
            }
            if (command && !line.keys.empty()) {
                return fail("a command line holds no keys");
            }
        }
        if (frame == 0 && line.kind != KeyScriptLine::Time) {
            return fail("a line starts with a frame number from 1, not \"0\"");
        }
        lines.push_back(line);
    }
    return true;
}

int64_t scriptCalendarTime(const std::vector<KeyScriptLine>& lines, int64_t frame) {
    int64_t seconds = -1;
    for (const KeyScriptLine& line : lines) {
        if (line.kind != KeyScriptLine::Time) {
            continue;
        }
        if (seconds >= 0 && line.frame > frame) {
            break;
        }
        seconds = line.seconds;
    }
    return seconds;
}
