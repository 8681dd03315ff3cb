// The whole game with its built-in content, title to "The End" and on,
// with screenshots of its moments checked for real pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "support/fixture.h"
#include "support/wave.h"

namespace {

struct Shot {
    size_t distinctColours = 0;
    double litShare = 0;  // pixels that are not black
};

Shot readShot(const std::string& path) {
    Shot shot;
    uint32_t width = 0;
    uint32_t height = 0;
    const std::vector<uint8_t> rgb = readPngRgb(path, width, height);
    if (rgb.empty()) {
        return shot;
    }
    std::set<uint32_t> colours;
    size_t lit = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const uint32_t c = uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
        colours.insert(c);
        lit += c != 0;
    }
    shot.distinctColours = colours.size();
    shot.litShare = double(lit) / double(rgb.size() / 3);
    return shot;
}

TEST(Playthrough, TheBuiltGamePlaysToTheEndAndEveryMomentShowsItsPicture) {
    // Space every four frames once the title has faded in.
    std::string keys;
    for (int f = 301; f < 4000; f += 4) {
        keys += std::to_string(f) + " SPACE\n" + std::to_string(f + 2) + "\n";
    }
    const int64_t frames = 5000;
    TempDir out;
    const std::vector<std::string> args = {"--frames", std::to_string(frames), "--time", "1000"};
    std::vector<std::string> withAudio = args;
    withAudio.push_back("--audio");
    withAudio.push_back(out.file("game.wav"));
    const GameRun run = runHeadless(TOVALY_BUILD_DATA_DIR, keys, withAudio);
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    ASSERT_EQ(run.frames.size(), size_t(frames));
    EXPECT_EQ(run.standardError, "");  // every file of the game is there and sound
    const Json& last = run.frames.back();
    EXPECT_EQ(last["chapter"].asInt(), 5);
    EXPECT_EQ(last["scenes"].asInts()[5], 2);
    EXPECT_EQ(last["music"]["playing"].asInt(), 1);

    // Each moment is a stretch of frames with one chapter and scene; the
    // screenshot is taken in its middle, where its picture is faded in (the
    // title fades in only at the end of its stretch).
    struct Moment {
        const char* what;
        int64_t chapter, sceneSlot, scene;
        double at = 0.5;
        int64_t first = 0, last = 0;
    } moments[] = {
        {"title", 0, 0, 1, 0.95},    {"prologue picture", 1, 1, 2}, {"school gate", 1, 1, 3},
        {"classroom", 1, 1, 4},      {"first menu", 1, 1, 5},       {"route", 2, 2, 0},
        {"ending picture", 5, 5, 1}, {"staff roll", 5, 5, 2},
    };
    for (const Json& frame : run.frames) {
        for (Moment& m : moments) {
            if (frame["chapter"].asInt() == m.chapter &&
                frame["scenes"].asInts()[size_t(m.sceneSlot)] == m.scene) {
                m.first = m.first == 0 ? frame["frame"].asInt() : m.first;
                m.last = frame["frame"].asInt();
            }
        }
    }
    // Each song is heard while it plays: the sound of its frames is far from
    // silence.
    int rate = 0;
    std::vector<int16_t> samples;
    ASSERT_TRUE(readStereoWav(out.file("game.wav"), rate, samples));
    struct Song {
        const char* name;
        int64_t firstChapter, lastChapter;
        double sumOfSquares = 0;
        size_t count = 0;
    } songs[] = {{"kura3.pmd", 0, 0}, {"koi.pmd", 2, 4}, {"end.pmd", 5, 5}};
    for (const Json& frame : run.frames) {
        const int64_t f = frame["frame"].asInt();
        if (frame["music"]["playing"].asInt() != 1) {
            continue;
        }
        for (Song& song : songs) {
            if (frame["chapter"].asInt() < song.firstChapter ||
                frame["chapter"].asInt() > song.lastChapter) {
                continue;
            }
            const size_t from = size_t((f - 1) * rate / 60) * 2;
            const size_t to = std::min(samples.size(), size_t(f * rate / 60) * 2);
            for (size_t i = from; i < to; ++i) {
                song.sumOfSquares += double(samples[i]) * samples[i];
                ++song.count;
            }
        }
    }
    for (const Song& song : songs) {
        ASSERT_GT(song.count, 0u) << song.name << " never played";
        const double rms = std::sqrt(song.sumOfSquares / double(song.count)) / 32768.0;
        EXPECT_GT(20 * std::log10(rms), -35.0) << song.name;
    }

    std::vector<std::string> shots = args;
    for (const Moment& m : moments) {
        ASSERT_GT(m.first, 0) << "the game never reached the " << m.what;
        shots.push_back("--screenshot");
        const int64_t frame = m.first + int64_t(double(m.last - m.first) * m.at);
        shots.push_back(std::to_string(frame) + ":" + out.file(std::string(m.what) + ".png"));
    }
    const GameRun again = runHeadless(TOVALY_BUILD_DATA_DIR, keys, shots);
    ASSERT_EQ(again.exitCode, 0);
    for (const Moment& m : moments) {
        const Shot shot = readShot(out.file(std::string(m.what) + ".png"));
        EXPECT_GT(shot.litShare, 0.5) << m.what;
        EXPECT_GE(shot.distinctColours, 40u) << m.what;
    }
}

}  // namespace
