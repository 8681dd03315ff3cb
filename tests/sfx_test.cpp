// The sound tool as the build runs it: every recipe of the game renders to a
// wave in the game's layout (the drums at their exact kit lengths), the
// effect files and the drum kit in the game are those renders, the synthesis
// does what a recipe says, mistakes are named by file, line and column, and
// the game loads the built effects without a complaint.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/bytes.h"
#include "sound/resources.h"
#include "sound/samples.h"
#include "support/fixture.h"
#include "support/wave.h"

namespace {

const std::string SOUNDS = std::string(TOVALY_SOURCE_DIR) + "/assets/sounds/";

using ToolRun = ProgramRun;

// Tries to open the path for reading, so a file that cannot be read counts as absent.
bool exists(const std::string& path) {
    return std::ifstream(path).good();
}

ToolRun runSfx(std::vector<std::string> args) {
    // args is a copy with the program put in front, so callers list just the subcommand and its
    // arguments.
    args.insert(args.begin(), TOVALY_SFX_EXE);
    return runProgram(args);
}

// The recipe rendered into a temporary file: the file's bytes, or empty with
// a test failure.
std::string render(const std::string& recipe) {
    TempDir out;
    const ToolRun run = runSfx({"render", recipe, out.file("out.wav")});
    // EXPECT is needed here, since ASSERT returns without a value and this function returns a
    // string. After a failed run the caller still gets whatever the read gives.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return readTextFile(out.file("out.wav"));
}

// The samples of a rendered recipe text, as signed distances from 128.
std::vector<int> renderText(const std::string& text) {
    TempDir dir;
    dir.write("r.txt", text);
    const std::string wave = render(dir.file("r.txt"));
    std::vector<int> samples;
    for (size_t i = 58; i < wave.size(); ++i) {
        // Plain char may be signed, and byte 200 would then read as -56. Going through uint8_t
        // first gives 200 - 128 = 72.
        samples.push_back(int(uint8_t(wave[i])) - 128);
    }
    return samples;
}

// Sign changes a second over samples [from, to), halved: a tone's frequency.
double crossingRate(const std::vector<int>& s, size_t from, size_t to) {
    int crossings = 0;
    bool below = s[from] < 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (s[i] != 0 && (s[i] < 0) != below) {
            ++crossings;
            below = s[i] < 0;
        }
    }
    return crossings * 22050.0 / double(to - from) / 2;
}

struct Sound {
    const char* recipe;
    const char* file;  // the effect file in the data directory, or the drum's name
    bool drum;
    // For an effect this is the shortest length allowed, with 0 where no lower limit is set.
    uint32_t bytes;     // for a drum, its exact length
    uint32_t maxBytes;  // for an effect, its longest length
};
// At 22050 one-byte samples a second the byte counts are durations: 30870 is 1.4 s, 26460 is 1.2 s
// and 6615 is 0.3 s.
const Sound SOUND_TABLE[] = {
    {"end.txt", "End.wav", false, 22050, 30870},  // a jingle of 1-1.4 s
    {"crash.txt", "Crash.wav", false, 0, 26460},
    {"houtyo.txt", "Houtyo.wav", false, 0, 7720},  // a pop-in: at most 0.35 s
    {"han.txt", "Han.wav", false, 0, 26460},
    {"mag.txt", "mag.wav", false, 0, 26460},
    {"messg.txt", "messg.wav", false, 0, 6615},  // a blip: at most 0.3 s
    {"hako3.txt", "hako3.wav", false, 0, 26460},
    {"punch3.txt", "punch3.wav", false, 0, 26460},
    {"bass1.txt", "BASS1", true, 2016, 0},
    {"bass2.txt", "BASS2", true, 1897, 0},
    {"snare1.txt", "SNARE1", true, 3234, 0},
    {"hat1.txt", "HAT1", true, 15076, 0},
    {"hat2.txt", "HAT2", true, 738, 0},
    {"symbal1.txt", "SYMBAL1", true, 15567, 0},
};

