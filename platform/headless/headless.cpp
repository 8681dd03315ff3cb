// The test back end: no window, keys from a script, a virtual clock that
// advances 1/60 s per frame, and captures (screenshots, mixed sound) written
// to files as the run goes. Frames run as fast as the machine allows. A
// capture that could not be written is named at the end of the run, and
// platformHeadlessOutputsWritten says so.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/capture.h"
#include "platform/keys.h"
#include "platform/keyscript.h"
#include "platform/screen.h"
#include "platform/script_player.h"
#include "platform/termination.h"
#include "platform/volume.h"

namespace {

HeadlessOptions options;
ScriptPlayer player;  // the key script
int64_t framesEnded = 0;
uint64_t pausedMs = 0;
int64_t heldFrames = 0;  // frames ended while the game's clock was held
bool clockHeld = false;
std::deque<PlatformEvent> pending;  // events waiting to be taken
bool eventsMadeForNextFrame = false;

// SIGTERM, SIGINT or SIGHUP: the run closes before its next frame, as a
// window would on a close request, so that its captures are written.
bool terminationPosted = false;

// The frame last shown, kept for the screenshot of its frame.
const uint8_t* shownPixels = nullptr;
ScreenPalette shownPalette{};

AudioRender audioRender = nullptr;
int audioRate = 44100;
uint64_t audioFramesMade = 0;
StereoWavWriter audioCapture;  // --audio, streamed to its file

// "FILE: why" of each capture that could not be written, for the end.
std::vector<std::string> failedOutputs;
bool outputsWritten = true;

void outputFailed(const std::string& path, const std::string& why) {
    failedOutputs.push_back(path + ": " + why);
}

bool parseScript(const std::string& path, std::string& error) {
    // A directory reads as nothing and a device may never end: neither is a
    // script. A pipe is one.
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? "is a directory, not a key script"
                                      : "is not a regular file, so not a key script";
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        error = std::string("cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    if (!parseKeyScript(in, player.script, error)) {
        return false;
    }
    if (in.bad()) {
        error = std::string("cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

void renderAudio(uint64_t untilFrame) {
    if (audioRender == nullptr || untilFrame <= audioFramesMade) {
        return;
    }
    static int16_t chunk[2 * 1024];
    // A long pause renders hours of sound in one call: a termination asked
    // meanwhile stops it at once, and the sound then ends where it stopped.
    while (audioFramesMade < untilFrame && !terminationSignalled()) {
        int count = int(std::min<uint64_t>(1024, untilFrame - audioFramesMade));
        audioRender(chunk, count);
        audioCapture.write(chunk, size_t(count));
        audioFramesMade += uint64_t(count);
    }
}

uint64_t virtualMs() {
    return uint64_t(framesEnded) * 1000 / 60 + pausedMs;
}

// The game's clock: virtual time less the frames it was held.
uint64_t gameMs() {
    return uint64_t(framesEnded - heldFrames) * 1000 / 60 + pausedMs;
}

void syncAudio() {
    renderAudio(virtualMs() * uint64_t(audioRate) / 1000);
}

// The events that come before frame nextFrame: the script's commands and the
// Escape key going down, in the order of the script.
void makeEventsForNextFrame() {
    if (eventsMadeForNextFrame) {
        return;
    }
    eventsMadeForNextFrame = true;
    const int64_t nextFrame = framesEnded + 1;
    if (options.frames >= 0 && framesEnded >= options.frames) {
        pending.push_back(PlatformEvent::CloseRequest);
        return;
    }
    player.eventsBefore(nextFrame, pending);
}

bool openWindow(const char*) {
    pending.push_back(PlatformEvent::Activated);
    return true;
}

void closeWindow() {}

PlatformEvent pollEvent() {
    if (terminationSignalled() && !terminationPosted) {
        terminationPosted = true;
        pending.push_back(PlatformEvent::CloseRequest);
    }
    makeEventsForNextFrame();
    if (pending.empty()) {
        return PlatformEvent::None;
    }
    PlatformEvent event = pending.front();
    pending.pop_front();
    return event;
}

void waitEvent() {
    if (!pending.empty()) {
        return;
    }
    if (uint64_t pauseMs = 0; player.takePause(pauseMs)) {
        // The pause passes in virtual time; the sound goes on meanwhile.
        pausedMs += pauseMs;
        syncAudio();
        pending.push_back(PlatformEvent::Activated);
        return;
    }
    // Nothing will ever come: ask the game to close rather than wait for ever.
    std::fprintf(stderr, "tovaly: headless run has nothing left to wait for; closing\n");
    pending.push_back(PlatformEvent::CloseRequest);
}

void messageBox(const std::string& text, const std::string& caption) {
    std::fprintf(stderr, "tovaly: [%s] %s\n", caption.c_str(), text.c_str());
}

bool openScreen() {
    return true;
}

void closeScreen() {
    shownPixels = nullptr;
}

void present(const uint8_t* pixels, const PaletteEntry* palette, const ScreenChanges&) {
    shownPixels = pixels;
    std::copy(palette, palette + 256, shownPalette.begin());
}

void endFrame(int64_t frame) {
    if (clockHeld) {
        heldFrames += frame - framesEnded;
    }
    framesEnded = frame;
    eventsMadeForNextFrame = false;
    syncAudio();
    for (const auto& [shotFrame, path] : options.screenshots) {
        if (shotFrame != frame) {
            continue;
        }
        std::string error;
        if (shownPixels == nullptr) {
            outputFailed(path, "no frame was shown by frame " + std::to_string(frame));
        } else if (!writeFramePng(path, shownPixels, SCREEN_WIDTH, SCREEN_HEIGHT,
                                  shownPalette.data(), error)) {
            outputFailed(path, error);
        }
    }
}

// Finishes the sound file, then names every capture that could not be
// written, screenshots of frames the run never reached among them.
void shutdown() {
    std::string error;
    if (audioCapture.isOpen() && !audioCapture.finish(error)) {
        outputFailed(options.audioFile, error);
    }
    for (const auto& [shotFrame, path] : options.screenshots) {
        if (shotFrame > framesEnded) {
            outputFailed(path, "the run ended after frame " + std::to_string(framesEnded) +
                                   ", before frame " + std::to_string(shotFrame));
        }
    }
    for (const std::string& line : failedOutputs) {
        std::fprintf(stderr, "tovaly: %s\n", line.c_str());
    }
    outputsWritten = outputsWritten && failedOutputs.empty();
    failedOutputs.clear();
}

bool openKeyboard() {
    return true;
}

KeyboardRead readKeyboard(uint8_t state[256]) {
    std::memcpy(state, player.keyState, 256);
    return KeyboardRead::Ok;
}

uint32_t ticks() {
    return uint32_t(options.clockStart + gameMs());
}

void holdClock(bool held) {
    clockHeld = held;
}

// A headless run says nothing: what it would say goes into the trace.
bool speechOn() {
    return options.speak;
}

void switchSpeech(bool on) {
    options.speak = on;
}

// --time, else the script's !time lines, else the real time.
int64_t calendarTime() {
    if (options.calendarTime >= 0) {
        return options.calendarTime;
    }
    const int64_t scripted = scriptCalendarTime(player.script, framesEnded + 1);
    return scripted >= 0 ? scripted : int64_t(std::time(nullptr));
}

bool openAudio(AudioRender render, int* sampleRate) {
    audioRender = render;
    *sampleRate = audioRate;
    audioFramesMade = virtualMs() * uint64_t(audioRate) / 1000;
    // The volumes of the command line; without them every gain is 1 and the
    // sound is the game's own.
    applyPlayerVolume(withVolumeOptions(PlayerVolume{}, options.volume));
    return true;
}

void closeAudio() {
    audioRender = nullptr;
}
void lockAudio() {}
void unlockAudio() {}

const Backend HEADLESS = {
    .openWindow = openWindow,
    .closeWindow = closeWindow,
    .pollEvent = pollEvent,
    .waitEvent = waitEvent,
    .messageBox = messageBox,
    .openScreen = openScreen,
    .closeScreen = closeScreen,
    .present = present,
    .endFrame = endFrame,
    .shutdown = shutdown,
    .openKeyboard = openKeyboard,
    .readKeyboard = readKeyboard,
    .ticks = ticks,
    .calendarTime = calendarTime,
    .openAudio = openAudio,
    .closeAudio = closeAudio,
    .lockAudio = lockAudio,
    .unlockAudio = unlockAudio,
    .holdClock = holdClock,
    .setPageEnd = nullptr,
    .speechOn = speechOn,
    .switchSpeech = switchSpeech,
    .speak = nullptr,
};

}  // namespace

const Backend* startHeadlessBackend(const HeadlessOptions& headlessOptions) {
    options = headlessOptions;
    watchTerminationSignals();
    if (!options.keysFile.empty()) {
        std::string error;
        if (!parseScript(options.keysFile, error)) {
            std::fprintf(stderr, "tovaly: %s: %s\n", options.keysFile.c_str(), error.c_str());
            return nullptr;
        }
    }
    if (!options.audioFile.empty()) {
        std::string error;
        if (!audioCapture.open(options.audioFile, audioRate, error)) {
            std::fprintf(stderr, "tovaly: %s: cannot be written (%s)\n", options.audioFile.c_str(),
                         error.c_str());
            return nullptr;
        }
    }
    return &HEADLESS;
}

bool platformHeadlessOutputsWritten() {
    return outputsWritten;
}

bool platformSelectHeadless(const HeadlessOptions& options) {
    const Backend* backend = startHeadlessBackend(options);
    platformUseBackend(backend);
    return backend != nullptr;
}
