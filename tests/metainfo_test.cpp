// The game's AppStream entry: software centres read it, so appstreamcli
// must accept it as it stands (without the network, which would fetch the
// screenshots), and it must name this version and the desktop entry that
// starts the game.
#include <gtest/gtest.h>

#include <regex>

#include "support/fixture.h"

namespace {

const std::string METAINFO = TOVALY_SOURCE_DIR "/assets/tovaly.metainfo.xml";

TEST(Metainfo, AppstreamcliValidatesIt) {
    const std::string appstreamcli = findOnPath("appstreamcli");
    if (appstreamcli.empty()) {
        GTEST_SKIP() << "appstreamcli is not installed (apt-get install appstream), so the "
                        "AppStream entry is not validated";
    }
    const ProgramRun run =
        runProgram({appstreamcli, "validate", "--no-net", "--pedantic", METAINFO});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
}

TEST(Metainfo, NamesThisVersionAndTheDesktopEntryOfTheGame) {
    const std::string metainfo = readTextFile(METAINFO);
    ASSERT_FALSE(metainfo.empty()) << METAINFO << " cannot be read";
    std::smatch release;
    ASSERT_TRUE(std::regex_search(metainfo, release, std::regex("<release version=\"([^\"]+)\"")));
    EXPECT_EQ(release[1].str(), TOVALY_VERSION) << "the newest release in " << METAINFO;

    std::smatch launchable;
    ASSERT_TRUE(std::regex_search(
        metainfo, launchable, std::regex(R"(<launchable type="desktop-id">([^<]+)</launchable>)")));
    const std::string desktop = readTextFile(TOVALY_SOURCE_DIR "/assets/" + launchable[1].str());
    EXPECT_NE(desktop.find("\nExec=tovaly\n"), std::string::npos) << launchable[1].str();
}

}  // namespace
