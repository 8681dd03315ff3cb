// The message window: typeMessage frame by frame on small script texts (one
// character or code a frame, line and page breaks, the codes, the key tests
// of halts, the label search, faulty texts), the box and the shadow in the
// composed frame, and loading data.txt.
#include "text/message.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "app/shell.h"
#include "display/sprites.h"
#include "display/surfaces.h"
#include "input/keyboard.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "sound/sound.h"
#include "support/fixture.h"
#include "text/text.h"

namespace {

// These two indices are what the pixel counts below look for. Text is typed in 255, 255, 255 and
// its shadow is expected in 0, 0, 0, so the fixture palette must hold exactly these colours.
constexpr uint8_t WHITE = 250;  // the fixture palette's white and black
constexpr uint8_t BLACK = 251;
constexpr uint8_t FRAME_GROUND = 100;  // game_w.BMP
constexpr uint8_t BOX = 241;           // the empty box on System.BMP
constexpr uint8_t SYSTEM_GROUND = 30;
// Right and bottom are exclusive: the box is 590 - 48 = 542 pixels wide and 448 - 342 = 106 high,
// the size of the rectangle painted into System.BMP below. A change to one needs the same change
// to the other.
constexpr Rect BOX_AREA = {48, 342, 590, 448};

// Sets pure white and pure black at the two known indices whatever the fill is, so typed text
// lands on indices the tests can tell from each ground colour.
Bitmap8 fixtureBitmap(int32_t width, int32_t height, uint8_t fill) {
    Bitmap8 bitmap = makeBitmap(width, height, fill);
    bitmap.colours[WHITE] = {255, 255, 255};
    bitmap.colours[BLACK] = {0, 0, 0};
    return bitmap;
}

// The game's display on the headless back end over fixture pictures.
class MessageWindow : public testing::Test {
protected:
    // Runs once for the suite. The pictures are written before the data directory is set and the
    // display is started, so that they are there to be loaded. "system.BMP" and "System.BMP"
    // differ only in the case of one letter and are two separate pictures here, 16x16 and 640x480.
    static void SetUpTestSuite() {
        data = new TempDir;
        writeBitmap(*data, "system.BMP", fixtureBitmap(16, 16, 0));
        writeBitmap(*data, "game_w.BMP", fixtureBitmap(640, 480, FRAME_GROUND));
        writeBitmap(*data, "heren.BMP", fixtureBitmap(512, 272, 60));
        writeBitmap(*data, "game_w2.BMP", fixtureBitmap(512, 272, 70));
        Bitmap8 system = fixtureBitmap(640, 480, SYSTEM_GROUND);
        // The empty box lies at the top left corner of System.BMP. Clearing the message area is
        // expected to bring these pixels to BOX_AREA, so index 241 there means cleared, while 100
        // is still the untouched frame.
        for (int32_t y = 0; y < 106; ++y) {
            for (int32_t x = 0; x < 542; ++x) {
                system.pixels[size_t(y) * 640 + size_t(x)] = BOX;
            }
        }
        writeBitmap(*data, "System.BMP", system);
        setDataDirectory(data->path());
        wireShell();
        ASSERT_TRUE(platformSelectHeadless(HeadlessOptions{}));
        ASSERT_TRUE(initDisplay(mainWindow));
    }
    // The display goes first and the directory with its pictures after it. The pointer is then set
    // to null, so nothing keeps the address of the deleted directory.
    static void TearDownTestSuite() {
        releaseDisplay();
        delete data;
        data = nullptr;
    }

    // Gives each test a fresh picture and no message in progress; TypesFrameByFrame also calls it
    // before each of its cases. The cursor and the pen are not reset here: many cases stop in the
    // middle of a message, and with labelFound back at 0 the next one must start from its own
    // label anyway.
    void SetUp() override {
        ASSERT_TRUE(loadBitmapSurface(WindowSurface, "game_w.BMP"));
        setColourKeys(mainWindow);
        resetSpriteTable(mainWindow);
        labelFound = 0;
        pageWait = 0;
        keysPressed = 0;
        appActive = 1;
        clearRestartedSounds();
    }

