// Every page of the game's six outcomes as the player sees it when it is
// dismissed: played headless with the built content, each page's
// screenshot measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/fixture.h"

namespace {

// The message box on the screen (the box block of system.BMP at 48,342).
constexpr int32_t BOX_LEFT = 48;
constexpr int32_t BOX_TOP = 342;
constexpr int32_t BOX_RIGHT = 590;  // exclusive
constexpr int32_t BOX_BOTTOM = 448;
constexpr uint32_t BORDER = 0x98a8ec;  // the box's inner border line
constexpr uint32_t TEXT = 0xffffff;
constexpr uint32_t SHADOW = 0x000000;
constexpr int32_t CLEARANCE = 6;

int64_t numberAfter(const std::string& line, const std::string& name) {
    const size_t at = line.find("\"" + name + "\":");
    return at == std::string::npos ? -1 : std::stoll(line.substr(at + name.size() + 3));
}

// The frames at which a page stands complete: the last one before the pen
// goes back (to the top-left, or to the start of the next message).
std::vector<int64_t> pageFrames(const std::vector<std::string>& trace) {
    std::vector<int64_t> pages;
    int64_t lastPen = -1;
    int64_t lastFrame = 0;
    for (const std::string& line : trace) {
        const int64_t pen = numberAfter(line, "penY") * 10000 + numberAfter(line, "penX");
        if (pen < lastPen) {
            pages.push_back(lastFrame);
        }
        lastPen = pen;
        lastFrame = numberAfter(line, "frame");
    }
    return pages;
}

struct PageMeasure {
    int32_t borderLeft = -1, borderRight = -1;   // the inner border's columns
    int32_t textLeft = 1 << 30, textRight = -1;  // text and shadow, inside the box
    int32_t strayShadow = 0;                     // shadow pixels with no text 2 pixels up and left
    int32_t lostShadow = 0;  // text pixels with neither text nor shadow 2 down and right
    bool read = false;
};

PageMeasure measurePage(const std::string& path) {
    PageMeasure page;
    uint32_t width = 0;
    uint32_t height = 0;
    const std::vector<uint8_t> rgb = readPngRgb(path, width, height);
    if (rgb.empty() || width != 640 || height != 480) {
        return page;
    }
    page.read = true;
    auto colour = [&](int32_t x, int32_t y) {
        const size_t at = (size_t(y) * width + size_t(x)) * 3;
        return uint32_t(rgb[at]) << 16 | uint32_t(rgb[at + 1]) << 8 | rgb[at + 2];
    };
    // The border's columns, read half-way down the box.
    const int32_t middle = (BOX_TOP + BOX_BOTTOM) / 2;
    for (int32_t x = BOX_LEFT; x < BOX_RIGHT; ++x) {
        if (colour(x, middle) == BORDER) {
            page.borderLeft = page.borderLeft < 0 ? x : page.borderLeft;
            page.borderRight = x;
        }
    }
    for (int32_t y = BOX_TOP; y < BOX_BOTTOM; ++y) {
        for (int32_t x = BOX_LEFT; x < BOX_RIGHT; ++x) {
            const uint32_t c = colour(x, y);
            if (c == TEXT || c == SHADOW) {
                page.textLeft = std::min(page.textLeft, x);
                page.textRight = std::max(page.textRight, x);
            }
            if (c == SHADOW && colour(x - 2, y - 2) != TEXT) {
                ++page.strayShadow;
            }
            if (c == TEXT && colour(x + 2, y + 2) != TEXT && colour(x + 2, y + 2) != SHADOW) {
                ++page.lostShadow;
            }
        }
    }
    return page;
}

TEST(Pages, TextKeepsClearOfTheBoxBorderWithACleanShadowOnEveryPageOfTheSixOutcomes) {
    int32_t leastLeft = 1 << 30;
    int32_t leastRight = 1 << 30;
    int boxedPages = 0;
    for (const char* route : {"hiyori", "heren", "fuuya"}) {
        for (const char* ending : {"happy", "rainy"}) {
            const std::string outcome = std::string(route) + ", " + ending;
            const ProgramRun keys =
                runProgram({TOVALY_SOURCE_DIR "/tools/outcome-keys", route, ending});
            ASSERT_EQ(keys.exitCode, 0) << keys.err;
            const GameRun run =
                runHeadless(TOVALY_BUILD_DATA_DIR, keys.out, {}, 0, TraceReading::LastFrame);
            ASSERT_EQ(run.exitCode, 0) << outcome << ": " << run.standardError;
            const std::vector<int64_t> pages = pageFrames(run.traceLines);
            ASSERT_GE(pages.size(), 12u) << outcome;

            TempDir shots;
            std::vector<std::string> arguments;
            for (int64_t frame : pages) {
                arguments.push_back("--screenshot");
                arguments.push_back(std::to_string(frame) + ":" +
                                    shots.file(std::to_string(frame) + ".png"));
            }
            const GameRun again =
                runHeadless(TOVALY_BUILD_DATA_DIR, keys.out, arguments, 0, TraceReading::LastFrame);
            ASSERT_EQ(again.exitCode, 0) << outcome << ": " << again.standardError;
            for (int64_t frame : pages) {
                const PageMeasure page = measurePage(shots.file(std::to_string(frame) + ".png"));
                const std::string where = outcome + ", the page of frame " + std::to_string(frame);
                ASSERT_TRUE(page.read) << where;
                if (page.borderLeft < 0) {
                    continue;  // the prologue's pages: text on black, no box
                }
                ASSERT_GE(page.textRight, 0) << where << ": no text";
                ++boxedPages;
                leastLeft = std::min(leastLeft, page.textLeft - page.borderLeft - 1);
                leastRight = std::min(leastRight, page.borderRight - page.textRight - 1);
                // Each glyph's shadow lies whole 2 pixels right of and below it.
                EXPECT_EQ(page.strayShadow, 0) << where;
                EXPECT_EQ(page.lostShadow, 0) << where;
                EXPECT_GE(page.textLeft - page.borderLeft - 1, CLEARANCE)
                    << where << ": text at x " << page.textLeft << ", border at x "
                    << page.borderLeft;
                EXPECT_GE(page.borderRight - page.textRight - 1, CLEARANCE)
                    << where << ": text to x " << page.textRight << ", border at x "
                    << page.borderRight;
            }
        }
    }
    std::printf("%d pages in the box: at least %d px clear on the left, %d px on the right\n",
                boxedPages, leastLeft, leastRight);
}

}  // namespace
