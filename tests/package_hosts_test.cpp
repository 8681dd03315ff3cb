// The project names no package archive or registry host anywhere in its
// tree: a mirror comes from the machine's own apt sources, or from MIRROR=
// when the user gives one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/fixture.h"

namespace {

namespace fs = std::filesystem;

// The hosts are put together from their parts, so that this file names none.
std::vector<std::string> archiveHosts() {
    const std::string debian = std::string("debian") + ".org";
    const std::string ubuntu = std::string("ubuntu") + ".com";
    return {"deb." + debian,
            "ftp." + debian,
            "security." + debian,
            "snapshot." + debian,
            "httpredir." + debian,
            "archive." + ubuntu,
            "registry.npmjs"
            ".org",
            "pypi"
            ".org",
            "files.pythonhosted"
            ".org"};
}

bool skipped(const fs::path& path) {
    const std::string name = path.filename().string();
    return name == ".git" || name == "node_modules" || name.rfind("build", 0) == 0;
}

TEST(PackageHosts, NoFileOfTheTreeNamesAnArchiveHost) {
    const std::vector<std::string> hosts = archiveHosts();
    size_t files = 0;
    for (auto it = fs::recursive_directory_iterator(TOVALY_SOURCE_DIR);
         it != fs::recursive_directory_iterator(); ++it) {
        if (skipped(it->path())) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) {
            continue;
        }
        ++files;
        const std::string text = readTextFile(it->path().string());
        for (const std::string& host : hosts) {
            EXPECT_EQ(text.find(host), std::string::npos) << it->path() << " names " << host;
        }
    }
    EXPECT_GT(files, 100u);
}

}  // namespace
