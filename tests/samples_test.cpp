// The wave reader (effect files and the drum images in the executable) and
// the drum kit's slots, checked by playing the slots and rendering them.
#include "sound/samples.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "sound/resources.h"
#include "sound/sound.h"
#include "support/fixture.h"
#include "support/wave.h"

namespace {

// Files written at this rate play one sample per output frame, so the rendered output can be
// compared with the file's bytes one to one.
constexpr int RATE = 44100;

// The sound system and the data directory are global state, so each test sets them up anew and
// releases the sound afterwards. Tests write their wave files into dir, load them into a slot by
// name, and listen through mixerRender.
class SamplesTest : public testing::Test {
protected:
    // The headless platform is selected before the sound starts. The data directory is pointed at
    // the test's own dir so that loadWaveFile finds the files written there.
    void SetUp() override {
        ASSERT_TRUE(platformSelectHeadless(HeadlessOptions{}));
        ASSERT_TRUE(initSound(nullptr));
        setDataDirectory(dir.path());
    }
    void TearDown() override { releaseSound(); }

    // What the slot's 8-bit mono buffer plays, one output frame per byte
    // (rate forced to the output rate), as bytes again; frames past its end
    // come back as 128.
    static std::vector<uint8_t> played8(int32_t slot, int frames) {
        // The setting counts in steps of 10 above 100: (44100 - 100) / 10 = 4400, and 4400 * 10 +
        // 100 is 44100 again. Forcing it lets a 22050 Hz drum also come out at one byte per frame.
        setSoundFrequency(slot, (RATE - 100) / 10);
        playSound(slot, SOUND_RESTART);
        // The mixer writes interleaved stereo, two values per frame.
        std::vector<int16_t> out(size_t(2 * frames));
        mixerRender(out.data(), frames);
        // Stopped so that a slot played here is not mixed into the next render of the same test.
        playSound(slot, SOUND_STOP);
        std::vector<uint8_t> bytes;
        for (int i = 0; i < frames; ++i) {
            // Reads the left channel and undoes the widening of 8-bit samples: byte 129 sounds as
            // 256 and comes back as 256 / 256 + 128 = 129, byte 0 sounds as -32768 and comes back
            // as 0, and silence comes back as 128.
            bytes.push_back(uint8_t(out[size_t(2 * i)] / 256 + 128));
        }
        return bytes;
    }

    // Runs load with standard error captured; returns what was written.
    template <typename Load>
    static std::string errorsOf(Load load) {
        // Google Test allows one capture of standard error at a time, so calls to errorsOf must
        // not be nested.
        testing::internal::CaptureStderr();
        load();
        return testing::internal::GetCapturedStderr();
    }

    TempDir dir;
};

// Bytes that never sound silent (128), so the end of a buffer shows.
std::vector<uint8_t> pattern(size_t count) {
    // i * 7 % 127 runs from 0 to 126, so the bytes lie between 129 and 255: 129, 136, 143 and so
    // on. Neighbours differ, which makes a buffer that starts a byte early or late fail the
    // comparison.
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i) {
        bytes.push_back(uint8_t(129 + i * 7 % 127));
    }
    return bytes;
}

// Takes its bytes by value, so the caller's samples stay as they are for later comparisons.
std::vector<uint8_t> withSilence(std::vector<uint8_t> bytes, size_t count) {
    bytes.insert(bytes.end(), count, 128);
    return bytes;
}

