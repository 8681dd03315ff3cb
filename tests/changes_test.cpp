// Frames composed by what changed: the rectangles a frame reports, and whole
// outcomes of the game composed both ways (every frame whole, and only where
// something changed), page for page.
#include "display/changes.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell.h"
#include "platform/backend.h"
#include "platform/bmp.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "support/fixture.h"

namespace {

constexpr uint8_t TRANSPARENT_KEY = 9;

// The rectangles of a ScreenChanges, for comparing.
std::vector<Rect> rectsOf(const ScreenChanges& changes) {
    std::vector<Rect> rects;
    for (int i = 0; i < changes.count(); ++i) {
        rects.push_back(changes.rect(i));
    }
    std::sort(rects.begin(), rects.end(), [](const Rect& a, const Rect& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    return rects;
}

TEST(ScreenChanges, MergesWhatMeetsAndCutsToTheScreen) {
    struct Case {
        const char* what;
        std::vector<Rect> added;
        std::vector<Rect> kept;
        bool whole;
    } cases[] = {
        {"nothing", {}, {}, false},
        {"an empty rectangle", {{5, 5, 5, 9}}, {}, false},
        {"one off the screen", {{-50, -50, -10, -10}}, {}, false},
        {"one cut to the screen", {{600, 470, 700, 500}}, {{600, 470, 640, 480}}, false},
        {"two apart",
         {{0, 0, 10, 10}, {100, 100, 110, 110}},
         {{0, 0, 10, 10}, {100, 100, 110, 110}},
         false},
        {"two overlapping", {{0, 0, 10, 10}, {5, 5, 20, 20}}, {{0, 0, 20, 20}}, false},
        {"two touching", {{0, 0, 10, 10}, {10, 0, 20, 10}}, {{0, 0, 20, 10}}, false},
        {"a third joining two",
         {{0, 0, 10, 10}, {30, 0, 40, 10}, {8, 2, 32, 4}},
         {{0, 0, 40, 10}},
         false},
        {"the whole screen in two halves", {{0, 0, 640, 240}, {0, 240, 640, 480}}, {}, true},
    };
    for (const Case& c : cases) {
        ScreenChanges changes;
        for (const Rect& r : c.added) {
            changes.add(r);
        }
        EXPECT_EQ(changes.whole(), c.whole) << c.what;
        if (!c.whole) {
            EXPECT_EQ(rectsOf(changes), c.kept) << c.what;
            EXPECT_EQ(changes.empty(), c.kept.empty()) << c.what;
        }
    }
}

TEST(ScreenChanges, PastTheMostRectanglesTheNearestMergeAndNothingIsLost) {
    ScreenChanges changes;
    std::vector<Rect> added;
    for (int i = 0; i < 3 * ScreenChanges::MOST_RECTS; ++i) {
        // Small squares on a diagonal, none touching another.
        added.push_back({i * 20, i * 15, i * 20 + 5, i * 15 + 5});
        changes.add(added.back());
    }
    ASSERT_FALSE(changes.whole());
    EXPECT_LE(changes.count(), ScreenChanges::MOST_RECTS);
    const std::vector<Rect> kept = rectsOf(changes);
    for (const Rect& r : added) {
        bool covered = false;
        for (const Rect& k : kept) {
            covered = covered || (k.left <= r.left && k.top <= r.top && k.right >= r.right &&
                                  k.bottom >= r.bottom);
        }
        EXPECT_TRUE(covered) << r.left << "," << r.top;
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        for (size_t j = i + 1; j < kept.size(); ++j) {
            const bool overlap = kept[i].left < kept[j].right && kept[j].left < kept[i].right &&
                                 kept[i].top < kept[j].bottom && kept[j].top < kept[i].bottom;
            EXPECT_FALSE(overlap) << "kept rectangles " << i << " and " << j << " overlap";
        }
    }
    EXPECT_EQ(changes.rows().top, 0);
    EXPECT_EQ(changes.rows().bottom, std::min(480, (3 * ScreenChanges::MOST_RECTS - 1) * 15 + 5));
}

// What one run of the game presented, frame by frame.
struct Presented {
    std::vector<uint64_t> pageHashes;
    uint64_t outsideChanges = 0;  // frames with a pixel changed outside what they reported
    uint64_t stillFrames = 0;     // frames that reported no change
    uint64_t stillAtEnd = 0;      // of which those in a row at the end
    uint64_t changedPixels = 0;   // the area the frames reported, in all
};

uint64_t hashPage(const uint8_t* pixels) {
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < size_t(SCREEN_WIDTH) * SCREEN_HEIGHT; i += 8) {
        uint64_t word;
        std::memcpy(&word, pixels + i, 8);
        hash = (hash ^ word) * 1099511628211ull;
    }
    return hash;
}

// The child's side: the headless back end, with its present watched.
Presented* watched = nullptr;
const Backend* headless = nullptr;
std::vector<uint8_t> previousPage;

void watchPresent(const uint8_t* pixels, const PaletteEntry* palette,
                  const ScreenChanges& changes) {
    const size_t bytes = size_t(SCREEN_WIDTH) * SCREEN_HEIGHT;
    watched->pageHashes.push_back(hashPage(pixels));
    if (changes.empty()) {
        ++watched->stillFrames;
        ++watched->stillAtEnd;
    } else {
        watched->stillAtEnd = 0;
    }
    if (!previousPage.empty()) {
        // The frame before with the reported rectangles of this one laid in
        // must be this frame.
        std::vector<uint8_t> expected = previousPage;
        for (int i = 0; i < changes.count(); ++i) {
            const Rect r = changes.rect(i);
            watched->changedPixels += uint64_t(r.right - r.left) * uint64_t(r.bottom - r.top);
            for (int32_t y = r.top; y < r.bottom; ++y) {
                const size_t at = size_t(y) * SCREEN_WIDTH + size_t(r.left);
                std::memcpy(expected.data() + at, pixels + at, size_t(r.right - r.left));
            }
        }
        watched->outsideChanges += std::memcmp(expected.data(), pixels, bytes) != 0;
    }
    previousPage.assign(pixels, pixels + bytes);
    headless->present(pixels, palette, changes);
}

// Plays the game headless in a child process on the data directory with
// the key script, every frame composed whole or by what changed, and
// returns what it presented.
Presented playComposed(const std::string& dataDir, const std::string& keysFile, bool whole,
                       const TempDir& dir) {
    const std::string out = dir.file(whole ? "whole" : "changed");
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        Presented presented;
        watched = &presented;
        setDataDirectory(dataDir);
        HeadlessOptions options;
        options.keysFile = keysFile;
        headless = startHeadlessBackend(options);
        if (headless == nullptr) {
            _exit(3);
        }
        static Backend watching = *headless;
        watching.present = watchPresent;
        platformUseBackend(&watching);
        setWholeFrames(whole);
        const int code = runGame();
        platformShutdown();
        std::ofstream file(out, std::ios::binary);
        const uint64_t counts[4] = {presented.outsideChanges, presented.stillFrames,
                                    presented.stillAtEnd, presented.changedPixels};
        file.write(reinterpret_cast<const char*>(counts), sizeof(counts));
        file.write(reinterpret_cast<const char*>(presented.pageHashes.data()),
                   std::streamsize(presented.pageHashes.size() * sizeof(uint64_t)));
        file.close();
        _exit(code == 0 && file ? 0 : 4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the run composed " << (whole ? "whole" : "by changes");
    Presented presented;
    std::ifstream file(out, std::ios::binary);
    uint64_t counts[4] = {};
    file.read(reinterpret_cast<char*>(counts), sizeof(counts));
    presented.outsideChanges = counts[0];
    presented.stillFrames = counts[1];
    presented.stillAtEnd = counts[2];
    presented.changedPixels = counts[3];
    uint64_t hash = 0;
    while (file.read(reinterpret_cast<char*>(&hash), sizeof(hash))) {
        presented.pageHashes.push_back(hash);
    }
    return presented;
}

// The index of the first page that differs, or -1.
int64_t firstDifference(const Presented& a, const Presented& b) {
    const size_t n = std::min(a.pageHashes.size(), b.pageHashes.size());
    for (size_t i = 0; i < n; ++i) {
        if (a.pageHashes[i] != b.pageHashes[i]) {
            return int64_t(i);
        }
    }
    return a.pageHashes.size() == b.pageHashes.size() ? -1 : int64_t(n);
}

struct Outcome {
    const char* route;
    const char* ending;
};

class ComposedOutcome : public testing::TestWithParam<Outcome> {};

// Every page the outcome shows (the five of each shake among them) is the
// same composed whole and by what changed, each frame changed only where it
// said, and "The End" standing presents nothing.
TEST_P(ComposedOutcome, EveryPageIsTheSameComposedWholeOrByWhatChanged) {
    const TempDir dir;
    const ProgramRun keys = runProgram({findOnPath("bash"), TOVALY_SOURCE_DIR "/tools/outcome-keys",
                                        GetParam().route, GetParam().ending});
    ASSERT_EQ(keys.exitCode, 0) << keys.err;
    dir.write("keys.txt", keys.out);
    const Presented whole = playComposed(TOVALY_BUILD_DATA_DIR, dir.file("keys.txt"), true, dir);
    const Presented changed = playComposed(TOVALY_BUILD_DATA_DIR, dir.file("keys.txt"), false, dir);
    ASSERT_GT(whole.pageHashes.size(), 6000u);
    EXPECT_EQ(firstDifference(whole, changed), -1)
        << "pages presented: " << whole.pageHashes.size() << " and " << changed.pageHashes.size();
    EXPECT_EQ(changed.outsideChanges, 0u) << "frames changed outside what they reported";
    EXPECT_EQ(whole.stillFrames, 0u);
    EXPECT_GT(changed.stillAtEnd, 2000u) << "\"The End\" standing presents nothing";
    // A typed letter, a marker's step, the roll's strip: all told, under a
    // fifth of what presenting every frame whole converts.
    EXPECT_LT(double(changed.changedPixels),
              0.2 * double(changed.pageHashes.size()) * SCREEN_WIDTH * SCREEN_HEIGHT);
}

// Where the window picture has the key, a page keeps what an older frame
// left there (the shake's ground among it), and the two pages can differ:
// composed by what changed, every page is still the one composed whole.
TEST(ComposedHoles, AWindowPictureWithTheKeyShowsWhatEachPageHeld) {
    const TempDir dir;
    std::filesystem::copy(TOVALY_BUILD_DATA_DIR, dir.path(),
                          std::filesystem::copy_options::recursive);
    for (const char* name : {"game_w.BMP", "game_w2.BMP", "black.BMP", "ochi.BMP", "sakura.BMP"}) {
        Bitmap8 bitmap;
        std::string problem;
        ASSERT_TRUE(readBmp8File(dir.file(name), bitmap, problem)) << problem;
        for (int32_t y = 0; y < bitmap.height; ++y) {
            for (int32_t x = 0; x < bitmap.width; ++x) {
                if (x < 30 || (x >= 600 && y >= 300)) {
                    bitmap.pixels[size_t(y) * size_t(bitmap.width) + size_t(x)] = TRANSPARENT_KEY;
                }
            }
        }
        writeBitmap(dir, name, bitmap);
    }
    const ProgramRun keys =
        runProgram({findOnPath("bash"), TOVALY_SOURCE_DIR "/tools/outcome-keys", "heren", "happy"});
    ASSERT_EQ(keys.exitCode, 0) << keys.err;
    dir.write("keys.txt", keys.out);
    const Presented whole = playComposed(dir.path(), dir.file("keys.txt"), true, dir);
    const Presented changed = playComposed(dir.path(), dir.file("keys.txt"), false, dir);
    ASSERT_GT(whole.pageHashes.size(), 6000u);
    EXPECT_EQ(firstDifference(whole, changed), -1);
    EXPECT_EQ(changed.outsideChanges, 0u);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ComposedOutcome,
                         testing::Values(Outcome{"hiyori", "happy"}, Outcome{"hiyori", "rainy"},
                                         Outcome{"heren", "happy"}, Outcome{"heren", "rainy"},
                                         Outcome{"fuuya", "happy"}, Outcome{"fuuya", "rainy"}),
                         [](const testing::TestParamInfo<Outcome>& info) {
                             return std::string(info.param.route) + "_" + info.param.ending;
                         });

}  // namespace
