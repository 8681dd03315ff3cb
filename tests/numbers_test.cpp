// The one parser of whole numbers, and the numbers of the command line and
// the key scripts at and past their limits.
#include "platform/numbers.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/options.h"
#include "platform/keyscript.h"
#include "support/fixture.h"

namespace {

// Each row makes one call to parseWholeNumber and checks both ways it can end: a number read, or a
// refusal with its reason. Texts that are no number at all must be told apart from numbers outside
// the bounds. 9223372036854775808 is one past INT64_MAX, and the twenty-digit texts go far past
// it. They must come back as out of range, not wrapped round to some smaller value that happens to
// fit.
TEST(Numbers, TheWholeTextIsOneDecimalNumberInItsRange) {
    const struct Case {
        const char* text;
        // Both bounds belong to the range: with 0 and 10, the text "10" is read and "11" is
        // refused.
        int64_t low, high;
        int64_t value;       // when read
        const char* reason;  // null: read
    } cases[] = {
        {"0", 0, 10, 0, nullptr},
        {"10", 0, 10, 10, nullptr},
        {"007", 0, 10, 7, nullptr},
        {"-5", -5, 5, -5, nullptr},
        {"9223372036854775807", INT64_MIN, INT64_MAX, INT64_MAX, nullptr},
        {"-9223372036854775808", INT64_MIN, INT64_MAX, INT64_MIN, nullptr},
        {"11", 0, 10, 0, "\"11\" is out of range (0 to 10)"},
        {"-1", 0, 10, 0, "\"-1\" is out of range (0 to 10)"},
        {"9223372036854775808", 0, INT64_MAX, 0, "is out of range"},
        {"99999999999999999999", 0, INT64_MAX, 0, "is out of range"},
        {"-99999999999999999999", INT64_MIN, 0, 0, "is out of range"},
        {"", 0, 10, 0, "\"\" is not a whole number"},
        {"-", 0, 10, 0, "is not a whole number"},
        {"+5", 0, 10, 0, "is not a whole number"},
        {" 5", 0, 10, 0, "is not a whole number"},
        {"5 ", 0, 10, 0, "is not a whole number"},
        {"12x", 0, 100, 0, "\"12x\" is not a whole number"},
        {"0x10", 0, 100, 0, "is not a whole number"},
        {"1e3", 0, 10000, 0, "is not a whole number"},
        {"2.5", 0, 10, 0, "is not a whole number"},
    };
    // The refused rows carry 0 as their value only to fill the field; the loop never compares it.
    for (const Case& c : cases) {
        // No row expects -123, so it shows both mistakes: a success that stores nothing, and a
        // refusal that overwrites the caller's variable.
        int64_t value = -123;
        std::string error;
        const bool read = parseWholeNumber(c.text, c.low, c.high, value, error);
        if (c.reason == nullptr) {
            EXPECT_TRUE(read) << c.text << ": " << error;
            EXPECT_EQ(value, c.value) << c.text;
        } else {
            EXPECT_FALSE(read) << c.text;
            EXPECT_EQ(value, -123) << c.text << ": the value is left as it was";
            // The reason is looked for anywhere in the error, so a row may give just the part that
            // matters to it, while the fuller rows also pin the quoted text and the printed range.
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " gave: " << error;
        }
    }
}

// Parses tovaly --headless OPTION VALUE.
bool parseOne(const std::string& option, const std::string& value, Options& options,
              std::string& error) {
    // The strings are named locals because argv points into their own buffers, which have to stay
    // alive and unmoved until parseOptions returns.
    std::string words[] = {"tovaly", "--headless", option, value};
    char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data()};
    // The array ends without the null pointer that main's argv has, so parsing has to go by the
    // count of 4.
    return parseOptions(4, argv, options, error);
}