TEST(SfxTool, EveryRecipeRendersTheFixedWaveLayoutAndTheGameCarriesThatRender) {
    for (const Sound& sound : SOUND_TABLE) {
        SCOPED_TRACE(sound.recipe);
        const std::string wave = render(SOUNDS + sound.recipe);
        // The test has to stop here on failure: the fixed offsets below need the whole header, the
        // subtraction of 58 would wrap, and the mean divides by data.
        ASSERT_GT(wave.size(), 58u);
        const uint32_t data = uint32_t(wave.size() - 58);
        const auto* b = reinterpret_cast<const uint8_t*>(wave.data());
        EXPECT_EQ(wave.substr(0, 4), "RIFF");
        // The RIFF size leaves out its tag and the size field itself: the 738 bytes of HAT2 make a
        // file of 796 bytes and a size of 788.
        EXPECT_EQ(readLe32(b + 4), wave.size() - 8);
        EXPECT_EQ(wave.substr(8, 8), "WAVEfmt ");
        // The format chunk is 18 bytes, not 16, because it ends with the extra size field. The
        // fact chunk therefore starts at 20 + 18 = 38.
        EXPECT_EQ(readLe32(b + 16), 18u);
        EXPECT_EQ(readLe16(b + 20), 1u) << "PCM";
        EXPECT_EQ(readLe16(b + 22), 1u) << "mono";
        EXPECT_EQ(readLe32(b + 24), 22050u);
        EXPECT_EQ(readLe32(b + 28), 22050u) << "bytes a second";
        EXPECT_EQ(readLe16(b + 32), 1u) << "block alignment";
        EXPECT_EQ(readLe16(b + 34), 8u) << "bits";
        EXPECT_EQ(readLe16(b + 36), 0u) << "extra size";
        EXPECT_EQ(wave.substr(38, 4), "fact");
        EXPECT_EQ(readLe32(b + 42), 4u);
        EXPECT_EQ(readLe32(b + 46), data) << "samples";
        EXPECT_EQ(wave.substr(50, 4), "data");
        EXPECT_EQ(readLe32(b + 54), data);
        if (sound.drum) {
            EXPECT_EQ(data, sound.bytes);
        } else {
            EXPECT_GE(data, sound.bytes);
            EXPECT_LE(data, sound.maxBytes);
        }

        // Silent at both ends, loud in between, no offset.
        EXPECT_EQ(uint8_t(wave[58]), 128);
        EXPECT_EQ(uint8_t(wave.back()), 128);
        int loudest = 0;
        double sum = 0;
        for (size_t i = 58; i < wave.size(); ++i) {
            const int v = int(uint8_t(wave[i])) - 128;
            loudest = std::max(loudest, std::abs(v));
            sum += v;
        }
        EXPECT_GE(loudest, 64);
        // Distances run from -128 to 127, so this limit rules out byte 0 and keeps the swing even
        // on both sides.
        EXPECT_LE(loudest, 127);
        EXPECT_LT(std::abs(sum / data), 1.0) << "mean offset from 128";

        // The same recipe always makes the same sound, and the game has it.
        EXPECT_EQ(render(SOUNDS + sound.recipe), wave);
        if (sound.drum) {
            const WaveResource* resource = findWaveResource(sound.file);
            ASSERT_NE(resource, nullptr);
            // The image is compared whole, header included, so a game built from an older recipe
            // fails here.
            EXPECT_EQ(std::string(resource->bytes, resource->bytes + resource->size), wave);
        } else {
            EXPECT_EQ(readTextFile(std::string(TOVALY_BUILD_DATA_DIR) + "/" + sound.file), wave);
        }
    }
}

TEST(SfxTool, TheReferencesExampleRenders) {
    std::string example;
    ASSERT_TRUE(
        readTextExample(std::string(TOVALY_SOURCE_DIR) + "/docs/sound-recipes.md", example));
    const std::vector<int> samples = renderText(example);
    EXPECT_EQ(samples.size(), 3234u);
}

TEST(SfxTool, ALayerSoundsFromItsStartAtItsPitch) {
    // A sine from 50 ms on: silence before it, 441 Hz after.
    const std::vector<int> late =
        renderText("length 100ms\nfade 0 0\nlayer a\n  at 50ms\n  wave sine\n  pitch 441\n");
    ASSERT_EQ(late.size(), 2205u);
    // 50 ms is 1102.5 samples, so samples 0 to 1102, which are 1103 of them, come before the layer
    // starts, and sample 1103 is the first that may sound.
    EXPECT_EQ(std::count(late.begin(), late.begin() + 1103, 0), 1103);
    EXPECT_NEAR(crossingRate(late, 1103, 2205), 441, 15);
    EXPECT_GE(*std::max_element(late.begin() + 1103, late.end()), 110);

    // A note name and a step up an octave halfway, through a copied layer.
    const std::vector<int> step = renderText(
        "length 100ms\nlayer a\n  wave square\n  pitch 100\n  amp 0\n"
        "layer b like a\n  pitch step A4 A5@50ms\n  amp 1\n");
    // Layer a has amp 0, so what is heard is layer b, which takes the square wave from a and
    // replaces its pitch and amp. Had the copied pitch of 100 stayed in force, both rates below
    // would be far too low.
    ASSERT_EQ(step.size(), 2205u);
    EXPECT_NEAR(crossingRate(step, 0, 1102), 440, 15);
    EXPECT_NEAR(crossingRate(step, 1103, 2205), 880, 25);
}

