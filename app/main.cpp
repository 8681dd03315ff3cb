// The game's entry point: the command line, the data directory, the back end,
// then the game.
#include <cstdio>

#include "app/options.h"
#include "app/shell.h"
#include "app/trace.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/streams.h"

int main(int argc, char** argv) {
    prepareStandardStreams();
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
    setDataDirectory(options.dataDir.empty() ? defaultDataDirectory() : options.dataDir);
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
        std::fprintf(stderr, "tovaly: %s: cannot be written\n", options.traceFile.c_str());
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
