// The buffer table through the game's calls, heard by rendering the mixer's
// output into memory: levels, pans, play modes, empty slots, release.
#include "sound/sound.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/bytes.h"
#include "platform/platform.h"
#include "support/wave.h"

namespace {

constexpr int RATE = 44100;  // the headless output rate

// Each test gets a freshly opened mixer on the headless platform and an empty restart list, so
// lists compared whole hold that test's restarts alone. A failed ASSERT in SetUp keeps the test
// body from running.
class SoundTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platformSelectHeadless(HeadlessOptions{}));
        ASSERT_TRUE(initSound(nullptr));
        // The tests count output frames and expect bytes to come out unresampled, which holds only
        // while the mixer runs at RATE.
        ASSERT_EQ(mixerOutputRate(), RATE);
        clearRestartedSounds();
    }
    void TearDown() override { releaseSound(); }

    // Output frames, interleaved left and right.
    static std::vector<int16_t> render(int frames) {
        // Two values per frame: render(300) returns 600, with frame i at 2 * i (left) and 2 * i +
        // 1 (right). Rendering is also what moves time on, so tests call it and drop the result
        // just to advance a playing buffer.
        std::vector<int16_t> out(size_t(2 * frames));
        mixerRender(out.data(), frames);
        return out;
    }

    // A slot of 8-bit mono samples at the output rate: each byte becomes one
    // output frame of (byte - 128) * 256, unchanged at full volume.
    static void fill8(int32_t slot, const std::vector<uint8_t>& bytes) {
        // ASSERT needs a function returning void, and a failure here leaves this helper only, not
        // the calling test.
        ASSERT_TRUE(createSoundBuffer(slot, monoFormat8(RATE), uint32_t(bytes.size())));
        ASSERT_TRUE(writeSoundBuffer(slot, bytes.data(), uint32_t(bytes.size())));
    }
};

// 1000 distinct non-silent bytes: 1..127 and 129..255 repeating.
std::vector<uint8_t> ramp(size_t count) {
    std::vector<uint8_t> bytes;
    // The count is taken from the bytes kept, since 128, which is silence, is skipped. The pattern
    // repeats every 254 bytes: bytes[126] is 127, bytes[127] is 129 and bytes[254] is 1 again.
    // Offsets that a test must tell apart may not differ by a multiple of 254.
    for (size_t i = 0; bytes.size() < count; ++i) {
        const uint8_t b = uint8_t(1 + i % 255);
        if (b != 128) {
            bytes.push_back(b);
        }
    }
    return bytes;
}

int16_t heard(uint8_t byte) {
    // 1 gives -32512, 128 gives 0 and 255 gives 32512, so a byte other than 128 is never heard as
    // zero.
    return int16_t((int(byte) - 128) * 256);
}

// A looping full-scale 16-bit square wave, period 100 frames.
void fillSquare(int32_t slot) {
    std::vector<uint8_t> bytes;
    // Ten whole periods, so the loop joins without a broken half-wave and the level stays the same
    // however long it is rendered.
    for (int i = 0; i < 1000; ++i) {
        const uint16_t v = (i / 50) % 2 ? uint16_t(-32768) : uint16_t(32767);
        appendLe16(bytes, v);
    }
    ASSERT_TRUE(createSoundBuffer(slot, pcmFormat(1, 16, RATE), uint32_t(bytes.size())));
    ASSERT_TRUE(writeSoundBuffer(slot, bytes.data(), uint32_t(bytes.size())));
}

// RMS level of one channel in dB relative to full scale.
double channelDb(const std::vector<int16_t>& out, int channel) {
    double sum = 0;
    for (size_t i = size_t(channel); i < out.size(); i += 2) {
        // Squared as double, since the sum of thousands of full-scale squares would overflow an
        // int. A wholly silent channel would give minus infinity, so this suits sounding channels
        // only.
        sum += double(out[i]) * out[i];
    }
    return 20 * std::log10(std::sqrt(sum / double(out.size() / 2)) / 32767.0);
}

TEST_F(SoundTest, VolumeLevelsAttenuateByEightHundredthsOfADecibelPerStep) {
    fillSquare(3);
    playSound(3, SOUND_LOOP);
    const double full = channelDb(render(RATE / 10), 0);
    EXPECT_NEAR(full, 0.0, 0.01);  // full scale, not clipped
    struct Case {
        int32_t level;
        double expectedDb;  // relative to level 300
    };
    // Above 300 asks for more than full volume: refused, the level stays.
    const Case cases[] = {{210, -7.2}, {0, -24.0}, {301, -24.0}, {300, 0.0}, {1000, 0.0}};
    // The rows share one buffer and depend on their order: 301 is expected to keep the -24 dB left
    // by level 0, and 1000 the 0 dB left by 300. Level 210 is 90 steps down, 90 * 0.08 = 7.2 dB.
    for (const Case& c : cases) {
        setSoundVolume(3, c.level);
        const std::vector<int16_t> out = render(RATE / 10);
        EXPECT_NEAR(channelDb(out, 0) - full, c.expectedDb, 0.01) << "level " << c.level;
        EXPECT_NEAR(channelDb(out, 1) - full, c.expectedDb, 0.01) << "level " << c.level;
    }
}

