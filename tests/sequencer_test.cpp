// The step player against the headless back end's virtual clock (1/60 s a
// frame): which step each tick plays, when, what it restarts and pans, and
// the playback commands.
#include "music/sequencer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/shell.h"
#include "music/song.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "sound/samples.h"
#include "sound/sound.h"
#include "support/fixture.h"
#include "support/wave.h"

namespace {

// A song whose step s restarts voice s % 24 of channel 0 and drum slot
// (s + 1) % 24.
void setSong(int32_t songLength, int32_t trackLength, int32_t loopStep, uint32_t interval) {
    songHeader = SongHeader{};
    songHeader.stepInterval = interval;
    songHeader.songLength = songLength;
    songHeader.trackLength = trackLength;
    songHeader.loopStep = loopStep;
    tracks = {};
    for (auto& track : tracks) {
        track.assign(size_t(trackLength), 0);
    }
    for (int32_t s = 0; s < trackLength; ++s) {
        tracks[0][size_t(s)] = uint32_t(1) << (s % 24);
        tracks[3][size_t(s)] = uint32_t(1) << ((s + 1) % 24);
    }
}

struct Tick {
    int64_t frame;
    int32_t step;  // the step played, or -2 when none was
    std::vector<int32_t> restarted;
};

class SequencerTest : public testing::Test {
protected:
    void SetUp() override { startClock(0); }

    // A virtual clock at start when frame 1 runs.
    void startClock(uint32_t start) {
        HeadlessOptions options;
        options.clockStart = start;
        ASSERT_TRUE(platformSelectHeadless(options));
        frame = 0;
        platformEndFrame(0);
        musicPlaying = false;
        currentStep = -1;
        clearRestartedSounds();
    }

    // Runs frames as the main loop does: the tick, then the end of the frame.
    std::vector<Tick> run(int frames) {
        std::vector<Tick> ticks;
        for (int i = 0; i < frames; ++i) {
            ++frame;
            const int32_t before = currentStep;
            const uint32_t beforeTime = lastStepTime;
            sequencerTick();
            const bool stepped = currentStep != before || lastStepTime != beforeTime;
            ticks.push_back({frame, stepped ? currentStep : -2, restartedSounds()});
            clearRestartedSounds();
            platformEndFrame(frame);
        }
        return ticks;
    }
    // The steps played over that many frames, in order.
    std::vector<int32_t> steps(int frames) {
        std::vector<int32_t> out;
        for (const Tick& t : run(frames)) {
            if (t.step != -2) {
                out.push_back(t.step);
            }
        }
        return out;
    }
    std::vector<int64_t> stepFrames(int frames) {
        std::vector<int64_t> out;
        for (const Tick& t : run(frames)) {
            if (t.step != -2) {
                out.push_back(t.frame);
            }
        }
        return out;
    }

