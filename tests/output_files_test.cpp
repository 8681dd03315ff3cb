// Two outputs of a run that are one file, or an output that is one of the
// data's files, are refused before anything is written; devices take any
// number of writers. On Windows names are one file whatever their case.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/fixture.h"
#include "support/game_outputs.h"

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr const char* NULL_DEVICE = "NUL";
#else
constexpr const char* NULL_DEVICE = "/dev/null";
#endif

class OutputFiles : public GameOutputs {};

// Refused with exit code 2 and one line, before anything is written.
TEST_F(OutputFiles, OutputsThatAreOneFileOrADataFileAreRefused) {
    data.write("Houtyo.wav", "RIFF the data file as it was");
    fs::create_directory(data.file("bmp"));
    data.write("bmp/stage1.BMP", "the picture as it was");
    out.write("kept.trace", "the trace of an earlier run");
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        const char* named;  // in the one line
    };
    std::vector<Case> cases = {
        {"trace and sound", {"--trace", out.file("x"), "--audio", out.file("x")}, "are one file"},
        {"sound and recording",
         {"--audio", out.file("y"), "--record", out.file("./y")},
         "are one file"},
        {"sound over a data file", {"--audio", data.file("Houtyo.wav")}, "data directory"},
        {"a screenshot over a picture",
         {"--screenshot", "3:" + data.file("bmp/stage1.BMP")},
         "data directory"},
    };
#ifdef _WIN32
    cases.push_back({"an existing file spelt in another case",
                     {"--trace", out.file("kept.trace"), "--audio", out.file("KEPT.TRACE")},
                     "are one file"});
    cases.push_back({"trace and sound spelt in another case",
                     {"--trace", out.file("x"), "--audio", out.file("X")},
                     "are one file"});
    cases.push_back({"a picture spelt in another case",
                     {"--screenshot", "3:" + data.file("BMP/STAGE1.bmp")},
                     "data directory"});
    cases.push_back({"sound and recording through backslashes",
                     {"--audio", out.file("y"), "--record", out.path() + "\\y"},
                     "are one file"});
#else
    fs::create_symlink(out.file("x"), out.file("link-to-x"));
    cases.push_back({"trace and a link to it",
                     {"--trace", out.file("x"), "--audio", out.file("link-to-x")},
                     "are one file"});
#endif
    for (const Case& c : cases) {
        const ProgramRun run = runProgram(game(c.arguments), "", 60);
        EXPECT_EQ(run.exitCode, 2) << c.what << "\n" << run.err;
        EXPECT_EQ(lineCount(run.err), 1u) << c.what << "\n" << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << c.what << "\n" << run.err;
        EXPECT_FALSE(fs::exists(out.file("x")) || fs::exists(out.file("y"))) << c.what;
    }
    EXPECT_EQ(readTextFile(out.file("kept.trace")), "the trace of an earlier run");
    EXPECT_EQ(readTextFile(data.file("Houtyo.wav")), "RIFF the data file as it was");
    EXPECT_EQ(readTextFile(data.file("bmp/stage1.BMP")), "the picture as it was");

    // Devices take any number of writers, a new file in the data directory
    // is no data file, and two files that both exist are two.
    const ProgramRun allowed = runProgram(
        game({"--trace", NULL_DEVICE, "--audio", NULL_DEVICE, "--record", data.file("new.keys")}),
        "", 60);
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err;
    out.write("kept.wav", "");
    const ProgramRun twoFiles = runProgram(
        game({"--trace", out.file("kept.trace"), "--audio", out.file("kept.wav")}), "", 60);
    EXPECT_EQ(twoFiles.exitCode, 0) << twoFiles.err;
}

}  // namespace
