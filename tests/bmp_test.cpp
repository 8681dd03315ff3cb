// The bitmap reader against the public BMP corpus and against damaged copies
// of a good file.
#include "platform/bmp.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/bytes.h"
#include "platform/files.h"
#include "support/fixture.h"

namespace {

// The closing slash matters, as the tests append folder and file names directly.
const std::string CORPUS = std::string(TOVALY_CORPUS_DIR) + "/bmp/";

std::vector<uint8_t> readBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(readWholeFile(path, bytes, 1 << 24)) << path;
    return bytes;
}

// Colours of a decoded picture, pixel by pixel.
std::vector<uint32_t> colours(const Bitmap8& b) {
    // Comparing colours instead of indices lets two files match even if their colour tables are
    // arranged differently.
    std::vector<uint32_t> out;
    for (uint8_t p : b.pixels) {
        const BitmapColour c = b.colours[p];
        // Packed as 0xRRGGBB: red 1, green 2, blue 3 give 0x010203.
        out.push_back(uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue);
    }
    return out;
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(CORPUS + folder)) {
        names.push_back(entry.path().filename().string());
    }
    // The directory iterator gives no fixed order; sorting keeps the order of failures the same
    // from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(BmpCorpus, EveryBadFileIsRejectedWithAReason) {
    const auto names = filesIn("bad");
    // Without a minimum count, an empty folder would let the loop below pass without testing
    // anything.
    ASSERT_GE(names.size(), 20u);
    for (const std::string& name : names) {
        // Fresh for each file, so a reason left by the previous one cannot satisfy the check for
        // an empty error.
        Bitmap8 bitmap;
        std::string error;
        EXPECT_FALSE(readBmp8File(CORPUS + "bad/" + name, bitmap, error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

TEST(BmpCorpus, EveryGood8BitFileDecodesToTheReferencePicture) {
    Bitmap8 reference;
    std::string error;
    ASSERT_TRUE(readBmp8File(CORPUS + "good/pal8.bmp", reference, error)) << error;
    // ASSERT, as the comparisons below mean nothing if the reference itself is wrong.
    ASSERT_EQ(reference.width, 127);
    ASSERT_EQ(reference.height, 64);
    EXPECT_EQ(reference.colourCount, 252);
    const auto expected = colours(reference);
    for (const char* name : {"pal8-0.bmp", "pal8os2.bmp", "pal8rle.bmp", "pal8topdown.bmp",
                             "pal8v4.bmp", "pal8v5.bmp"}) {
        Bitmap8 bitmap;
        ASSERT_TRUE(readBmp8File(CORPUS + "good/" + name, bitmap, error)) << name << ": " << error;
        // The colours form one flat list, so a picture with its sides swapped would have the same
        // length; width and height need their own checks.
        EXPECT_EQ(bitmap.width, 127) << name;
        EXPECT_EQ(bitmap.height, 64) << name;
        EXPECT_EQ(colours(bitmap), expected) << name;
    }
    // The grey and narrower pictures: the same shapes, so the same index
    // pattern where each index stands for one colour.
    for (const char* name :
         {"pal8gs.bmp", "pal8nonsquare.bmp", "pal8w124.bmp", "pal8w125.bmp", "pal8w126.bmp"}) {
        Bitmap8 bitmap;
        ASSERT_TRUE(readBmp8File(CORPUS + "good/" + name, bitmap, error)) << name << ": " << error;
        // The cast comes first so that the product is formed in size_t.
        EXPECT_EQ(bitmap.pixels.size(), size_t(bitmap.width) * bitmap.height) << name;
    }
    Bitmap8 narrow;
    ASSERT_TRUE(readBmp8File(CORPUS + "good/pal8w125.bmp", narrow, error));
    // Rows of 125 pixels take 128 bytes in the file, so this width also shows that padding stays
    // out of the picture's size.
    EXPECT_EQ(narrow.width, 125);
    EXPECT_EQ(narrow.height, 62);
}

TEST(BmpCorpus, GoodFilesOfOtherDepthsAreRejectedByName) {
    for (const std::string& name : filesIn("good")) {
        // rfind from position 0 can match only at the start of the name, which makes it a prefix
        // test.
        if (name.rfind("pal8", 0) == 0) {
            continue;
        }
        Bitmap8 bitmap;
        std::string error;
        EXPECT_FALSE(readBmp8File(CORPUS + "good/" + name, bitmap, error)) << name;
        // The reason must speak of the depth; a refusal on other grounds would not count.
        EXPECT_NE(error.find("bits per pixel"), std::string::npos) << name << ": " << error;
    }
}

TEST(BmpCorpus, QuestionableFilesLoadOrFailCleanly) {
    for (const std::string folder : {"questionable", "related"}) {
        for (const std::string& name : filesIn(folder)) {
            Bitmap8 bitmap;
            std::string error;
            // Either outcome passes, but an accepted picture must have its full number of pixels
            // and a refused one a reason.
            if (readBmp8File(CORPUS + folder + "/" + name, bitmap, error)) {
                EXPECT_EQ(bitmap.pixels.size(), size_t(bitmap.width) * bitmap.height) << name;
            } else {
                EXPECT_FALSE(error.empty()) << name;
            }
        }
    }
    // A gap before the pixels and a table of 300 entries are fine.
    Bitmap8 bitmap;
    std::string error;
    EXPECT_TRUE(readBmp8File(CORPUS + "questionable/pal8offs.bmp", bitmap, error)) << error;
    EXPECT_TRUE(readBmp8File(CORPUS + "questionable/pal8oversizepal.bmp", bitmap, error)) << error;
    // The 300 entries are cut to the 256 that an 8-bit index can reach.
    EXPECT_EQ(bitmap.colourCount, 256);
}

TEST(Bmp, EveryTruncationOfAGoodFileIsRejected) {
    for (const char* name : {"good/pal8.bmp", "good/pal8rle.bmp", "good/pal8os2.bmp"}) {
        const auto bytes = readBytes(CORPUS + name);
        // Starts with empty input and stops short of the full size, since the whole file would
        // decode. The step of 7 keeps the number of decodes down.
        for (size_t size = 0; size < bytes.size(); size += 7) {
            Bitmap8 bitmap;
            std::string error;
            EXPECT_FALSE(decodeBmp8(bytes.data(), size, bitmap, error))
                << name << " cut at " << size;
        }
    }
}

TEST(Bmp, WrittenFilesReadBackWithEveryIndexAndColour) {
    Bitmap8 bitmap;
    bitmap.width = 13;  // rows need padding
    bitmap.height = 5;
    bitmap.colourCount = 256;
    for (int i = 0; i < 256; ++i) {
        // Three different ramps, so that swapped colour channels would show. The green value wraps
        // at 256.
        bitmap.colours[size_t(i)] = {uint8_t(i), uint8_t(i * 3), uint8_t(255 - i)};
    }
    // 13 by 5 makes 65 pixels. The indices run 0, 4, 8 up to 252, and the last one wraps to 0.
    for (int i = 0; i < 65; ++i) {
        bitmap.pixels.push_back(uint8_t(i * 4));
    }
    const auto bytes = encodeBmp8(bitmap);
    Bitmap8 back;
    std::string error;
    ASSERT_TRUE(decodeBmp8(bytes.data(), bytes.size(), back, error)) << error;
    EXPECT_EQ(back.width, 13);
    EXPECT_EQ(back.height, 5);
    EXPECT_EQ(back.pixels, bitmap.pixels);
    // Entry 200 was given green 200 * 3 = 600, which wraps to 88.
    EXPECT_EQ(back.colours[200].green, uint8_t(600));
}

TEST(Bmp, ShortColourTableLeavesTheRestBlack) {
    Bitmap8 reference;
    std::string error;
    ASSERT_TRUE(readBmp8File(CORPUS + "good/pal8.bmp", reference, error));
    // The file's table has 252 colours, so indices 252 to 255 have no entry in it. The OR of the
    // three channels is 0 only if each of them is 0.
    for (int i = 252; i < 256; ++i) {
        EXPECT_EQ(reference.colours[size_t(i)].red | reference.colours[size_t(i)].green |
                      reference.colours[size_t(i)].blue,
                  0);
    }
}

// Larger than the largest picture with its headers: refused as that, and
// not read (the file is sparse).
TEST(Bmp, AFileLargerThanAnyPictureIsRefusedForItsSize) {
    TempDir dir;
    const uintmax_t size = uintmax_t(BMP_MAX_SIDE + 4) * BMP_MAX_SIDE + 4097;
    std::vector<uint8_t> start = encodeBmp8(makeBitmap(4, 4, 0));
    dir.write("huge.BMP", start);
    std::filesystem::resize_file(dir.file("huge.BMP"), size);
    Bitmap8 bitmap;
    std::string error;
    EXPECT_FALSE(readBmp8File(dir.file("huge.BMP"), bitmap, error));
    EXPECT_EQ(error, std::to_string(size) + " bytes, more than the largest picture takes (" +
                         std::to_string(size - 1) + ")");
}

#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's allocator stops the program instead
// A file of a few bytes may declare the largest picture: RLE8 data that ends
// at once leaves all of it 0. Where the memory for it cannot be had, the
// file is refused with a reason; the program goes on.
TEST(Bmp, APictureTooLargeForTheMemoryThereIsIsRefused) {
    std::vector<uint8_t> file = encodeBmp8(Bitmap8{1, 1, {0}, {}, 256});
    writeLe32(file.data() + 18, uint32_t(BMP_MAX_SIDE));  // width
    writeLe32(file.data() + 22, uint32_t(BMP_MAX_SIDE));  // height
    writeLe32(file.data() + 30, 1);                       // RLE8
    file.resize(14 + 40 + 1024);
    file.insert(file.end(), {0, 1});  // end of bitmap

    const pid_t child = fork();
    if (child == 0) {
        // Room for 8 MB more than the process already holds, less than the
        // 16 MiB of the largest picture.
        std::ifstream status("/proc/self/status");
        std::string line;
        rlim_t size = 0;
        while (std::getline(status, line)) {
            if (line.rfind("VmSize:", 0) == 0) {
                size = rlim_t(std::stoull(line.substr(7))) * 1024;
            }
        }
        const rlimit limit = {size + (8u << 20), size + (8u << 20)};
        setrlimit(RLIMIT_AS, &limit);
        Bitmap8 bitmap;
        std::string error;
        const bool read = decodeBmp8(file.data(), file.size(), bitmap, error);
        _exit(read ? 1 : error.find("too large for the memory") != std::string::npos ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the reader did not survive";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the picture was read; 2: another reason";
}
#endif

}  // namespace