TEST_F(SoundTest, PanAttenuatesTheOtherSideOnly) {
    fillSquare(5);
    playSound(5, SOUND_LOOP);
    struct Case {
        int32_t position;
        double leftDb, rightDb;
    };
    // 2000 would be a pan of 17440, beyond the device's range: refused.
    const Case cases[] = {{96, 0.0, -16.0}, {420, -16.4, 0.0},  {PAN_CENTRE, 0.0, 0.0},
                          {0, 0.0, -25.6},  {2000, 0.0, -25.6}, {512, -25.6, 0.0}};
    // Each step from 256 costs a tenth of a decibel on the far side: 96 is 160 steps, so the right
    // drops 16 dB, and 420 is 164 steps, so the left drops 16.4. The order matters here too, as
    // the refused 2000 must leave the pan of position 0.
    for (const Case& c : cases) {
        setSoundPan(5, c.position);
        const std::vector<int16_t> out = render(RATE / 10);
        EXPECT_NEAR(channelDb(out, 0), c.leftDb, 0.01) << "position " << c.position;
        EXPECT_NEAR(channelDb(out, 1), c.rightDb, 0.01) << "position " << c.position;
    }
}

TEST_F(SoundTest, RestartCutsASoundingBufferAndPlaysItOnceFromTheFirstByte) {
    const std::vector<uint8_t> bytes = ramp(1000);
    fill8(0, bytes);
    playSound(0, SOUND_RESTART);
    // Stops partway, at bytes[300] = 47. Had the second restart been ignored, the next render
    // would begin with that byte and not with bytes[0] = 1.
    render(300);
    playSound(0, SOUND_RESTART);
    std::vector<int16_t> out = render(1100);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(out[2 * i], heard(bytes[i])) << "frame " << i;
        ASSERT_EQ(out[2 * i + 1], heard(bytes[i])) << "frame " << i;
    }
    for (int i = 1000; i < 1100; ++i) {
        ASSERT_EQ(out[2 * i], 0) << "played once, then silent: frame " << i;
    }
    // Played to its end, it stands at its first byte again.
    playSound(0, SOUND_LOOP);
    EXPECT_EQ(render(1)[0], heard(bytes[0]));
    // Both restarts are listed, repeats included, while the loop call adds nothing.
    EXPECT_EQ(restartedSounds(), (std::vector<int32_t>{0, 0}));
}

TEST_F(SoundTest, LoopAfterStopGoesOnFromWhereItStoppedAndWrapsAround) {
    const std::vector<uint8_t> bytes = ramp(1000);
    fill8(1, bytes);
    playSound(1, SOUND_LOOP);
    render(300);
    playSound(1, SOUND_STOP);
    // The 50 silent frames must not move the position, or the loop below would go on from byte
    // 350.
    const std::vector<int16_t> stopped = render(50);
    EXPECT_EQ(stopped, std::vector<int16_t>(100, 0));
    playSound(1, SOUND_LOOP);
    const std::vector<int16_t> out = render(1000);
    for (int i = 0; i < 1000; ++i) {
        // Frame 699 plays the last byte, 999, and frame 700 wraps to byte 0.
        ASSERT_EQ(out[2 * i], heard(bytes[(300 + i) % 1000])) << "frame " << i;
    }
}

TEST_F(SoundTest, OtherModesDoNothing) {
    const std::vector<uint8_t> bytes = ramp(1000);
    fill8(2, bytes);
    // The two modes are tried on a stopped buffer first and on a looping one below, since doing
    // nothing means something different in each state.
    playSound(2, 2);
    playSound(2, -2);
    EXPECT_EQ(render(10), std::vector<int16_t>(20, 0)) << "a stopped buffer stays silent";
    playSound(2, SOUND_LOOP);
    render(100);
    playSound(2, 2);
    playSound(2, -2);
    const std::vector<int16_t> out = render(10);
    // After 100 frames the next byte is bytes[100] = 101. A rewind would give 1 and a stop 0.
    EXPECT_EQ(out[0], heard(bytes[100])) << "a playing buffer neither stops nor rewinds";
    EXPECT_TRUE(restartedSounds().empty());
}

