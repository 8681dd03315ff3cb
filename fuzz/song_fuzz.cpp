// A song file of any bytes through what the game does with it: the load
// command (reader, then the 72 note voices), play, and a few hundred frames
// of sequencer steps with the mixer rendering them in virtual time.
#include "fuzz/support.h"
#include "music/sequencer.h"
#include "music/song.h"
#include "platform/platform.h"
#include "sound/sound.h"

namespace {

constexpr int FRAMES = 300;
int64_t frame = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzDataDirectory();
    platformSelectHeadless(HeadlessOptions{});
    fuzzCheck(initSound(nullptr), "the headless sound device opens");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each input starts from no song, as the game does at start-up.
    musicCommand(MUSIC_STOP);
    songHeader = SongHeader{};
    for (auto& track : tracks) {
        track.clear();
    }
    writeFuzzFile("song.pmd", data, size);
    musicCommand(MUSIC_LOAD, "song.pmd");
    musicCommand(MUSIC_PLAY);
    for (int i = 0; i < FRAMES; ++i) {
        sequencerTick();
        fuzzCheck(currentStep >= -1 && (!songLoaded() || currentStep < int32_t(tracks[0].size())),
                  "the step lies inside the tracks");
        platformEndFrame(++frame);
        clearRestartedSounds();
    }
    return 0;
}
