// The game's entry point: the command line, the data directory, the back end,
// then the game.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/options.h"
#include "app/outputs.h"
#include "app/shell.h"
#include "app/trace.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/streams.h"

namespace {

// Where the game looked for its data, for the line that says it found none.
std::string placesLookedIn() {
    std::string places = "no data.txt in the working directory";
    const std::vector<std::string> content = contentDirectoryPlaces();
    for (size_t i = 0; i < content.size(); ++i) {
        places += i == 0 ? ", no " : i + 1 == content.size() ? " or " : ", ";
        places += content[i];
    }
    return places;
}

}  // namespace

int main(int argc, char** argv) {
    prepareStandardStreams();
    prepareProcess();
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "tovaly: %s\n%s", error.c_str(), USAGE);
        return 2;
    }
    if (options.help) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("tovaly %s\n", TOVALY_VERSION);
        return 0;
    }
    if (!options.dataDir.empty() && !checkDataDirectory(options.dataDir, error)) {
        std::fprintf(stderr, "tovaly: %s\n", error.c_str());
        return 2;
    }
    std::string dataDir = options.dataDir;
    if (dataDir.empty()) {
        dataDir = defaultDataDirectory();
        if (!isDirectoryPath(dataDir)) {
            std::fprintf(stderr, "tovaly: no data directory: %s; give one with --data DIR\n",
                         placesLookedIn().c_str());
            return 1;
        }
    }
    setDataDirectory(dataDir);
    if (!checkOutputs(options, dataDir, error)) {
        std::fprintf(stderr, "tovaly: %s\n", error.c_str());
        return 2;
    }
    if (options.headless) {
        if (!platformSelectHeadless(options.headlessRun)) {
            return 2;
        }
    } else {
        platformSelectWindow(options.window);
    }
    if (!options.recordFile.empty() && !platformRecordSession(options.recordFile)) {
        return 2;
    }
    if (!options.traceFile.empty() && !openTrace(options.traceFile)) {
        std::fprintf(stderr, "tovaly: %s: cannot be written (%s)\n", options.traceFile.c_str(),
                     std::strerror(errno));
        return 2;
    }
    const int exitCode = runGame();
    const std::string traceError = closeTrace();
    platformShutdown();
    // The game's own exit code stands, unless an output it was asked for (a
    // capture of the headless run, the trace, the recording) could not be
    // written.
    bool outputsWritten = !options.headless || platformHeadlessOutputsWritten();
    if (!options.recordFile.empty() && !platformRecordingWritten()) {
        outputsWritten = false;
    }
    if (!traceError.empty()) {
        std::fprintf(stderr, "tovaly: %s: %s\n", options.traceFile.c_str(), traceError.c_str());
        outputsWritten = false;
    }
    return exitCode == 0 && !outputsWritten ? 1 : exitCode;
}
