#include <cstdio>
#include <string>

#include "platform/screen.h"
#include "platform/sdl/indicator.h"
#include "platform/sdl/parts.h"
#include "platform/sdl/session.h"
#include "platform/settings.h"
#include "platform/volume.h"

namespace sdlWindow {

namespace {

// The settings as the player keeps them (the file's, and what the player
// changes while playing); an option on the command line holds for its run
// without being kept.
Settings keptSettings;
std::string settingsPath;
bool settingsWaiting = false;  // a change not written yet (the window's size)
bool settingsUnwritable = false;
bool fullScreenAtStart = true;
PlayerVolume playerVolume;

// Writes the kept settings; a file that cannot be written is named once and
// the game plays on.
void keepSettings() {
    settingsWaiting = false;
    if (settingsPath.empty() || settingsUnwritable) {
        return;
    }
    std::string error;
    if (!saveSettings(settingsPath, keptSettings, error)) {
        std::fprintf(stderr, "tovaly: %s: cannot be written (%s); the settings are not kept\n",
                     settingsPath.c_str(), error.c_str());
        settingsUnwritable = true;
    }
}

}  // namespace

void startPlayerSettings(const WindowOptions& options) {
    keptSettings = Settings{};
    settingsPath = settingsFilePath();
    if (!settingsPath.empty()) {
        loadSettings(settingsPath, keptSettings);
    }
    settingsUnwritable = false;
    settingsWaiting = false;
    fullScreenAtStart = !options.windowed && keptSettings.fullscreen;
    setScaleMode(options.scale.value_or(keptSettings.scale));
    playerVolume.volume = options.volume.volume.value_or(keptSettings.volume);
    playerVolume.music = options.volume.music.value_or(keptSettings.musicVolume);
    playerVolume.effects = options.volume.effects.value_or(keptSettings.effectsVolume);
    playerVolume.mute = keptSettings.mute;
    startSpeech(options.speak || keptSettings.speak);
}

void keepSpeech(bool on) {
    switchSpeechOn(on);
    keptSettings.speak = on;
    keepSettings();
}

bool startsFullScreen() {
    return fullScreenAtStart;
}

bool keptWindowSize(int& width, int& height) {
    if (keptSettings.windowWidth < SCREEN_WIDTH / 2 ||
        keptSettings.windowHeight < SCREEN_HEIGHT / 2) {
        return false;
    }
    width = keptSettings.windowWidth;
    height = keptSettings.windowHeight;
    return true;
}

void keepFullScreen(bool full) {
    keptSettings.fullscreen = full;
    keepSettings();
}

void keepWaitingSettings() {
    if (settingsWaiting) {
        keepSettings();
    }
}

// The window's size is kept when the player changes it (not full screen);
// it is written with the next change or at the end.
void windowResized() {
    if (window == nullptr || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0) {
        return;
    }
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    if (width != keptSettings.windowWidth || height != keptSettings.windowHeight) {
        keptSettings.windowWidth = width;
        keptSettings.windowHeight = height;
        settingsWaiting = true;
    }
}

// The volume the mixer plays: the player's, silent while frames run on
// virtual time.
void applyVolume() {
    PlayerVolume heard = playerVolume;
    heard.mute = heard.mute || soundHeldBack();
    applyPlayerVolume(heard);
}

// The volume keys: - and = (and the keypad's - and +) step the volume by a
// tenth, M mutes and unmutes; a step also unmutes. The indicator shows the
// result.
bool volumeKey(SDL_Keycode key) {
    if (key == SDLK_MINUS || key == SDLK_KP_MINUS || key == SDLK_EQUALS || key == SDLK_PLUS ||
        key == SDLK_KP_PLUS) {
        const int direction = key == SDLK_MINUS || key == SDLK_KP_MINUS ? -1 : 1;
        playerVolume.volume = stepVolume(playerVolume.volume, direction);
        playerVolume.mute = false;
    } else if (key == SDLK_m) {
        playerVolume.mute = !playerVolume.mute;
    } else {
        return false;
    }
    applyVolume();
    showIndicator(renderer, volumeIndicatorText(playerVolume));
    keptSettings.volume = playerVolume.volume;
    keptSettings.mute = playerVolume.mute;
    keepSettings();
    return true;
}

void showKeysHintOnce() {
    constexpr double HINT_SECONDS = 5;
    if (keptSettings.keysHintShown || renderer == nullptr) {
        return;
    }
    showIndicator(renderer, "H: keys", HINT_SECONDS);
    // Written with the next change or at the end, not in the middle of a
    // frame, whose pace a write to the disk would upset.
    keptSettings.keysHintShown = true;
    settingsWaiting = true;
}

}  // namespace sdlWindow
