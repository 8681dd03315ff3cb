// A system without a Japanese gothic face: the game's face falls back to a
// monospace one and says so once. A program of its own, because the font
// configuration is read once per process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/font.h"
#include "platform/sjis.h"
#include "support/fixture.h"
#include "text/text.h"

namespace {

// From fonts-dejavu-core, which tools/install-deps installs.
const char MONOSPACE_FONT[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

TEST(FontFallback, GameFaceFallsBackToMonospaceWithOneLine) {
    ASSERT_TRUE(std::filesystem::exists(MONOSPACE_FONT)) << MONOSPACE_FONT;
    TempDir dir;
    std::filesystem::create_directory(dir.file("fonts"));
    std::filesystem::create_symlink(MONOSPACE_FONT, dir.file("fonts/mono.ttf"));
    dir.write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>" + dir.file("fonts") +
                                "</dir>\n<cachedir>" + dir.file("cache") +
                                "</cachedir>\n</fontconfig>\n");
    ASSERT_EQ(setenv("FONTCONFIG_FILE", dir.file("fonts.conf").c_str(), 1), 0);

    const std::string face = shiftJisToUtf8(GOTHIC_FACE_NAME);
    testing::internal::CaptureStderr();
    EXPECT_EQ(platformFontFamily(face), "DejaVu Sans Mono");
    EXPECT_EQ(platformFontFamily(face), "DejaVu Sans Mono");
    ImageSurface surface;
    surface.image = Image8(100, 30, 0);
    surface.ownColours = true;
    surface.colourTable[1] = {255, 255, 255, 0};
    drawTextLine("Text", GOTHIC_FACE_NAME, 2, 2, 21, &surface, 255, 255, 255);
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(err, "tovaly: font \"" + face +
                       "\": no Japanese gothic face is installed (fonts-ipafont-gothic); drawing "
                       "with DejaVu Sans Mono\n");
    int ink = 0;
    for (uint8_t pixel : surface.image.pixels) {
        ink += pixel == 1;
    }
    EXPECT_GT(ink, 50) << "text is still drawn with the fallback face";
}

}  // namespace
