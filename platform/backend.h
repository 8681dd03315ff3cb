// What each back end provides behind the seam of platform.h and audio.h. One
// back end is active; platform.cpp forwards every call to it.
#pragma once

#include <string>

#include "platform/audio.h"
#include "platform/platform.h"

struct Backend {
    bool (*openWindow)(const char* caption);
    void (*closeWindow)();
    PlatformEvent (*pollEvent)();
    void (*waitEvent)();
    void (*messageBox)(const std::string& text, const std::string& caption);
    bool (*openScreen)();
    void (*closeScreen)();
    void (*present)(const uint8_t* pixels, const PaletteEntry* palette,
                    const ScreenChanges& changes);
    void (*endFrame)(int64_t frame);
    void (*shutdown)();
    bool (*openKeyboard)();
    KeyboardRead (*readKeyboard)(uint8_t state[256]);
    uint32_t (*ticks)();
    int64_t (*calendarTime)();
    bool (*openAudio)(AudioRender render, int* sampleRate);
    void (*closeAudio)();
    void (*lockAudio)();
    void (*unlockAudio)();
    // Optional (null: nothing to do): the game's clock held while play is
    // paused beside the game, and whether the game waits at a page end.
    void (*holdClock)(bool held);
    void (*setPageEnd)(bool waiting);
    bool (*speechOn)();
    void (*switchSpeech)(bool on);
    void (*speak)(const std::string& text, bool interrupt);
};

// Makes a back end the one that answers the seam; platformSelectHeadless
// and platformSelectWindow, which the back ends define, call it.
void platformUseBackend(const Backend* backend);

// The two back ends; each start function configures its back end and hands
// back its table, or null when its options cannot be used.
const Backend* startHeadlessBackend(const HeadlessOptions& options);
const Backend* startWindowBackend(const WindowOptions& options);
