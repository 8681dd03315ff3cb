// tovaly-check DIR: checks a data directory as the game will read it and
// prints one line for each problem found; the exit code is 1 when there is
// any, 0 (with a one-line summary) when the data is fine.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "check.h"
#include "platform/files.h"
#include "platform/streams.h"

// Warnings are skipped, so the result is 0 for data that has nothing worse than a warning, and
// main then exits with 0.
int Findings::faults() const {
    int count = 0;
    for (const Finding& f : list_) {
        count += f.warning ? 0 : 1;
    }
    return count;
}

// Every finding is either a fault or a warning, so this is what remains of the list: 5 findings
// with 3 faults give 2.
int Findings::warnings() const {
    return int(list_.size()) - faults();
}

std::string missingPath(const std::string& name) {
    return dataDirectory() + "/" + name;
}

std::string findDataFileChecked(Findings& findings, const std::string& name, const std::string& use,
                                const std::string& kind) {
    const DataFileLookup found = lookUpDataFile(name);
    if (found.path.empty()) {
        findings.fault(missingPath(name), "missing (" + use + ")");
        return "";
    }
    // A path together with a problem means something stands at the name but cannot serve as the
    // file. The "" tells the caller to skip its own checks, since the finding is already made.
    if (!found.problem.empty()) {
        findings.fault(found.path, found.problem + " where the game reads " + use + "; put the " +
                                       kind + " itself in its place");
        return "";
    }
    warnCaseTwins(findings, found.path, found.caseTwins);
    return found.path;
}

void warnCaseTwins(Findings& findings, const std::string& path,
                   const std::vector<std::string>& twins) {
    const std::string folder = path.substr(0, path.rfind('/'));
    for (const std::string& twin : twins) {
        // For data/a.bmp the folder is "data", so the twin data/A.bmp is beside it and differs in
        // the file name. A twin with another parent is reported as a directory on the way.
        const bool beside = twin.substr(0, twin.rfind('/')) == folder;
        findings.warn(path, 0,
                      twin +
                          (beside ? " differs from it only in case"
                                  : " differs only in case from a directory on the way to it") +
                          ": the game takes the name spelt exactly as its own, else the "
                          "byte-wise smallest; rename or remove the one not meant");
    }
}

namespace {

const char USAGE[] =
    "Usage: tovaly-check DIR\n"
    "Checks the game's data directory DIR: every picture, sound, song and data.txt\n"
    "the game reads, as it reads them. Prints FILE:LINE: problem for each finding;\n"
    "exits with 1 when there is a problem, 0 when the data is fine.\n"
    "\n"
    "  --help      show this help\n"
    "  --version   print the version\n";

std::string plural(int count, const char* word) {
    // Fits words that only take an s: 1 gives "1 problem", 0 gives "0 problems".
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// "FILE:LINE: problem", "FILE: problem", with "warning: " before a warning's.
std::string formatFinding(const Finding& finding) {
    std::string out = finding.file;
    if (finding.line > 0) {
        out += ':';
        out += std::to_string(finding.line);
    }
    out += ": ";
    if (finding.warning) {
        out += "warning: ";
    }
    return out + finding.problem;
}

}  // namespace

int main(int argc, char** argv) {
    prepareStandardStreams();
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tovaly-check %s\n", TOVALY_VERSION);
        return 0;
    }
    if (argc != 2) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    std::string directory = argv[1];
    // "data//" becomes "data", so that missingPath joins with a single slash. The size test keeps
    // the root "/" from shrinking to an empty name.
    while (directory.size() > 1 && directory.back() == '/') {
        directory.pop_back();
    }
    struct stat info;
    // stat follows symbolic links, so a link to a directory is accepted. Exit code 2 means the
    // check could not start, apart from 1 for faults in the data.
    if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "tovaly-check: %s: not a directory\n", directory.c_str());
        return 2;
    }
    // The game refuses a directory it cannot both list and enter: so does
    // the check.
    std::string why;
    if (!isUsableDirectory(directory, why)) {
        std::fprintf(stderr, "tovaly-check: %s: %s\n", directory.c_str(), why.c_str());
        return 2;
    }
    // Must come before the checks: missingPath, for one, builds its paths from this directory.
    setDataDirectory(directory);

    Findings findings;
    const int pictures = checkPictures(findings);
    const int sounds = checkSounds(findings);
    const int songs = checkSongs(findings);
    const int messages = checkScript(findings);
    // Findings print in the order the checks added them, warnings and faults mixed.
    for (const Finding& finding : findings.list()) {
        std::printf("%s\n", formatFinding(finding).c_str());
    }
    // Standard output may be buffered when it goes to a pipe or file. Flushing here keeps the
    // summary on stderr after the findings when both streams end up in one place.
    std::fflush(stdout);
    const int faults = findings.faults();
    const int warnings = findings.warnings();
    if (faults > 0) {
        // The strings made by plural live until the whole call ends, so their c_str() pointers
        // stay valid while fprintf reads them.
        std::fprintf(stderr, "tovaly-check: %s: %s%s\n", directory.c_str(),
                     plural(faults, "problem").c_str(),
                     warnings > 0 ? (", " + plural(warnings, "warning")).c_str() : "");
        return 1;
    }
    // Reached only without faults, so the counts the checks returned can be called fine here;
    // warnings are mentioned but do not change the exit code.
    std::printf("tovaly-check: %s: %d pictures, %d sounds, %d songs and %d messages are fine%s\n",
                directory.c_str(), pictures, sounds, songs, messages,
                warnings > 0 ? (" (" + plural(warnings, "warning") + " above)").c_str() : "");
    return 0;
}
