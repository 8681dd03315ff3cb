/*
 * Passes the program's platform calls to the back end chosen with platformUseBackend, which must
 * come first because most calls use it without a null check. On the way it hands events, good
 * keyboard reads, calendar times and frame ends to the recorder. It also decides whether the
 * keyboard may be read, from the activation events that platformPollEvent sees.
 */
#include "platform/platform.h"

#include <algorithm>
#include <cstdio>

#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/recorder.h"

namespace {
const Backend* active = nullptr;
// The keyboard is the game's only while it is the active application: after
// it lost activation, reads report InputLost until it is acquired again.
bool foreground = false;
bool keyboardLost = false;
// Changes only after an Ok read, so while input is lost platformKeyState still shows the keys of
// the last good one.
uint8_t lastKeyState[256] = {};
}  // namespace

void platformUseBackend(const Backend* backend) {
    active = backend;
}

bool platformOpenWindow(const char* caption) {
    return active->openWindow(caption);
}
void platformCloseWindow() {
    active->closeWindow();
}
bool platformRecordSession(const std::string& path) {
    std::string error;
    if (!startRecording(path, error)) {
        std::fprintf(stderr, "tovaly: %s: cannot be written (%s)\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

bool platformRecordingWritten() {
    return recordingWritten();
}

PlatformEvent platformPollEvent() {
    const PlatformEvent event = active->pollEvent();
    if (event == PlatformEvent::Deactivated) {
        foreground = false;
        keyboardLost = true;
    } else if (event == PlatformEvent::Activated) {
        // Activation alone does not bring the keyboard back. After Deactivated then Activated,
        // keyboardLost is still true and reads give InputLost until platformAcquireKeyboard clears
        // it.
        foreground = true;
    }
    if (event != PlatformEvent::None) {
        recordEvent(event, active->ticks());
    }
    return event;
}
void platformWaitEvent() {
    active->waitEvent();
}
void platformMessageBox(const std::string& text, const std::string& caption) {
    active->messageBox(text, caption);
}
bool platformOpenScreen() {
    return active->openScreen();
}
void platformCloseScreen() {
    active->closeScreen();
}
void platformPresent(const uint8_t* pixels, const PaletteEntry* palette,
                     const ScreenChanges& changes) {
    active->present(pixels, palette, changes);
}
void platformEndFrame(int64_t frame) {
    active->endFrame(frame);
    recordFrameEnd(frame);
}
void platformShutdown() {
    // Shutdown may come before a back end is chosen; the recording is stopped either way.
    if (active != nullptr) {
        active->shutdown();
    }
    stopRecording();
}
bool platformOpenKeyboard() {
    return active->openKeyboard();
}
KeyboardRead platformReadKeyboard(uint8_t state[256]) {
    // Returns before the back end is asked, leaving the caller's array untouched. Since foreground
    // starts false, this also holds until the first Activated event is polled.
    if (keyboardLost || !foreground) {
        return KeyboardRead::InputLost;
    }
    const KeyboardRead read = active->readKeyboard(state);
    if (read == KeyboardRead::Ok) {
        recordKeyboard(state);
        std::copy(state, state + 256, lastKeyState);
    }
    return read;
}
const uint8_t* platformKeyState() {
    return lastKeyState;
}
void platformHoldClock(bool held) {
    // This hook and the speech and page-end ones are optional: a back end leaves the pointer null
    // and the call does nothing.
    if (active->holdClock != nullptr) {
        active->holdClock(held);
    }
}
bool platformSpeechOn() {
    // A back end without the hook counts as speech off.
    return active->speechOn != nullptr && active->speechOn();
}
void platformSwitchSpeech(bool on) {
    if (active->switchSpeech != nullptr) {
        active->switchSpeech(on);
    }
}
void platformSpeak(const std::string& text, bool interrupt) {
    if (active->speak != nullptr) {
        active->speak(text, interrupt);
    }
}
void platformSetPageEnd(bool waiting) {
    if (active->setPageEnd != nullptr) {
        active->setPageEnd(waiting);
    }
}
void platformAcquireKeyboard() {
    // In the background this has no effect, so the caller must try again after activation.
    if (foreground) {
        keyboardLost = false;
    }
}
uint32_t platformTicks() {
    return active->ticks();
}
int64_t platformCalendarTime() {
    const int64_t seconds = active->calendarTime();
    // Records the very value the caller receives, rather than asking the clock a second time.
    recordCalendarTime(seconds);
    return seconds;
}
bool platformOpenAudio(AudioRender render, int* sampleRate) {
    return active->openAudio(render, sampleRate);
}
void platformCloseAudio() {
    active->closeAudio();
}
void platformLockAudio() {
    active->lockAudio();
}
void platformUnlockAudio() {
    active->unlockAudio();
}
