#include "platform/ini_lines.h"

#include <cctype>
#include <cstring>

namespace ini {

namespace {

constexpr const char* START_COMMENTS = ";#";
constexpr const char* INLINE_COMMENTS = ";";

bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Drops the white space at the end of s, in place.
char* rightTrimmed(char* s) {
    char* end = s + std::strlen(s);
    while (end > s && isSpace(end[-1])) {
        *--end = '\0';
    }
    return s;
}

char* leftTrimmed(char* s) {
    while (*s != '\0' && isSpace(*s)) {
        ++s;
    }
    return s;
}

// The first of chars in s (any of them; none: only comments count), or the
// start of an inline comment (one after white space), else the end of s.
char* findCharsOrComment(char* s, const char* chars) {
    bool afterSpace = false;
    while (*s != '\0' && (chars == nullptr || std::strchr(chars, *s) == nullptr) &&
           !(afterSpace && std::strchr(INLINE_COMMENTS, *s) != nullptr)) {
        afterSpace = isSpace(*s);
        ++s;
    }
    return s;
}

// As much of source as fits in size bytes with the NUL.
void copyTruncated(char* to, const char* source, size_t size) {
    size_t i = 0;
    for (; i + 1 < size && source[i] != '\0'; ++i) {
        to[i] = source[i];
    }
    to[i] = '\0';
}

}  // namespace

int parseStream(LineReader reader, void* stream, KeyHandler handler, void* user) {
    char line[MAX_LINE];
    char section[MAX_NAME] = "";
    char previousName[MAX_NAME] = "";
    int lineNumber = 0;
    int error = 0;
    while (reader(line, MAX_LINE, stream) != nullptr) {
        ++lineNumber;
        char* start = line;
        if (lineNumber == 1 && std::strncmp(start, "\xEF\xBB\xBF", 3) == 0) {
            start += 3;
        }
        start = leftTrimmed(rightTrimmed(start));
        if (std::strchr(START_COMMENTS, *start) != nullptr) {
            continue;  // a comment, or a blank line (strchr finds the NUL)
        }
        if (previousName[0] != '\0' && start > line) {
            // An indented line goes on with the value of the key before,
            // all of it: a `;` in it starts no comment.
            if (handler(user, section, previousName, start) == 0 && error == 0) {
                error = lineNumber;
            }
        } else if (*start == '[') {
            char* end = findCharsOrComment(start + 1, "]");
            if (*end == ']') {
                *end = '\0';
                copyTruncated(section, start + 1, sizeof section);
                previousName[0] = '\0';
            } else if (error == 0) {
                error = lineNumber;
            }
        } else {
            char* end = findCharsOrComment(start, "=:");
            if (*end != '=' && *end != ':') {
                if (error == 0) {
                    error = lineNumber;
                }
                continue;
            }
            *end = '\0';
            const char* name = rightTrimmed(start);
            char* value = end + 1;
            *findCharsOrComment(value, nullptr) = '\0';
            value = leftTrimmed(value);
            rightTrimmed(value);
            copyTruncated(previousName, name, sizeof previousName);
            if (handler(user, section, name, value) == 0 && error == 0) {
                error = lineNumber;
            }
        }
    }
    return error;
}

}  // namespace ini