// The limits are tested in pairs, the last value taken and the first one refused: 1000000000000
// frames are held as MAX_RUN_FRAMES, and 1000000000001 are refused. The reasons begin with the
// option's name where that is what the row checks, so an error that leaves out which option was
// wrong fails.
TEST(Numbers, OptionsTakeNumbersUpToTheirLimitsAndNameWhatTheyRefuse) {
    const struct Case {
        const char* option;
        std::string value;
        // For --screenshot this is the frame before the colon, so "1:a.png" gives 1. In refused
        // rows it is a filler.
        int64_t read;        // the value the options hold
        const char* reason;  // null: taken
    } cases[] = {
        {"--frames", "0", 0, nullptr},
        {"--frames", "1000000000000", MAX_RUN_FRAMES, nullptr},
        {"--frames", "1000000000001", 0, "--frames: \"1000000000001\" is out of range"},
        {"--frames", "99999999999999999999", 0, "--frames: \"99999999999999999999\" is out"},
        {"--frames", "-1", 0, "--frames: \"-1\" is out of range"},
        {"--frames", "ten", 0, "--frames: \"ten\" is not a whole number"},
        {"--time", "253402300799", MAX_CALENDAR_SECONDS, nullptr},
        {"--time", "253402300800", 0, "--time: \"253402300800\" is out of range"},
        {"--time", "99999999999999999999", 0, "--time: \"99999999999999999999\" is out"},
        {"--clock-start", "4294967295", 4294967295, nullptr},
        {"--clock-start", "4294967296", 0, "--clock-start: \"4294967296\" is out of range"},
        {"--clock-start", "99999999999999999999", 0, "--clock-start: \"9999999999999999"},
        {"--screenshot", "1:a.png", 1, nullptr},
        {"--screenshot", "1000000000000:a.png", MAX_RUN_FRAMES, nullptr},
        {"--screenshot", "0:a.png", 0, "--screenshot 0:a.png: the frame \"0\" is out of range"},
        {"--screenshot", "1000000000001:a.png", 0, "\"1000000000001\" is out of range"},
        {"--screenshot", "99999999999999999999:a.png", 0, "\"99999999999999999999\" is out"},
        {"--screenshot", "x:a.png", 0, "--screenshot x:a.png: the frame \"x\" is not"},
        {"--screenshot", "5:", 0, "--screenshot wants FRAME:FILE.png"},
    };
    for (const Case& c : cases) {
        // Fresh options for every row keep values from one row out of the next, and make the
        // screenshot at index 0 the one this row asked for.
        Options options;
        std::string error;
        const bool taken = parseOne(c.option, c.value, options, error);
        const std::string what = std::string(c.option) + " " + c.value;
        if (c.reason != nullptr) {
            EXPECT_FALSE(taken) << what;
            EXPECT_NE(error.find(c.reason), std::string::npos) << what << " gave: " << error;
            continue;
        }
        // This has to stop the test rather than just note a failure, as the lines below read
        // values that are there only after a successful parse.
        ASSERT_TRUE(taken) << what << ": " << error;
        const HeadlessOptions& run = options.headlessRun;
        // The option is compared as a std::string because == on two char pointers would compare
        // addresses. Whatever is not named in this chain is read as a screenshot, so a new option
        // in the table needs a branch of its own here.
        const int64_t held = c.option == std::string("--frames") ? run.frames
                             : c.option == std::string("--time") ? run.calendarTime
                             : c.option == std::string("--clock-start")
                                 ? int64_t(run.clockStart)
                                 : run.screenshots.at(0).first;
        EXPECT_EQ(held, c.read) << what;
    }
}

// The expected errors carry the line number, what the field should have been and the text refused,
// so the three are checked together. 86400000 and 86400001 lie on either side of the limit for
// !pause.
TEST(Numbers, KeyScriptFieldsTakeNumbersUpToTheirLimitsAndNameTheLine) {
    const struct Case {
        const char* line;
        const char* reason;  // null: read
    } cases[] = {
        {"1000000000000 UP", nullptr},
        {"1000000000001 UP",
         "line 2: a line starts with a frame number from 1: "
         "\"1000000000001\" is out of range"},
        {"99999999999999999999 UP",
         "line 2: a line starts with a frame number from 1: "
         "\"99999999999999999999\" is out of range"},
        {"5 !pause 86400000", nullptr},
        {"5 !pause 86400001",
         "line 2: !pause needs a number of milliseconds: "
         "\"86400001\" is out of range (0 to 86400000)"},
        {"5 !pause 99999999999999999999",
         "line 2: !pause needs a number of milliseconds: "
         "\"99999999999999999999\" is out of range"},
        {"5 !pause 1.5", "line 2: !pause needs a number of milliseconds: \"1.5\" is not"},
        {"5 !time 253402300799", nullptr},
        {"5 !time 253402300800",
         "line 2: !time needs a calendar time in seconds: "
         "\"253402300800\" is out of range (0 to 253402300799)"},
    };
    for (const Case& c : cases) {
        std::istringstream in(std::string("1 SPACE\n") + c.line + "\n");
        std::vector<KeyScriptLine> lines;
        std::string error;
        const bool read = parseKeyScript(in, lines, error);
        if (c.reason == nullptr) {
            EXPECT_TRUE(read) << c.line << ": " << error;
            // Two entries are the leading SPACE line and the line under test; fewer would mean
            // that one was dropped without an error.
            EXPECT_EQ(lines.size(), 2u) << c.line;
        } else {
            EXPECT_FALSE(read) << c.line;
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.line << " gave: " << error;
        }
    }
}

// Parses tovaly WORDS...
bool parseWords(std::vector<std::string> words, Options& options, std::string& error) {
    // The program name goes in before any pointer is taken, because inserting can move the strings
    // and leave earlier pointers dangling. The vector is passed by value, so the caller's row
    // stays as it was.
    words.insert(words.begin(), "tovaly");
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    return parseOptions(int(argv.size()), argv.data(), options, error);
}

