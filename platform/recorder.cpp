#include "platform/recorder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>
#include <vector>

#include "platform/data_digest.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/keyscript.h"
#include "platform/numbers.h"
#ifdef _WIN32
#include "platform/win32.h"
#endif

namespace {

// A file the session goes to: the --record file, whose failures make the run
// end with 1, and the window's own record for --continue, whose failures
// are named and cost nothing else.
struct Output {
    FILE* file = nullptr;
    std::string path;
    bool counts = true;
};
std::vector<Output> outputs;
int64_t framesEnded = 0;
uint16_t keysWritten = 0;  // the game keys of the last line written, one bit each
bool paused = false;
uint32_t pauseStart = 0;
int64_t timeWritten = -1;
bool escapeInScript = false;  // the last line written holds ESC
bool writeFailed = false;

void closeOutput(Output& output, const char* consequence) {
    std::fprintf(stderr, "tovaly: %s: cannot be written (%s)%s\n", output.path.c_str(),
                 std::strerror(errno), consequence);
    std::fclose(output.file);
    output.file = nullptr;
    writeFailed = writeFailed || output.counts;
}

// Writes one line of the script for the frame about to run (or running).
void writeLine(const std::string& commands) {
    const int64_t frame = framesEnded + 1;
    for (Output& output : outputs) {
        if (output.file == nullptr) {
            continue;
        }
        if (std::fprintf(output.file, "%lld%s%s\n", static_cast<long long>(frame),
                         commands.empty() ? "" : " ", commands.c_str()) < 0 ||
            std::fflush(output.file) != 0) {
            closeOutput(output, "; recording stops");
        }
    }
}

// The data's digest, read once: the data directory is set before any
// recording starts and stays.
const std::string& recordedDigest() {
    static const std::string digest = dataDigest();
    return digest;
}

bool openOutput(const std::string& path, bool counts, std::string& error) {
    if (outputs.empty()) {
        framesEnded = 0;
        keysWritten = 0;
        paused = false;
        timeWritten = -1;
        escapeInScript = false;
        writeFailed = false;
    }
#ifdef _WIN32
    // The window's record is moved into the last one's place while it is
    // written (at the end of --continue's catch-up).
    FILE* file = counts ? std::fopen(path.c_str(), "wb") : openMovableForWriting(path);
#else
    FILE* file = std::fopen(path.c_str(), "wb");
#endif
    if (file == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    outputs.push_back({file, path, counts});
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char when[32] = "";
    if (localtime_r(&now, &local) != nullptr) {
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    }
    // A line end in the path would end the comment and start a line that is
    // no command: the comment shows it as \n.
    std::string shownPath;
    for (char c : path) {
        shownPath += c == '\n'   ? std::string("\\n")
                     : c == '\r' ? std::string("\\r")
                                 : std::string(1, c);
    }
    std::fprintf(file,
                 "# tovaly session recorded %s\n"
                 "# replay: tovaly --headless --keys %s\n"
                 "%s%s\n",
                 when, shownPath.c_str(), RECORDED_DATA_PREFIX, recordedDigest().c_str());
    return true;
}

std::string keyNames(uint16_t keys) {
    std::string names;
    for (int bit = 0; bit < PLAY_KEY_COUNT; ++bit) {
        if (keys & (1u << bit)) {
            names += names.empty() ? "" : " ";
            names += KEY_NAMES[bit].name;
        }
    }
    for (int i = 0; i < EXTRA_KEY_COUNT; ++i) {
        if (keys & (1u << (PLAY_KEY_COUNT + i))) {
            names += names.empty() ? "" : " ";
            names += EXTRA_KEY_NAMES[i].name;
        }
    }
    return names;
}

}  // namespace

bool startRecording(const std::string& path, std::string& error) {
    return openOutput(path, true, error);
}

bool startSessionRecord(const std::string& path, std::string& error) {
    return openOutput(path, false, error);
}

void stopRecording() {
    for (Output& output : outputs) {
        if (output.file == nullptr) {
            continue;
        }
        const bool closingWritten = std::fprintf(output.file, "%s%lld\n", RECORDED_END_PREFIX,
                                                 static_cast<long long>(framesEnded)) >= 0;
        if (std::fclose(output.file) != 0 || !closingWritten) {
            std::fprintf(stderr, "tovaly: %s: cannot be written (%s)\n", output.path.c_str(),
                         std::strerror(errno));
            writeFailed = writeFailed || output.counts;
        }
    }
    outputs.clear();
}

bool recordingWritten() {
    return !writeFailed;
}

void recordKeyboard(const uint8_t state[256]) {
    const uint16_t keys = scriptKeys(state);
    // A line after an ESC line lets ESC up again, so that the next ESC goes
    // down in the script as it did here.
    if (keys != keysWritten || escapeInScript) {
        keysWritten = keys;
        escapeInScript = false;
        writeLine(keyNames(keys));
    }
}

void recordEvent(PlatformEvent event, uint32_t ticks) {
    switch (event) {
        case PlatformEvent::Deactivated:
            // A repeated Deactivated keeps the first start time.
            if (!paused) {
                paused = true;
                pauseStart = ticks;
            }
            break;
        case PlatformEvent::Activated:
            if (paused) {
                paused = false;
                // Unsigned subtraction stays right when the clock wraps: from 4294967290 to 10
                // gives 16 ms.
                writeLine("!pause " + std::to_string(uint32_t(ticks - pauseStart)));
            }
            break;
        case PlatformEvent::EscapeDown: {
            const std::string keys = keyNames(keysWritten);
            // For a second ESC with no keyboard line between, a line without ESC goes first;
            // otherwise the key would seem to stay down. The held keys are repeated because a line
            // names the whole set.
            if (escapeInScript) {
                writeLine(keys);
            }
            writeLine(keys.empty() ? "ESC" : keys + " ESC");
            escapeInScript = true;
            break;
        }
        case PlatformEvent::CloseRequest:
            writeLine("!close");
            break;
        case PlatformEvent::None:
            break;
    }
}

void recordCalendarTime(int64_t seconds) {
    // The game may read the clock many times a second; one line serves until the value changes.
    if (seconds != timeWritten) {
        timeWritten = seconds;
        writeLine("!time " + std::to_string(seconds));
    }
}

void recordFrameEnd(int64_t frame) {
    framesEnded = frame;
}

bool readRecordedSession(const std::string& path, const std::string& digest,
                         RecordedSession& session, std::string& error) {
    std::string text;
    if (!readText(path, text)) {
        error = "it cannot be read";
        return false;
    }
    std::string recordedDigest;
    int64_t lastFrame = -1;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(RECORDED_DATA_PREFIX, 0) == 0) {
            recordedDigest = line.substr(std::strlen(RECORDED_DATA_PREFIX));
        } else if (line.rfind(RECORDED_END_PREFIX, 0) == 0) {
            std::string why;
            int64_t frame = 0;
            if (parseWholeNumber(std::string_view(line).substr(std::strlen(RECORDED_END_PREFIX)), 0,
                                 MAX_RUN_FRAMES, frame, why)) {
                lastFrame = frame;
            }
        }
    }
    if (recordedDigest.empty()) {
        error = "it does not name the data it was played with";
        return false;
    }
    if (recordedDigest != digest) {
        error = "it was played with other data";
        return false;
    }
    if (lastFrame < 0) {
        error = "it does not say where the session ended";
        return false;
    }
    std::istringstream in(text);
    std::vector<KeyScriptLine> script;
    if (!parseKeyScript(in, script, error)) {
        return false;
    }
    // What came after the last frame ended the session (its Escape, its
    // close): it is not played again.
    script.erase(std::remove_if(script.begin(), script.end(),
                                [&](const KeyScriptLine& l) { return l.frame > lastFrame; }),
                 script.end());
    session.script = std::move(script);
    session.lastFrame = lastFrame;
    return true;
}
