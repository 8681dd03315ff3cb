// The layers of the build: no file of the game includes a header of a layer
// above its own (tools/check-layers on the real tree), and the check does
// refuse such an include.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/fixture.h"

namespace {

// The macro and the path are adjacent string literals, which the preprocessor and compiler join
// into one path in the source tree.
const std::string CHECK = TOVALY_SOURCE_DIR "/tools/check-layers";

// An empty output is asked for besides exit code 0, so that a line printed without a failing exit
// code still fails the test.
TEST(Layers, EveryIncludeOfTheGameGoesDownTheLayers) {
    const ProgramRun run = runProgram({CHECK, TOVALY_BINARY_DIR "/layers.txt", TOVALY_SOURCE_DIR});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "");
}

TEST(Layers, AnIncludeOfAHigherOrUnrelatedLayerIsRefused) {
    TempDir tree;
    for (const char* dir : {"platform", "platform/sdl", "display", "input"}) {
        ASSERT_EQ(mkdir(tree.file(dir).c_str(), 0755), 0) << dir;
    }
    // Each directory is listed by its full name, so platform/sdl may include from platform but not
    // the other way round, and display and input may not include from each other.
    tree.write("layers.txt",
               "# directory: the directories its files may include from\n"
               "platform: platform\n"
               "platform/sdl: platform/sdl platform\n"
               "display: display platform\n"
               "input: input platform\n");
    // At this point neither platform/keys.h nor display/blit.h exists in the tree, yet the run
    // must pass: an include is judged by its directory, not by whether the file is there.
    tree.write("platform/seam.h", "#include <cstdint>\n#include \"platform/keys.h\"\n");
    tree.write("platform/sdl/sdl.cpp", "#include \"platform/seam.h\"\n");
    tree.write("display/blit.cpp", "#include \"platform/seam.h\"\n#include \"display/blit.h\"\n");
    ProgramRun run = runProgram({CHECK, tree.file("layers.txt"), tree.path()});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;

    struct Wrong {
        const char* file;
        const char* text;
        // The expected text is the file and the line of the include, counted from 1: the first
        // case has a comment before its include, hence 2.
        const char* line;  // what the check says
    } cases[] = {
        {"platform/keys.h", "// keys\n#include \"display/blit.h\"\n", "platform/keys.h:2:"},
        {"platform/screen.h", "#include \"platform/sdl/sdl.h\"\n", "platform/screen.h:1:"},
        {"display/sprites.cpp", "#include \"input/keyboard.h\"\n", "display/sprites.cpp:1:"},
        {"input/keyboard.cpp", "  #  include \"tools/common/words.h\"\n", "input/keyboard.cpp:1:"},
    };
    for (const Wrong& wrong : cases) {
        tree.write(wrong.file, wrong.text);
        run = runProgram({CHECK, tree.file("layers.txt"), tree.path()});
        EXPECT_EQ(run.exitCode, 1) << wrong.file;
        EXPECT_EQ(linesMentioning(run.out, wrong.line), 1) << run.out;
        // The file is emptied rather than left as it was, so that the next run finds only its own
        // wrong include.
        tree.write(wrong.file, "");
    }
}

}  // namespace
