// tovaly-content on small pictures written on the fly: how pixels are sorted
// into the palette plan, and what a bad manifest or source does.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/bmp.h"
#include "support/fixture.h"

namespace {

// The fixed UI colours of the game's own manifest, so the fixtures use the
// same table.
std::string uiColourLines() {
    std::istringstream manifest(
        readTextFile(std::string(TOVALY_SOURCE_DIR) + "/assets/pictures/pictures.txt"));
    std::string line;
    std::string lines;
    while (std::getline(manifest, line)) {
        if (line.rfind("colour ", 0) == 0) {
            // getline drops the newline, and the manifest is read by lines, so it is put back.
            lines += line + "\n";
        }
    }
    return lines;
}

// crispEdges asks the renderer not to smooth edges. Blended pixels along a border would be extra
// colours in the palette.
std::string svg(int width, int height, const std::string& body) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
           "\" height=\"" + std::to_string(height) + "\" shape-rendering=\"crispEdges\">" + body +
           "</svg>\n";
}

// Position and size are in pixels from the top left. Whatever no rectangle covers stays
// transparent.
std::string rect(int x, int y, int w, int h, const std::string& fill) {
    return "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
           std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" fill=\"" + fill + "\"/>";
}

// Each test gets its own directory holding the manifest, the sources and the output. Sources must
// be written before build, and load reads what the last build left in out.
class ContentTest : public testing::Test {
protected:
    // Runs the builder on the manifest; the exit status, stderr in errors.
    int build(const std::string& manifest) {
        // The manifest is overwritten on each call, so a test can build several times; source
        // files written earlier stay in place.
        dir.write("pictures.txt", manifest);
        const ProgramRun run = runProgram({TOVALY_CONTENT_EXE, dir.file("pictures.txt"), out});
        errors = run.err;
        return run.exitCode;
    }
    Bitmap8 load(const std::string& name) {
        Bitmap8 bitmap;
        std::string error;
        // An ASSERT cannot be used in a function that returns a value, so a failed read is
        // recorded and the test goes on with the bitmap as it is.
        EXPECT_TRUE(readBmp8File(out + "/" + name, bitmap, error)) << name << ": " << error;
        return bitmap;
    }
    TempDir dir;
    // Must stay declared after dir, since members are initialised in that order and this one calls
    // dir.file.
    std::string out = dir.file("out");
    std::string errors;
};

// Rows are stored without padding, the top row first. Nothing checks the range, so x and y must
// lie inside the picture.
uint8_t at(const Bitmap8& b, int x, int y) {
    return b.pixels[size_t(y) * size_t(b.width) + x];
}

TEST_F(ContentTest, SortsPixelsIntoUiColoursBandSceneArtAndTheKey) {
    // Columns of 4: UI navy, white, a scene colour, nothing; rows 4-8 of the
    // first 8 columns are banner band.
    dir.write("ui.svg", svg(16, 8,
                            rect(0, 0, 4, 8, "#0e1640") + rect(4, 0, 4, 8, "#ffffff") +
                                rect(8, 0, 4, 8, "#336699")));
    // A scene picture in pure black and white: neither may take the text's
    // entries.
    dir.write("scene.svg", svg(8, 8, rect(0, 0, 4, 8, "#000000") + rect(4, 0, 4, 8, "#ffffff")));
    // The band is given as left, top, right, bottom: columns 0 to 7 of rows 4 to 7. Only ui.BMP
    // carries the ui word; without it, scene.BMP's white must not land on entry 241.
    ASSERT_EQ(build(uiColourLines() + "ui.BMP ui.svg 16x8 system ui band=0,4,8,8\n"
                                      "scene.BMP scene.svg 8x8 system\n"),
              0)
        << errors;
    Bitmap8 ui = load("ui.BMP");
    Bitmap8 scene = load("scene.BMP");
    ASSERT_EQ(ui.width, 16);
    EXPECT_EQ(at(ui, 1, 1), 242);
    EXPECT_EQ(at(ui, 5, 1), 241);
    // Scene colours stay within entries 0 to 206 and must also skip 9, the entry for pixels that
    // nothing covers.
    EXPECT_LE(at(ui, 9, 1), 206);
    EXPECT_NE(at(ui, 9, 1), 9);
    EXPECT_EQ(at(ui, 13, 1), 9);
    EXPECT_EQ(at(ui, 13, 6), 9);
    // These columns gave entries 242 and 241 in row 1; inside the band the same colours must go to
    // entries 207 to 239.
    for (int x : {1, 5}) {
        EXPECT_GE(at(ui, x, 6), 207) << "band pixel at x " << x;
        EXPECT_LE(at(ui, x, 6), 239) << "band pixel at x " << x;
    }
    for (int x : {1, 5}) {
        int index = at(scene, x, 1);
        EXPECT_LE(index, 206);
        // The entry must be within 2 of black or white in red, yet not be pure black or white.
        const BitmapColour& c = scene.colours[size_t(index)];
        EXPECT_LE(std::abs(c.red - (x < 4 ? 0 : 255)), 2) << "index " << index;
        EXPECT_FALSE((c.red == 0 && c.green == 0 && c.blue == 0) ||
                     (c.red == 255 && c.green == 255 && c.blue == 255))
            << "entry " << index << " copies a text colour";
    }
    // Both pictures belong to the system group, so they must carry one shared colour table.
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(ui.colours[size_t(i)].red, scene.colours[size_t(i)].red) << "entry " << i;
        EXPECT_EQ(ui.colours[size_t(i)].blue, scene.colours[size_t(i)].blue) << "entry " << i;
    }
}

