// What the window remembers between runs (full screen or a window, its size,
// the scale, the volumes), in a file of `key = value` lines the player may
// edit. Read defensively: a line that cannot be used is named on standard
// error and passed over, and the file never stops the game. Written
// atomically, so that a crash while saving leaves the old file or the new
// one, never half of one.
#pragma once

#include <string>

#include "platform/scale.h"

struct Settings {
    bool fullscreen = true;
    int windowWidth = 0;  // 0: the default window size
    int windowHeight = 0;
    ScaleMode scale = ScaleMode::Sharp;
    int volume = 100;  // percent, 0-100
    int musicVolume = 100;
    int effectsVolume = 100;
    bool mute = false;
    bool keysHintShown = false;  // the first run's "H: keys" has been shown
    bool speak = false;          // the game read aloud

    bool operator==(const Settings&) const = default;
};

// A window size the file holds: 0 (the default), or from the window's
// smallest size (half the frame's) to SETTINGS_MAX_WINDOW_SIDE.
constexpr int SETTINGS_MIN_WINDOW_WIDTH = 320;
constexpr int SETTINGS_MIN_WINDOW_HEIGHT = 240;
constexpr int SETTINGS_MAX_WINDOW_SIDE = 16384;

// $XDG_CONFIG_HOME/tovaly/settings.ini, else ~/.config/tovaly/settings.ini
// (as the XDG rules say, a relative XDG_CONFIG_HOME is ignored, and so is a
// relative HOME); empty when neither gives one.
std::string settingsFilePath();
// $XDG_STATE_HOME/tovaly, else ~/.local/state/tovaly, by the same rules;
// empty when neither gives one.
std::string stateDirectory();

// Reads the file into settings: the keys fullscreen, window_width,
// window_height, scale (sharp or integer), volume, music_volume,
// effects_volume, mute, keys_hint_shown and speak (true or false, also 1 or
// 0, yes or no). A
// missing file is no error. Each line that cannot be used (an unknown key, a
// bad value, one out of range, a section, one that is not `key = value`, one
// too long) gets one line on standard error, "tovaly: PATH:3: why" (the path
// as given, the line number), and is passed over; the rest still applies. A
// file that cannot be read at all (not a regular file, too big to be
// settings) gets one line and leaves settings as they were.
void loadSettings(const std::string& path, Settings& settings);

// Writes every key, one `key = value` a line: into a temporary file in the
// same folder, flushed to the disk, then renamed over the file (a symbolic
// link is followed and its target replaced). The folder and its missing
// parents are made first, mode 0700. False with the system's reason in error
// (naming the path it concerns); the old file is then as it was.
bool saveSettings(const std::string& path, const Settings& settings, std::string& error);
