// The whole game played headless from the title to "The End" on a copy of
// the built data with one file missing, or cut to half its size: the run
// neither crashes nor hangs, plays to its last frame at the staff roll (a
// missing data.txt takes the load-failure quit), and standard error names
// the file. Songs and effect sounds the build does not make yet are added to
// the copy as small fixture files, so every kind of file is faulted.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "music/song.h"
#include "sound/samples.h"
#include "story/story.h"
#include "support/fixture.h"
#include "support/wave.h"

namespace {

namespace fs = std::filesystem;

constexpr int FRAMES = 4500;              // "The End" stands from about frame 4000 on every route
constexpr int MENU_SEARCH_FRAMES = 2500;  // the first menu comes at about frame 1100
constexpr int TIMEOUT_SECONDS = 120;
constexpr int SPRITE_CURSOR_INDEX = 5;
const char* const SONG_FILES[] = {"kura3.pmd", "koi.pmd", "end.pmd"};

bool sameName(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool hasSuffix(const std::string& name, const std::string& suffix) {
    return name.size() >= suffix.size() &&
           sameName(name.substr(name.size() - suffix.size()), suffix);
}

// The files of the built data that a headless run reads.
bool readByTheGame(const std::string& name) {
    return sameName(name, "data.txt") || hasSuffix(name, ".bmp") || hasSuffix(name, ".pmd") ||
           hasSuffix(name, ".wav");
}

bool builtDataHolds(const std::string& name) {
    for (const fs::directory_entry& entry : fs::directory_iterator(TOVALY_BUILD_DATA_DIR)) {
        if (sameName(entry.path().filename().string(), name)) {
            return true;
        }
    }
    return false;
}

std::vector<uint8_t> fixtureSong() {
    SongHeader header;
    header.stepInterval = 100;
    header.trackLength = 16;
    header.songLength = 16;
    header.drumVolume = 250;
    for (ChannelTone& tone : header.tones) {
        tone.octave = 3;
        tone.noteLength = 4410;
        tone.volume = 200;
        for (int n = 0; n < WAVEFORM_SIZE; ++n) {
            tone.waveform[size_t(n)] = int8_t(n < 128 ? 90 : -90);
        }
        tone.envelope.fill(100);
    }
    std::array<std::vector<uint32_t>, TRACK_COUNT> steps;
    for (int c = 0; c < TRACK_COUNT; ++c) {
        for (int s = 0; s < 16; ++s) {
            steps[size_t(c)].push_back(s % 2 == 0 ? uint32_t(1) << ((s + c) % 12) : 0);
        }
    }
    return encodeSong(header, steps);
}

std::vector<uint8_t> fixtureEffect() {
    std::vector<uint8_t> samples(2205);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = uint8_t(128 + ((i / 20) % 2 == 0 ? 40 : -40));
    }
    return makeWave58(monoFormat8(22050), samples);
}

// The built data plus fixture songs and effects for those the build lacks.
void writeGameData(const TempDir& dir) {
    for (const fs::directory_entry& entry : fs::directory_iterator(TOVALY_BUILD_DATA_DIR)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && readByTheGame(name)) {
            fs::copy_file(entry.path(), dir.file(name));
        }
    }
    for (const char* song : SONG_FILES) {
        if (!builtDataHolds(song)) {
            dir.write(song, fixtureSong());
        }
    }
    for (const char* effect : EFFECT_FILES) {
        if (!builtDataHolds(effect)) {
            dir.write(effect, fixtureEffect());
        }
    }
}