TEST_F(ContentTest, EndingStripEntryTakesTheStripColour) {
    dir.write("roll.svg", svg(8, 8, rect(0, 0, 4, 8, "#802040") + rect(4, 0, 4, 8, "#f6dde6")));
    dir.write("face.svg", svg(4, 4, rect(0, 0, 4, 4, "#204080")));
    // The strip rectangle covers columns 4 to 7, the right half of the roll. Entry 220 must take
    // the colour found there, #f6dde6, not the #000000 that ends the line.
    ASSERT_EQ(build(uiColourLines() + "strip 220 roll.BMP 4,0,8,8 #000000\n"
                                      "roll.BMP roll.svg 8x8 ending\n"
                                      "face.BMP face.svg 4x4 ending\n"),
              0)
        << errors;
    Bitmap8 roll = load("roll.BMP");
    Bitmap8 face = load("face.BMP");
    const BitmapColour& strip = roll.colours[220];
    EXPECT_EQ(strip.red, 0xf6);
    EXPECT_EQ(strip.green, 0xdd);
    EXPECT_EQ(strip.blue, 0xe6);
    EXPECT_EQ(at(roll, 6, 3), 220);
    // Neither source contains white, so an exact white in the table can only have been added by
    // the builder.
    bool white = false;
    for (const BitmapColour& c : face.colours) {
        white = white || (c.red == 255 && c.green == 255 && c.blue == 255);
    }
    EXPECT_TRUE(white) << "the roll's white text needs an exact white";
    EXPECT_EQ(face.colours[220].red, 0xf6);
}

struct BadCase {
    const char* what;
    // Appended after the UI colours; it may hold more than one picture line, as the case with the
    // same name twice does.
    const char* pictureLine;
    const char* source;  // written as bad.svg when not null
    int status;
    const char* message;
};

TEST_F(ContentTest, BadManifestsAndSourcesAreNamedOnStandardError) {
    // The first four cases write no source at all and still expect the manifest's own fault, so
    // those faults must be reported ahead of a missing file. "BAD.bmp" counts as "bad.BMP" because
    // names are compared without regard to case.
    const BadCase cases[] = {
        {"bad size", "bad.BMP bad.svg 16by8 system\n", nullptr, 1, "pictures.txt:16: bad size"},
        {"unknown group", "bad.BMP bad.svg 8x8 menu\n", nullptr, 1, "unknown palette group"},
        {"band outside", "bad.BMP bad.svg 8x8 system band=0,0,9,9\n", nullptr, 1,
         "lies outside the picture"},
        {"same name twice", "bad.BMP bad.svg 8x8 system\nBAD.bmp bad.svg 8x8 system\n", nullptr, 1,
         "already made"},
        {"broken SVG", "bad.BMP bad.svg 8x8 system\n", "<svg this is not", 1, "bad.svg: "},
        {"missing SVG", "bad.BMP bad.svg 8x8 system\n", nullptr, 1,
         "bad.svg: missing, so bad.BMP cannot be built"},
    };
    for (const BadCase& c : cases) {
        // Clears the source an earlier case wrote; otherwise the missing-SVG case would find the
        // broken one. The result is ignored, as there is often no file to remove.
        std::remove(dir.file("bad.svg").c_str());
        if (c.source != nullptr) {
            dir.write("bad.svg", c.source);
        }
        EXPECT_EQ(build(uiColourLines() + c.pictureLine), c.status) << c.what << ": " << errors;
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.what << ": " << errors;
    }
    // Only entry 240 is given, and the message must name 241, an entry that is lacking.
    EXPECT_NE(build("colour 240 #000000\n"), 0) << "a manifest without every UI colour";
    EXPECT_NE(errors.find("241"), std::string::npos) << errors;
}

}  // namespace
