/*
 * Keeps a table of mixer buffers that callers create, fill, play and release by slot number while
 * the audio thread mixes them. A slot is filled by createSoundBuffer and then writeSoundBuffer,
 * which both need initSound to have opened the device first. Once the device is open, calls that
 * change a buffer's sound or playback hold AudioLock, while the table itself is read and written
 * outside it. Without a device the slots stay empty, so the play and set calls find no buffer and
 * return.
 */
#include "sound/sound.h"

#include "platform/audio.h"
#include "sound/samples.h"

MixerBuffer* soundBuffers[SOUND_SLOT_COUNT] = {};

namespace {

bool soundDevice = false;  // the output is open
std::vector<int32_t> restarted;

// The game thread's changes reach the audio thread only under this lock,
// held for a few pointer and number updates at a time.
class AudioLock {
public:
    AudioLock() { platformLockAudio(); }
    ~AudioLock() { platformUnlockAudio(); }
    AudioLock(const AudioLock&) = delete;
    AudioLock& operator=(const AudioLock&) = delete;
};

bool validSlot(int32_t slot) {
    return slot >= 0 && slot < SOUND_SLOT_COUNT;
}

// Null stands for both an empty slot and one out of range, so callers need a single test before
// they touch the buffer.
MixerBuffer* slotBuffer(int32_t slot) {
    return validSlot(slot) ? soundBuffers[slot] : nullptr;
}

}  // namespace

bool initSound(WindowHandle) {
    // Runs before the check for an open device, so a repeated call still empties the table but
    // keeps the output it has.
    for (int32_t slot = 0; slot < SOUND_SLOT_COUNT; ++slot) {
        releaseSoundSlot(slot);
    }
    if (soundDevice) {
        return true;
    }
    int rate = 0;
    if (!platformOpenAudio(mixerRender, &rate)) {
        return false;
    }
    {
        // The output is already open here, so the audio thread may be rendering while the rate
        // changes.
        AudioLock lock;
        mixerSetOutputRate(rate);
    }
    soundDevice = true;
    return true;
}

void releaseSound() {
    for (int32_t slot = 0; slot < 8; ++slot) {
        releaseSoundSlot(slot);
    }
    if (soundDevice) {
        platformCloseAudio();
        soundDevice = false;
    }
    // The device is gone, so nothing mixes the other buffers any more.
    for (MixerBuffer*& buffer : soundBuffers) {
        if (buffer != nullptr) {
            mixerStop(buffer);
            mixerDestroyBuffer(buffer);
            buffer = nullptr;
        }
    }
}

void releaseSoundSlot(int32_t slot) {
    MixerBuffer* buffer = slotBuffer(slot);
    if (buffer == nullptr) {
        return;
    }
    {
        AudioLock lock;
        mixerStop(buffer);
    }
    // Freed outside the lock: the mixer no longer knows the buffer.
    mixerDestroyBuffer(buffer);
    soundBuffers[slot] = nullptr;
}

void playSound(int32_t slot, int32_t mode) {
    // Noted before the buffer is looked up, so a restart of an empty slot is recorded too, even
    // with no device; a slot out of range is not.
    if (mode == SOUND_RESTART && validSlot(slot)) {
        restarted.push_back(slot);
    }
    MixerBuffer* buffer = slotBuffer(slot);
    if (buffer == nullptr) {
        return;
    }
    AudioLock lock;
    switch (mode) {
        case SOUND_LOOP:
            mixerPlay(buffer, true);
            break;
        case SOUND_STOP:
            mixerStop(buffer);
            break;
        case SOUND_RESTART:
            // One lock spans all three calls, so the audio thread cannot mix a block between the
            // stop and the new start.
            mixerStop(buffer);
            mixerSetPosition(buffer, 0);
            mixerPlay(buffer, false);
            break;
        default:
            break;
    }
}

void setSoundVolume(int32_t slot, int32_t level) {
    MixerBuffer* buffer = slotBuffer(slot);
    // Level 300 gives 0 and level 200 gives -800, which is 8 dB down. The 64-bit product keeps an
    // extreme level from overflowing before the range check.
    const int64_t attenuation = int64_t(level) * 8 - 2400;
    if (buffer == nullptr || attenuation < MIXER_VOLUME_MIN || attenuation > MIXER_VOLUME_MAX) {
        return;
    }
    AudioLock lock;
    mixerSetVolume(buffer, int32_t(attenuation));
}

void setSoundPan(int32_t slot, int32_t position) {
    MixerBuffer* buffer = slotBuffer(slot);
    // Position 156 gives -1000, which takes 10 dB off the right channel.
    const int64_t pan = (int64_t(position) - PAN_CENTRE) * 10;
    if (buffer == nullptr || pan < MIXER_PAN_MIN || pan > MIXER_PAN_MAX) {
        return;
    }
    AudioLock lock;
    mixerSetPan(buffer, int32_t(pan));
}

void setSoundFrequency(int32_t slot, int32_t value) {
    MixerBuffer* buffer = slotBuffer(slot);
    if (buffer == nullptr) {
        return;
    }
    AudioLock lock;
    // A value of 2195 gives 22050 samples per second.
    mixerSetFrequency(buffer, int64_t(value) * 10 + 100);
}

bool createSoundBuffer(int32_t slot, const PcmFormat& format, uint32_t bytes) {
    // A taken slot is refused, since overwriting its pointer would lose the buffer it owns; call
    // releaseSoundSlot first.
    if (!soundDevice || !validSlot(slot) || soundBuffers[slot] != nullptr) {
        return false;
    }
    MixerBuffer* buffer = mixerCreateBuffer(format, bytes);
    if (buffer == nullptr) {
        return false;
    }
    // The player's volume sets the effects apart from the music (the note
    // voices and the drums).
    {
        AudioLock lock;
        mixerSetGroup(buffer, slot < EFFECT_COUNT ? MixerGroup::Effects : MixerGroup::Music);
    }
    soundBuffers[slot] = buffer;
    return true;
}

bool writeSoundBuffer(int32_t slot, const uint8_t* data, uint32_t bytes) {
    MixerBuffer* buffer = slotBuffer(slot);
    if (buffer == nullptr) {
        return false;
    }
    AudioLock lock;
    mixerWriteBuffer(buffer, data, bytes);
    return true;
}

// The reference is to the live list, which later restarts and clears change; copy it to keep a
// frame's slots.
const std::vector<int32_t>& restartedSounds() {
    return restarted;
}

void clearRestartedSounds() {
    restarted.clear();
}