    // Plays one frame of the message with the given keys newly pressed. The tests expect 0 while
    // the message goes on and 1 from the call that ends it. Keys are overwritten on each call, so
    // a key counts for one frame.
    int32_t type(std::span<const uint8_t> text, char label, uint16_t keys) {
        keysPressed = keys;
        return typeMessage(mainWindow, text, messageOriginX, messageOriginY, MESSAGE_FONT_HEIGHT,
                           WindowSurface.get(), 255, 255, 255, label);
    }
    // The span borrows the string's bytes, so the string must outlive the call. The length comes
    // from size(), which keeps zero bytes and bytes from 0x80 in the text.
    static std::span<const uint8_t> bytes(const std::string& text) {
        return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
    }
    // Reads the palette index in the window surface, not a colour, and not the composed frame that
    // the front buffer holds.
    static uint8_t at(int32_t x, int32_t y) { return WindowSurface->image.row(y)[x]; }
    // Counts the pixels of one index inside the box. An empty box gives 542 * 106 = 57452 for BOX
    // and 0 for WHITE and BLACK.
    static int countInBox(uint8_t index) {
        int count = 0;
        for (int32_t y = BOX_AREA.top; y < BOX_AREA.bottom; ++y) {
            for (int32_t x = BOX_AREA.left; x < BOX_AREA.right; ++x) {
                count += at(x, y) == index;
            }
        }
        return count;
    }

