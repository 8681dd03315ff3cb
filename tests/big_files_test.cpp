// Files that claim far more than the game can use are refused from their
// headers, before they cost the memory they claim: a sparse 4 GiB wave (in
// the game and in tovaly-check), and a bitmap of a few bytes of RLE that
// declares a picture of 16384x16129.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/bytes.h"
#include "platform/wave_image.h"
#include "support/fixture.h"

namespace {

namespace fs = std::filesystem;

// A wave in the game's layout whose sizes claim 4 GiB of samples, the file
// made that long without its bytes (sparse).
void writeHugeWave(const TempDir& dir, const std::string& name) {
    PcmFormat mono8;
    mono8.formatTag = WAVE_FORMAT_PCM;
    mono8.channels = 1;
    mono8.samplesPerSec = 22050;
    mono8.avgBytesPerSec = 22050;
    mono8.blockAlign = 1;
    mono8.bitsPerSample = 8;
    std::vector<uint8_t> image = makeWave58(mono8, std::vector<uint8_t>(16, 128));
    const uint64_t fileSize = (uint64_t(4) << 30) - 2;
    writeLe32(image.data() + 4, uint32_t(fileSize - 8));
    writeLe32(image.data() + 54, uint32_t(fileSize - 58));
    dir.write(name, image);
    fs::resize_file(dir.file(name), fileSize);
}

constexpr long MEMORY_LIMIT_KB = 200 * 1024;  // a run of the start-up data takes ~30 MB

TEST(BigFiles, AWaveClaimingGigabytesIsRefusedWithoutReadingIt) {
    TempDir data;
    writeStartUpData(data);
    writeHugeWave(data, "Houtyo.wav");
    writeHugeWave(data, "Crash.wav");
    const ProgramRun game =
        runProgram({TOVALY_EXE, "--headless", "--data", data.path(), "--frames", "2"}, "", 120);
    EXPECT_EQ(game.exitCode, 0) << game.err;
    EXPECT_EQ(linesMentioning(game.err, data.file("Houtyo.wav") + ": data size"), 1) << game.err;
    EXPECT_EQ(linesMentioning(game.err, "a sound may hold; not read"), 2) << game.err;
    EXPECT_LT(game.peakMemoryKb, MEMORY_LIMIT_KB);

    const ProgramRun check = runProgram({TOVALY_CHECK_EXE, data.path()}, "", 120);
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(linesMentioning(check.out, "a sound may hold; not read"), 2) << check.out;
    EXPECT_LT(check.peakMemoryKb, MEMORY_LIMIT_KB);
}

TEST(BigFiles, ABitmapDeclaringAHugePictureIsRefusedBeforeItIsDecoded) {
    TempDir data;
    writeStartUpData(data);
    std::vector<uint8_t> file = encodeBmp8(Bitmap8{1, 1, {0}, {}, 256});
    writeLe32(file.data() + 18, 16384);  // width
    writeLe32(file.data() + 22, 16129);  // height
    writeLe32(file.data() + 30, 1);      // RLE8
    file.resize(14 + 40 + 1024);
    file.insert(file.end(), {0, 1});  // end of bitmap
    data.write("stage1.BMP", file);
    const ProgramRun game =
        runProgram({TOVALY_EXE, "--headless", "--data", data.path(), "--frames", "2"}, "", 120);
    EXPECT_EQ(game.exitCode, 0) << game.err;
    EXPECT_EQ(linesMentioning(game.err, "stage1.BMP: picture size 16384x16129 is out of range"), 1)
        << game.err;
    EXPECT_LT(game.peakMemoryKb, MEMORY_LIMIT_KB);
}

}  // namespace