// A setting that was not given must stay distinct from one given as 0, so the expected values are
// optionals. The rows also fix that a repeated option keeps its last value (20 then 30 gives 30),
// that "007" is read as 7, and that --continue is refused together with --headless in either
// order.
TEST(Numbers, TheScaleVolumeAndContinueOptionsTakeTheirValuesAndNameWhatTheyRefuse) {
    // A typed empty optional, which stands in the volume columns for an option that was not on the
    // command line.
    const std::optional<int> unset;
    const struct Case {
        std::vector<std::string> words;
        const char* reason;  // null: taken, with these values
        // The default initialisers let a refused row end after its reason.
        std::optional<ScaleMode> scale{};
        std::optional<int> volume{}, music{}, effects{};
        bool continueSession = false;
    } cases[] = {
        {{}, nullptr, std::nullopt, unset, unset, unset, false},
        {{"--scale", "sharp"}, nullptr, ScaleMode::Sharp, unset, unset, unset, false},
        {{"--scale", "integer"}, nullptr, ScaleMode::Integer, unset, unset, unset, false},
        {{"--volume", "0"}, nullptr, std::nullopt, 0, unset, unset, false},
        {{"--volume", "100", "--music-volume", "35", "--effects-volume", "007"},
         nullptr,
         std::nullopt,
         100,
         35,
         7,
         false},
        {{"--volume", "20", "--volume", "30"}, nullptr, std::nullopt, 30, unset, unset, false},
        {{"--continue", "--windowed"}, nullptr, std::nullopt, unset, unset, unset, true},
        {{"--headless", "--effects-volume", "0"}, nullptr, std::nullopt, unset, unset, 0, false},
        {{"--scale", "Sharp"}, "--scale: \"Sharp\" is neither sharp nor integer"},
        {{"--scale", ""}, "--scale: \"\" is neither sharp nor integer"},
        {{"--scale"}, "--scale needs a value"},
        {{"--volume", "101"}, "--volume: \"101\" is out of range (0 to 100)"},
        {{"--volume", "-1"}, "--volume: \"-1\" is out of range (0 to 100)"},
        {{"--music-volume", "loud"}, "--music-volume: \"loud\" is not a whole number"},
        {{"--effects-volume", "50%"}, "--effects-volume: \"50%\" is not a whole number"},
        {{"--effects-volume"}, "--effects-volume needs a value"},
        {{"--music-volume", "99999999999999999999"},
         "--music-volume: \"99999999999999999999\" is out"},
        {{"--headless", "--continue"},
         "--continue plays on in a window; it cannot be used with "
         "--headless"},
        {{"--continue", "--headless", "--frames", "5"}, "--continue plays on in a window"},
    };
    for (const Case& c : cases) {
        Options options;
        std::string error;
        const bool taken = parseWords(c.words, options, error);
        std::string what = "tovaly";
        for (const std::string& word : c.words) {
            what += " " + word;
        }
        if (c.reason != nullptr) {
            EXPECT_FALSE(taken) << what;
            EXPECT_NE(error.find(c.reason), std::string::npos) << what << " gave: " << error;
            continue;
        }
        ASSERT_TRUE(taken) << what << ": " << error;
        // An empty optional equals only another empty one, so rows without --scale also check that
        // no mode was filled in.
        EXPECT_EQ(options.window.scale, c.scale) << what;
        EXPECT_EQ(options.window.continueSession, c.continueSession) << what;
        // The volumes go to the window and to a headless run alike.
        for (const VolumeOptions& volume : {options.window.volume, options.headlessRun.volume}) {
            // With "--volume 0" the optional must hold 0, and with no --volume it must be empty;
            // comparing the optionals themselves keeps these two apart.
            EXPECT_EQ(volume.volume, c.volume) << what;
            EXPECT_EQ(volume.music, c.music) << what;
            EXPECT_EQ(volume.effects, c.effects) << what;
        }
    }
}

// Unlike the tests above, this one runs the built program, so it also covers how a parse error
// reaches the error output and the exit code.
TEST(Numbers, HeadlessAndContinueTogetherAreRefusedWithOneLineAndExitCode2) {
    const ProgramRun run = runProgram({TOVALY_EXE, "--headless", "--continue"}, "", 30);
    EXPECT_EQ(run.exitCode, 2);
    // Searching backwards from position 0 can match only at the very start, so nothing may be
    // printed ahead of this message.
    EXPECT_EQ(run.err.rfind("tovaly: --continue plays on in a window", 0), 0u) << run.err;
    const ProgramRun help = runProgram({TOVALY_EXE, "--help"});
    // The two leading spaces matter: "  --volume N " does not match inside the line for
    // --music-volume, where a single hyphen stands before "volume". The closing space makes sure
    // that the placeholder ends there.
    for (const char* line : {"  --scale sharp|integer ", "  --volume N ", "  --music-volume N ",
                             "  --effects-volume N ", "  --continue "}) {
        EXPECT_EQ(linesMentioning(help.out, line), 1) << line << " in\n" << help.out;
    }
}

}  // namespace
