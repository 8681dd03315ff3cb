// The player's volume: a master volume and one for each group (the music,
// the effects), in percent, and mute. It is one more gain after the mixer's
// sum of each group, so the game's own levels stay as they are, and at 100 %
// the sound is bit for bit the one without it.
#pragma once

#include <string>

#include "platform/platform.h"

struct PlayerVolume {
    int volume = 100;  // percent, 0-100; values outside are taken as 0 or 100
    int music = 100;
    int effects = 100;
    bool mute = false;
};

// The gain of each group: 0 when muted, else the cube of the master volume
// times the group's, both as fractions of 100 % ((v/100 * g/100)^3), as
// desktop mixers map their sliders. The cube spreads the change in
// loudness over the steps (90 % is -2.7 dB, 70 % -9.3 dB, 50 % -18 dB, 10 %
// -60 dB), where a straight line would change little until the last ones.
// Exactly 1.0 at 100 %.
float musicGain(const PlayerVolume& v);
float effectsGain(const PlayerVolume& v);

// Sets the mixer's group gains for the volume; takes the audio lock itself
// (platformLockAudio).
void applyPlayerVolume(const PlayerVolume& v);

// What the window's indicator says: "Volume 70 %" (the master volume), or
// "Muted".
std::string volumeIndicatorText(const PlayerVolume& v);

// percent + 10 * direction (direction -1 or +1), kept within 0-100.
int stepVolume(int percent, int direction);

// The volume with the command line's volumes over it (an unset one keeps
// the volume's own).
PlayerVolume withVolumeOptions(PlayerVolume v, const VolumeOptions& options);
