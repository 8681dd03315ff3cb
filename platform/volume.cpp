/*
 * Turns the player's percentages into the gains the mixer applies to its two groups; only
 * applyPlayerVolume reaches the mixer, the rest compute from their arguments alone.
 */
#include "platform/volume.h"

#include <algorithm>

#include "platform/audio.h"
#include "platform/mixer.h"

namespace {

float groupGain(const PlayerVolume& v, int group) {
    if (v.mute) {
        return 0.0f;
    }
    // The clamped product is a whole number up to 10000, so 100 and 100 give exactly 1.0; volume
    // 50 with group 100 gives 0.5, cubed 0.125.
    const double level = std::clamp(v.volume, 0, 100) * std::clamp(group, 0, 100) / 10000.0;
    return float(level * level * level);
}

}  // namespace

float musicGain(const PlayerVolume& v) {
    return groupGain(v, v.music);
}

float effectsGain(const PlayerVolume& v) {
    return groupGain(v, v.effects);
}

void applyPlayerVolume(const PlayerVolume& v) {
    const float music = musicGain(v);
    const float effects = effectsGain(v);
    // Both gains are set under one lock, so the audio side never mixes with one new and one old.
    platformLockAudio();
    mixerSetGroupGains(music, effects);
    platformUnlockAudio();
}

std::string volumeIndicatorText(const PlayerVolume& v) {
    return v.mute ? "Muted" : "Volume " + std::to_string(std::clamp(v.volume, 0, 100)) + " %";
}

int stepVolume(int percent, int direction) {
    const int step = direction < 0 ? -10 : direction > 0 ? 10 : 0;
    // Clamped before the step as well, so 250 stepped down gives 90, not 100.
    return std::clamp(std::clamp(percent, 0, 100) + step, 0, 100);
}

PlayerVolume withVolumeOptions(PlayerVolume v, const VolumeOptions& options) {
    // An option set to 0 still replaces the value; out-of-range numbers pass through and are
    // clamped where used.
    v.volume = options.volume.value_or(v.volume);
    v.music = options.music.value_or(v.music);
    v.effects = options.effects.value_or(v.effects);
    return v;
}