    // Shared by the whole suite, because the display is started once over this directory. The
    // suite's set-up creates it and its tear-down deletes it.
    static TempDir* data;
};
TempDir* MessageWindow::data = nullptr;

constexpr uint16_t NO_KEY = 0;

// The state after one call of typeMessage with keys newly pressed.
struct Frame {
    // An input, passed to the call; the other fields are the state expected after it.
    uint16_t keys;
    // The cursor is the offset of the next unread byte: in "tx0AB<!" the label takes bytes 0 to 2,
    // so typing 'A' leaves it at 4. The pen is relative to the message's origin. pageWait is 1
    // from the call that reaches a halt; the marker shows one call later and is still visible in
    // the call whose key ends the halt. When a message ends, labelFound, cursor and pen are back
    // at 0.
    int32_t result, labelFound, cursor, penX, penY, pageWait, marker;
};

// One script text played from the given label, one Frame per call. The list may stop before the
// message ends; what follows is then not checked.
struct MessageCase {
    const char* name;
    std::string text;
    char label;
    std::vector<Frame> frames;
    // The effects started over the whole case, in order. It defaults to empty, so a case that
    // names none also checks that nothing was played.
    std::vector<int32_t> sounds = {};
};

// clang-format off
const MessageCase MESSAGE_CASES[] = {
    // Advances: 'A' 14, 'B' 16, 'C' 14, 'D' 16, 'x' 10, 0x1F 10.
    {"one character a frame, then a halt that any key ends", "tx0AB<!", '0', {
        {NO_KEY, 0, 1, 4, 14, 0, 0, 0},
        {NO_KEY, 0, 1, 5, 30, 0, 0, 0},
        {NO_KEY, 0, 1, 5, 30, 0, 1, 0},   // "<!" reached: marker still hidden
        {NO_KEY, 0, 1, 5, 30, 0, 1, 1},
        {KEY_Z,  1, 0, 0, 0,  0, 0, 1}}},
    {"a body that begins with <! halts at once", "tx0<!", '0', {
        {NO_KEY,    0, 1, 3, 0, 0, 1, 0},
        {KEY_SPACE, 1, 0, 0, 0, 0, 0, 1}}},
    {"a key in the frame <! is reached ends the message there", "tx0A<!", '0', {
        {NO_KEY, 0, 1, 4, 14, 0, 0, 0},
        {KEY_Z,  1, 0, 0, 0,  0, 0, 0}}},
    {"keys do nothing while characters are typed", "tx0AB<!", '0', {
        {KEY_F1, 0, 1, 4, 14, 0, 0, 0},
        {KEY_Z,  0, 1, 5, 30, 0, 0, 0}}},
    {"</ on the first three lines starts the next line", "tx0A</B</C</D<!", '0', {
        {NO_KEY, 0, 1, 4,  14, 0,  0, 0},
        {NO_KEY, 0, 1, 6,  0,  20, 0, 0},
        {NO_KEY, 0, 1, 7,  16, 20, 0, 0},
        {NO_KEY, 0, 1, 9,  0,  40, 0, 0},
        {NO_KEY, 0, 1, 10, 14, 40, 0, 0},
        {NO_KEY, 0, 1, 12, 0,  60, 0, 0},
        {NO_KEY, 0, 1, 13, 16, 60, 0, 0},
        {NO_KEY, 0, 1, 13, 16, 60, 1, 0}}},
    {"</ on the fourth line halts and turns the page", "tx0</</</A</B<!", '0', {
        {NO_KEY, 0, 1, 5,  0,  20, 0, 0},
        {NO_KEY, 0, 1, 7,  0,  40, 0, 0},
        {NO_KEY, 0, 1, 9,  0,  60, 0, 0},
        {NO_KEY, 0, 1, 10, 14, 60, 0, 0},
        {NO_KEY, 0, 1, 10, 14, 60, 1, 0},
        {NO_KEY, 0, 1, 10, 14, 60, 1, 1},
        {KEY_X,  0, 1, 12, 0,  0,  0, 1},
        {NO_KEY, 0, 1, 13, 16, 0,  0, 0},
        {NO_KEY, 0, 1, 13, 16, 0,  1, 0}}},
    {"<* halts; a key turns the page", "tx0A</B<*C<!", '0', {
        {NO_KEY, 0, 1, 4,  14, 0,  0, 0},
        {NO_KEY, 0, 1, 6,  0,  20, 0, 0},
        {NO_KEY, 0, 1, 7,  16, 20, 0, 0},
        {NO_KEY, 0, 1, 7,  16, 20, 1, 0},
        {KEY_C,  0, 1, 9,  0,  0,  0, 1},
        {NO_KEY, 0, 1, 10, 14, 0,  0, 0}}},
    {"F1 at a page halt ends the whole message", "tx0A<*B<!", '0', {
        {NO_KEY, 0, 1, 4, 14, 0, 0, 0},
        {NO_KEY, 0, 1, 4, 14, 0, 1, 0},
        {KEY_F1, 1, 0, 0, 0,  0, 0, 1}}},
    {"F1 in the frame a page end is reached turns the page", "tx0A<*B<!", '0', {
        {NO_KEY, 0, 1, 4, 14, 0, 0, 0},
        {KEY_F1, 0, 1, 6, 0,  0, 0, 0},
        {NO_KEY, 0, 1, 7, 16, 0, 0, 0}}},
    {"two <+ move the pen 20 pixels in two frames", "tx0<+<+A<!", '0', {
        {NO_KEY, 0, 1, 5, 10, 0, 0, 0},
        {NO_KEY, 0, 1, 7, 20, 0, 0, 0},
        {NO_KEY, 0, 1, 8, 34, 0, 0, 0}}},
    {"<wv and a digit plays that effect; <wv8 plays nothing", "tx0<wv3A<wv8B<wv0<!", '0', {
        {NO_KEY, 0, 1, 7,  0,  0, 0, 0},
        {NO_KEY, 0, 1, 8,  14, 0, 0, 0},
        {NO_KEY, 0, 1, 12, 14, 0, 0, 0},
        {NO_KEY, 0, 1, 13, 30, 0, 0, 0},
        {NO_KEY, 0, 1, 17, 30, 0, 0, 0},
        {NO_KEY, 0, 1, 17, 30, 0, 1, 0}}, {3, 0}},
    {"<wx consumes '<' and 'w'; the x is typed", "tx0<wxA<!", '0', {
        {NO_KEY, 0, 1, 5, 0,  0, 0, 0},
        {NO_KEY, 0, 1, 6, 10, 0, 0, 0},
        {NO_KEY, 0, 1, 7, 24, 0, 0, 0}}},
    {"<< and any other pair are skipped", "tx0<<<zA<!", '0', {
        {NO_KEY, 0, 1, 5, 0,  0, 0, 0},
        {NO_KEY, 0, 1, 7, 0,  0, 0, 0},
        {NO_KEY, 0, 1, 8, 14, 0, 0, 0}}},
    {"<q shakes and costs a frame", "tx0<qA<!", '0', {
        {NO_KEY, 0, 1, 5, 0,  0, 0, 0},
        {NO_KEY, 0, 1, 6, 14, 0, 0, 0}}},
    {"control bytes and bytes from 0x7F cost a frame each", "tx0\n\x7F\x80\xFF\x1F" "A<!", '0', {
        {NO_KEY, 0, 1, 4, 0,  0, 0, 0},
        {NO_KEY, 0, 1, 5, 0,  0, 0, 0},
        {NO_KEY, 0, 1, 6, 0,  0, 0, 0},
        {NO_KEY, 0, 1, 7, 0,  0, 0, 0},
        {NO_KEY, 0, 1, 8, 10, 0, 0, 0},
        {NO_KEY, 0, 1, 9, 24, 0, 0, 0}}},
    {"the first occurrence of the label wins, inside another body too", "tx1Hitx0A<!tx0B<!", '0', {
        {NO_KEY, 0, 1, 9, 14, 0, 0, 0}}},
    {"'t', 't', 'x', '0' is no label '0'", "ttx0A<!tx0B<!", '0', {
        {NO_KEY, 0, 1, 11, 16, 0, 0, 0}}},
    {"the last three of 't', 'x', 't', 'x', '0' are no label '0'", "txtx0A<!tx0B<!", '0', {
        {NO_KEY, 0, 1, 12, 16, 0, 0, 0}}},
    {"a missing label ends as if <! stood at the end", "tx1A<!tx", '5', {
        {NO_KEY, 0, 1, 8, 0, 0, 1, 0},
        {NO_KEY, 0, 1, 8, 0, 0, 1, 1},
        {KEY_V,  1, 0, 0, 0, 0, 0, 1}}},
    {"an empty text is a missing label", "", '0', {
        {NO_KEY, 0, 1, 0, 0, 0, 1, 0},
        {KEY_Z,  1, 0, 0, 0, 0, 0, 1}}},
    {"a body without <! halts at the end of the text", "tx0AB", '0', {
        {NO_KEY, 0, 1, 4, 14, 0, 0, 0},
        {NO_KEY, 0, 1, 5, 30, 0, 0, 0},
        {NO_KEY, 0, 1, 5, 30, 0, 1, 0},
        {NO_KEY, 0, 1, 5, 30, 0, 1, 1},
        {NO_KEY, 0, 1, 5, 30, 0, 1, 1},
        {KEY_Z,  1, 0, 0, 0,  0, 0, 1}}},
    {"a '<' that is the last byte halts there", "tx0A<", '0', {
        {NO_KEY, 0, 1, 4, 14, 0, 0, 0},
        {NO_KEY, 0, 1, 4, 14, 0, 1, 0},
        {KEY_F1, 1, 0, 0, 0,  0, 0, 1}}},
    {"<wv at the end of the text", "tx0<wv", '0', {
        {NO_KEY, 0, 1, 6, 0, 0, 0, 0},
        {NO_KEY, 0, 1, 6, 0, 0, 1, 0}}},
};
// clang-format on

TEST_F(MessageWindow, TypesFrameByFrame) {
    // Some cases have faulty texts, which are reported on standard error. The capture keeps those
    // lines out of the test's output; their wording is checked in the next test.
    testing::internal::CaptureStderr();
    for (const MessageCase& c : MESSAGE_CASES) {
        SCOPED_TRACE(c.name);
        // The fixture ran this once for the whole test, but each case needs its own clean start,
        // or a message cut short by the case before would carry on.
        SetUp();
        const std::span<const uint8_t> text = bytes(c.text);
        for (size_t f = 0; f < c.frames.size(); ++f) {
            const Frame& want = c.frames[f];
            SCOPED_TRACE("call " + std::to_string(f + 1));
            const int32_t result = type(text, c.label, want.keys);
            const Frame got = {want.keys, result, labelFound, scriptCursor,
                               penX,      penY,   pageWait,   spriteTable[SPRITE_KEY_WAIT].visible};
            // Each call builds on the state the last one left, so after a mismatch the later
            // frames would mean nothing. The first one therefore ends the test, and the two traces
            // name the case and the call.
            ASSERT_EQ(got.result, want.result);
            ASSERT_EQ(got.labelFound, want.labelFound);
            ASSERT_EQ(got.cursor, want.cursor);
            ASSERT_EQ(got.penX, want.penX);
            ASSERT_EQ(got.penY, want.penY);
            ASSERT_EQ(got.pageWait, want.pageWait);
            ASSERT_EQ(got.marker, want.marker);
        }
        // Checked after the last frame, so the order of the effects counts too: "<wv3", "<wv8" and
        // "<wv0" must leave 3, 0.
        EXPECT_EQ(restartedSounds(), c.sounds);
    }
    testing::internal::GetCapturedStderr();
}

// Calls 1 and 2 type 'A' and 'B', call 3 runs into the end of the text, and the other 27 sit in
// the halt without reporting again. The key then ends the message, so the search for '7' starts
// anew and earns its own single report.
TEST_F(MessageWindow, FaultyTextIsReportedOncePerMessage) {
    const std::string text = "tx0AB";
    testing::internal::CaptureStderr();
    for (int f = 0; f < 30; ++f) {
        ASSERT_EQ(type(bytes(text), '0', NO_KEY), 0);
    }
    ASSERT_EQ(type(bytes(text), '0', KEY_Z), 1);
    for (int f = 0; f < 30; ++f) {
        ASSERT_EQ(type(bytes(text), '7', NO_KEY), 0);
    }
    ASSERT_EQ(type(bytes(text), '7', KEY_Z), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    // Compares the whole output, so a repeated or additional line fails as well as a missing one.
    EXPECT_EQ(err,
              "tovaly: data.txt: message '0' runs to the end of the text without \"<!\"\n"
              "tovaly: data.txt: no message is labelled '7'; it ends at once\n");
}

TEST_F(MessageWindow, NextMessageStartsAtTheTopLeftOfAClearedBox) {
    const std::string text = "tx0A</B<!tx1C<!";
    // Types until the halt at "<!" is reached. Stopping there leaves the message open, so that the
    // key below is what ends it and clears the box.
    while (type(bytes(text), '0', NO_KEY) == 0 && pageWait == 0) {
    }
    EXPECT_GT(countInBox(WHITE), 20);
    EXPECT_EQ(type(bytes(text), '0', KEY_SPACE), 1);
    EXPECT_EQ(countInBox(WHITE), 0);
    EXPECT_EQ(countInBox(BLACK), 0);
    // The window began as game_w.BMP, filled with 100, so this also shows that the box picture was
    // copied over the full area and not just over the letters.
    EXPECT_EQ(countInBox(BOX), (BOX_AREA.right - BOX_AREA.left) * (BOX_AREA.bottom - BOX_AREA.top));

    EXPECT_EQ(type(bytes(text), '1', NO_KEY), 0);
    // The label "tx1" stands at bytes 9 to 11 and 'C' at 12, which leaves the cursor at 13. The
    // pen has moved by the 14 pixels of 'C' from the left edge, and is back on the first line
    // although the last message ended on the second.
    EXPECT_EQ(scriptCursor, 13);
    EXPECT_EQ(penX, 14);
    EXPECT_EQ(penY, 0);
}

// The stray pixel lies inside the box but far from the first letter, so it can vanish only through
// a clear. It must survive the first call and be gone after the page turn.
TEST_F(MessageWindow, BoxIsClearedAtPageTurnsButNotWhenAMessageBegins) {
    const std::string text = "tx0A<*B<!";
    WindowSurface->image.row(430)[500] = 77;  // left in the box by a scene
    type(bytes(text), '0', NO_KEY);
    EXPECT_EQ(at(500, 430), 77);
    EXPECT_GT(countInBox(WHITE), 0);
    type(bytes(text), '0', NO_KEY);  // halts at "<*"
    type(bytes(text), '0', KEY_Z);   // turns the page
    EXPECT_EQ(at(500, 430), BOX);
    EXPECT_EQ(countInBox(WHITE), 0);
}

TEST_F(MessageWindow, MarkerAnimatesOnlyWhileHalted) {
    const std::string text = "tx0ABCDEFGHIJKLMNOPQRSTUVWXYZ<!";
    // A copy of the track's state, compared after 26 calls that type one letter each: none of them
    // may advance the animation.
    const AnimationTrack before = keyWaitTrack;
    for (int f = 0; f < 26; ++f) {
        type(bytes(text), '0', NO_KEY);
    }
    EXPECT_EQ(keyWaitTrack, before);
    type(bytes(text), '0', NO_KEY);  // reaches "<!"
    std::set<int32_t> columns;
    for (int f = 0; f < 40; ++f) {
        type(bytes(text), '0', NO_KEY);
        const Sprite& marker = spriteTable[SPRITE_KEY_WAIT];
        ASSERT_EQ(marker.srcRight - marker.srcLeft, 32);
        ASSERT_EQ(marker.srcTop, 0);
        // The marker's pictures are 32 pixels wide, so the left edges 544, 576 and 608 are columns
        // 17, 18 and 19. Over 40 halted calls all three must turn up, and no other.
        columns.insert(marker.srcLeft / 32);
    }
    EXPECT_EQ(columns, (std::set<int32_t>{17, 18, 19}));
}

// The typed message in the composed frame: every glyph's shadow lies 2
// pixels right of and 2 below it, under the glyph where the two meet.
TEST_F(MessageWindow, ComposedFrameShowsEachGlyphWithItsShadow) {
    const std::string text = "tx0AbW</g!<!";
    clearMessageArea(mainWindow);  // as a scene does before its first message
    // Stops in the very call that reaches "<!", when the marker is still hidden, so the frame
    // composed next holds the text without it.
    while (pageWait == 0) {
        type(bytes(text), '0', NO_KEY);
    }
    // The background goes first, the sprites over it, and the flip makes the result the front
    // buffer, which is what the test reads.
    drawBackground(mainWindow);
    drawSprites(mainWindow);
    flipFrame(mainWindow);
    const Image8& frame = *frontBuffer();

    std::set<std::pair<int32_t, int32_t>> white, black;
    for (int32_t y = BOX_AREA.top; y < BOX_AREA.bottom; ++y) {
        for (int32_t x = BOX_AREA.left; x < BOX_AREA.right; ++x) {
            if (frame.row(y)[x] == WHITE) {
                white.insert({x, y});
            } else if (frame.row(y)[x] == BLACK) {
                black.insert({x, y});
            }
        }
    }
    std::set<std::pair<int32_t, int32_t>> shadow;
    // Builds the shadow that the white pixels call for: each one moved by 2, 2, unless white lies
    // there already. With white at (70, 360) and (72, 362), the second stays white and is not
    // expected in black.
    for (auto [x, y] : white) {
        if (white.count({x + 2, y + 2}) == 0) {
            shadow.insert({x + 2, y + 2});
        }
    }
    EXPECT_GT(white.size(), 100u);
    EXPECT_EQ(black, shadow);

    // Each character at the origin plus the fixed advances: A 14, b 10, W 19;
    // the second line 20 pixels down. Each line's first ink starts at its
    // pen, the others' ink sits by the ink before it.
    ImageSurface expected;
    // Index 0 stands for "nothing drawn here" and is read as the empty box in the comparison
    // below. The window's colour table is copied so that the same colours give the same indices in
    // both pictures.
    expected.image = Image8(640, 480, 0);
    expected.colourTable = WindowSurface->colourTable;
    expected.ownColours = true;
    struct Placed {
        const char* character;
        int32_t x, y;
    };
    // The pens add up from the origin at 60, 355: 60 + 14 = 74 for 'b', 74 + 10 = 84 for 'W'. The
    // second line starts again at 60 and lies at 355 + 20 = 375.
    const Placed placed[] = {
        {"A", 60, 355}, {"b", 74, 355}, {"W", 84, 355}, {"g", 60, 375}, {"!", 70, 375}};
    // Where the ink of the character before ends, measured from the current pen; TYPED_LINE_START
    // stands in when the line has no ink yet.
    int32_t before = TYPED_LINE_START;
    for (const Placed& p : placed) {
        const uint8_t byte = uint8_t(p.character[0]);
        const int32_t advance = CHAR_ADVANCE[byte];
        beginText(GOTHIC_FACE_NAME, 21, &expected);
        const bool lineStart = p.x == 60;
        const TypedInk ink =
            placeTypedCharacter(byte, advance, lineStart ? TYPED_LINE_START : before);
        if (lineStart) {
            EXPECT_EQ(ink.left, 0) << p.character;
        }
        // The shadow is drawn before its glyph, so the glyph covers it where they overlap. The
        // other order would put black over white.
        drawCharacter(p.x + 2, p.y + 2, byte, ink.left, textColour(0, 0, 0));
        drawCharacter(p.x, p.y, byte, ink.left, textColour(255, 255, 255));
        endText(&expected);
        // Moves the ink's right edge into the next character's coordinates: with an advance of 14,
        // ink that ends at 13 becomes -1, one pixel left of the next pen.
        before = ink.right - advance;
    }
    for (int32_t y = BOX_AREA.top; y < BOX_AREA.bottom; ++y) {
        for (int32_t x = BOX_AREA.left; x < BOX_AREA.right; ++x) {
            const uint8_t want = expected.image.row(y)[x];
            ASSERT_EQ(frame.row(y)[x], want == 0 ? BOX : want) << "at " << x << "," << y;
        }
    }
}

TEST(ScriptText, LoadsTheFileExactlyAsStored) {
    TempDir dir;
    // The length is given because the text holds a zero byte, where a plain literal would end
    // after 8 of its 16 bytes. Line ends, the zero and 0xFF must all come back unchanged.
    const std::string stored("tx0A<!\r\n\0\xFFtx1B<!", 16);
    // Written in capitals here and in small letters in the next test; both spellings must load.
    dir.write("DATA.TXT", stored);
    setDataDirectory(dir.path());
    loadScript(nullptr);
    EXPECT_EQ(std::string(scriptText.begin(), scriptText.end()), stored);
}

TEST(ScriptText, MissingFileShowsTheLoadFailureAndCloses) {
    TempDir dir;
    writeBitmap(dir, "system.BMP", makeBitmap(16, 16, 0));
    const GameRun run = runHeadless(dir, "", {"--frames", "5"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.frames.empty()) << "the close is handled before any frame";
    EXPECT_NE(run.standardError.find("data.txt: not found in"), std::string::npos)
        << run.standardError;
    EXPECT_NE(run.standardError.find("[Push return] \xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x89"
                                     "\xE5\xA4\xB1\xE6\x95\x97"),
              std::string::npos)
        << run.standardError;

    // The same directory with the one file added must run through all five frames, which shows
    // that the failure above came from the missing text and not from the other files this
    // directory lacks.
    dir.write("data.txt", "tx0A<!");
    const GameRun loaded = runHeadless(dir, "", {"--frames", "5"});
    EXPECT_EQ(loaded.exitCode, 0);
    EXPECT_EQ(loaded.frames.size(), 5u);
    EXPECT_EQ(loaded.standardError.find("Push return"), std::string::npos);
}

}  // namespace
