// The story played headless on small fixture data: the frames of the
// opening's hand-overs, the first menu's edge cases, the six ways through a
// route to the staff roll, and "The End".
#include <gtest/gtest.h>

#include <algorithm>

#include "story/routes.h"
#include "support/fixture.h"

namespace {

struct Picture {
    const char* name;
    int32_t width, height;
    uint8_t fill;
};
const Picture PICTURES[] = {
    {"game_w.BMP", 640, 480, 20}, {"game_w2.BMP", 640, 480, 21}, {"black.BMP", 640, 480, 22},
    {"ochi.BMP", 640, 480, 23},   {"happy.BMP", 640, 480, 24},   {"ijyou.BMP", 640, 480, 25},
    {"sakura.BMP", 640, 480, 26}, {"system.BMP", 640, 384, 27},  {"system2.BMP", 640, 384, 28},
    {"stage1.BMP", 512, 272, 31}, {"stage2.BMP", 512, 272, 32},  {"stage3.BMP", 512, 272, 33},
    {"sensei.BMP", 512, 272, 40}, {"hiyori.BMP", 512, 272, 41},  {"hiyori2.BMP", 512, 272, 42},
    {"heren.BMP", 512, 272, 43},  {"heren2.BMP", 512, 272, 44},  {"fuuya1.BMP", 512, 272, 45},
    {"fuuya2.BMP", 512, 272, 46}, {"hiyorin.BMP", 300, 300, 50}, {"Heren3.BMP", 300, 300, 51},
    {"fuuya.BMP", 300, 300, 52},
};

// Every message is one letter, so each takes two frames: the letter, then
// its end code.
const char LABELS[] = "0123456789#$%&:-?,.";

// The palette pictures of the ending tell themselves apart by entry 100.
uint8_t paletteTag(const std::string& name) {
    return name == "hiyorin.BMP"  ? 201
           : name == "Heren3.BMP" ? 202
           : name == "fuuya.BMP"  ? 203
                                  : 204;
}

class Story : public ::testing::Test {
protected:
    void SetUp() override {
        for (const Picture& p : PICTURES) {
            Bitmap8 bitmap = makeBitmap(p.width, p.height, p.fill);
            bitmap.colours[100] = {paletteTag(p.name), 0, 0};
            writeBitmap(data, p.name, bitmap);
        }
        std::string script;
        for (const char* label = LABELS; *label != '\0'; ++label) {
            script += std::string("tx") + *label + "A<!\n";
        }
        data.write("data.txt", script);
    }

    GameRun run(const std::string& keys, int64_t frames, int64_t time = 1000,
                std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--frames", std::to_string(frames), "--time",
                                         std::to_string(time)};
        args.insert(args.end(), extra.begin(), extra.end());
        GameRun result = runHeadless(data, keys, args);
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        EXPECT_EQ(result.frames.size(), size_t(frames));
        return result;
    }

    TempDir data;
};

// A key going down at frame f and up again at f + 1.
std::string press(int64_t frame, const std::string& keys = "SPACE") {
    return std::to_string(frame) + " " + keys + "\n" + std::to_string(frame + 1) + "\n";
}

std::vector<int64_t> scenesOf(const Json& frame) {
    return frame["scenes"].asInts();
}

bool isVisible(const Json& frame, int sprite) {
    const auto visible = frame["visible"].asInts();
    return std::find(visible.begin(), visible.end(), sprite) != visible.end();
}

// The keys that take the opening to the first menu as fast as it goes: the
// title's key at the first frame it counts, and each message dismissed in
// the frame its end code is reached.
const std::string OPENING_KEYS = press(100, "Z") +  // before the title counts keys
                                 press(162, "X") + press(280) + press(290) + press(401) +
                                 press(430) + press(432);