std::vector<std::string> gameDataFiles() {
    TempDir dir;
    writeGameData(dir);
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A way through the story: the first menu's answer (the route) and the
// calendar time, which decides the route's draw. The second menu is always
// answered with its first line, which the draw of 1000000003 matches and
// that of 1000000007 misses.
struct Playthrough {
    int route;
    int64_t time;
};
constexpr Playthrough HIYORI_MATCHED = {0, 1000000003};
constexpr Playthrough HIYORI_MISSED = {0, 1000000007};
constexpr Playthrough HEREN_MATCHED = {1, 1000000003};
constexpr Playthrough FUUYA_MATCHED = {2, 1000000003};

std::string lowerCase(std::string text) {
    for (char& c : text) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Whether part (lower case) is in text, without regard to case.
bool nameHolds(const std::string& text, const std::string& part) {
    return lowerCase(text).find(part) != std::string::npos;
}

// The playthrough that reads the file: each route's own pictures, the
// missed ending's picture, and the last route for the message text, whose
// messages lie towards its end.
Playthrough playthroughReading(const std::string& name) {
    if (nameHolds(name, "heren")) {
        return HEREN_MATCHED;
    }
    if (nameHolds(name, "fuuya") || sameName(name, "data.txt")) {
        return FUUYA_MATCHED;
    }
    if (nameHolds(name, "ijyou")) {
        return HIYORI_MISSED;
    }
    return HIYORI_MATCHED;
}

// Space pressed and let go every six frames; at the first menu, Down
// pressed route times before the next Space.
std::string keyScript(int route, int64_t firstMenuFrame) {
    std::string script;
    for (int64_t f = 10; f < FRAMES; f += 6) {
        script += std::to_string(f) + " SPACE\n" + std::to_string(f + 1) + "\n";
        if (f == firstMenuFrame) {
            for (int k = 0; k < route; ++k) {
                script += std::to_string(f + 2 + 2 * k) + " DOWN\n" +
                          std::to_string(f + 3 + 2 * k) + "\n";
            }
        }
    }
    return script;
}

std::vector<std::string> runArguments(const Playthrough& way) {
    return {"--frames", std::to_string(FRAMES), "--time", std::to_string(way.time)};
}

// Whether a trace line's "visible" list holds the sprite.
bool showsSprite(const std::string& line, int sprite) {
    const size_t list = line.find("\"visible\":[");
    if (list == std::string::npos) {
        return false;
    }
    const size_t end = line.find(']', list);
    // The items and the one looked for, each between commas.
    std::string items = ",";
    items += line.substr(list + 11, end - list - 11);
    items += ',';
    std::string item = ",";
    item += std::to_string(sprite);
    item += ',';
    return items.find(item) != std::string::npos;
}

// The frame at which the first menu appears on the intact data: the first
// in which the cursor shows.
int64_t firstMenuFrame() {
    static int64_t frame = [] {
        TempDir dir;
        writeGameData(dir);
        std::vector<std::string> arguments = runArguments(HIYORI_MATCHED);
        arguments[1] = std::to_string(MENU_SEARCH_FRAMES);
        const GameRun run =
            runHeadless(dir, keyScript(0, -1), arguments, TIMEOUT_SECONDS, TraceReading::LastFrame);
        for (size_t i = 0; i < run.traceLines.size(); ++i) {
            if (showsSprite(run.traceLines[i], SPRITE_CURSOR_INDEX)) {
                return int64_t(i + 1);
            }
        }
        return int64_t(-1);
    }();
    return frame;
}

GameRun play(const TempDir& dir, const Playthrough& way) {
    const int64_t menu = way.route > 0 ? firstMenuFrame() : -1;
    EXPECT_TRUE(way.route == 0 || menu > 0) << "the first menu never appeared on the intact data";
    return runHeadless(dir, keyScript(way.route, menu), runArguments(way), TIMEOUT_SECONDS,
                       TraceReading::LastFrame);
}

// The run played to its last frame and stands at the staff roll.
void expectPlayedToTheEnd(const GameRun& run) {
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    ASSERT_EQ(run.traceLines.size(), size_t(FRAMES)) << run.standardError;
    ASSERT_EQ(run.frames.size(), 1u);
    const Json& last = run.frames.back();
    EXPECT_EQ(last["frame"].asInt(), FRAMES);
    EXPECT_EQ(last["chapter"].asInt(), CHAPTER_ENDING);
    EXPECT_EQ(last["scenes"].asInts().back(), 2) << "not at the staff roll";
}

bool namesFile(const std::string& text, const std::string& name) {
    return nameHolds(text, lowerCase(name));
}

TEST(IntactRun, EveryPlaythroughReachesTheEnd) {
    TempDir dir;
    writeGameData(dir);
    const struct {
        Playthrough way;
        int64_t firstAnswer;
        int64_t happyEnding;
    } cases[] = {
        {HIYORI_MATCHED, 0, 1},
        {HIYORI_MISSED, 0, 0},
        {HEREN_MATCHED, 1, 1},
        {FUUYA_MATCHED, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("route " + std::to_string(c.way.route) + " time " +
                     std::to_string(c.way.time));
        const GameRun run = play(dir, c.way);
        expectPlayedToTheEnd(run);
        ASSERT_FALSE(run.frames.empty());
        const Json& last = run.frames.back();
        EXPECT_EQ(last["firstAnswer"].asInt(), c.firstAnswer);
        EXPECT_EQ(last["happyEnding"].asInt(), c.happyEnding);
        EXPECT_EQ(last["music"]["playing"].asInt(), 1);
    }
}

enum class Fault { Missing, Halved };

struct FaultCase {
    std::string file;
    Fault fault;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.file << (c.fault == Fault::Missing ? " missing" : " halved");
}

class FaultRun : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultRun, PlaysToTheEndAndNamesTheFile) {
    const FaultCase& c = GetParam();
    TempDir dir;
    writeGameData(dir);
    const std::string path = dir.file(c.file);
    if (c.fault == Fault::Missing) {
        fs::remove(path);
    } else {
        fs::resize_file(path, fs::file_size(path) / 2);
    }
    const GameRun run = play(dir, playthroughReading(c.file));
    EXPECT_TRUE(namesFile(run.standardError, c.file)) << run.standardError;
    if (c.fault == Fault::Missing && sameName(c.file, "data.txt")) {
        // The load-failure box, then the quit before the first frame, a
        // failed run.
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        EXPECT_TRUE(run.traceLines.empty());
        return;
    }
    expectPlayedToTheEnd(run);
}

std::vector<FaultCase> faultCases() {
    std::vector<FaultCase> cases;
    for (const std::string& name : gameDataFiles()) {
        cases.push_back({name, Fault::Missing});
        cases.push_back({name, Fault::Halved});
    }
    return cases;
}

std::string caseName(const testing::TestParamInfo<FaultCase>& info) {
    std::string name = info.param.file;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
    return name + (info.param.fault == Fault::Missing ? "_missing" : "_halved");
}

INSTANTIATE_TEST_SUITE_P(DataFiles, FaultRun, testing::ValuesIn(faultCases()), caseName);

}  // namespace
