/*
 * Turns the text of a key script into a list of frame-stamped lines, and looks up the calendar
 * time that such a list gives a frame. Each line is read under a length limit, stripped of its
 * comment and split into words: a frame number first, then either key names or a single command.
 * The first fault ends the parse with its line number in the error, and lines parsed before it
 * stay in the caller's list. Frame numbers that never go down are a rule the parser enforces and
 * the time lookup depends on.
 */
#include "platform/keyscript.h"

#include <sstream>

#include "platform/numbers.h"

namespace {

// The next word as a number from low to high; false with the reason in why
// (empty when there is no word).
bool readNumber(std::istringstream& words, int64_t low, int64_t high, int64_t& value,
                std::string& why) {
    std::string word;
    // Cleared first, so that a missing word leaves it empty and the caller's message ends without
    // a reason.
    why.clear();
    return words >> word && parseWholeNumber(word, low, high, value, why);
}

// The next line into text, without its end; false at the end of the input
// or when the line is longer than the limit (tooLong set then).
bool readLine(std::istream& in, std::string& text, bool& tooLong) {
    text.clear();
    tooLong = false;
    std::istream::int_type c;
    while ((c = in.get()) != std::istream::traits_type::eof()) {
        if (c == '\n') {
            return true;
        }
        // Tested only when one more byte arrives, so a line of exactly the limit still passes.
        if (text.size() == KEY_SCRIPT_LINE_MAX) {
            tooLong = true;
            return false;
        }
        text += char(c);
    }
    // A last line without a newline still counts; its end is noticed again on the next call, which
    // returns false.
    return !text.empty();
}

// ": why" after a message, when there is a why.
std::string because(const std::string& why) {
    return why.empty() ? "" : ": " + why;
}

}  // namespace

bool parseKeyScript(std::istream& in, std::vector<KeyScriptLine>& lines, std::string& error) {
    std::string text;
    int lineNumber = 0;
    int64_t lastFrame = 0;
    bool tooLong = false;
    while (readLine(in, text, tooLong)) {
        ++lineNumber;
        // A byte-order mark that an editor put first is no part of the script.
        if (lineNumber == 1 && text.rfind("\xEF\xBB\xBF", 0) == 0) {
            text.erase(0, 3);
        }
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
        int64_t frame = 0;
        std::string why;
        // 0 is let through here because a !time line may use it; other kinds are refused once the
        // line's kind is known.
        if (!parseWholeNumber(word, 0, MAX_RUN_FRAMES, frame, why)) {
            return fail("a line starts with a frame number from 1: " + why);
        }
        // Equal numbers pass, so one frame can have several lines, such as a !time and its keys.
        if (frame < lastFrame) {
            return fail("frame numbers must not go down");
        }
        lastFrame = frame;
        KeyScriptLine line;
        line.frame = frame;
        bool command = false;
        // A line with only a frame number skips this loop and is stored as a Keys line with no
        // keys down.
        while (words >> word) {
            if (command) {
                return fail("a command line holds nothing after its command");
            }
            int64_t number = 0;
            if (word == "!close") {
                line.kind = KeyScriptLine::Close;
                command = true;
            } else if (word == "!pause") {
                if (!readNumber(words, 0, MAX_PAUSE_MS, number, why)) {
                    return fail("!pause needs a number of milliseconds" + because(why));
                }
                line.kind = KeyScriptLine::Pause;
                line.pauseMs = uint32_t(number);
                command = true;
            } else if (word == "!time") {
                if (!readNumber(words, 0, MAX_CALENDAR_SECONDS, number, why)) {
                    return fail("!time needs a calendar time in seconds" + because(why));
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
                for (const KeyName& name : EXTRA_KEY_NAMES) {
                    if (word == name.name) {
                        key = &name;
                    }
                }
                if (key == nullptr) {
                    return fail("unknown key \"" + word + "\"");
                }
                line.keys.push_back(key->code);
            }
            // Catches keys written before the command, as in "5 Z !close"; words after a command
            // are caught at the top of the loop.
            if (command && !line.keys.empty()) {
                return fail("a command line holds no keys");
            }
        }
        if (frame == 0 && line.kind != KeyScriptLine::Time) {
            return fail("a line starts with a frame number from 1, not \"0\"");
        }
        lines.push_back(line);
    }
    if (tooLong) {
        // The overlong line was never counted, hence the + 1.
        error = "line " + std::to_string(lineNumber + 1) + ": longer than " +
                std::to_string(KEY_SCRIPT_LINE_MAX) + " bytes, so not a key script";
        return false;
    }
    return true;
}

int64_t scriptCalendarTime(const std::vector<KeyScriptLine>& lines, int64_t frame) {
    int64_t seconds = -1;
    for (const KeyScriptLine& line : lines) {
        if (line.kind != KeyScriptLine::Time) {
            continue;
        }
        // With times 100 at frame 10 and 200 at frame 50, frame 5 gives 100 and frame 50 gives
        // 200. Parsed seconds are at least 0, so a negative value means that no Time line has been
        // met yet.
        if (seconds >= 0 && line.frame > frame) {
            break;
        }
        seconds = line.seconds;
    }
    return seconds;
}
