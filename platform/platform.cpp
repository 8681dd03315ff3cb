#include "platform/platform.h"

#include "platform/audio.h"
#include "platform/backend.h"

namespace {
const Backend* active = nullptr;
}

bool platformSelectHeadless(const HeadlessOptions& options) {
    active = startHeadlessBackend(options);
    return active != nullptr;
}

void platformSelectWindow(const WindowOptions& options) {
    active = startWindowBackend(options);
}

bool platformOpenWindow(const char* caption) {
    return active->openWindow(caption);
}
void platformCloseWindow() {
    active->closeWindow();
}
PlatformEvent platformPollEvent() {
    return active->pollEvent();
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
void platformPresent(const uint8_t* pixels, const PaletteEntry* palette) {
    active->present(pixels, palette);
}
void platformEndFrame(int64_t frame) {
    active->endFrame(frame);
}
void platformShutdown() {
    if (active != nullptr) {
        active->shutdown();
    }
}
bool platformOpenKeyboard() {
    return active->openKeyboard();
}
KeyboardRead platformReadKeyboard(uint8_t state[256]) {
    return active->readKeyboard(state);
}
void platformAcquireKeyboard() {
    active->acquireKeyboard();
}
uint32_t platformTicks() {
    return active->ticks();
}
int64_t platformCalendarTime() {
    return active->calendarTime();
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