TEST_F(Story, TheOpeningHandsOverAtTheFramesItsScenesCount) {
    GameRun game = run(OPENING_KEYS, 440);
    struct Expect {
        int64_t frame;
        int64_t chapter;
        std::vector<int64_t> scenes;
    } table[] = {
        {1, 0, {1, 0, 0, 0, 0, 0}},    // the title loads in the first frame
        {161, 0, {1, 0, 0, 0, 0, 0}},  // the Z of frame 100 was ignored
        {162, 0, {2, 0, 0, 0, 0, 0}},  // any key from the scene's call 161 leaves
        {249, 0, {2, 0, 0, 0, 0, 0}},  // 87 frames of cross-fade ...
        {250, 1, {0, 0, 0, 0, 0, 0}},  // ... and the chapter changes on the 88th call
        {251, 1, {0, 1, 0, 0, 0, 0}},
        {279, 1, {0, 1, 0, 0, 0, 0}},  // after a 27-frame fade, message "0"
        {280, 1, {0, 2, 0, 0, 0, 0}},  // dismissed in the frame its end is reached
        {343, 1, {0, 2, 0, 0, 0, 0}},  // Space at 290, then 53 frames of fade-out
        {344, 1, {0, 3, 0, 0, 0, 0}},
        {401, 1, {0, 4, 0, 0, 0, 0}},  // 55 frames of fade-in, then message "1"
        {430, 1, {0, 5, 0, 0, 0, 0}},  // 27 frames of fade-in, then message "2"
        {432, 1, {0, 5, 0, 0, 0, 0}},  // message "3" ends: the menu appears
        {433, 1, {0, 5, 0, 0, 0, 0}},  // the dismissing key did not choose
    };
    for (const Expect& e : table) {
        const Json& frame = game.frames[size_t(e.frame - 1)];
        EXPECT_EQ(frame["chapter"].asInt(), e.chapter) << "frame " << e.frame;
        EXPECT_EQ(scenesOf(frame), e.scenes) << "frame " << e.frame;
    }
    // The five pieces appear on the scene's calls 1, 16, 31, 81 and 131.
    const int64_t pieceFrames[] = {2, 17, 32, 82, 132};
    for (int piece = 0; piece < 5; ++piece) {
        const int64_t f = pieceFrames[piece];
        EXPECT_FALSE(isVisible(game.frames[size_t(f - 2)], 7 + piece)) << "piece " << piece;
        EXPECT_TRUE(isVisible(game.frames[size_t(f - 1)], 7 + piece)) << "piece " << piece;
        EXPECT_EQ(game.frames[size_t(f - 1)]["sounds"].asInts(),
                  (std::vector<int64_t>{piece < 3 ? 2 : 3}));
    }
    // The title's fade brings up entries 0-206 only; the cross-fade brings
    // up the band 207-239 and takes everything else but 240 to black.
    const Json& fadedIn = game.frames[161];
    EXPECT_EQ(tracePalette(fadedIn, 206).green, 3);  // the first step of 3 from black
    EXPECT_EQ(tracePalette(fadedIn, 207).green, 0);
    const Json& crossFaded = game.frames[248];
    EXPECT_EQ(tracePalette(crossFaded, 230).green, fixtureColour(230).green);
    EXPECT_EQ(tracePalette(crossFaded, 100).green, 0);
    EXPECT_EQ(tracePalette(crossFaded, 240).green, fixtureColour(240).green);
    EXPECT_EQ(tracePalette(crossFaded, 241).green, 0);
    EXPECT_TRUE(isVisible(game.frames[431], 5));  // the cursor stands by the top line
    EXPECT_EQ(game.frames[431]["cursorY"].asInt(), 359);
}

TEST_F(Story, TheFirstMenuWrapsAndHandlesItsKeysInOrder) {
    struct Case {
        std::string keys;  // from frame 435 on
        int64_t chapter, firstAnswer, cursorY;
    } cases[] = {
        {press(435, "UP"), 1, 0, 406},                     // Up on the top answer: bottom, at 406
        {press(435, "UP") + press(437, "UP"), 1, 0, 382},  // then steps of 24 from there
        {press(435, "DOWN") + press(437, "DOWN") + press(439, "DOWN"), 1, 0,
         359},                               // wrap to the top
        {press(435, "UP DOWN"), 1, 0, 359},  // Up and Down together: back where it was
        {press(435, "DOWN") + press(437, "UP SPACE"), 2, 0, 359},  // Up then Space in one frame
        {press(435, "DOWN") + press(437, "SPACE"), 3, 1, 359},     // "Take over the world"
        {press(435, "UP") + press(437, "SPACE"), 4, 2, 359},
    };
    for (const Case& c : cases) {
        GameRun game = run(OPENING_KEYS + c.keys, 442);
        const Json& last = game.frames.back();
        EXPECT_EQ(last["chapter"].asInt(), c.chapter) << c.keys;
        EXPECT_EQ(last["firstAnswer"].asInt(), c.firstAnswer) << c.keys;
        EXPECT_EQ(last["cursorY"].asInt(), c.cursorY) << c.keys;
        EXPECT_EQ(isVisible(last, 5), c.chapter == 1) << c.keys;
    }
}

