// Captures written to files: a screenshot that cannot be written (the
// device full part-way) fails with a reason and leaves nothing behind in
// memory (the sanitizer build's leak check runs this too); sound streamed to
// a WAV (a file or a pipe) in pieces, up to the most a WAV holds.
#include "platform/capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "display/surfaces.h"
#include "platform/bytes.h"
#include "platform/wave_image.h"
#include "support/fixture.h"

namespace {

TEST(Capture, AScreenshotThatCannotBeWrittenFailsWithAReason) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this system";
    }
    std::vector<uint8_t> pixels(640 * 480);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = uint8_t(i * 7 + i / 640);  // little to compress
    }
    ColourTable palette{};
    for (int i = 0; i < 256; ++i) {
        palette[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
    }
    std::string error;
    EXPECT_FALSE(writeFramePng("/dev/full", pixels.data(), 640, 480, palette.data(), error));
    EXPECT_FALSE(error.empty());
}

// The samples 0, 1, 2... as interleaved stereo frames, with negative ones.
std::vector<int16_t> rampFrames(size_t frames) {
    std::vector<int16_t> samples(frames * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = int16_t(i * 977 - 30000);
    }
    return samples;
}

// The 44-byte WAV image of the samples, as a whole capture would make it.
std::string wavImage(const std::vector<int16_t>& samples, int rate) {
    PcmFormat stereo16;
    stereo16.formatTag = WAVE_FORMAT_PCM;
    stereo16.channels = 2;
    stereo16.samplesPerSec = uint32_t(rate);
    stereo16.avgBytesPerSec = uint32_t(rate) * 4;
    stereo16.blockAlign = 4;
    stereo16.bitsPerSample = 16;
    std::vector<uint8_t> bytes;
    for (int16_t s : samples) {
        appendLe16(bytes, uint16_t(s));
    }
    const std::vector<uint8_t> image = makeWave44(stereo16, bytes);
    return std::string(image.begin(), image.end());
}

TEST(Capture, SoundWrittenInPiecesIsOneWavOfItAll) {
    TempDir dir;
    const std::vector<int16_t> samples = rampFrames(5000);
    StereoWavWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(dir.file("s.wav"), 22050, error)) << error;
    // Pieces of 0, 1, 1023 and more frames than one buffer of the writer.
    size_t at = 0;
    for (size_t piece : {size_t(0), size_t(1), size_t(1023), size_t(3976)}) {
        writer.write(samples.data() + at * 2, piece);
        at += piece;
    }
    ASSERT_TRUE(writer.finish(error)) << error;
    EXPECT_EQ(readTextFile(dir.file("s.wav")), wavImage(samples, 22050));

    StereoWavWriter silent;
    ASSERT_TRUE(silent.open(dir.file("none.wav"), 44100, error)) << error;
    ASSERT_TRUE(silent.finish(error)) << error;
    EXPECT_EQ(readTextFile(dir.file("none.wav")), wavImage({}, 44100));
}

// A pipe cannot go back to the header: it gives the most a WAV holds, as
// streams do, and the sound follows as in a file.
TEST(Capture, SoundIntoAPipeStreamsWithTheLargestSizes) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::string received;
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) {
            received.append(buffer, size_t(got));
        }
    });
    const std::vector<int16_t> samples = rampFrames(5000);
    StereoWavWriter writer;
    std::string error;
    const bool opened = writer.open("/dev/fd/" + std::to_string(ends[1]), 44100, error);
    close(ends[1]);
    if (opened) {
        writer.write(samples.data(), 5000);
        EXPECT_TRUE(writer.finish(error)) << error;
    }
    reader.join();
    close(ends[0]);
    ASSERT_TRUE(opened) << error;
    std::string expected = wavImage(samples, 44100);
    writeLe32(reinterpret_cast<uint8_t*>(expected.data()) + 4, uint32_t(36 + WAV_MAX_DATA_BYTES));
    writeLe32(reinterpret_cast<uint8_t*>(expected.data()) + 40, uint32_t(WAV_MAX_DATA_BYTES));
    EXPECT_EQ(received, expected);
}

// Past the most a WAV holds (here a small limit, as writing 4 GiB would take
// too long for a test) the rest is dropped: the file is a whole WAV of what
// fit, and finish says why.
TEST(Capture, SoundLongerThanAWavHoldsEndsTheFileAndIsReported) {
    TempDir dir;
    const std::vector<int16_t> samples = rampFrames(300);
    StereoWavWriter writer(1001);  // 250 whole frames
    std::string error;
    ASSERT_TRUE(writer.open(dir.file("s.wav"), 100, error)) << error;
    writer.write(samples.data(), 200);
    writer.write(samples.data() + 400, 100);
    EXPECT_FALSE(writer.finish(error));
    EXPECT_NE(error.find("longer than a WAV file holds"), std::string::npos) << error;
    EXPECT_NE(error.find("ends after 2 s"), std::string::npos) << error;
    EXPECT_EQ(readTextFile(dir.file("s.wav")),
              wavImage(std::vector<int16_t>(samples.begin(), samples.begin() + 500), 100));
    // The RIFF size, 36 + the data, fits 32 bits; one more frame would not.
    EXPECT_LE(36 + WAV_MAX_DATA_BYTES, UINT32_MAX);
    EXPECT_GT(36 + WAV_MAX_DATA_BYTES + 4, UINT32_MAX);
    EXPECT_EQ(WAV_MAX_DATA_BYTES % 4, 0u);
}

TEST(Capture, SoundThatCannotBeWrittenFailsWithAReason) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this system";
    }
    const std::vector<int16_t> samples = rampFrames(44100);
    StereoWavWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open("/dev/full", 44100, error)) << error;
    writer.write(samples.data(), 44100);
    EXPECT_FALSE(writer.finish(error));
    EXPECT_NE(error.find("No space left"), std::string::npos) << error;

    StereoWavWriter nowhere;
    EXPECT_FALSE(nowhere.open("/no/such/dir/s.wav", 44100, error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

}  // namespace
