// TOVALY_PLAIN_CODE=1 takes every vector path away. tools/test runs the tests
// of those paths (mixing, the keyed copy and the fills, voice synthesis) once
// more with it set, so that their comparisons with plain reference code cover
// the plain paths too; this test checks the switch, directly in that run and
// otherwise in a run of itself with the switch set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/cpu.h"
#include "support/fixture.h"

namespace {

TEST(PlainCode, TheSwitchTakesEveryVectorPathAway) {
    const char* plain = std::getenv("TOVALY_PLAIN_CODE");
    if (plain != nullptr && std::string(plain) == "1") {
        EXPECT_FALSE(cpuHasAvx2());
        EXPECT_FALSE(cpuHasSse41());
        return;
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const ProgramRun run =
        runProgram({self, "--gtest_filter=PlainCode.TheSwitchTakesEveryVectorPathAway"}, "", 60,
                   {{"TOVALY_PLAIN_CODE", "1"}});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test."), std::string::npos) << run.out;
}

}  // namespace
