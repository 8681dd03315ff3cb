// Sound in headless runs: the game's start-up loads the effects (and says
// which ones it could not), and --audio captures what the mixer made in
// virtual time, heard exactly from the frame whose trace lists a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "app/trace.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "sound/samples.h"
#include "sound/sound.h"
#include "support/fixture.h"
#include "support/wave.h"

namespace {

constexpr int RATE = 44100;

std::vector<uint8_t> effectSamples() {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 4000; ++i) {
        bytes.push_back(uint8_t(i % 40 < 20 ? 60 : 200));
    }
    return bytes;
}

TEST(SoundRunTest, StartUpLoadsTheEffectsAndNamesEachOneThatFails) {
    TempDir data;
    TempDir out;
    for (const char* name : EFFECT_FILES) {
        data.write(name, makeWave58(monoFormat8(22050), effectSamples()));
    }
    data.write("Crash.wav", std::string("not a wave file at all, but long enough to be read"));
    std::remove(data.file("Houtyo.wav").c_str());
    data.write("data.txt", "tx0<!");  // without the message text the game closes at start-up

    const GameRun run = runHeadless(data, "", {"--frames", "30", "--audio", out.file("a.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(linesMentioning(run.standardError, "Crash.wav: not a RIFF file"), 1)
        << run.standardError;
    EXPECT_EQ(linesMentioning(run.standardError, "Houtyo.wav: sound not found"), 1)
        << run.standardError;
    EXPECT_EQ(linesMentioning(run.standardError, ".wav"), 2) << run.standardError;
    EXPECT_EQ(linesMentioning(run.standardError, "drum sample"), 0) << run.standardError;

    // The title's first two pieces (frames 2 and 17) ask for effect 2,
    // whose file is missing: the trace lists the requests, nothing is heard.
    ASSERT_EQ(run.frames.size(), 30u);
    for (const Json& frame : run.frames) {
        EXPECT_EQ(frame["sounds"].kind, Json::Array);
        const int64_t number = frame["frame"].asInt();
        const std::vector<int64_t> expected =
            number == 2 || number == 17 ? std::vector<int64_t>{2} : std::vector<int64_t>{};
        EXPECT_EQ(frame["sounds"].asInts(), expected) << "frame " << number;
    }
    // Half a second of stereo at the mixer's rate, all silent.
    int rate = 0;
    std::vector<int16_t> samples;
    ASSERT_TRUE(readStereoWav(out.file("a.wav"), rate, samples));
    EXPECT_EQ(rate, RATE);
    EXPECT_EQ(samples.size(), size_t(2 * RATE / 2));
    EXPECT_EQ(std::count(samples.begin(), samples.end(), 0), std::ptrdiff_t(samples.size()));
}

// The frames of the main loop as the shell runs them, with an effect
// restarted during frame 12 (no scene of the story plays one yet).
TEST(SoundRunTest, TheCaptureSoundsFromTheFrameWhoseTraceListsTheRestart) {
    TempDir data;
    TempDir out;
    data.write("punch3.wav", makeWave58(monoFormat8(22050), effectSamples()));
    setDataDirectory(data.path());
    HeadlessOptions options;
    options.audioFile = out.file("a.wav");
    ASSERT_TRUE(platformSelectHeadless(options));
    ASSERT_TRUE(openTrace(out.file("trace.jsonl")));
    ASSERT_TRUE(initSound(nullptr));
    ASSERT_TRUE(loadWaveFile("punch3.wav", 7));
    for (int64_t frame = 1; frame <= 30; ++frame) {
        if (frame == 12) {
            playSound(7, SOUND_RESTART);
        }
        writeTraceFrame(frame);
        platformEndFrame(frame);
    }
    closeTrace();
    platformShutdown();

    std::ifstream traceFile(out.file("trace.jsonl"));
    std::string line;
    int64_t restartFrame = 0;
    while (std::getline(traceFile, line)) {
        const Json frame = parseJson(line);
        if (!frame["sounds"].items.empty()) {
            EXPECT_EQ(restartFrame, 0) << "one frame restarts";
            EXPECT_EQ(frame["sounds"].asInts(), std::vector<int64_t>{7});
            restartFrame = frame["frame"].asInt();
        }
    }
    ASSERT_EQ(restartFrame, 12);

    int rate = 0;
    std::vector<int16_t> samples;
    ASSERT_TRUE(readStereoWav(out.file("a.wav"), rate, samples));
    ASSERT_EQ(samples.size(), size_t(2 * RATE / 2));
    // Frame 12 covers the virtual time from the end of frame 11 on.
    const size_t frameStart = size_t(11 * 1000 / 60) * RATE / 1000;
    size_t firstSound = 0;
    while (firstSound < samples.size() / 2 && samples[2 * firstSound] == 0) {
        ++firstSound;
    }
    EXPECT_EQ(firstSound, frameStart);
    // 4000 samples at 22050/s play for 8000 output frames, then silence.
    size_t sounding = 0;
    for (size_t i = 0; i < samples.size() / 2; ++i) {
        sounding += samples[2 * i] != 0 && samples[2 * i + 1] != 0;
    }
    EXPECT_EQ(sounding, 8000u);
}

}  // namespace
