// The words of a line of the content tools' text formats (songs, sound
// recipes): separated by blanks, with the column each starts at, so errors
// can name it.
#pragma once

#include <string>
#include <vector>

struct Token {
    std::string text;
    int column;  // 1-based
};

// A '#' that starts a word starts a comment, so notes such as F#5 stay whole.
inline std::vector<Token> splitLine(const std::string& line) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        if (blank(line[i])) {
            ++i;
            continue;
        }
        if (line[i] == '#') {
            break;
        }
        const size_t start = i;
        while (i < line.size() && !blank(line[i])) {
            ++i;
        }
        tokens.push_back({line.substr(start, i - start), int(start) + 1});
    }
    return tokens;
}
