/*
 * Turns step words into pan changes and restarts of voice slots rendered beforehand, timed by the
 * platform's tick count. musicCommand sets the state that sequencerTick reads: the playing flag,
 * the position and the time of the last step. A song has to be loaded before MUSIC_PLAY, which is
 * otherwise ignored.
 */
#include "music/sequencer.h"

#include "music/song.h"
#include "music/voices.h"
#include "platform/platform.h"
#include "sound/sound.h"

bool musicPlaying = false;
int32_t currentStep = -1;
uint32_t lastStepTime = 0;

const std::array<int32_t, 8> PAN_POSITIONS = {0, 96, 180, 224, 256, 288, 332, 420};

bool stepDue() {
    // Elapsed time in 32-bit arithmetic, so steps keep their rhythm when the
    // millisecond count wraps.
    return uint32_t(platformTicks() - lastStepTime) > songHeader.stepInterval;
}

// With songLength 64 and trackLength 48, step 47 plays and step 48 wraps. The lengths are widened
// so that subtracting 1 cannot overflow.
bool stepWrapsToLoop(int64_t step) {
    return step > int64_t(songHeader.songLength) - 1 || step > int64_t(songHeader.trackLength) - 1;
}

void sequencerTick() {
    if (!musicPlaying || !songLoaded() || !stepDue()) {
        return;
    }
    ++currentStep;
    if (stepWrapsToLoop(currentStep)) {
        currentStep = songHeader.loopStep;
    }
    for (int c = 0; c < TRACK_COUNT; ++c) {
        const uint32_t word = tracks[size_t(c)][size_t(currentStep)];
        const int first = VOICE_SLOT_BASE + VOICES_PER_CHANNEL * c;
        const int pan = stepPan(word);
        // Pan bytes above 7 change nothing, which keeps the index inside PAN_POSITIONS. Panning
        // comes before the restarts, so a note starts at its new position.
        if (pan >= 1 && pan <= 7) {
            for (int k = 0; k < VOICES_PER_CHANNEL; ++k) {
                setSoundPan(first + k, PAN_POSITIONS[size_t(pan)]);
            }
        }
        for (int k = 0; k < VOICES_PER_CHANNEL; ++k) {
            if (word & (uint32_t(1) << k)) {
                playSound(first + k, SOUND_RESTART);
            }
        }
    }
    // Taken from the clock, not advanced by stepInterval: after a late tick the next step waits a
    // full interval and missed steps are not caught up.
    lastStepTime = platformTicks();
}

void musicCommand(int command, const char* path) {
    switch (command) {
        case MUSIC_REWIND:
            currentStep = -1;
            break;
        case MUSIC_PLAY:
            if (songLoaded()) {
                musicPlaying = true;
                // Without this, time spent stopped would count and the first step could be due at
                // once.
                lastStepTime = platformTicks();
            }
            break;
        case MUSIC_REBUILD:
            buildNoteVoices();
            currentStep = -1;
            break;
        case MUSIC_STOP:
            musicPlaying = false;
            break;
        case MUSIC_LOAD:
            loadSong(path);
            // Also runs when the load was refused, rendering the song still in memory again.
            // musicPlaying is untouched, so playback under way goes on from the rewound position.
            buildNoteVoices();
            currentStep = -1;
            break;
        default:
            break;
    }
}