TEST_F(SoundTest, EmptyAndOutOfRangeSlotsAreSilentTargets) {
    // 6, 478 and 511 are slots that hold no buffer; -1, 512 and 100000 lie outside the table.
    for (int32_t slot : {-1, 6, 478, 511, 512, 100000}) {
        playSound(slot, SOUND_RESTART);
        playSound(slot, SOUND_LOOP);
        setSoundVolume(slot, 200);
        setSoundPan(slot, 100);
        setSoundFrequency(slot, 2000);
        releaseSoundSlot(slot);
        // Even a write of no bytes reports failure when there is no buffer to take it.
        EXPECT_FALSE(writeSoundBuffer(slot, nullptr, 0));
    }
    EXPECT_FALSE(createSoundBuffer(-1, monoFormat8(RATE), 100));
    EXPECT_FALSE(createSoundBuffer(SOUND_SLOT_COUNT, monoFormat8(RATE), 100));
    EXPECT_EQ(render(100), std::vector<int16_t>(200, 0));
    // Restarts are listed as asked, for the trace; out of range is not a slot.
    EXPECT_EQ(restartedSounds(), (std::vector<int32_t>{6, 478, 511}));
}

TEST_F(SoundTest, TwoSlotsAreIndependentAndMixedTogether) {
    const std::vector<uint8_t> bytes = ramp(1000);
    fill8(3, bytes);
    fill8(4, bytes);
    // -6 dB each, so that the sum stays within full scale.
    setSoundVolume(3, 225);
    setSoundVolume(4, 225);
    // Level 225 is 75 steps of 0.08 dB below 300. The gain is about 0.501, so two peaks of 32512
    // add up to about 32590, just under 32767.
    const double gain = std::pow(10.0, -6.0 / 20);
    playSound(3, SOUND_RESTART);
    playSound(4, SOUND_RESTART);
    render(200);
    playSound(3, SOUND_RESTART);  // cuts slot 3 only
    std::vector<int16_t> out = render(100);
    for (int i = 0; i < 100; ++i) {
        // Slot 3 is back at its first byte while slot 4 has gone on to byte 200. The tolerance of
        // 1 allows for rounding in the mix.
        ASSERT_NEAR(out[2 * i], (heard(bytes[i]) + heard(bytes[200 + i])) * gain, 1.0)
            << "frame " << i;
    }
    setSoundVolume(4, 0);
    releaseSoundSlot(3);
    out = render(1);
    // Slot 4 has now played 300 frames. Level 0 is 24 dB down and not mute, so bytes[300] is still
    // heard, at about -1308, and slot 3 adds nothing once released.
    EXPECT_NEAR(out[0], heard(bytes[300]) * std::pow(10.0, -24.0 / 20), 1.0);
}

TEST_F(SoundTest, FrequencyResamplesToTheOutputRate) {
    // 441 bytes at 22050 samples/s last 20 ms: 882 output frames.
    fill8(7, std::vector<uint8_t>(441, 200));
    auto soundingFrames = [] {
        playSound(7, SOUND_RESTART);
        // 3000 frames leave room after the longest expected sound, so one that played on too long
        // would be counted.
        const std::vector<int16_t> out = render(3000);
        int count = 0;
        for (size_t i = 0; i < out.size(); i += 2) {
            count += out[i] != 0;
        }
        return count;
    };
    // These values fit a rate of (value + 10) * 10: 2195 gives 22050, 4400 gives 44100 and -1
    // gives 90.
    setSoundFrequency(7, 2195);  // 22050
    EXPECT_EQ(soundingFrames(), 882);
    setSoundFrequency(7, 4400);  // 44100
    EXPECT_EQ(soundingFrames(), 441);
    setSoundFrequency(7, -1);  // 90 samples/s: below the device's range, refused
    // The refused call leaves the 44100 set before it, hence the same 441 frames.
    EXPECT_EQ(soundingFrames(), 441);
}

TEST_F(SoundTest, AReleasedSlotIsEmptyAndMayBeFilledAgain) {
    fill8(6, ramp(100));
    EXPECT_FALSE(createSoundBuffer(6, monoFormat8(RATE), 100)) << "the slot is taken";
    playSound(6, SOUND_LOOP);
    // Released while still looping, so the mixer has to drop the buffer as well as the table
    // entry.
    releaseSoundSlot(6);
    EXPECT_EQ(soundBuffers[6], nullptr);
    EXPECT_EQ(render(10), std::vector<int16_t>(20, 0));
    // 255 differs from the ramp's first byte, 1, so sound left over from the old buffer would
    // show.
    fill8(6, std::vector<uint8_t>(100, 255));
    playSound(6, SOUND_RESTART);
    EXPECT_EQ(render(1)[0], heard(255));
}

TEST_F(SoundTest, WithoutTheDeviceNoBufferCanBeMade) {
    fill8(400, ramp(100));
    fill8(0, ramp(100));
    releaseSound();
    EXPECT_EQ(soundBuffers[400], nullptr) << "buffers end with the device";
    EXPECT_EQ(soundBuffers[0], nullptr);
    EXPECT_FALSE(createSoundBuffer(0, monoFormat8(RATE), 100));
    // Nothing is compared here: the call only has to return with no device open.
    playSound(0, SOUND_RESTART);
    ASSERT_TRUE(initSound(nullptr));
    // Slot 0 was filled before the release, so this also shows that reopening starts with the slot
    // free.
    EXPECT_TRUE(createSoundBuffer(0, monoFormat8(RATE), 100));
}

}  // namespace
