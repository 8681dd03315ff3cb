// The bitmaps that the content build writes into the data directory: every
// picture the game asks for is an 8-bit, 256-colour bitmap of the size its
// scene needs, drawn in the palette ranges that the fades expect.
#include "story/pictures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "display/palette.h"
#include "platform/bmp.h"
#include "platform/files.h"
#include "support/fixture.h"
#include "text/text.h"
#include "tools/content/manifest.h"

namespace {

enum class Kind {
    TitleFrame,  // game_w: scene art and UI colours, no holes
    GameFrame,   // game_w2: UI colours only (lit through every fade that stops at 239)
    Black,       // black.BMP
    Parts,       // system.BMP, system2.BMP
    Stage,       // opaque scene art
    Full,        // opaque full-screen scene art
    Character,   // scene art on a transparent ground
    Sakura,      // staff-roll background
    Portrait,    // staff-roll portrait: a framed picture on a transparent ground
};

struct Expected {
    const char* name;  // as the game asks for it
    Kind kind;
};

// The game's pictures, each with what its role (and, for a few, its name)
// lets these tests expect of it.
std::vector<Expected> expectedPictures() {
    std::vector<Expected> expected;
    for (const GamePicture& picture : GAME_PICTURES) {
        const std::string name = picture.name;
        Kind kind = Kind::Full;
        switch (picture.role) {
            case PictureRole::Frame:
                kind = name == "game_w.BMP"    ? Kind::TitleFrame
                       : name == "game_w2.BMP" ? Kind::GameFrame
                       : name == "black.BMP"   ? Kind::Black
                       : name == "sakura.BMP"  ? Kind::Sakura
                                               : Kind::Full;
                break;
            case PictureRole::System:
                kind = Kind::Parts;
                break;
            case PictureRole::Stage:
                kind = Kind::Stage;
                break;
            case PictureRole::Character:
                kind = Kind::Character;
                break;
            case PictureRole::Portrait:
                kind = Kind::Portrait;
                break;
        }
        expected.push_back({picture.name, kind});
    }
    return expected;
}
const std::vector<Expected> PICTURES = expectedPictures();

void PrintTo(const Expected& picture, std::ostream* out) {
    *out << picture.name;
}

constexpr int KEY = 9;
constexpr int STRIP_INDEX = 220;

struct Area {
    int32_t left, top, right, bottom;
    bool contains(int32_t x, int32_t y) const {
        return x >= left && x < right && y >= top && y < bottom;
    }
};

// Where the system parts lie on system.BMP / system2.BMP.
const Area MESSAGE_BLOCK{0, 0, 542, 106};
const Area TEXT_AREA{12, 13, 542, 96};  // lines at y 355-438 on the screen, x from 60
const Area BANNER{0, 256, 263, 384};
const Area PIECES[] = {
    {134, 117, 227, 193}, {233, 108, 424, 154}, {229, 156, 504, 199},
    {0, 202, 500, 260},   {0, 108, 120, 195},
};
const Area MARKER_CELLS{544, 0, 640, 64};  // key-wait row 0, cursor row 1, columns 17-19

bool loadPicture(const std::string& name, Bitmap8& bitmap) {
    setDataDirectory(TOVALY_BUILD_DATA_DIR);
    std::string path = findDataFile(name);
    std::string error;
    if (path.empty()) {
        ADD_FAILURE() << name << " is not in " << TOVALY_BUILD_DATA_DIR;
        return false;
    }
    if (!readBmp8File(path, bitmap, error)) {
        ADD_FAILURE() << path << ": " << error;
        return false;
    }
    return true;
}

uint8_t at(const Bitmap8& b, int32_t x, int32_t y) {
    return b.pixels[size_t(y) * size_t(b.width) + size_t(x)];
}

bool sameColour(const BitmapColour& a, const BitmapColour& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The entry the game's text takes for colour c on the picture's colours.
int nearestIndex(const Bitmap8& b, BitmapColour c) {
    ColourTable colours{};
    for (size_t i = 0; i < colours.size(); ++i) {
        colours[i] = {b.colours[i].red, b.colours[i].green, b.colours[i].blue, 0};
    }
    return nearestColourIndex(colours,
                              uint32_t(c.red) | uint32_t(c.green) << 8 | uint32_t(c.blue) << 16);
}

// Counts the pixels of an area whose index fails the rule; reports the first.
template <typename Rule>
int countOutside(const Bitmap8& b, const Area& area, Rule allowed, const std::string& what) {
    int bad = 0;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        for (int32_t x = area.left; x < area.right; ++x) {
            int index = at(b, x, y);
            if (!allowed(index, x, y)) {
                if (bad == 0) {
                    ADD_FAILURE() << what << ": pixel (" << x << "," << y << ") has index "
                                  << index;
                }
                ++bad;
            }
        }
    }
    return bad;
}

bool isScene(int i) {
    return i <= SCENE_LAST && i != KEY;
}
bool isUi(int i) {
    return i >= UI_FIRST && i <= UI_LAST;
}
bool isBand(int i) {
    return i >= BAND_FIRST && i <= BAND_LAST;
}

class PictureTest : public testing::TestWithParam<Expected> {
protected:
    void SetUp() override { ASSERT_TRUE(loadPicture(GetParam().name, bitmap)); }
    Bitmap8 bitmap;
};

// Its size is the one its scene copies: tovaly-check checks that on the
// built data (check_built_data), from the game's own sprite table.
TEST_P(PictureTest, IsA256ColourBitmap) {
    EXPECT_EQ(bitmap.colourCount, 256);
}

TEST_P(PictureTest, UsesOnlyThePaletteRangesOfItsRole) {
    const Area whole{0, 0, bitmap.width, bitmap.height};
    const std::string name = GetParam().name;
    switch (GetParam().kind) {
        case Kind::TitleFrame:
            EXPECT_EQ(
                countOutside(
                    bitmap, whole, [](int i, int, int) { return isScene(i) || isUi(i); }, name),
                0);
            break;
        case Kind::GameFrame:
            EXPECT_EQ(countOutside(
                          bitmap, whole, [](int i, int, int) { return isUi(i); }, name),
                      0);
            break;
        case Kind::Black:
            EXPECT_EQ(countOutside(
                          bitmap, whole, [](int i, int, int) { return i == UI_FIRST; }, name),
                      0);
            break;
        case Kind::Parts:
            EXPECT_EQ(countOutside(
                          bitmap, whole,
                          [](int i, int x, int y) {
                              if (BANNER.contains(x, y)) {
                                  return i == KEY || isBand(i);
                              }
                              return i == KEY || isScene(i) || isUi(i);
                          },
                          name),
                      0);
            break;
        case Kind::Stage:
        case Kind::Full:
            EXPECT_EQ(countOutside(
                          bitmap, whole, [](int i, int, int) { return isScene(i); }, name),
                      0);
            break;
        case Kind::Character: {
            EXPECT_EQ(
                countOutside(
                    bitmap, whole, [](int i, int, int) { return isScene(i) || i == KEY; }, name),
                0);
            int32_t w = bitmap.width;
            int32_t h = bitmap.height;
            for (Area corner : {Area{0, 0, 8, 8}, Area{w - 8, 0, w, 8}}) {
                EXPECT_EQ(countOutside(
                              bitmap, corner, [](int i, int, int) { return i == KEY; },
                              name + " (a top corner, where the stage shows through)"),
                          0);
            }
            long drawn = std::count_if(bitmap.pixels.begin(), bitmap.pixels.end(),
                                       [](uint8_t i) { return i != KEY; });
            EXPECT_GT(drawn, long(w) * h / 20) << name << " shows almost nothing";
            break;
        }
        case Kind::Sakura:
            EXPECT_EQ(
                countOutside(
                    bitmap, whole, [](int i, int, int) { return i != KEY && i != 255; }, name),
                0);
            break;
        case Kind::Portrait: {
            EXPECT_EQ(countOutside(
                          bitmap, whole, [](int i, int, int) { return i != 255; }, name),
                      0);
            // The roll's lines begin where the picture ends: its frame keeps
            // a clear margin from them.
            const Area margin{bitmap.width - 14, 0, bitmap.width, bitmap.height};
            EXPECT_EQ(countOutside(
                          bitmap, margin, [](int i, int, int) { return i == KEY; },
                          name + " (the margin before the roll's text)"),
                      0);
            long drawn = std::count_if(bitmap.pixels.begin(), bitmap.pixels.end(),
                                       [](uint8_t i) { return i != KEY; });
            EXPECT_GT(drawn, long(bitmap.width) * bitmap.height / 2) << name;
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, PictureTest, testing::ValuesIn(PICTURES),
                         [](const testing::TestParamInfo<Expected>& info) {
                             std::string name = info.param.name;
                             return name.substr(0, name.find('.'));
                         });

std::vector<const Expected*> picturesOf(std::initializer_list<Kind> kinds) {
    std::vector<const Expected*> found;
    for (const Expected& picture : PICTURES) {
        if (std::find(kinds.begin(), kinds.end(), picture.kind) != kinds.end()) {
            found.push_back(&picture);
        }
    }
    return found;
}

TEST(SystemPalette, IsTheSameInEveryPictureShownBeforeTheEndings) {
    Bitmap8 system;
    ASSERT_TRUE(loadPicture("system.BMP", system));
    for (const Expected* picture :
         picturesOf({Kind::TitleFrame, Kind::GameFrame, Kind::Black, Kind::Parts, Kind::Stage,
                     Kind::Full, Kind::Character})) {
        Bitmap8 other;
        ASSERT_TRUE(loadPicture(picture->name, other));
        for (int i = 0; i < 256; ++i) {
            ASSERT_TRUE(sameColour(system.colours[size_t(i)], other.colours[size_t(i)]))
                << picture->name << " differs from system.BMP at entry " << i;
        }
    }
}

TEST(SystemPalette, TextColoursLandOnTheirOwnFixedEntries) {
    Bitmap8 system;
    ASSERT_TRUE(loadPicture("system.BMP", system));
    const BitmapColour black{0, 0, 0};
    const BitmapColour white{255, 255, 255};
    EXPECT_TRUE(sameColour(system.colours[UI_FIRST], black));
    EXPECT_TRUE(sameColour(system.colours[UI_FIRST + 1], white));
    EXPECT_TRUE(sameColour(system.colours[255], black));
    for (int i = 0; i <= BAND_LAST; ++i) {
        EXPECT_FALSE(sameColour(system.colours[size_t(i)], black)) << "entry " << i;
        EXPECT_FALSE(sameColour(system.colours[size_t(i)], white)) << "entry " << i;
    }
    // The shadow and the text stay visible through the fades that stop at 239.
    EXPECT_EQ(nearestIndex(system, black), UI_FIRST);
    EXPECT_EQ(nearestIndex(system, white), UI_FIRST + 1);
}

TEST(SystemParts, GameFindsOneFileUnderBothNames) {
    setDataDirectory(TOVALY_BUILD_DATA_DIR);
    std::string lower = findDataFile("system.BMP");
    EXPECT_FALSE(lower.empty());
    EXPECT_EQ(findDataFile("System.BMP"), lower);
}

class SystemPartsTest : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override { ASSERT_TRUE(loadPicture(GetParam(), parts)); }
    Bitmap8 parts;
};

TEST_P(SystemPartsTest, MessageBoxCoversTheTextInLitColours) {
    bool prologue = std::string(GetParam()) == "system2.BMP";
    // clearMessageArea erases the text with this block: a transparent pixel
    // where text goes would keep the old text; a faded colour would vanish
    // in the route fades. The prologue's block is plain black.
    EXPECT_EQ(countOutside(
                  parts, TEXT_AREA,
                  [prologue](int i, int, int) { return prologue ? i == UI_FIRST : isUi(i); },
                  std::string(GetParam()) + " message box"),
              0);
    EXPECT_EQ(countOutside(
                  parts, MESSAGE_BLOCK, [](int i, int, int) { return i == KEY || isUi(i); },
                  std::string(GetParam()) + " message box"),
              0);
}

TEST_P(SystemPartsTest, MarkerAndCursorCellsAreLitAndAnimated) {
    for (int row = 0; row < 2; ++row) {
        std::set<std::string> cells;  // each cell's indices, as bytes
        for (int column = 17; column <= 19; ++column) {
            Area cell{column * 32, row * 32, column * 32 + 32, row * 32 + 32};
            std::string what = std::string(GetParam()) + " cell " + std::to_string(column) + "," +
                               std::to_string(row);
            EXPECT_EQ(countOutside(
                          parts, cell, [](int i, int, int) { return i == KEY || isUi(i); }, what),
                      0);
            std::vector<uint8_t> pixels;
            for (int32_t y = cell.top; y < cell.bottom; ++y) {
                for (int32_t x = cell.left; x < cell.right; ++x) {
                    pixels.push_back(at(parts, x, y));
                }
            }
            EXPECT_GT(
                std::count_if(pixels.begin(), pixels.end(), [](uint8_t i) { return i != KEY; }), 40)
                << what << " is empty";
            cells.emplace(pixels.begin(), pixels.end());
        }
        EXPECT_EQ(cells.size(), 3u)
            << GetParam() << ": the cells of row " << row << " do not change";
    }
}

TEST_P(SystemPartsTest, BannerCellsShimmerInTheBand) {
    std::set<std::string> cells;  // each cell's indices, as bytes
    for (int32_t top = 256; top < 384; top += 32) {
        std::vector<uint8_t> pixels;
        int band = 0;
        for (int32_t y = top; y < top + 32; ++y) {
            for (int32_t x = 0; x < 263; ++x) {
                pixels.push_back(at(parts, x, y));
                band += isBand(at(parts, x, y));
            }
        }
        EXPECT_GT(band, 263 * 32 / 4) << GetParam() << ": banner cell at y " << top;
        cells.emplace(pixels.begin(), pixels.end());
    }
    EXPECT_GE(cells.size(), 3u) << GetParam() << ": the banner cells hardly change";
}

INSTANTIATE_TEST_SUITE_P(Parts, SystemPartsTest, testing::Values("system.BMP", "system2.BMP"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

TEST(SystemParts, TitlePiecesShowOutlinesAtOnceAndFillsWithTheFadeIn) {
    Bitmap8 parts;
    ASSERT_TRUE(loadPicture("system.BMP", parts));
    for (const Area& piece : PIECES) {
        int lit = 0;
        int scene = 0;
        for (int32_t y = piece.top; y < piece.bottom; ++y) {
            for (int32_t x = piece.left; x < piece.right; ++x) {
                lit += isUi(at(parts, x, y));
                scene += isScene(at(parts, x, y));
            }
        }
        EXPECT_GT(lit, 100) << "piece at " << piece.left << "," << piece.top;
        EXPECT_GT(scene, 100) << "piece at " << piece.left << "," << piece.top;
    }
}

TEST(SystemParts, EverythingOutsideThePartsIsTransparent) {
    Bitmap8 parts;
    ASSERT_TRUE(loadPicture("system.BMP", parts));
    auto used = [](int32_t x, int32_t y) {
        if (MESSAGE_BLOCK.contains(x, y) || MARKER_CELLS.contains(x, y)) {
            return true;
        }
        // The last piece's rectangle reaches into the first banner cell
        // (rows 256-259): those rows belong to neither and stay clear, and
        // so does the 32x32 start of the last cell, shown while the banner
        // is still black during the title's build-up.
        if (Area{0, 256, 263, 260}.contains(x, y) || Area{0, 352, 32, 384}.contains(x, y)) {
            return false;
        }
        if (BANNER.contains(x, y)) {
            return true;
        }
        for (const Area& piece : PIECES) {
            if (piece.contains(x, y)) {
                return true;
            }
        }
        return false;
    };
    EXPECT_EQ(countOutside(
                  parts, Area{0, 0, parts.width, parts.height},
                  [&](int i, int x, int y) { return used(x, y) || i == KEY; },
                  "system.BMP outside its parts"),
              0);
}

TEST(EndingPalette, IsSharedAndHoldsTheRollColours) {
    std::vector<const Expected*> ending = picturesOf({Kind::Sakura, Kind::Portrait});
    if (ending.empty()) {
        GTEST_SKIP() << "the staff-roll pictures are not drawn yet";
    }
    std::vector<Bitmap8> bitmaps(ending.size());
    for (size_t p = 0; p < ending.size(); ++p) {
        ASSERT_TRUE(loadPicture(ending[p]->name, bitmaps[p]));
        for (int i = 0; i < 256; ++i) {
            ASSERT_TRUE(sameColour(bitmaps[0].colours[size_t(i)], bitmaps[p].colours[size_t(i)]))
                << ending[p]->name << " differs from " << ending[0]->name << " at entry " << i;
        }
    }
    const Bitmap8& any = bitmaps[0];
    const BitmapColour white{255, 255, 255};
    // The roll's text is white, drawn in the nearest colour of the table.
    EXPECT_TRUE(sameColour(any.colours[size_t(nearestIndex(any, white))], white));
    EXPECT_TRUE(sameColour(any.colours[255], BitmapColour{0, 0, 0}));
    EXPECT_FALSE(sameColour(any.colours[STRIP_INDEX], any.colours[KEY]));

    for (size_t p = 0; p < ending.size(); ++p) {
        if (ending[p]->kind != Kind::Sakura) {
            continue;
        }
        // The game paints x 350-640 of sakura with entry 220 every frame:
        // that colour must be the strip's own, so the roll shows no seam.
        const Bitmap8& sakura = bitmaps[p];
        long same = 0;
        long total = 0;
        for (int32_t y = 0; y < sakura.height; ++y) {
            for (int32_t x = 350; x < sakura.width; ++x, ++total) {
                same += sameColour(sakura.colours[at(sakura, x, y)], sakura.colours[STRIP_INDEX]);
            }
        }
        EXPECT_GT(same, total / 2) << "entry 220 is not the colour of sakura's strip";
    }
}

TEST(Icon, IsA64PixelPng) {
    setDataDirectory(TOVALY_BUILD_DATA_DIR);
    std::string path = findDataFile("icon.png");
    ASSERT_FALSE(path.empty());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(readWholeFile(path, bytes, 1 << 20));
    ASSERT_GE(bytes.size(), 24u);
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(signature, signature + 8, bytes.begin()));
    auto be32 = [&](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
               uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    EXPECT_EQ(be32(16), 64u);
    EXPECT_EQ(be32(20), 64u);
}

}  // namespace

// The table of the game's pictures and the scenes that load them name the
// same files: a picture renamed in one place and not the other fails here.
TEST(PictureTable, NamesEveryPictureTheScenesAndTheDisplayLoad) {
    std::set<std::string> loaded;
    for (const char* source :
         {"story/opening.cpp", "story/routes.cpp", "story/endings.cpp", "display/surfaces.cpp"}) {
        const std::string text = readTextFile(std::string(TOVALY_SOURCE_DIR) + "/" + source);
        ASSERT_FALSE(text.empty()) << source;
        for (size_t at = text.find(".BMP\""); at != std::string::npos;
             at = text.find(".BMP\"", at + 1)) {
            const size_t start = text.rfind('"', at) + 1;
            const std::string name = text.substr(start, at + 4 - start);
            const GamePicture* picture = findGamePicture(name);
            EXPECT_NE(picture, nullptr) << source << " loads " << name;
            if (picture != nullptr) {
                loaded.insert(picture->name);
            }
        }
    }
    for (const GamePicture& picture : GAME_PICTURES) {
        EXPECT_EQ(loaded.count(picture.name), 1u) << picture.name << " is loaded by no scene";
    }
}

// The manifest the content is built from makes exactly the game's pictures,
// each in the palette the game shows it in.
TEST(PictureTable, IsWhatTheContentManifestBuilds) {
    const std::string path = std::string(TOVALY_SOURCE_DIR) + "/assets/pictures/pictures.txt";
    Manifest manifest;
    std::string error;
    ASSERT_TRUE(parseManifest(readTextFile(path), manifest, error)) << error;
    std::set<std::string> built;
    for (const PictureEntry& entry : manifest.pictures) {
        if (entry.group == PaletteGroup::Icon) {
            continue;  // the desktop's icon, not a picture of the game
        }
        const GamePicture* picture = findGamePicture(entry.output);
        ASSERT_NE(picture, nullptr)
            << path << ":" << entry.line << ": " << entry.output << " is no picture of the game";
        EXPECT_EQ(entry.group == PaletteGroup::Ending, picture->group == PictureGroup::Ending)
            << path << ":" << entry.line << ": " << entry.output << " is in the wrong palette";
        built.insert(picture->name);
    }
    for (const GamePicture& picture : GAME_PICTURES) {
        EXPECT_EQ(built.count(picture.name), 1u) << picture.name << " is not in " << path;
    }
}