TEST_F(SamplesTest, TheFiftyEightByteLayoutGivesABufferOfExactlyItsDataSize) {
    const std::vector<uint8_t> samples = pattern(3234);
    dir.write("Crash.wav", makeWave58(monoFormat8(RATE), samples));
    std::string errors = errorsOf([&] { EXPECT_TRUE(loadWaveFile("Crash.wav", 1)); });
    EXPECT_EQ(errors, "");
    // 3234 samples and 66 frames of silence make the 3300 frames rendered; a buffer one byte too
    // long or too short would show at the seam.
    EXPECT_EQ(played8(1, 3300), withSilence(samples, 66));

    // The format is the file's own: 16-bit stereo at 22050 samples/s.
    std::vector<uint8_t> stereo;
    // Two stereo frames, left 1000 and right -2000. At 22050 samples/s each lasts two output
    // frames, so the 5 frames rendered below are four of sound and one of silence.
    for (int16_t v : {1000, -2000, 1000, -2000}) {
        appendLe16(stereo, uint16_t(v));
    }
    dir.write("han.WAV", makeWave58(pcmFormat(2, 16, 22050), stereo));
    ASSERT_TRUE(loadWaveFile("Han.wav", 3)) << "names match without regard to case";
    // Played without played8, which would force the rate and hide whether the file's own one is
    // used.
    playSound(3, SOUND_RESTART);
    std::vector<int16_t> out(10);
    mixerRender(out.data(), 5);
    EXPECT_EQ(out,
              (std::vector<int16_t>{1000, -2000, 1000, -2000, 1000, -2000, 1000, -2000, 0, 0}));
}

TEST_F(SamplesTest, AFortyFourByteLayoutIsReadAtTheFixedOffsetsAnyway) {
    // Bytes 10-13 of its samples sit at offset 54 and are taken as the data
    // size (16); the buffer is the 16 bytes from offset 58.
    std::vector<uint8_t> samples = pattern(200);
    // The number 16 as a little-endian 32-bit value, the way the data size is stored.
    const uint8_t size16[] = {16, 0, 0, 0};
    std::memcpy(samples.data() + 10, size16, 4);
    dir.write("mag.wav", makeWave44(monoFormat8(RATE), samples));
    ASSERT_TRUE(loadWaveFile("mag.wav", 4));
    // The samples begin at offset 44 in this layout, so file offset 58 is sample 14, and 16 bytes
    // from there end before sample 30.
    const std::vector<uint8_t> expected(samples.begin() + 14, samples.begin() + 30);
    EXPECT_EQ(played8(4, 20), withSilence(expected, 4));
}