TEST(SfxTool, FiltersShapeNoiseAsTheyAreNamed) {
    struct Case {
        const char* filter;
        double low, high;  // the range of its crossing rate
    };
    // Neighbouring samples of white noise differ in sign about half the time: 11025 changes a
    // second, halved to about 5500. The upper limit of 11025 is a change at every sample. A q of
    // 12 at 2000 Hz passes a band about 2000 / 12 = 167 Hz wide, hence the narrow range in the
    // last case.
    const Case cases[] = {
        {"", 4500, 6500},  // white noise: about a quarter of the sample rate
        {"  lowpass 300\n  poles 2", 0, 700},
        {"  highpass 6000\n  poles 2", 6500, 11025},
        {"  bandpass 2000\n  q 12", 1800, 2250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        const std::vector<int> s =
            renderText(std::string("length 1s\nlayer n\n  wave noise\n") + c.filter + "\n");
        ASSERT_EQ(s.size(), 22050u);
        const double rate = crossingRate(s, 0, s.size());
        EXPECT_GE(rate, c.low);
        EXPECT_LE(rate, c.high);
    }
}

TEST(SfxTool, RecipeMistakesAreNamedByFileLineAndColumn) {
    const std::string base = "length 1s\nlayer a\n  wave sine\n  pitch 440\n";  // lines 1-4
    struct Case {
        std::string text;
        const char* place;
        const char* problem;
    };
    const Case cases[] = {
        {base + "  ampp 1\n", "5:3", "unknown keyword \"ampp\""},
        {base + "  amp 1@0 0@300\n", "5:13", "needs a unit: ms or s"},
        {base + "  amp 1@0 0@300ms 1@200ms\n", "5:21", "go forward in time"},
        {base + "  amp 1 0\n", "5:9", "needs its time"},
        {base + "  amp 1@0 exp\n", "5:11", "comes before the points"},
        {base + "  amp -1\n", "5:7", "cannot be negative"},
        {base + "  pitch 220\n", "5:3", "given twice (first on line 4)"},
        {base + "  partials 1 2:x\n", "5:16", "\"x\" is not a number"},
        {base + "  q 60\n", "5:5", "q is from 0.5 to 50"},
        {base + "  poles 5\n", "5:9", "poles is 1, 2, 3 or 4"},
        {base + "  fm 2\n", "5:3", "fm needs a ratio and an index"},
        {base + "  fm 0 1\n", "5:6", "a ratio is above 0"},
        {base + "  amp 1@0 0@2min\n", "5:13", "not a time such as"},
        {base + "  amp 1@0 0@61s\n", "5:13", "at most 60 s"},
        {base + "  level 1e300\n  partials 1:1e300\n", "2:1", "too loud to render"},
        {base + "  at 2s\n", "5:3", "starts after the end of the sound"},
        {base + "  amp 0\n", "2:1", "renders only silence"},
        {base + "  length 2s\n", "5:3", "belongs to the sound"},
        {base + "layer a\n  wave noise\n", "5:7", "already a layer \"a\" (line 2)"},
        {base + "layer b like c\n", "5:14", "no layer \"c\""},
        {base + "layer n\n  wave noise\n  partials 1 2\n", "7:3", "noise has no partials"},
        {base + "layer w\n  pitch 440\n", "5:1", "layer \"w\" has no wave"},
        {base + "layer p\n  wave square\n", "5:1", "layer \"p\" has no pitch"},
        {"layer a\n  wave sine\n  pitch 440\n", "4:1", "gives no length"},
        {"length 1s\n", "2:1", "has no layer"},
        {"length 1s\nlayer\n", "2:1", "write \"layer NAME\""},
        {"length 5m\n", "1:8", "not a time"},
        {"length 11s\n", "1:8", "from 1 sample to 10 s"},
        {"length 1s\n  wave sine\n", "2:3", "belongs to a layer"},
        {"length 1s\nlayer a\n  wave sin\n", "3:8", "\"sin\" is not a wave"},
        {"length 1s\nlayer a\n  wave sine\n  pitch H4\n", "4:9", "not a frequency or note"},
        {"length 1s\nlayer a\n  wave sine\n  pitch 12000\n", "4:9", "at most 11025 Hz"},
        {"peak 0\n", "1:6", "peak is above 0"},
        {"length 1s\nfade 1ms\n", "2:1", "fade needs two times"},
        {"length 1s\nseed -1\n", "2:6", "a seed is a whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case has its own directory, so an out.wav from another case cannot be taken for
        // this one's.
        TempDir dir;
        dir.write("broken.txt", c.text);
        const ToolRun run = runSfx({"render", dir.file("broken.txt"), dir.file("out.wav")});
        EXPECT_EQ(run.exitCode, 1);
        const std::string where = dir.file("broken.txt") + ":" + c.place + ": ";
        EXPECT_EQ(run.err.rfind(where, 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.problem), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(exists(dir.file("out.wav"))) << "nothing is written";
    }
}

TEST(SfxTool, TheDrumKitKeepsEachDrumsExactLength) {
    TempDir dir;
    for (const Sound& sound : SOUND_TABLE) {
        // The drum recipes are copied so that the test can spoil some of them without touching the
        // real ones.
        if (sound.drum) {
            dir.write(sound.recipe, readTextFile(SOUNDS + sound.recipe));
        }
    }
    const ToolRun good = runSfx({"drums", dir.path(), dir.file("kit.cpp")});
    ASSERT_EQ(good.exitCode, 0) << good.err;
    EXPECT_NE(readTextFile(dir.file("kit.cpp")).find("const int WAVE_RESOURCE_COUNT = 6;"),
              std::string::npos);
    // Without this removal, the later check that a failed run writes no kit would find the file of
    // the good run.
    std::remove(dir.file("kit.cpp").c_str());

    // 33 ms is 728 samples, not the 738 of the kit; every fault is named.
    dir.write("hat2.txt", std::string("length 33ms\nlayer a\n  wave noise\n"));
    dir.write("bass2.txt", std::string("# the second bass drum\nlength 1900\nlayer a\n"
                                       "  wave sine\n  pitch 60\n"));
    const ToolRun bad = runSfx({"drums", dir.path(), dir.file("kit.cpp")});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, dir.file("bass2.txt") +
                           ":2:8: BASS2 is 1897 bytes long in the kit; this length gives 1900\n" +
                           dir.file("hat2.txt") +
                           ":1:8: HAT2 is 738 bytes long in the kit; this length gives 728\n");
    EXPECT_FALSE(exists(dir.file("kit.cpp")));

    std::remove(dir.file("symbal1.txt").c_str());
    const ToolRun missing = runSfx({"drums", dir.path(), dir.file("kit.cpp")});
    EXPECT_EQ(missing.exitCode, 1);
    // bass2.txt and hat2.txt are still wrong at this point, so their messages may appear too, and
    // the text is searched rather than compared whole.
    EXPECT_NE(missing.err.find(dir.file("symbal1.txt") + ": cannot be read"), std::string::npos)
        << missing.err;
}

TEST(SfxTool, TheGameLoadsTheBuiltEffectsWithoutAComplaintAndTheTitleSoundsThem) {
    TempDir out;
    const GameRun run = runHeadless(std::string(TOVALY_BUILD_DATA_DIR), "",
                                    {"--frames", "30", "--audio", out.file("a.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(linesMentioning(run.standardError, ".wav"), 0) << run.standardError;
    EXPECT_EQ(linesMentioning(run.standardError, "drum sample"), 0) << run.standardError;

    // The first title piece pops in with effect 2 during frame 2; until then
    // nothing sounds, and from then on the blade does.
    ASSERT_GE(run.frames.size(), 2u);
    // Index 1 is frame 2. Comparing the whole list also means that no other sound starts in that
    // frame.
    EXPECT_EQ(run.frames[1]["sounds"].asInts(), std::vector<int64_t>{2});
    int rate = 0;
    std::vector<int16_t> samples;
    ASSERT_TRUE(readStereoWav(out.file("a.wav"), rate, samples));
    // 1000 / 60 is integer division and gives 16 ms. At 44100 Hz that makes 16 * 44100 / 1000 =
    // 705 stereo frames, so the silent stretch ends just before frame 2 begins at 16.67 ms.
    const size_t frameTwo = size_t(1000 / 60) * size_t(rate) / 1000;
    // The samples are left and right in turn, hence the factor 2. This check keeps the iterators
    // below in range, as they reach a quarter of a second past frameTwo.
    ASSERT_GT(samples.size(), 2 * (frameTwo + size_t(rate) / 4));
    EXPECT_TRUE(std::all_of(samples.begin(), samples.begin() + 2 * frameTwo,
                            [](int16_t v) { return v == 0; }));
    const auto loudest = *std::max_element(samples.begin() + 2 * frameTwo,
                                           samples.begin() + 2 * (frameTwo + size_t(rate) / 4));
    EXPECT_GT(loudest, 4000);
}

}  // namespace
