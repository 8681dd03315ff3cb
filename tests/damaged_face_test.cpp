// A face whose glyph data is damaged (its bytes flipped): the letters it
// cannot draw are left out, and the face is named on standard error once,
// however many letters fail. A program of its own, because the font
// configuration is read once per process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/bytes.h"
#include "platform/font.h"
#include "support/fixture.h"
#include "text/text.h"

namespace {

// From fonts-ipafont-gothic, which tools/install-deps installs.
const char GAME_FONT[] = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";

uint32_t readBe32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The face with every byte of its 'glyf' table flipped; false when the file
// has no such table.
bool writeDamagedFace(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::vector<uint8_t> font((std::istreambuf_iterator<char>(in)), {});
    if (font.size() < 12) {
        return false;
    }
    const unsigned tables = unsigned(font[4]) << 8 | font[5];
    for (unsigned i = 0; i < tables && 12 + i * 16 + 16 <= font.size(); ++i) {
        const uint8_t* record = font.data() + 12 + i * 16;
        if (std::string(reinterpret_cast<const char*>(record), 4) != "glyf") {
            continue;
        }
        const size_t offset = readBe32(record + 8);
        const size_t length = readBe32(record + 12);
        if (offset + length > font.size()) {
            return false;
        }
        for (size_t b = offset; b < offset + length; ++b) {
            font[b] ^= 0xFF;
        }
        std::ofstream out(to, std::ios::binary);
        out.write(reinterpret_cast<const char*>(font.data()), std::streamsize(font.size()));
        return bool(out);
    }
    return false;
}

TEST(DamagedFace, AFaceThatCannotDrawItsLettersIsNamedOnce) {
    ASSERT_TRUE(std::filesystem::exists(GAME_FONT)) << GAME_FONT;
    TempDir dir;
    std::filesystem::create_directory(dir.file("fonts"));
    const std::string damaged = dir.file("fonts/ipagp.ttf");
    ASSERT_TRUE(writeDamagedFace(GAME_FONT, damaged));
    dir.write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>" + dir.file("fonts") +
                                "</dir>\n<cachedir>" + dir.file("cache") +
                                "</cachedir>\n</fontconfig>\n");
    ASSERT_EQ(setenv("FONTCONFIG_FILE", dir.file("fonts.conf").c_str(), 1), 0);

    ImageSurface surface;
    surface.image = Image8(200, 30, 0);
    surface.ownColours = true;
    surface.colourTable[1] = {255, 255, 255, 0};
    testing::internal::CaptureStderr();
    drawTextLine("Text", GOTHIC_FACE_NAME, 2, 2, 21, &surface, 255, 255, 255);
    drawTextLine("More text", GOTHIC_FACE_NAME, 2, 2, 21, &surface, 255, 255, 255);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(linesMentioning(err, damaged + ": the font cannot draw U+0054 'T'"), 1) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace
