#include "platform/streams.h"

#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <initializer_list>

void prepareStandardStreams() {
    // A windowed program starts without standard handles unless its caller
    // gave it some (a file, a pipe); the console it was started from, if
    // any, then takes what it writes.
    const bool hasOutput = GetStdHandle(STD_OUTPUT_HANDLE) != nullptr;
    const bool hasError = GetStdHandle(STD_ERROR_HANDLE) != nullptr;
    if ((!hasOutput || !hasError) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!hasOutput) {
            std::freopen("CONOUT$", "w", stdout);
        }
        if (!hasError) {
            std::freopen("CONOUT$", "w", stderr);
        }
    }
    for (FILE* stream : {stdin, stdout, stderr}) {
        if (_fileno(stream) >= 0) {
            _setmode(_fileno(stream), _O_BINARY);
        }
    }
}

#else

void prepareStandardStreams() {}

#endif