// The frame from which a sprite is visible, searching from a frame on.
int64_t firstFrameShowing(const GameRun& game, int sprite, int64_t from) {
    for (size_t i = size_t(from - 1); i < game.frames.size(); ++i) {
        if (isVisible(game.frames[i], sprite)) {
            return int64_t(i) + 1;
        }
    }
    return -1;
}

// A calendar time whose draw is (or is not) the answer.
int64_t timeDrawing(int32_t answer, bool matched) {
    for (int64_t t = 1000;; ++t) {
        if ((routeDrawFor(uint32_t(t)) == answer) == matched) {
            return t;
        }
    }
}

TEST_F(Story, EachAnswerAndDrawLeadsToItsEndingPortraitAndPalette) {
    const char* portraits[] = {"hiyorin.BMP", "Heren3.BMP", "fuuya.BMP"};
    for (int answer = 0; answer < 3; ++answer) {
        // The first menu: Down `answer` times, then Space.
        std::string keys = OPENING_KEYS;
        int64_t f = 435;
        for (int i = 0; i < answer; ++i, f += 2) {
            keys += press(f, "DOWN");
        }
        keys += press(f, "SPACE");
        // Through the route's talk: every message dismissed when it halts.
        // The menu then takes the top answer.
        std::string routeKeys;
        for (int64_t k = f + 2; k < f + 400; k += 2) {
            routeKeys += press(k);
        }
        for (bool matched : {true, false}) {
            const int64_t time = timeDrawing(0, matched);
            GameRun probe = run(keys + routeKeys, f + 400, time);
            const int64_t menu = firstFrameShowing(probe, 5, f + 2);
            ASSERT_GT(menu, 0) << "answer " << answer;
            ASSERT_EQ(probe.frames[size_t(menu - 1)]["chapter"].asInt(), 2 + answer);
            // Space on the route menu two frames after it appears, the
            // closing message, then Space on the ending picture.
            std::string ending =
                keys + routeKeys.substr(0, routeKeys.find(std::to_string(menu) + " "));
            ending += press(menu + 2) + press(menu + 5) + press(menu + 10) + press(menu + 14);
            GameRun game = run(ending, menu + 120, time);
            const Json& last = game.frames.back();
            const std::string what =
                "answer " + std::to_string(answer) + (matched ? " matched" : " missed");
            EXPECT_EQ(last["chapter"].asInt(), 5) << what;
            EXPECT_EQ(last["scenes"].asInts()[5], 2) << what;
            EXPECT_EQ(last["firstAnswer"].asInt(), answer) << what;
            EXPECT_EQ(last["happyEnding"].asInt(), matched ? 1 : 0) << what;
            EXPECT_EQ(isVisible(last, 6), matched) << what;
            // After the roll's 56 frames of fade-in the palette is the
            // portrait's (happy) or the staff-roll picture's.
            const uint8_t tag = paletteTag(matched ? portraits[answer] : "sakura.BMP");
            EXPECT_EQ(tracePalette(last, 100).red, tag) << what;
        }
    }
}

