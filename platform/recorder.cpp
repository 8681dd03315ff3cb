#include "platform/recorder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/keys.h"
#include "platform/keyscript.h"

namespace {

FILE* file = nullptr;
std::string filePath;
int64_t framesEnded = 0;
uint16_t keysWritten = 0;  // the game keys of the last line written, one bit each
bool paused = false;
uint32_t pauseStart = 0;
int64_t timeWritten = -1;
bool escapeInScript = false;  // the last line written holds ESC
bool writeFailed = false;

// Writes one line of the script for the frame about to run (or running).
void writeLine(const std::string& commands) {
    if (file == nullptr) {
        return;
    }
    const int64_t frame = framesEnded + 1;
    if (std::fprintf(file, "%lld%s%s\n", static_cast<long long>(frame), commands.empty() ? "" : " ",
                     commands.c_str()) < 0 ||
        std::fflush(file) != 0) {
        std::fprintf(stderr, "tovaly: %s: cannot be written (%s); recording stops\n",
                     filePath.c_str(), std::strerror(errno));
        std::fclose(file);
        file = nullptr;
        writeFailed = true;
    }
}

std::string keyNames(uint16_t keys) {
    std::string names;
    for (int bit = 0; bit < PLAY_KEY_COUNT; ++bit) {
        if (keys & (1u << bit)) {
            names += names.empty() ? "" : " ";
            names += KEY_NAMES[bit].name;
        }
    }
    return names;
}

}  // namespace

bool startRecording(const std::string& path, std::string& error) {
    stopRecording();
    file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    filePath = path;
    framesEnded = 0;
    keysWritten = 0;
    paused = false;
    timeWritten = -1;
    escapeInScript = false;
    writeFailed = false;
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
                 "# replay: tovaly --headless --keys %s\n",
                 when, shownPath.c_str());
    return true;
}

void stopRecording() {
    if (file == nullptr) {
        return;
    }
    const bool closingWritten = std::fprintf(file, "# the session ended after frame %lld\n",
                                             static_cast<long long>(framesEnded)) >= 0;
    if (std::fclose(file) != 0 || !closingWritten) {
        std::fprintf(stderr, "tovaly: %s: cannot be written (%s)\n", filePath.c_str(),
                     std::strerror(errno));
        writeFailed = true;
    }
    file = nullptr;
}

bool recordingWritten() {
    return !writeFailed;
}

void recordKeyboard(const uint8_t state[256]) {
    const uint16_t keys = playKeys(state);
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
            if (!paused) {
                paused = true;
                pauseStart = ticks;
            }
            break;
        case PlatformEvent::Activated:
            if (paused) {
                paused = false;
                writeLine("!pause " + std::to_string(uint32_t(ticks - pauseStart)));
            }
            break;
        case PlatformEvent::EscapeDown: {
            const std::string keys = keyNames(keysWritten);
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
    if (seconds != timeWritten) {
        timeWritten = seconds;
        writeLine("!time " + std::to_string(seconds));
    }
}

void recordFrameEnd(int64_t frame) {
    framesEnded = frame;
}
