// The settings file's own line parser (the Windows build's): what it hands
// the handler line by line, and, where libinih is there to compare with,
// the same calls and results as libinih on many generated files.
#include "platform/ini_lines.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <ini.h>
#endif

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// A file as fgets reads it, and every call the parser made.
struct ParseRun {
    std::string text;
    size_t at = 0;
    std::vector<std::string> calls;  // "section|name|value", or "size N" for a read

    explicit ParseRun(std::string file) : text(std::move(file)) {}

    static char* read(char* line, int size, void* self) {
        auto& run = *static_cast<ParseRun*>(self);
        run.calls.push_back("size " + std::to_string(size));
        if (run.at >= run.text.size() || size < 2) {
            return nullptr;
        }
        size_t end = run.text.find('\n', run.at);
        end = end == std::string::npos ? run.text.size() : end + 1;
        end = std::min(end, run.at + size_t(size) - 1);
        std::memcpy(line, run.text.data() + run.at, end - run.at);
        line[end - run.at] = '\0';
        run.at = end;
        return line;
    }

    // Refuses the key "bad", as a handler that finds an error does.
    static int handle(void* self, const char* section, const char* name, const char* value) {
        static_cast<ParseRun*>(self)->calls.push_back(std::string(section) + "|" + name + "|" +
                                                      value);
        return std::strcmp(name, "bad") != 0;
    }
};

struct Parsed {
    int result;
    std::vector<std::string> keys;  // the handler's calls only
};

Parsed parseOwn(const std::string& text) {
    ParseRun run(text);
    const int result = ini::parseStream(ParseRun::read, &run, ParseRun::handle, &run);
    Parsed parsed{result, {}};
    for (const std::string& call : run.calls) {
        if (call.rfind("size ", 0) != 0) {
            parsed.keys.push_back(call);
        }
    }
    return parsed;
}

TEST(IniLines, EachKindOfLineGivesTheKeysAndTheErrorLineOfLibinih) {
    const struct Case {
        std::string text;
        int result;
        std::vector<std::string> keys;
    } cases[] = {
        {"a = 1\nb=2\r\n c : 3 \n", 0, {"|a|1", "|b|2", "|b|c : 3"}},
        {"\xEF\xBB\xBFkey = v\n", 0, {"|key|v"}},
        {"x\n\xEF\xBB\xBFkey = v\n", 1, {"|\xEF\xBB\xBFkey|v"}},
        {"; c\n# c\n\n   \nk = v ; note\nj = a;b\n", 0, {"|k|v", "|j|a;b"}},
        {"k =\n", 0, {"|k|"}},
        {"[s]\nk = 1\n[t] ; note\n  more\nk2 = 2\n", 4, {"s|k|1", "t|k2|2"}},
        {"words\n[open\nk = 1\n", 1, {"|k|1"}},
        {"bad = 1\nbad = 2\n", 1, {"|bad|1", "|bad|2"}},
        {"a ; = 1\n", 1, {}},
        {"k: a = b\n", 0, {"|k|a = b"}},
        {"k = 1\n\tgoes on ; c\n", 0, {"|k|1", "|k|goes on ; c"}},
        {"k = " + std::string(300, 'x') + "\n", 2, {"|k|" + std::string(195, 'x')}},
        {std::string(60, 'n') + " = 1\n  on\n",
         0,
         {"|" + std::string(60, 'n') + "|1", "|" + std::string(49, 'n') + "|on"}},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parseOwn(c.text);
        EXPECT_EQ(parsed.result, c.result) << c.text;
        EXPECT_EQ(parsed.keys, c.keys) << c.text;
    }
}

#ifndef _WIN32
// Files of a few lines made of the bytes the parser treats specially, with
// lines longer than its buffer among them.
TEST(IniLines, GeneratedFilesParseAsLibinihParsesThem) {
    const std::string bytes = " \t\r\v\f;#=:[]ab\n\xEF\xBB\xBF";
    std::mt19937 random(28);
    for (int file = 0; file < 20000; ++file) {
        std::string text;
        const int length = std::uniform_int_distribution<int>(0, file % 10 == 0 ? 500 : 40)(random);
        for (int i = 0; i < length; ++i) {
            text += bytes[std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(random)];
        }
        ParseRun own(text);
        ParseRun library(text);
        const int ownResult = ini::parseStream(ParseRun::read, &own, ParseRun::handle, &own);
        const int libraryResult =
            ini_parse_stream(ParseRun::read, &library, ParseRun::handle, &library);
        ASSERT_EQ(ownResult, libraryResult) << testing::PrintToString(text);
        ASSERT_EQ(own.calls, library.calls) << testing::PrintToString(text);
    }
}
#endif

}  // namespace