// Where "The End" stands: the rows of the strip that hold white pixels.
std::pair<int, int> whiteRows(const std::string& png) {
    uint32_t width = 0;
    uint32_t height = 0;
    const std::vector<uint8_t> rgb = readPngRgb(png, width, height);
    if (width != 640 || height != 480) {
        return {-1, -1};
    }
    int top = -1, bottom = -1;
    for (int y = 0; y < 480; ++y) {
        for (int x = 350; x < 640; ++x) {
            const uint8_t* p = &rgb[size_t(y * 640 + x) * 3];
            if (p[0] == 255 && p[1] == 255 && p[2] == 255) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
    }
    return {top, bottom};
}

TEST_F(Story, TheRollEndsAndTheEndRisesToTwoHundredTwentyAndStays) {
    // The fixture colours hold no white: give the staff-roll picture one for
    // the text.
    Bitmap8 sakura = makeBitmap(640, 480, 26);
    sakura.colours[100] = {paletteTag("sakura.BMP"), 0, 0};
    sakura.colours[241] = {255, 255, 255};
    writeBitmap(data, "sakura.BMP", sakura);

    std::string keys = OPENING_KEYS + press(435, "SPACE");
    for (int64_t k = 437; k < 900; k += 2) {
        keys += press(k);
    }
    const int64_t time = timeDrawing(0, false);
    GameRun probe = run(keys, 900, time);
    int64_t rollStart = -1;
    for (const Json& frame : probe.frames) {
        if (frame["chapter"].asInt() == 5 && frame["scenes"].asInts()[5] == 2) {
            rollStart = frame["frame"].asInt();
            break;
        }
    }
    ASSERT_GT(rollStart, 0);
    // The roll's scene runs from the frame after: 56 frames of fade-in, 1371
    // of roll (the last draws "The End" at 540), then 320 frames up to 220.
    const int64_t theEndStops = rollStart + 1 + 56 + 1370 + 320;
    TempDir out;
    GameRun game =
        run(keys, theEndStops + 200, time,
            {"--screenshot", std::to_string(theEndStops - 1) + ":" + out.file("before.png"),
             "--screenshot", std::to_string(theEndStops) + ":" + out.file("stop.png"),
             "--screenshot", std::to_string(theEndStops + 200) + ":" + out.file("later.png")});
    // The first line stands at y 540 - scroll: at y 1 it is drawn, at y 0 it
    // is left out whole, and the second line (40 below) is the top text.
    const int64_t firstLineAtOne = rollStart + 1 + 56 + 539;
    GameRun edge =
        run(keys, firstLineAtOne + 1, time,
            {"--screenshot", std::to_string(firstLineAtOne) + ":" + out.file("y1.png"),
             "--screenshot", std::to_string(firstLineAtOne + 1) + ":" + out.file("y0.png")});
    const int y1Top = whiteRows(out.file("y1.png")).first;
    ASSERT_GE(y1Top, 0);  // the shot exists and shows the line
    EXPECT_LT(y1Top, 20);
    EXPECT_GE(whiteRows(out.file("y0.png")).first, 39);

    const auto before = whiteRows(out.file("before.png"));
    const auto stop = whiteRows(out.file("stop.png"));
    const auto later = whiteRows(out.file("later.png"));
    ASSERT_GE(stop.first, 0);
    EXPECT_EQ(before.first, stop.first + 1);  // still rising one pixel a frame
    EXPECT_GE(stop.first, 220);
    EXPECT_LT(stop.first, 232);  // the first row of ink sits just under the cell's top
    EXPECT_EQ(later, stop);      // and there it stays
    EXPECT_EQ(game.frames.back()["chapter"].asInt(), 5);
}

// The route draw: seeded with the calendar time, one step of state * 214013
// + 2531011, bits 16-30, reduced modulo 3. Worked out by hand, so a wrong
// constant, a wrong bit range (bit 31 set for 1700000000) or a wrong
// reduction shows here.
TEST(RouteDraw, FollowsTheGeneratorForFixedSeeds) {
    struct Case {
        uint32_t seed;
        int32_t draw;  // (state >> 16 & 0x7FFF) mod 3, state in the comment
    } cases[] = {
        {0, 2},           // 0x00269EC3: 38
        {1, 2},           // 0x0029E2C0: 41
        {2, 0},           // 0x002D26BD: 45
        {1000, 1},        // 0x0CE8330B: 3304
        {86400, 0},       // 0x4E48AA43: 20040
        {1700000000, 1},  // 0xEF2ECBC3: 28462 (61230 with bit 31)
        {1766059200, 2},  // 0x957DD883: 5501
        {4294967295, 2},  // 0x00235AC6: 35 (the product wraps)
    };
    for (const Case& c : cases) {
        EXPECT_EQ(routeDrawFor(c.seed), c.draw) << "seed " << c.seed;
    }
}

}  // namespace
