// The song tool as its users run it: the notation compiles into the words
// the game reads, any song file dumps to text that compiles back to the same
// bytes, mistakes are named by file, line and column, and renders are heard
// where notes are played and silent where none are.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "music/song.h"
#include "music/voices.h"
#include "platform/files.h"
#include "support/fixture.h"
#include "support/wave.h"

namespace {

using ToolRun = ProgramRun;

// The argument list is taken by value, so the executable's path can go in front of it without
// touching the caller's list. Callers pass only what follows the program name, such as dump and a
// path.
ToolRun runTool(std::vector<std::string> args) {
    args.insert(args.begin(), TOVALY_SONG_EXE);
    return runProgram(args);
}

// Each char is converted modulo 256, so one that is negative where char is signed still gives its
// original byte, -1 becoming 255.
std::vector<uint8_t> bytesOf(const std::string& path) {
    const std::string text = readTextFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Compiles text and loads the result through the game's loader.
void compileAndLoad(const TempDir& dir, const std::string& text) {
    // The tool gets full paths, but the loader is given a bare name, so the data directory has to
    // point at the temporary directory before loadSong runs. The result lands in the globals
    // songHeader and tracks, which the calling test then reads.
    dir.write("song.txt", text);
    const ToolRun run = runTool({"compile", dir.file("song.txt"), dir.file("song.pmd")});
    // A failed ASSERT returns from this helper only. The test that called it is marked failed but
    // runs on, with whatever song the globals held before.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    setDataDirectory(dir.path());
    ASSERT_TRUE(loadSong("song.pmd"));
}

TEST(SongTool, CompilesNotesDrumsAndPansIntoStepWords) {
    TempDir dir;
    // An envelope of 64 numbers over two lines: -5, 6 to 20, then -24 to 23.
    std::string envelope = "envelope -5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\n";
    // The first line holds 16 numbers, so these 48 fill indexes 16 to 63: index 16 gets 0 - 24 =
    // -24 and index 63 gets 47 - 24 = 23.
    for (int i = 0; i < 48; ++i) {
        envelope += ' ';
        envelope += std::to_string(i - 24);
    }
    // Each row is one step and its cells are tracks 0 to 3 from left to right; the step label may
    // be left out, and so may cells at the end of a row. Notes set bits in the low 24, the pan
    // goes in the top byte: @9+F#4 gives 0x09000040, F#4 being six semitones above C4 and so bit
    // 6.
    compileAndLoad(dir,
                   "tempo 90\nlength 3\nloop 1\ndrums 250\n"
                   "channel 1\noctave 2\nnotelength 100ms\nvolume 210\nwave saw\n" +
                       envelope +
                       "\nsteps\n"
                       "0: C4+B5  C3    .       B+b+x14\n"
                       "   .      @L3   Db4+A4  snare'+cymbal+@R3\n"
                       "2: @9+F#4 B4    .       KkSsHhTtCc\n"
                       "   .\n");
    EXPECT_EQ(songHeader.stepInterval, 90u);
    // The four rows are steps 0 to 3. The length line names the last step, 3, while the track
    // length counts the steps, 4.
    EXPECT_EQ(songHeader.songLength, 3);
    EXPECT_EQ(songHeader.loopStep, 1);
    EXPECT_EQ(songHeader.trackLength, 4);
    EXPECT_EQ(songHeader.drumVolume, 250);
    const ChannelTone& tone = songHeader.tones[1];
    EXPECT_EQ(tone.octave, 2);
    // 100 ms become 2205 samples, which is 22050 a second; the default of 11025 below is half a
    // second at the same rate.
    EXPECT_EQ(tone.noteLength, 2205u);
    EXPECT_EQ(tone.volume, 210);
    EXPECT_EQ(tone.waveform[0], -128);
    EXPECT_EQ(tone.waveform[255], 127);
    EXPECT_EQ(tone.envelope[0], -5);
    EXPECT_EQ(tone.envelope[16], -24);
    EXPECT_EQ(tone.envelope[63], 23);
    // Untouched channels keep the defaults: octave 3, half a second, square, decay.
    EXPECT_EQ(songHeader.tones[0].octave, 3);
    EXPECT_EQ(songHeader.tones[0].noteLength, 11025u);
    EXPECT_EQ(songHeader.tones[0].envelope[0], 127);
    EXPECT_EQ(songHeader.tones[0].envelope[63], 0);

    // Octave 3 runs from C4 (bit 0) to B5 (bit 23); octave 2 from C3.
    EXPECT_EQ(tracks[0], (std::vector<uint32_t>{0x800001, 0, 0x09000040, 0}));
    // Channel 1 is at octave 2, so its C3 is bit 0 and its B4, 23 semitones higher, is bit 23. A
    // pan alone makes a word without notes: @L3 is stored as 1, and @R3 on the drum track as 7.
    EXPECT_EQ(tracks[1], (std::vector<uint32_t>{0x000001, 0x01000000, 0x800000, 0}));
    EXPECT_EQ(tracks[2], (std::vector<uint32_t>{0, 1u << 1 | 1u << 9, 0, 0}));
    // B+b+x14 sets bits 0, 1 and 14, the last by its number. The ten letters of step 2 set ten
    // bits, 2 to 5 and 8 to 13, and leave 6 and 7 clear.
    EXPECT_EQ(tracks[3],
              (std::vector<uint32_t>{0x004003, 0x07000000 | 1u << 5 | 1u << 12, 0x3F3C, 0}));
}

TEST(SongTool, TheExampleOfTheReferenceRoundTrips) {
    TempDir dir;
    std::string example;
    ASSERT_TRUE(readTextExample(std::string(TOVALY_SOURCE_DIR) + "/docs/song-format.md", example));
    dir.write("example.txt", example);
    ToolRun run = runTool({"compile", dir.file("example.txt"), dir.file("a.pmd")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = runTool({"dump", dir.file("a.pmd")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string dumped = run.out;
    // Equal bytes alone would not show this: a dump that listed the shapes as plain numbers could
    // compile to the same file. Here the dump has to recognise the stored shapes and give them
    // their names back.
    EXPECT_NE(dumped.find("wave pulse25"), std::string::npos);
    EXPECT_NE(dumped.find("envelope swell"), std::string::npos);
    dir.write("dump.txt", dumped);
    run = runTool({"compile", dir.file("dump.txt"), dir.file("b.pmd")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(bytesOf(dir.file("a.pmd")), bytesOf(dir.file("b.pmd")));
}

TEST(SongTool, AnySongFileDumpsToTextThatCompilesToTheSameBytes) {
    // The fixed seed makes the same songs on each run of a build, so the round number in a
    // failure's trace is enough to reproduce it.
    std::mt19937 random(11);
    // Both ends are included: any(-10, 400) takes the remainder by 411, 0 to 410, and adds it to
    // -10. high must not be below low.
    auto any = [&](int64_t low, int64_t high) {
        return low + int64_t(random() % uint64_t(high - low + 1));
    };
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        TempDir dir;
        SongHeader header;
        header.stepInterval = round == 0 ? 0 : uint32_t(random());
        header.trackLength = int32_t(any(1, 300));
        // The loop step has to stay below the track length, because the loader refuses a file
        // where the two are equal. The song length has no such bound, so it may be negative or lie
        // past the tracks.
        header.loopStep = int32_t(any(0, header.trackLength - 1));
        header.songLength = round == 1 ? INT32_MIN : int32_t(any(-10, 400));
        header.drumVolume = int32_t(random());
        for (ChannelTone& tone : header.tones) {
            tone.octave = uint8_t(round == 2 ? 255 : any(0, 255));
            tone.noteLength = uint32_t(any(0, MAX_NOTE_LENGTH));
            tone.volume = int32_t(random());
            for (int8_t& w : tone.waveform) {
                w = int8_t(random());
            }
            for (int8_t& e : tone.envelope) {
                e = int8_t(random());
            }
        }
        std::array<std::vector<uint32_t>, TRACK_COUNT> songTracks;
        // Steps from here to the track length are empty in all four tracks, so the dump has to
        // keep the track length even where no note marks the end.
        const int64_t used = any(0, header.trackLength);  // the rest stays empty
        for (auto& track : songTracks) {
            track.assign(size_t(header.trackLength), 0);
            for (int64_t s = 0; s < used; ++s) {
                if (random() % 3 == 0) {
                    // About a third of the steps get a word, and about half of those lose their
                    // top byte, the pan. The other bits are arbitrary, so the drum track also gets
                    // bits that the notation can only give by number.
                    track[size_t(s)] =
                        uint32_t(random()) & (random() % 2 ? 0xFFFFFFFF : 0x00FFFFFF);
                }
            }
        }
        // encodeSong writes the reserved bytes as zero, so the text has nothing to carry for them
        // and whole files can be compared.
        dir.write("a.pmd", encodeSong(header, songTracks));

        const ToolRun dump = runTool({"dump", dir.file("a.pmd")});
        ASSERT_EQ(dump.exitCode, 0) << dump.err;
        dir.write("a.txt", dump.out);
        const ToolRun compile = runTool({"compile", dir.file("a.txt"), dir.file("b.pmd")});
        ASSERT_EQ(compile.exitCode, 0) << compile.err << "\n" << dump.out;
        ASSERT_EQ(bytesOf(dir.file("b.pmd")), bytesOf(dir.file("a.pmd")));
        EXPECT_EQ(runTool({"dump", dir.file("b.pmd")}).out, dump.out);
    }
}

TEST(SongTool, MistakesAreNamedByFileLineAndColumn) {
    const std::string head = "tempo 100\nchannel 0\noctave 3\n";
    struct Case {
        std::string text;
        std::string where;  // line:column
        std::string says;
    };
    const Case cases[] = {
        {head + "steps\nC4 . . H4\n", "5:8", "\"H4\" is not a drum"},
        {head + "steps\n. E7\n", "5:3", "note E7 is outside channel 1's notes C4 to B5"},
        {head + "steps\nB6\n", "5:1", "outside channel 0's notes C4 to B5"},
        {head + "steps\nC4 . . B+bongo\n", "5:10", "bongo"},
        {head + "steps\n. . . . .\n", "5:9", "four cells"},
        {head + "steps\n0: C4\n2: C4\n", "6:1", "step 1"},
        {head + "steps\n@X C4\n", "5:1", "pan"},
        {head + "steps\n@L1+@R1\n", "5:5", "one pan"},
        {head + "wave 1 2 3\nsteps\n.\n", "4:1", "wave has 3 of its 256 numbers"},
        {head + "envelope 1 2 300\nsteps\n.\n", "4:14", "-128 to 127"},
        {head + "wave zigzag\nsteps\n.\n", "4:6", "zigzag"},
        {head + "octave 256\nsteps\n.\n", "4:8", "0 to 255"},
        {head + "notelength 220501\nsteps\n.\n", "4:12", "0 to 220500"},
        {"tempo 100\nloop 2\nsteps\n.\n.\n", "2:6", "loop step 2 is past the last step, 1"},
        {"tempo 100\nsteps\n", "2:1", "no steps"},
        {"channel 0\nsteps\n.\n", "1:1", "no tempo"},
        {"tempo 100\nvolume 200\nsteps\n.\n", "2:1", "belongs to a channel"},
        {"tempo 100\ntempi 3\n", "2:1", "unknown word \"tempi\""},
        {"tempo 100\ntracklength 1\nsteps\n.\n.\n", "2:1", "less than the 2 steps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new directory for each case means that a song.pmd found below could only come from
        // this run.
        TempDir dir;
        dir.write("song.txt", c.text);
        const ToolRun run = runTool({"compile", dir.file("song.txt"), dir.file("song.pmd")});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(dir.file("song.txt") + ":" + c.where + ": "), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // One line of output means that one mistake is reported, not a list of what follows from
        // it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(std::ifstream(dir.file("song.pmd")).good());
    }
    // A song file the game would refuse is refused by dump too, naming it.
    TempDir dir;
    // A complete header of zeros with no track words: the size is enough, so the refusal comes
    // from the track length field.
    dir.write("bad.pmd", std::vector<uint8_t>(1048, 0));
    const ToolRun run = runTool({"dump", dir.file("bad.pmd")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("bad.pmd: track length 0"), std::string::npos) << run.err;
}

TEST(SongTool, RendersAreHeardWhereNotesPlayAndSilentWhereNoneDo) {
    TempDir dir;
    // Steps 0 and 2 play (100 ms notes, a bass drum); steps 3 to 11 are empty.
    std::string text =
        "tempo 100\nchannel 0\noctave 3\nnotelength 100ms\nwave square\nenvelope flat\n"
        "steps\nC4 . . B\n.\nE4\n";
    for (int s = 3; s < 12; ++s) {
        text += ".\n";
    }
    dir.write("song.txt", text);
    ASSERT_EQ(runTool({"compile", dir.file("song.txt"), dir.file("song.pmd")}).exitCode, 0);
    ToolRun run = runTool({"render", dir.file("song.pmd"), dir.file("song.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    int rate = 0;
    std::vector<int16_t> samples;
    ASSERT_TRUE(readStereoWav(dir.file("song.wav"), rate, samples));
    ASSERT_EQ(rate, 44100);
    // Counts nonzero samples between two times in seconds. The samples are stereo pairs, so frame
    // numbers are doubled and both sides are counted; the end is cut to what was rendered.
    auto heard = [&](double from, double to) {
        size_t loud = 0;
        for (size_t i = size_t(from * rate) * 2; i < size_t(to * rate) * 2 && i < samples.size();
             ++i) {
            loud += samples[i] != 0;
        }
        return loud;
    };
    // A step is due more than 100 ms after the last one, on the next frame:
    // step 0 at 116 ms, step 2 at 350 ms; then once through and a ring-out.
    const double seconds = double(samples.size()) / 2 / rate;
    EXPECT_GT(seconds, 12 * 0.116);
    EXPECT_LT(seconds, 12 * 0.117 + 1.0);
    EXPECT_EQ(heard(0, 0.110), 0u);
    // These 80 ms hold about 7056 samples, and more than 5292 of them, three quarters, must be
    // nonzero. The check on step 2 asks for half.
    EXPECT_GT(heard(0.120, 0.200), 0.120 * 2 * rate * 0.5);
    EXPECT_GT(heard(0.360, 0.440), 0.080 * 2 * rate * 0.5);
    // The note of step 2 starts at about 350 ms and lasts 100 ms, so it is over by 450 ms.
    EXPECT_EQ(heard(0.460, seconds), 0u);

    // --seconds: exactly that long, the loop included: the song starts again
    // after step 11 (at about 1.4 s).
    run = runTool({"render", dir.file("song.pmd"), dir.file("long.wav"), "--seconds", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<int16_t> two;
    ASSERT_TRUE(readStereoWav(dir.file("long.wav"), rate, two));
    EXPECT_EQ(two.size(), size_t(2 * 2 * rate));
    size_t again = 0;
    // Twelve steps of about 117 ms bring step 0 round again at about 1.52 s, so its 100 ms note
    // falls inside this window.
    for (size_t i = size_t(1.5 * rate) * 2; i < size_t(1.7 * rate) * 2; ++i) {
        again += two[i] != 0;
    }
    EXPECT_GT(again, 0u);
}

TEST(SongTool, VoicesAreTheSynthesizedNotes) {
    TempDir dir;
    compileAndLoad(dir,
                   "tempo 100\nchannel 0\nnotelength 640\nwave sine\nenvelope pluck\n"
                   "channel 1\noctave 0\nnotelength 64\nwave noise\n"
                   "channel 2\noctave 6\nnotelength 1000\nwave saw\nenvelope organ\nsteps\n.\n");
    const ToolRun run = runTool({"voices", dir.file("song.pmd"), dir.file("voices")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (int c = 0; c < 3; ++c) {
        const ChannelTone& tone = songHeader.tones[size_t(c)];
        ToneTable table;
        // The table depends only on the channel's waveform and envelope, so it is built once and
        // serves all 24 keys; octave and key enter through the increment.
        prepareToneTable(tone.waveform.data(), tone.envelope.data(), table);
        for (int k = 0; k < 24; ++k) {
            // A voice is one byte per sample, so the file must be exactly noteLength bytes long;
            // comparing the vectors checks the size as well as the contents.
            std::vector<uint8_t> expected(tone.noteLength);
            renderVoice(table, noteIncrement(k, octaveFactor(tone.octave)), tone.noteLength,
                        expected.data());
            const std::string name =
                "voices/voice-" + std::to_string(c) + "-" + std::to_string(k) + ".raw";
            EXPECT_EQ(bytesOf(dir.file(name)), expected) << name;
        }
    }
}

}  // namespace