TEST_F(SamplesTest, ADataSizePastTheEndTakesTheBytesThatExist) {
    const std::vector<uint8_t> samples = pattern(1000);
    // The last argument is the data size the header claims: 5000, though 1000 bytes follow. The
    // load still succeeds, with one line of warning, and the slot holds the 1000.
    dir.write("End.wav", makeWave58(monoFormat8(RATE), samples, 5000));
    const std::string errors = errorsOf([&] { EXPECT_TRUE(loadWaveFile("End.wav", 0)); });
    EXPECT_NE(errors.find("End.wav"), std::string::npos) << errors;
    EXPECT_NE(errors.find("past the end"), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(played8(0, 1010), withSilence(samples, 10));

    // The image is the RIFF size + 8 bytes: what lies after it is not read.
    std::vector<uint8_t> file = makeWave58(monoFormat8(RATE), samples);
    // 50 is the 58-byte header less the 8 bytes that a RIFF size does not count. The image is thus
    // 358 bytes, 300 of them samples, while the data size still says 1000.
    writeLe32(file.data() + 4, 50 + 300);
    dir.write("hako3.wav", file);
    EXPECT_EQ(errorsOf([&] { EXPECT_TRUE(loadWaveFile("hako3.wav", 6)); }),
              "tovaly: " + dir.file("hako3.wav") +
                  ": data size 1000 runs past the 358 bytes that the RIFF size at "
                  "byte 4 gives (the file has 1058); the 300 bytes there are used\n");
    EXPECT_EQ(played8(6, 310),
              withSilence(std::vector<uint8_t>(samples.begin(), samples.begin() + 300), 10));
}

// Each case loads into slot 5, which must be empty after it, and must give exactly one line on
// standard error.
TEST_F(SamplesTest, FilesThatCannotBePlayedLeaveTheSlotEmptyAndSaySo) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* problem;
    };
    std::vector<uint8_t> rifx = makeWave58(monoFormat8(RATE), pattern(100));
    rifx[3] = 'X';
    // Cut to 40 bytes, so the file begins as a RIFF file should but ends inside the 58-byte
    // header.
    std::vector<uint8_t> shortFile = makeWave58(monoFormat8(RATE), {});
    shortFile.resize(40);
    // Two channels of 16 bits need a block of 4 bytes; 3 contradicts the other fields.
    PcmFormat wrongAlign = pcmFormat(2, 16, 22050);
    wrongAlign.blockAlign = 3;
    // Format tag 1 is plain PCM. With 2 the rest of the format still looks playable, so the tag
    // alone has to cause the refusal.
    PcmFormat adpcm = monoFormat8(22050);
    adpcm.formatTag = 2;
    // Apart from the field under test the cases are well formed: three.wav has 99 bytes, a whole
    // number of 3-byte frames, so its channel count is what gets it refused.
    const Case cases[] = {
        {"rifx.wav", rifx, "not a RIFF file"},
        {"tiny.wav", {'R', 'I', 'F'}, "not a RIFF file"},
        {"short.wav", shortFile, "too short"},
        {"three.wav", makeWave58(pcmFormat(3, 8, 22050), pattern(99)), "not a playable sound"},
        {"bits.wav", makeWave58(pcmFormat(1, 4, 22050), pattern(100)), "not a playable sound"},
        {"rate.wav", makeWave58(monoFormat8(0), pattern(100)), "not a playable sound"},
        {"align.wav", makeWave58(wrongAlign, pattern(100)), "not a playable sound"},
        {"adpcm.wav", makeWave58(adpcm, pattern(100)), "not a playable sound"},
        {"empty.wav", makeWave58(monoFormat8(22050), {}), "not a playable sound"},
        {"missing.wav", {}, "not found"},
    };
    for (const Case& c : cases) {
        // A case without bytes is never written, which makes it the missing file.
        if (!c.bytes.empty()) {
            dir.write(c.name, c.bytes);
        }
        const std::string errors = errorsOf([&] { EXPECT_FALSE(loadWaveFile(c.name, 5)); });
        EXPECT_EQ(soundBuffers[5], nullptr) << c.name;
        // A file found is named by its path; one not found by its name.
        const std::string named = c.bytes.empty() ? c.name : dir.file(c.name);
        // rfind with position 0 matches at the start of the text only, so this checks that the
        // message begins with the name.
        EXPECT_EQ(errors.rfind("tovaly: " + named + ": ", 0), 0u) << errors;
        EXPECT_NE(errors.find(c.problem), std::string::npos) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
}

TEST_F(SamplesTest, WhatStandsWhereAnEffectFileShouldBeIsNamed) {
    std::filesystem::create_directory(dir.file("Crash.wav"));
    // Opening a FIFO that has no writer normally blocks the reader, so the loader has to recognise
    // it before waiting on it or this test would hang.
    ASSERT_EQ(mkfifo(dir.file("Han.wav").c_str(), 0600), 0);
    // The target comes first and the link second. gone.wav does not exist, so the link leads
    // nowhere.
    std::filesystem::create_symlink("gone.wav", dir.file("mag.wav"));
    // A relative target is looked up in the link's own directory, so this link points at itself.
    std::filesystem::create_symlink("End.wav", dir.file("End.wav"));
    const struct {
        const char* name;
        const char* problem;
    } cases[] = {
        {"Crash.wav", "is a directory"},
        {"Han.wav", "is not a regular file (a FIFO)"},
        {"mag.wav", "is a symbolic link that leads nowhere (to gone.wav)"},
        {"End.wav", "is a symbolic link in a loop"},
    };
    for (const auto& c : cases) {
        const std::string errors = errorsOf([&] { EXPECT_FALSE(loadWaveFile(c.name, 5)); });
        EXPECT_EQ(errors, "tovaly: " + dir.file(c.name) + ": " + c.problem + "\n");
    }
}

