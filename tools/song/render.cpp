/*
 * Plays a song through the game's sequencer on the headless back end, one tick and one platform
 * frame per loop pass. Sound setup, drum samples and song loading come before the rebuild and play
 * commands. Playback state is shared through the sequencer's globals, which the loop reads before
 * each tick to decide when to stop.
 */
#include "tools/song/render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "music/sequencer.h"
#include "music/song.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "sound/resources.h"
#include "sound/samples.h"
#include "sound/sound.h"

namespace {

constexpr int64_t FRAMES_PER_SECOND = 60;
// Without --seconds, a song whose steps never come round is cut here.
constexpr int64_t LONGEST_DEFAULT_FRAMES = 600 * FRAMES_PER_SECOND;

// The bytes of the longest drum sample, which a last step may have started.
uint32_t longestDrumBytes() {
    uint32_t longest = 0;
    for (int i = 0; i < WAVE_RESOURCE_COUNT; ++i) {
        // Resources that fail to parse are skipped; if none parses, the result is 0.
        WaveSound sound;
        if (readWaveSound(WAVE_RESOURCES[i].bytes, WAVE_RESOURCES[i].size, sound)) {
            longest = std::max(longest, sound.bytes);
        }
    }
    return longest;
}

// True when the step the sequencer plays at this tick would wrap to the loop.
bool nextStepWraps() {
    // Widening before the addition keeps currentStep + 1 from overflowing.
    return musicPlaying && stepDue() && stepWrapsToLoop(int64_t(currentStep) + 1);
}

}  // namespace

bool loadSongFile(const std::string& path) {
    const std::filesystem::path file(path);
    // A bare file name has an empty parent path, so it maps to ".".
    setDataDirectory(file.has_parent_path() ? file.parent_path().string() : ".");
    return loadSong(file.filename().string().c_str());
}

bool renderSong(const std::string& songPath, const std::string& wavPath, double seconds) {
    HeadlessOptions options;
    options.audioFile = wavPath;
    if (!platformSelectHeadless(options)) {
        return false;
    }
    if (!initSound(nullptr)) {
        return false;
    }
    loadDrumSamples();
    if (!loadSongFile(songPath)) {
        return false;
    }
    musicCommand(MUSIC_REBUILD);
    musicCommand(MUSIC_PLAY);

    const bool once = seconds <= 0;
    // Rounds up to whole frames: 0.51 seconds is 30.6 frames, so 31.
    int64_t lastFrame =
        once ? LONGEST_DEFAULT_FRAMES : int64_t(std::ceil(seconds * double(FRAMES_PER_SECOND)));
    bool stepPlayed = false;
    for (int64_t frame = 1; frame <= lastFrame; ++frame) {
        // Tested before sequencerTick so the wrapped step is never played; stepPlayed prevents a
        // stop before currentStep has first changed.
        if (once && musicPlaying && nextStepWraps() && stepPlayed) {
            musicCommand(MUSIC_STOP);
            uint32_t longest = longestDrumBytes();
            for (const ChannelTone& tone : songHeader.tones) {
                longest = std::max(longest, tone.noteLength);
            }
            // Shortens the run to the ring-out: a longest value of 22050 gives 60 + 1 frames after
            // this one.
            lastFrame = frame + int64_t(longest) * FRAMES_PER_SECOND / 22050 + 1;
        }
        const int32_t before = currentStep;
        sequencerTick();
        stepPlayed = stepPlayed || currentStep != before;
        platformEndFrame(frame);
    }
    platformShutdown();
    return true;
}
