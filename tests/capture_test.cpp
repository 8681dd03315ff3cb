// Captures written to files: a screenshot that cannot be written (the
// device full part-way) fails with a reason and leaves nothing behind in
// memory (the sanitizer build's leak check runs this too).
#include "platform/capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "display/surfaces.h"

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

}  // namespace
