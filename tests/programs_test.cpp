// The installed programs' own documentation: each answers --help and
// --version as the game does, and its manual page renders without a warning
// and names every command and option its --help names, and no option that
// --help does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "support/fixture.h"

namespace {

// The name is what the program must call itself in its usage and version lines; the path is where
// the build put it.
struct Program {
    const char* name;
    const char* exe;
    const char* page;  // in the build's man directory
};

// A program added here gets both tests below without further code.
const Program PROGRAMS[] = {
    {"tovaly", TOVALY_EXE, "tovaly.6"},
    {"tovaly-check", TOVALY_CHECK_EXE, "tovaly-check.1"},
    {"tovaly-song", TOVALY_SONG_EXE, "tovaly-song.1"},
    {"tovaly-sfx", TOVALY_SFX_EXE, "tovaly-sfx.1"},
};

// GoogleTest finds this function through the type's namespace and prints the name in its messages;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const Program& program, std::ostream* out) {
    *out << program.name;
}

class Programs : public testing::TestWithParam<Program> {};

// Capitals, brackets and equals signs end a word, so "[--seconds S]" yields "--seconds" and
// placeholders such as IN and OUT never become part of an entry.
bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// The page's text as a reader sees the words: "\-" a hyphen, font changes
// and zero-width marks dropped.
std::string pageWords(const std::string& roff) {
    std::string text;
    for (size_t i = 0; i < roff.size(); ++i) {
        if (roff.compare(i, 2, "\\-") == 0) {
            text += '-';
            ++i;
        } else if (roff.compare(i, 2, "\\f") == 0 && i + 2 < roff.size()) {
            // Three characters go, as in "\fB": two here and one by the loop's own step. This fits
            // font names of one letter.
            i += 2;
        } else if (roff.compare(i, 2, "\\&") == 0) {
            ++i;
        } else {
            // Any other escape or request stays in the text as it is, since only whole words are
            // looked up in it.
            text += roff[i];
        }
    }
    return text;
}

// The word that starts at text[start].
std::string wordAt(const std::string& text, size_t start) {
    size_t end = start;
    while (end < text.size() && isWordChar(text[end])) {
        ++end;
    }
    return text.substr(start, end - start);
}

// Every --option the text names.
std::set<std::string> longOptions(const std::string& text) {
    std::set<std::string> options;
    for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
        // The dashes must start a word and a small letter must follow, so neither a dash line such
        // as "-----" nor a double hyphen inside a word counts as an option.
        if ((at == 0 || !isWordChar(text[at - 1])) && at + 2 < text.size() && text[at + 2] >= 'a' &&
            text[at + 2] <= 'z') {
            options.insert(wordAt(text, at));
        }
    }
    return options;
}

// The commands and options --help lists: the first word of each line
// indented by exactly two spaces, and every --option anywhere.
std::set<std::string> helpEntries(const std::string& help) {
    std::set<std::string> entries = longOptions(help);
    std::istringstream lines(help);
    std::string line;
    while (std::getline(lines, line)) {
        // Exactly two spaces follows from line[2]: in a line indented further that character is
        // another space, which is no word character. So "  render IN OUT" gives "render" and a
        // continuation line gives nothing.
        if (line.size() > 2 && line.compare(0, 2, "  ") == 0 && isWordChar(line[2])) {
            entries.insert(wordAt(line, 2));
        }
    }
    return entries;
}

bool hasWord(const std::string& text, const std::string& word) {
    // A hit inside a longer word does not end the search, because the word may still stand alone
    // further on; "--help" is passed over in "--helpful", where an f follows.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const size_t end = at + word.size();
        if ((at == 0 || !isWordChar(text[at - 1])) &&
            (end == text.size() || !isWordChar(text[end]))) {
            return true;
        }
    }
    return false;
}

TEST_P(Programs, AnswerHelpAndVersionOnStandardOutput) {
    const Program& program = GetParam();
    const ProgramRun help = runProgram({program.exe, "--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    // rfind with position 0 can only match at the very start, so the usage line must be the first
    // thing printed.
    EXPECT_EQ(help.out.rfind(std::string("Usage: ") + program.name + " ", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;

    const ProgramRun version = runProgram({program.exe, "--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, std::string(program.name) + " " + TOVALY_VERSION + "\n");
    EXPECT_EQ(version.err, "");
}

TEST_P(Programs, ManualPageRendersWithoutAWarningAndAgreesWithHelp) {
    const Program& program = GetParam();
    const std::string page = std::string(TOVALY_MAN_DIR) + "/" + program.page;
    const std::string groff = findOnPath("groff");
    if (groff.empty()) {
        // Skipping ends the test here, so the comparison with --help below does not run either
        // when groff is missing.
        GTEST_SKIP() << "groff is not installed (apt-get install groff-base), so the manual "
                        "pages are not rendered";
    }
    // -ww turns on every warning and -z holds back the rendered page, so whatever groff has to say
    // arrives on standard error. A warning alone does not change the exit code, hence the second
    // check.
    const ProgramRun rendered = runProgram({groff, "-man", "-Tutf8", "-ww", "-z", page});
    EXPECT_EQ(rendered.exitCode, 0);
    EXPECT_EQ(rendered.err, "") << page;

    const std::string roff = readTextFile(page);
    ASSERT_FALSE(roff.empty()) << page << " cannot be read";
    // This also means that a page cannot contain an @ for any other purpose.
    EXPECT_EQ(roff.find('@'), std::string::npos) << page << " has a name the build left unfilled";
    const std::string words = pageWords(roff);
    const std::string help = runProgram({program.exe, "--help"}).out;
    for (const std::string& entry : helpEntries(help)) {
        EXPECT_TRUE(hasWord(words, entry)) << page << " does not name " << entry;
    }
    // The way back compares options only: a command on the page is an ordinary word that cannot be
    // told from the prose around it.
    const std::set<std::string> helpOptions = longOptions(help);
    for (const std::string& option : longOptions(words)) {
        EXPECT_EQ(helpOptions.count(option), 1u)
            << page << " names " << option << ", which " << program.name << " --help does not";
    }
}

INSTANTIATE_TEST_SUITE_P(Installed, Programs, testing::ValuesIn(PROGRAMS),
                         [](const testing::TestParamInfo<Program>& info) {
                             std::string name = info.param.name;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so tovaly-check runs as tovaly_check.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The comparison itself, on a help text and a page that disagree.
TEST(ManualPageComparison, FindsWhatThePageLeavesOutAndWhatItAdds) {
    const std::string help =
        "Usage: tool COMMAND\n"
        "  render IN OUT [--seconds S]\n"
        "                 the song, once (continuation lines are no entries)\n"
        "  --help      show this help\n";
    // The command comes from its indented line, --seconds from the middle of that line, and the
    // continuation line adds nothing.
    EXPECT_EQ(helpEntries(help), (std::set<std::string>{"render", "--seconds", "--help"}));
    const std::string words =
        pageWords(".BI render \" IN OUT\"\n.B \\-\\-helpful\n.B \\-\\-seconds\n");
    EXPECT_TRUE(hasWord(words, "render"));
    EXPECT_TRUE(hasWord(words, "--seconds"));
    EXPECT_FALSE(hasWord(words, "--help"));  // only --helpful is there
    EXPECT_EQ(longOptions(words), (std::set<std::string>{"--helpful", "--seconds"}));
}

}  // namespace