    int64_t frame = 0;
};

std::vector<int32_t> range(int32_t from, int32_t to) {
    std::vector<int32_t> out;
    for (int32_t s = from; s <= to; ++s) {
        out.push_back(s);
    }
    return out;
}
std::vector<int32_t> operator+(std::vector<int32_t> a, const std::vector<int32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(SequencerTest, SongsWrapToTheirLoopStep) {
    struct Case {
        const char* what;
        int32_t songLength, trackLength, loopStep;
        std::vector<int32_t> expected;  // the first steps played
    };
    const Case cases[] = {
        {"16 of 32, loop 4", 16, 32, 4, range(0, 15) + range(4, 15) + range(4, 15)},
        {"40 of 32 wraps after 31", 40, 32, 0, range(0, 31) + range(0, 31)},
        {"length 0", 0, 8, 3, std::vector<int32_t>(20, 3)},
        {"length -5", -5, 8, 2, std::vector<int32_t>(20, 2)},
        {"loop past the length", 6, 8, 7, range(0, 5) + std::vector<int32_t>(10, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startClock(0);
        setSong(c.songLength, c.trackLength, c.loopStep, 10);  // a step every frame
        musicCommand(MUSIC_PLAY);
        const std::vector<Tick> ticks = run(int(c.expected.size()) + 1);
        std::vector<int32_t> played;
        for (const Tick& t : ticks) {
            if (t.step == -2) {
                EXPECT_TRUE(t.restarted.empty());
                continue;
            }
            played.push_back(t.step);
            // Channel 0 before the drums, each its step's word.
            EXPECT_EQ(t.restarted,
                      (std::vector<int32_t>{400 + t.step % 24, 472 + (t.step + 1) % 24}));
        }
        EXPECT_EQ(played, c.expected);
    }
}

TEST_F(SequencerTest, AStepComesOnTheFirstFrameMoreThanAnIntervalAfterTheLast) {
    setSong(100, 100, 0, 100);
    musicCommand(MUSIC_PLAY);  // at 0 ms
    // Frame f runs at floor((f - 1) * 1000 / 60) ms: frame 7 at exactly 100 ms
    // is too early; the step at 116 ms makes the next one due after 216 ms.
    EXPECT_EQ(stepFrames(60), (std::vector<int64_t>{8, 15, 22, 29, 36, 43, 50, 57}));
}

TEST_F(SequencerTest, StepsKeepTheirRhythmWhenTheClockWraps) {
    setSong(100, 100, 0, 100);
    musicCommand(MUSIC_PLAY);
    const std::vector<int64_t> fromZero = stepFrames(300);
    for (uint32_t start : {0xFFFFFFFFu - 1000, 0xFFFFFFFFu - 60, 0xFFFFFFFFu}) {
        SCOPED_TRACE(start);
        startClock(start);
        setSong(100, 100, 0, 100);
        musicCommand(MUSIC_PLAY);
        EXPECT_EQ(stepFrames(300), fromZero);
    }
}

TEST_F(SequencerTest, StopAndPlayGoOnWhereTheSongStood) {
    setSong(32, 32, 0, 100);
    musicCommand(MUSIC_PLAY);
    EXPECT_EQ(steps(36), range(0, 4));
    musicCommand(MUSIC_STOP);
    EXPECT_TRUE(steps(200).empty());
    EXPECT_EQ(currentStep, 4);
    musicCommand(MUSIC_PLAY);
    // One interval after the play, the step after the last one played.
    const std::vector<Tick> ticks = run(8);
    EXPECT_EQ(ticks[6].step, -2);
    EXPECT_EQ(ticks[7].step, 5);
    musicCommand(MUSIC_REWIND);
    EXPECT_EQ(steps(8), (std::vector<int32_t>{0}));
}

TEST_F(SequencerTest, OneStepAfterALongPause) {
    setSong(32, 32, 0, 100);
    musicCommand(MUSIC_PLAY);
    EXPECT_EQ(steps(15), range(0, 1));
    // The main loop stops ticking while the game is inactive; the clock goes on.
    frame += 60 * 60 * 10;
    platformEndFrame(frame);
    const std::vector<Tick> ticks = run(8);
    EXPECT_EQ(ticks[0].step, 2);
    for (size_t i = 1; i < 7; ++i) {
        EXPECT_EQ(ticks[i].step, -2) << i;
    }
    EXPECT_EQ(ticks[7].step, 3);
}

TEST_F(SequencerTest, PanChangesComeBeforeTheStepsNotes) {
    ASSERT_TRUE(initSound(nullptr));
    const PcmFormat format = monoFormat8(44100);
    const std::vector<uint8_t> constant(64, 200);
    for (int32_t slot = 400; slot < 496; ++slot) {
        ASSERT_TRUE(createSoundBuffer(slot, format, 64));
        ASSERT_TRUE(writeSoundBuffer(slot, constant.data(), 64));
    }
    // Left and right of a slot as it sounds now.
    auto balance = [](int32_t slot) {
        playSound(slot, SOUND_LOOP);
        int16_t out[2 * 8];
        mixerRender(out, 8);
        playSound(slot, SOUND_STOP);
        return std::pair<double, double>(out[8], out[9]);
    };
    const double full = 72 * 256;
    setSong(8, 8, 0, 10);
    tracks[0] = {0x01000001, 0x04000000, 0x09000000, 0x07000000, 0, 0, 0, 0};
    tracks[3] = {0, 0, 0, 0x07000000, 0, 0, 0, 0};
    musicCommand(MUSIC_PLAY);

    auto next = [&]() {
        std::vector<Tick> ticks;
        while (ticks.empty() || ticks.back().step == -2) {
            ticks = run(1);
        }
        return ticks.back();
    };
    // Pan byte 1: position 96, the right side 16 dB down; then the note.
    Tick t = next();
    EXPECT_EQ(t.restarted, (std::vector<int32_t>{400}));
    for (int32_t slot : {400, 411, 423}) {
        EXPECT_NEAR(balance(slot).first, full, 1);
        EXPECT_NEAR(balance(slot).second, full * std::pow(10.0, -1600 / 2000.0), 1);
    }
    EXPECT_NEAR(balance(424).second, full, 1);  // channel 1 keeps its pan
    // Pan byte 4 alone recentres and plays nothing.
    t = next();
    EXPECT_TRUE(t.restarted.empty());
    EXPECT_NEAR(balance(417).second, full, 1);
    // A pan byte past 7 changes nothing.
    setSoundPan(400, 180);
    t = next();
    EXPECT_NEAR(balance(400).second, full * std::pow(10.0, -760 / 2000.0), 1);
    EXPECT_NEAR(balance(401).second, full, 1);
    // Pan byte 7 on channel 0 and on the drum track: position 420.
    t = next();
    for (int32_t slot : {400, 423, 472, 495}) {
        EXPECT_NEAR(balance(slot).first, full * std::pow(10.0, -1640 / 2000.0), 1) << slot;
        EXPECT_NEAR(balance(slot).second, full, 1) << slot;
    }
    releaseSound();
}

TEST_F(SequencerTest, PlaybackCommands) {
    ASSERT_TRUE(initSound(nullptr));
    TempDir dir;
    setDataDirectory(dir.path());
    // Nothing to play before a song is loaded.
    tracks = {};
    musicCommand(MUSIC_PLAY);
    EXPECT_FALSE(musicPlaying);

    setSong(4, 4, 0, 250);
    songHeader.tones[0].noteLength = 100;
    dir.write("a.pmd", encodeSong(songHeader, tracks));
    setSong(6, 6, 1, 125);
    songHeader.tones[0].noteLength = 200;
    dir.write("b.pmd", encodeSong(songHeader, tracks));

    musicCommand(MUSIC_LOAD, "a.pmd");
    EXPECT_FALSE(musicPlaying);  // loaded, not started
    EXPECT_EQ(songHeader.stepInterval, 250u);
    EXPECT_NE(soundBuffers[400], nullptr);
    musicCommand(MUSIC_PLAY);
    EXPECT_TRUE(musicPlaying);
    EXPECT_EQ(steps(50), range(0, 2));

    // A load while playing: the new song from its step 0, still playing.
    musicCommand(MUSIC_LOAD, "b.pmd");
    EXPECT_TRUE(musicPlaying);
    EXPECT_EQ(currentStep, -1);
    EXPECT_EQ(songHeader.stepInterval, 125u);
    // A song that cannot be opened keeps the current one, rewound.
    EXPECT_EQ(steps(20).front(), 0);
    testing::internal::CaptureStderr();
    musicCommand(MUSIC_LOAD, "missing.pmd");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("missing.pmd"), std::string::npos);
    EXPECT_EQ(currentStep, -1);
    EXPECT_EQ(songHeader.stepInterval, 125u);

    // Rebuild: fresh voices, rewound.
    steps(20);
    playSound(400, SOUND_RESTART);
    musicCommand(MUSIC_REBUILD);
    EXPECT_EQ(currentStep, -1);
    EXPECT_FALSE(mixerIsPlaying(soundBuffers[400]));

    // Other values do nothing.
    steps(20);
    const int32_t stood = currentStep;
    for (int command : {-1, 5, 100}) {
        musicCommand(command, "a.pmd");
        EXPECT_TRUE(musicPlaying);
        EXPECT_EQ(currentStep, stood);
        EXPECT_EQ(songHeader.stepInterval, 125u);
    }

    // Loading the drum kit at start-up stops the music, as the shell wires it.
    wireShell();
    loadDrumSamples();
    EXPECT_FALSE(musicPlaying);
    releaseSound();
}

}  // namespace
