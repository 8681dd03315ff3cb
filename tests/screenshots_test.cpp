// The README's pictures show the game as it is: tools/screenshots played
// again into a fresh folder gives, picture for picture, what
// docs/screenshots/ holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/fixture.h"

namespace {

// The listing of the fresh folder drives the loop, so the checks run from what the tool makes
// towards the README and the stored pictures.
TEST(ReadmePictures, MatchWhatTheGameShowsNow) {
    TempDir out;
    const ProgramRun run = runProgram(
        {TOVALY_SOURCE_DIR "/tools/screenshots", TOVALY_BINARY_DIR, out.path()}, TOVALY_SOURCE_DIR);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string readme = readTextFile(TOVALY_SOURCE_DIR "/README.md");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
        names.push_back(entry.path().filename().string());
    }
    // Without this floor, a tool that exits with 0 but writes nothing would leave the loop with
    // nothing to compare, and the test would pass.
    ASSERT_GE(names.size(), 16u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_NE(readme.find("(docs/screenshots/" + name + ")"), std::string::npos)
            << "the README does not show it";
        uint32_t width = 0, height = 0, storedWidth = 0, storedHeight = 0;
        const std::vector<uint8_t> now = readPngRgb(out.file(name), width, height);
        const std::vector<uint8_t> stored =
            readPngRgb(TOVALY_SOURCE_DIR "/docs/screenshots/" + name, storedWidth, storedHeight);
        // Two empty results would compare equal below, so a picture that gives no pixels has to
        // end the test here.
        ASSERT_FALSE(now.empty());
        ASSERT_FALSE(stored.empty()) << "docs/screenshots/ lacks it: run tools/screenshots";
        // The pixel bytes alone don't fix the shape: 2 by 3 and 3 by 2 pictures hold equally many.
        EXPECT_EQ(width, storedWidth);
        EXPECT_EQ(height, storedHeight);
        EXPECT_TRUE(now == stored)
            << "docs/screenshots/" << name << " no longer shows the game: run tools/screenshots";
    }
}

}  // namespace