TEST_F(SamplesTest, ACommonLayoutOrAShortRiffSizeIsNamedForWhatItIs) {
    // The common layout's samples from 44: bytes 10-13 of them stand where
    // the data size belongs and say far more than the file holds.
    dir.write("mag.wav", makeWave44(monoFormat8(RATE), pattern(2000)));
    std::string errors = errorsOf([&] { EXPECT_TRUE(loadWaveFile("mag.wav", 4)); });
    EXPECT_EQ(errors.rfind("tovaly: " + dir.file("mag.wav") + ": ", 0), 0u) << errors;
    EXPECT_NE(errors.find("the common 44-byte wave layout"), std::string::npos) << errors;
    EXPECT_NE(errors.find("not the game's 58-byte one"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("runs past the end"), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;

    // A RIFF size of 4: the image is the first 12 bytes of the 2058.
    std::vector<uint8_t> file = makeWave58(monoFormat8(RATE), pattern(2000));
    // 4 + 8 gives the 12 bytes, fewer than the header needs, so unlike the 358-byte image in the
    // test above this load fails and the slot stays empty.
    writeLe32(file.data() + 4, 4);
    dir.write("punch3.wav", file);
    errors = errorsOf([&] { EXPECT_FALSE(loadWaveFile("punch3.wav", 7)); });
    EXPECT_EQ(errors, "tovaly: " + dir.file("punch3.wav") +
                          ": the RIFF size at byte 4 gives 12 bytes, but the file has 2058; "
                          "the game reads only those 12, too few for the 58-byte wave header\n");
    EXPECT_EQ(soundBuffers[7], nullptr);
}

TEST_F(SamplesTest, OneFileInTwoSlotsGivesTwoIndependentBuffers) {
    const std::vector<uint8_t> samples = pattern(500);
    dir.write("punch3.wav", makeWave58(monoFormat8(RATE), samples));
    ASSERT_TRUE(loadWaveFile("punch3.wav", 6));
    ASSERT_TRUE(loadWaveFile("punch3.wav", 7));
    playSound(6, SOUND_RESTART);
    playSound(7, SOUND_RESTART);
    std::vector<int16_t> out(2 * 100);
    mixerRender(out.data(), 100);
    // Slot 6 goes back to its start while slot 7 is 100 frames in. Slot 7 is then released while
    // sounding and played again when empty; neither may disturb slot 6.
    playSound(6, SOUND_RESTART);  // slot 7 plays on
    releaseSoundSlot(7);
    playSound(7, SOUND_RESTART);
    // Sound left over from slot 7 would be mixed in and change these bytes, and 500 samples plus
    // 10 frames of silence show that slot 6 kept its full length.
    EXPECT_EQ(played8(6, 510), withSilence(samples, 10)) << "slot 6 keeps its own sound";
}

TEST_F(SamplesTest, TheDrumImagesAreInTheExecutableInTheFixedLayout) {
    struct Drum {
        const char* name;
        uint32_t bytes;
    };
    const Drum drums[] = {{"BASS1", 2016}, {"BASS2", 1897}, {"SNARE1", 3234},
                          {"HAT1", 15076}, {"HAT2", 738},   {"SYMBAL1", 15567}};
    ASSERT_EQ(WAVE_RESOURCE_COUNT, 6);
    for (const Drum& drum : drums) {
        const WaveResource* r = findWaveResource(drum.name);
        ASSERT_NE(r, nullptr) << drum.name;
        // The exact size, header included, rules out trailing bytes after the samples.
        ASSERT_EQ(r->size, WAVE_DATA_OFFSET + drum.bytes) << drum.name;
        const std::vector<uint8_t> image(r->bytes, r->bytes + r->size);
        // A silent wave of the same length serves as the model: only its header is compared, so
        // its sample bytes do not matter, but their count does because the header's size fields
        // depend on it.
        const std::vector<uint8_t> layout =
            makeWave58(monoFormat8(22050), std::vector<uint8_t>(drum.bytes, 128));
        EXPECT_TRUE(std::equal(layout.begin(), layout.begin() + WAVE_DATA_OFFSET, image.begin()))
            << drum.name << ": RIFF header, mono 22050 Hz 8-bit format, fact and data chunks";
        // A drum is heard, and ends at silence rather than with a click.
        const auto [low, high] = std::minmax_element(image.begin() + 58, image.end());
        // The samples must span more than 150 of the 255 steps an 8-bit sample has, so a silent or
        // very faint image fails.
        EXPECT_GT(*high - *low, 150) << drum.name;
        EXPECT_NEAR(image.back(), 128, 1) << drum.name;
    }
    // Both spellings must lead to the very same entry, since the pointers are compared.
    EXPECT_EQ(findWaveResource("hat2"), findWaveResource("HAT2"));
    EXPECT_EQ(findWaveResource("TOM1"), nullptr);
    EXPECT_FALSE(loadWaveResource("TOM1", 496));
    EXPECT_EQ(soundBuffers[496], nullptr);
}

TEST_F(SamplesTest, TheDrumKitFillsItsSlotsLeavingFourSeventyEightAndNineEmpty) {
    loadDrumSamples();
    // Indexed by distance from DRUM_SLOT_BASE. Entries 0 to 13 are in pairs, with the pair 6 and 7
    // left empty; the loop below fills 14 to 23 with HAT2.
    const char* expected[24] = {"BASS1", "BASS1", "BASS2", "BASS2", "SNARE1", "SNARE1",  nullptr,
                                nullptr, "HAT1",  "HAT1",  "HAT2",  "HAT2",   "SYMBAL1", "SYMBAL1"};
    for (int k = 14; k < 24; ++k) {
        expected[k] = "HAT2";
    }
    for (int k = 0; k < 24; ++k) {
        const int32_t slot = DRUM_SLOT_BASE + k;
        if (expected[k] == nullptr) {
            EXPECT_EQ(soundBuffers[slot], nullptr) << slot;
            continue;
        }
        const WaveResource* r = findWaveResource(expected[k]);
        ASSERT_NE(soundBuffers[slot], nullptr) << slot;
        const std::vector<uint8_t> samples(r->bytes + WAVE_DATA_OFFSET, r->bytes + r->size);
        // Compares the whole drum byte for byte. played8 also leaves the slot at the forced rate,
        // so the first two slots run at the same speed in the check below.
        EXPECT_EQ(played8(slot, int(samples.size())), samples) << slot << " " << expected[k];
    }
    // Each slot holds its own copy: both of a pair sound at once.
    setSoundVolume(DRUM_SLOT_BASE + 0, 200);
    setSoundVolume(DRUM_SLOT_BASE + 1, 200);
    playSound(DRUM_SLOT_BASE + 0, SOUND_RESTART);
    playSound(DRUM_SLOT_BASE + 1, SOUND_RESTART);
    std::vector<int16_t> both(2 * 100);
    mixerRender(both.data(), 100);
    playSound(DRUM_SLOT_BASE + 1, SOUND_STOP);
    // Restarted so that this render covers the same first 100 frames of the drum as the one with
    // both slots.
    playSound(DRUM_SLOT_BASE + 0, SOUND_RESTART);
    std::vector<int16_t> one(2 * 100);
    mixerRender(one.data(), 100);
    for (int i = 0; i < 100; ++i) {
        // The left channel of both slots together must be twice that of one. The tolerance of 1
        // leaves room for rounding.
        ASSERT_NEAR(both[size_t(2 * i)], 2 * one[size_t(2 * i)], 1) << i;
    }
}

}  // namespace
