// The game's AppStream entry: software centres read it, so appstreamcli
// must accept it as it stands (without the network, which would fetch the
// screenshots), and it must name this version and the desktop entry that
// starts the game.
#include <gtest/gtest.h>

#include "support/fixture.h"

namespace {

const std::string METAINFO = TOVALY_SOURCE_DIR "/assets/tovaly.metainfo.xml";

// The text between the first start and the end after it; "" when either is
// missing.
std::string between(const std::string& text, const std::string& start, const std::string& end) {
    const size_t from = text.find(start);
    if (from == std::string::npos) {
        return "";
    }
    const size_t to = text.find(end, from + start.size());
    return to == std::string::npos ? ""
                                   : text.substr(from + start.size(), to - from - start.size());
}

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
    EXPECT_EQ(between(metainfo, "<release version=\"", "\""), TOVALY_VERSION)
        << "the newest release in " << METAINFO;
    const std::string launchable =
        between(metainfo, "<launchable type=\"desktop-id\">", "</launchable>");
    ASSERT_FALSE(launchable.empty()) << METAINFO << " names no desktop entry";
    const std::string desktop = readTextFile(TOVALY_SOURCE_DIR "/assets/" + launchable);
    EXPECT_NE(desktop.find("\nExec=tovaly\n"), std::string::npos) << launchable;
}

}  // namespace
