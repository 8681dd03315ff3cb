// A sound effect file of any bytes: the wave reader fills a slot or refuses
// it, and what it fills is mixed looping, at another rate, and once to its
// end.
#include <vector>

#include "fuzz/support.h"
#include "platform/mixer.h"
#include "platform/platform.h"
#include "sound/samples.h"
#include "sound/sound.h"

namespace {

constexpr int SLOT = 3;
constexpr int PULL_FRAMES = 1024;

void render(int pulls) {
    static int16_t out[2 * PULL_FRAMES];
    for (int i = 0; i < pulls; ++i) {
        mixerRender(out, PULL_FRAMES);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzDataDirectory();
    platformSelectHeadless(HeadlessOptions{});
    fuzzCheck(initSound(nullptr), "the headless sound device opens");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    releaseSoundSlot(SLOT);
    writeFuzzFile("effect.wav", data, size);
    if (!loadWaveFile("effect.wav", SLOT)) {
        fuzzCheck(soundBuffers[SLOT] == nullptr, "a refused sound leaves its slot empty");
        return 0;
    }
    fuzzCheck(soundBuffers[SLOT] != nullptr, "a loaded sound fills its slot");

    // Levels, pan and rate picked from the input's last bytes, over the
    // whole range the game can ask for (and past it).
    uint32_t pick = 0;
    for (size_t i = size >= 4 ? size - 4 : 0; i < size; ++i) {
        pick = pick << 8 | data[i];
    }
    setSoundVolume(SLOT, int32_t(pick % 400));
    setSoundPan(SLOT, int32_t(pick >> 8 & 511));
    playSound(SLOT, SOUND_LOOP);
    render(3);
    setSoundFrequency(SLOT, int32_t(pick >> 12 & 0xFFFF) * 4 - 10);
    render(3);
    playSound(SLOT, SOUND_RESTART);
    render(4);
    playSound(SLOT, SOUND_STOP);
    return 0;
}
