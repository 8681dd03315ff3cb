// tovaly-check as people run it: the built data passes; a complete small
// data directory passes; and each kind of fault, made in a copy of it, is
// reported as FILE[:LINE]: problem, one line each, with exit code 1 (or as a
// warning with exit code 0).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "music/song.h"
#include "platform/bmp.h"
#include "platform/bytes.h"
#include "sound/samples.h"
#include "support/fixture.h"
#include "support/wave.h"

namespace {

// The width and height give a file that passes: the exact size for stages, characters and
// portraits, the least allowed size for the system parts.
struct PictureSize {
    const char* name;
    int32_t width, height;
};
// One entry for each picture the game names, 22 in all, which is the count the summary test
// expects. A picture added here changes that summary. The cases below lean on these sizes too:
// system parts of 640x384 pass, while 640x352 and 608x384 each leave cells outside the picture.
const PictureSize PICTURES[] = {
    {"game_w.BMP", 640, 480}, {"game_w2.BMP", 640, 480}, {"black.BMP", 640, 480},
    {"ochi.BMP", 640, 480},   {"happy.BMP", 640, 480},   {"ijyou.BMP", 640, 480},
    {"sakura.BMP", 640, 480}, {"system.BMP", 640, 384},  {"system2.BMP", 640, 384},
    {"stage1.BMP", 512, 272}, {"stage2.BMP", 512, 272},  {"stage3.BMP", 512, 272},
    {"sensei.BMP", 512, 272}, {"hiyori.BMP", 512, 272},  {"hiyori2.BMP", 512, 272},
    {"heren.BMP", 512, 272},  {"heren2.BMP", 512, 272},  {"fuuya1.BMP", 512, 272},
    {"fuuya2.BMP", 512, 272}, {"hiyorin.BMP", 300, 300}, {"Heren3.BMP", 300, 300},
    {"fuuya.BMP", 300, 300},
};

const char LABELS[] = "0123456789#$%&:-?,.";

// Message i of the small script, on line i + 1. They use every code; the
// first line of '0' is exactly 516 pixels (26 W of 19, 'K' of 12, '0' of 10),
// and '1' holds "ttx5" and "txtx5", which the label search passes over.
std::vector<std::string> goodMessages() {
    std::vector<std::string> messages;
    for (const char* l = LABELS; *l != '\0'; ++l) {
        // Each plain message has two lines and its own "<!", so none runs into the next.
        messages.push_back(std::string("tx") + *l + "Message " + *l + ".</A second line.<!");
    }
    // The first line is as wide as the box allows: 26 * 19 + 12 + 10 = 516. The too-wide case
    // further down adds one 'l' to the same run and gets 522.
    messages[0] = "tx0" + std::string(26, 'W') + "K0</Then<+more.<*Page two.<q<wv3<!";
    // Three "</" in a row put "Four lines." on the fourth line of the page, which is allowed as
    // long as it stays clear of the key-wait marker.
    messages[1] = "tx1Lottx5 and txtx5 are no labels.</</</Four lines.<!";
    return messages;
}

// The last message gets a newline as well. The case of the last body without its end code counts
// on that when it cuts three bytes from the text.
std::string joinLines(const std::vector<std::string>& messages) {
    std::string text;
    for (const std::string& m : messages) {
        text += m + "\n";
    }
    return text;
}

// A header that passes by itself and agrees with goodTracks: trackLength is the 16 steps each
// track holds, and loopStep 0 lies before songLength 16. Channel 0 is the one tone given a note
// length, so a case that puts notes on channel 1 or 2 must set that channel's length too, or it
// earns a second fault.
SongHeader goodSongHeader() {
    SongHeader h;
    h.stepInterval = 120;
    h.loopStep = 0;
    h.songLength = 16;
    h.trackLength = 16;
    h.tones[0].noteLength = 2205;
    h.tones[0].volume = 250;
    h.drumVolume = 250;
    return h;
}

// Each step is one 32-bit word. Bits 0 to 23 are notes, a semitone apart, and the pan stands from
// bit 24 up.
std::array<std::vector<uint32_t>, TRACK_COUNT> goodTracks() {
    std::array<std::vector<uint32_t>, TRACK_COUNT> t;
    for (std::vector<uint32_t>& track : t) {
        // Must stay equal to the header's trackLength; 0 is a step with no note.
        track.assign(16, 0);
    }
    for (size_t s = 0; s < 16; s += 4) {
        // Steps 0, 4, 8 and 12 set bits 0, 1, 2 and 3, so the highest note of channel 0 is bit 3,
        // a D#. The octave case relies on this when it expects D#32 for octave 31.
        t[0][s] = 1u << (s / 4);
        t[3][s] = 1;
    }
    t[0][0] |= 4u << 24;  // centre pan
    return t;
}

// A square wave between 88 and 168 around the 8-bit middle of 128, 50 samples to a period, so 441
// Hz at 22050 samples a second. With the 58-byte header the file is 2058 bytes, a size the
// cut-short and RIFF-size cases quote.
std::vector<uint8_t> goodWave() {
    std::vector<uint8_t> samples(2000);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = uint8_t(128 + (i % 50 < 25 ? 40 : -40));
    }
    return makeWave58(monoFormat8(22050), samples);
}

// For faults that lie in the header alone. Cases that change the notes call encodeSong with tracks
// of their own.
void writeSong(const TempDir& dir, const std::string& name, const SongHeader& header) {
    dir.write(name, encodeSong(header, goodTracks()));
}

// A data directory with everything the game names, all of it right.
void writeGoodData(const TempDir& dir) {
    // Blank pictures are enough, since what counts here is the format and the size.
    for (const PictureSize& p : PICTURES) {
        writeBitmap(dir, p.name, makeBitmap(p.width, p.height, 0));
    }
    // All the effects share one wave. The cases tell them apart by file name, and a missing one
    // also by its number.
    for (int i = 0; i < EFFECT_COUNT; ++i) {
        dir.write(EFFECT_FILES[i], goodWave());
    }
    for (const char* song : {"kura3.pmd", "koi.pmd", "end.pmd"}) {
        writeSong(dir, song, goodSongHeader());
    }
    dir.write("data.txt", joinLines(goodMessages()));
}

// getline drops the newline and gives no extra entry after the last one, so output of one finished
// line yields one element and empty output yields none.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The checker runs as a separate program, so the tests see its real exit code and its two output
// streams.
ProgramRun runCheck(const std::string& directory) {
    return runProgram({TOVALY_CHECK_EXE, directory});
}

// Both names are relative to the data directory, and a folder in the new name must already exist.
// Where the new name is taken by a file, that file is replaced.
void rename(const TempDir& dir, const std::string& from, const std::string& to) {
    std::filesystem::rename(dir.file(from), dir.file(to));
}

// Takes bytes off the end and leaves the sizes written in the header as they were, which is the
// fault wanted. The count must not exceed the file's size, as the subtraction is unsigned and
// would wrap to a huge size.
void truncateFile(const TempDir& dir, const std::string& name, uintmax_t by) {
    const std::string path = dir.file(name);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - by);
}

// The index is the label's place in LABELS, so the fault is reported on line index + 1. The text
// is built afresh from goodMessages, so a second call in one case would undo the first.
void replaceMessage(const TempDir& dir, size_t index, const std::string& message) {
    std::vector<std::string> messages = goodMessages();
    messages[index] = message;
    dir.write("data.txt", joinLines(messages));
}

TEST(Check, TheBuiltDataPasses) {
    const ProgramRun run = runCheck(TOVALY_BUILD_DATA_DIR);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<std::string> lines = linesOf(run.out);
    // An assertion that ends the test, because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u) << run.out;
    EXPECT_NE(lines[0].find("are fine"), std::string::npos) << run.out;
    EXPECT_EQ(lines[0].find("warning"), std::string::npos) << run.out;
}

TEST(Check, ACompleteDataDirectoryPassesWithASummary) {
    TempDir dir;
    writeGoodData(dir);
    const ProgramRun run = runCheck(dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // The whole output is compared, so an added warning or a changed count fails here. The 19
    // messages are the 19 characters of LABELS.
    EXPECT_EQ(run.out, "tovaly-check: " + dir.path() +
                           ": 22 pictures, 8 sounds, 3 songs and 19 messages are fine\n");
    EXPECT_EQ(run.err, "");
}

TEST(Check, WithoutADirectoryItSaysHowToRunIt) {
    // Exit code 2 means the check could not be run at all, apart from 1 for faults found in the
    // data.
    EXPECT_EQ(runProgram({TOVALY_CHECK_EXE}).exitCode, 2);
    const ProgramRun run = runCheck("/nonexistent/tovaly-data");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("not a directory"), std::string::npos) << run.err;
}

// One expected line: the file (in the data directory), the line (0: none),
// and words the problem holds.
struct Expected {
    std::string file;
    int line;
    std::string words;
    std::string fix = "";  // more words the line holds: what to do about it
};

// One fault and the report it must give. The data directory is complete before breakData runs, so
// whatever is printed comes from that change.
struct FaultCase {
    const char* what;
    std::function<void(const TempDir&)> breakData;
    int exitCode;
    // The order is that of the report, not of the writing: pictures, then sounds, songs and
    // data.txt, and koi.pmd before end.pmd even where a case writes end.pmd first.
    std::vector<Expected> lines;  // every line printed, in order
};

const FaultCase FAULT_CASES[] = {
    // Files the game names.
    {"a missing song",
     [](const TempDir& d) { std::filesystem::remove(d.file("koi.pmd")); },
     1,
     {{"koi.pmd", 0, "missing"}}},
    {"a missing effect",
     [](const TempDir& d) { std::filesystem::remove(d.file("Han.wav")); },
     1,
     {{"Han.wav", 0, "missing (effect sound 3"}}},
    {"a missing picture",
     [](const TempDir& d) { std::filesystem::remove(d.file("ochi.BMP")); },
     1,
     {{"ochi.BMP", 0, "missing"}}},
    {"a missing data.txt",
     [](const TempDir& d) { std::filesystem::remove(d.file("data.txt")); },
     1,
     {{"data.txt", 0, "missing"}}},
    {"names in another case are found as the game finds them",
     [](const TempDir& d) {
         // A rename rather than a second copy, so just one spelling exists and no warning about
         // names differing in case is due.
         rename(d, "stage1.BMP", "STAGE1.bmp");
         rename(d, "End.wav", "end.WAV");
         rename(d, "data.txt", "Data.TXT");
         rename(d, "end.pmd", "END.PMD");
     },
     0,
     {}},
    {"a directory, a FIFO and symbolic links that lead nowhere where files should be",
     [](const TempDir& d) {
         // The good file has to go first, as mkfifo fails on a path that exists. A failed ASSERT
         // here leaves the lambda only; the test itself goes on.
         std::filesystem::remove(d.file("ochi.BMP"));
         ASSERT_EQ(mkfifo(d.file("ochi.BMP").c_str(), 0600), 0);
         std::filesystem::remove(d.file("Han.wav"));
         std::filesystem::create_directory(d.file("Han.wav"));
         std::filesystem::remove(d.file("koi.pmd"));
         // A relative target is looked up from the link's own folder, where there is no gone.pmd.
         std::filesystem::create_symlink("gone.pmd", d.file("koi.pmd"));
         std::filesystem::remove(d.file("data.txt"));
         // The link names itself, so following it never reaches a file.
         std::filesystem::create_symlink("data.txt", d.file("data.txt"));
     },
     1,
     {{"ochi.BMP", 0, "is not a regular file (a FIFO)", "put the picture file itself in its place"},
      {"Han.wav", 0, "is a directory where the game reads effect sound 3",
       "put the wave file itself in its place"},
      {"koi.pmd", 0, "is a symbolic link that leads nowhere (to gone.pmd)",
       "put the song file itself in its place"},
      {"data.txt", 0, "is a symbolic link in a loop", "put the message text itself in its place"}}},
    {"names differing only in case: the exact one, else the byte-wise smallest",
     [](const TempDir& d) {
         // The exact name game_w.BMP is still there and wins, so the warning stands under it and
         // names this one as the other.
         writeBitmap(d, "GAME_W.BMP", makeBitmap(640, 480, 0));
         // Now neither spelling is the exact stage1.BMP. 'S' (0x53) sorts before 's' (0x73), so
         // STAGE1.bmp is the one chosen and the warning stands under it.
         rename(d, "stage1.BMP", "stage1.bmp");
         writeBitmap(d, "STAGE1.bmp", makeBitmap(512, 272, 0));
         d.write("crash.wav", goodWave());
     },
     0,
     {{"game_w.BMP", 0, "warning: ", "GAME_W.BMP differs from it only in case"},
      {"STAGE1.bmp", 0, "warning: ", "stage1.bmp differs from it only in case"},
      {"Crash.wav", 0, "warning: ", "crash.wav differs from it only in case"}}},
    {"a broken picture before one in bmp/",
     [](const TempDir& d) {
         // The folder must exist before the good picture can be moved into it. The broken file
         // then takes the name left free, so both places hold a hiyori.BMP.
         std::filesystem::create_directory(d.file("bmp"));
         rename(d, "hiyori.BMP", "bmp/hiyori.BMP");
         d.write("hiyori.BMP", "not a picture");
     },
     1,
     {{"hiyori.BMP", 0, "not a bitmap file; the game passes over it and shows ",
       "/bmp/hiyori.BMP instead"}}},
    {"a picture in bmp/ is found as the game finds it",
     [](const TempDir& d) {
         std::filesystem::create_directory(d.file("bmp"));
         rename(d, "hiyori.BMP", "bmp/hiyori.BMP");
     },
     0,
     {}},

    // Pictures.
    {"a 24-bit picture",
     [](const TempDir& d) {
         // The depth is reported alone, although this corpus picture is not made to a character's
         // size.
         d.write("sensei.BMP",
                 readTextFile(std::string(TOVALY_CORPUS_DIR) + "/bmp/good/rgb24.bmp"));
     },
     1,
     {{"sensei.BMP", 0, "24 bits per pixel"}}},
    {"a colour table of 16 entries",
     [](const TempDir& d) {
         std::vector<uint8_t> bytes = encodeBmp8(makeBitmap(512, 272, 0));
         // Byte 46 is 14 bytes of file header plus 32 into the info header. Just the declared
         // count changes; the file still holds the table and pixels it was encoded with.
         writeLe32(bytes.data() + 46, 16);  // colours used
         d.write("heren2.BMP", bytes);
     },
     1,
     {{"heren2.BMP", 0, "colour table of 16 entries"}}},
    {"a stage of the wrong size",
     [](const TempDir& d) { writeBitmap(d, "stage2.BMP", makeBitmap(500, 272, 0)); },
     1,
     {{"stage2.BMP", 0,
       "500x272, but a stage is 512x272 (the stage sprite copies (0,0)-(512,272))"}}},
    {"a portrait of a character's size",
     [](const TempDir& d) { writeBitmap(d, "fuuya.BMP", makeBitmap(512, 272, 0)); },
     1,
     {{"fuuya.BMP", 0, "a staff-roll portrait is 300x300"}}},
    {"system parts too low for the banner cells",
     [](const TempDir& d) { writeBitmap(d, "system2.BMP", makeBitmap(640, 352, 0)); },
     1,
     {{"system2.BMP", 0,
       "640x352, but the system parts are at least 640x384: the spare piece (192,352)-(256,384) "
       "lies outside it (and 2 more rectangles)"}}},
    {"system parts too narrow for the marker's and cursors' last cells",
     [](const TempDir& d) { writeBitmap(d, "system.BMP", makeBitmap(608, 384, 0)); },
     1,
     {{"system.BMP", 0,
       "608x384, but the system parts are at least 640x384: key-wait cell 4 (608,0)-(640,32) "
       "lies outside it (and 2 more rectangles)"}}},
    {"larger system parts are fine",
     [](const TempDir& d) { writeBitmap(d, "system.BMP", makeBitmap(800, 400, 0)); },
     0,
     {}},

    // Effect sounds.
    {"a wave cut short",
     [](const TempDir& d) { truncateFile(d, "Crash.wav", 500); },
     1,
     {{"Crash.wav", 0, "the RIFF size says 2058 bytes, the file has 1558", "cut short"},
      {"Crash.wav", 0, "data size 2000 runs past the end: 1500 bytes",
       "set the data size (byte 54) to 1500"}}},
    {"a wave in the common 44-byte layout",
     [](const TempDir& d) {
         // The sound itself would pass, at a good rate and depth; the header layout is the single
         // fault.
         d.write("mag.wav", makeWave44(monoFormat8(22050), std::vector<uint8_t>(2000, 128)));
     },
     1,
     {{"mag.wav", 0,
       "in the common 44-byte wave layout (data size at 40, samples from 44), not the game's "
       "58-byte one (data size at 54, samples from 58)",
       "save it again in the game's 58-byte layout: tovaly-sfx render"}}},
    {"a RIFF size of 4",
     [](const TempDir& d) {
         std::vector<uint8_t> wave = goodWave();
         // The RIFF size leaves out the 8 bytes before it, so 4 stands for 12 bytes in all. The
         // right value is 2058 - 8 = 2050, as the expected advice says.
         writeLe32(wave.data() + 4, 4);
         d.write("Crash.wav", wave);
     },
     1,
     {{"Crash.wav", 0,
       "the RIFF size says 12 bytes, the file has 2058: the game reads only the first 12, too "
       "few for the 58-byte wave header",
       "set the RIFF size (byte 4) to 2050"}}},
    {"a wave the device refuses",
     [](const TempDir& d) {
         // 300 bytes are 100 whole samples of 3 bytes, so the data size gives no fault of its own
         // next to the depth.
         d.write("messg.wav", makeWave58(pcmFormat(1, 24, 22050), std::vector<uint8_t>(300, 0)));
     },
     1,
     {{"messg.wav", 0, "not a sound the game plays"}}},
    {"a wave at a rate no sound has",
     [](const TempDir& d) {
         d.write("hako3.wav", makeWave58(monoFormat8(1000), std::vector<uint8_t>(300, 128)));
     },
     1,
     {{"hako3.wav", 0, "a rate of 1000 samples/s"}}},
    {"a file that is no RIFF",
     [](const TempDir& d) { d.write("punch3.wav", "hello"); },
     1,
     {{"punch3.wav", 0, "not a RIFF file"}}},

    // Songs.
    {"a song the loader refuses",
     [](const TempDir& d) {
         SongHeader h = goodSongHeader();
         // One past the last allowed step: the tracks have steps 0 to 15.
         h.loopStep = 16;
         writeSong(d, "kura3.pmd", h);
     },
     1,
     {{"kura3.pmd", 0, "loop step 16 is not from 0 to 15: the game does not load it"}}},
    {"a song cut short",
     [](const TempDir& d) { truncateFile(d, "end.pmd", 64); },
     1,
     {{"end.pmd", 0, "1240 bytes, but a song of 16 steps has 1304: the steps it lacks"}}},
    {"a loop that is not before the song's end",
     [](const TempDir& d) {
         SongHeader h = goodSongHeader();
         // Unlike step 16 above, loop step 4 exists in the tracks, so the song is not refused for
         // it. It fails because a song of 4 steps ends after step 3.
         h.songLength = 4;
         h.loopStep = 4;
         writeSong(d, "koi.pmd", h);
     },
     1,
     {{"koi.pmd", 0, "loop step 4 is not before the song length 4"}}},
    {"a song longer than its tracks and a step interval of 0",
     [](const TempDir& d) {
         SongHeader h = goodSongHeader();
         // 20 steps against tracks of 16. Two separate faults in one song must give two lines,
         // with the step interval first.
         h.songLength = 20;
         h.stepInterval = 0;
         writeSong(d, "koi.pmd", h);
     },
     1,
     {{"koi.pmd", 0, "a step interval of 0 ms", "write tempo 16 to 2000"},
      {"koi.pmd", 0, "past the track length 16"}}},
    {"a step interval of 2^31 ms",
     [](const TempDir& d) {
         SongHeader h = goodSongHeader();
         // 2147483648 ms is about 24.9 days, the wait the message speaks of.
         h.stepInterval = 1u << 31;
         writeSong(d, "kura3.pmd", h);
     },
     1,
     {{"kura3.pmd", 0, "a step interval of 2147483648 ms: the game waits more than 24 days",
       "write tempo 16 to 2000"}}},
    {"levels the game does not set",
     [](const TempDir& d) {
         // One header serves both songs. The levels stand at and just past the limits: 301 is one
         // too high and is reported, while -950 on channel 2 is allowed and must not appear.
         SongHeader h = goodSongHeader();
         h.tones[0].volume = 2147483647;
         h.tones[1].volume = 301;
         h.tones[2].volume = -950;  // the lowest level set
         h.drumVolume = -2147483647;
         std::array<std::vector<uint32_t>, TRACK_COUNT> t = goodTracks();
         // A level counts only on a channel that plays, so channels 1 and 2 get a note each, and a
         // note length so that its lack is not reported as well.
         for (int c : {1, 2}) {
             h.tones[size_t(c)].noteLength = 2205;
             t[size_t(c)][1] = 1;
         }
         d.write("koi.pmd", encodeSong(h, t));
         // Set after koi.pmd is written, so it affects end.pmd alone. That song takes the plain
         // tracks again, where channel 1 has no notes, so this level goes unreported.
         h.tones[1].volume = -2147483647;  // a channel without notes is not heard
         d.write("end.pmd", encodeSong(h, goodTracks()));
     },
     1,
     {{"koi.pmd", 0, "channel 0's volume of 2147483647 is not from -950 to 300",
       "write volume -950 to 300"},
      {"koi.pmd", 0, "channel 1's volume of 301 is not from -950 to 300"},
      {"koi.pmd", 0, "the drums' level of -2147483647 is not from -950 to 300",
       "write drums -950 to 300"},
      {"end.pmd", 0, "channel 0's volume of 2147483647"},
      {"end.pmd", 0, "the drums' level of -2147483647"}}},
    {"octaves whose notes lie past what 22050 samples a second carry",
     [](const TempDir& d) {
         SongHeader h = goodSongHeader();
         // Bit 0 is the C one octave above the tone's octave, so bit 3 at octave 31 is D#32. The
         // highest octave that keeps this D# under 11025 Hz is 8, where it is D#9.
         h.tones[0].octave = 31;
         h.tones[2].octave = 200;  // plays no note
         std::array<std::vector<uint32_t>, TRACK_COUNT> t = goodTracks();
         // Bit 23 is the B at the top of the second octave of notes: octave 8 gives B10. Each
         // octave down halves 31632 Hz, to 15816 at octave 7 and 7908 at octave 6, hence the
         // advice of octave 6 or lower.
         t[1][2] = 1u << 23;  // B10: 31632 Hz
         h.tones[1].octave = 8;
         h.tones[1].noteLength = 2205;
         d.write("end.pmd", encodeSong(h, t));
         h.tones[0].octave = 6;  // its highest note, B8, is 7908 Hz
         // Replaces the note of step 4 with the highest one there is. At octave 6 it still fits,
         // so koi.pmd reports channel 1 alone, whose octave 8 carries over from the song before.
         t[0][4] = 1u << 23;
         d.write("koi.pmd", encodeSong(h, t));
     },
     1,
     {{"koi.pmd", 0, "channel 1 (octave 8) plays B10, past the 11025 Hz",
       "write octave 6 or lower"},
      {"end.pmd", 0, "channel 0 (octave 31) plays D#32", "write octave 8 or lower"},
      {"end.pmd", 0, "channel 1 (octave 8) plays B10"}}},
    {"a pan byte past 7 and notes without a length",
     [](const TempDir& d) {
         SongHeader h = goodSongHeader();
         h.tones[0].noteLength = 0;
         std::array<std::vector<uint32_t>, TRACK_COUNT> t = goodTracks();
         // A pan with no note bits: the pan is faulted even on a step that plays nothing, and
         // track 1 needs no note length. Channel 0's missing length is the other line.
         t[1][5] = 9u << 24;
         d.write("end.pmd", encodeSong(h, t));
     },
     1,
     {{"end.pmd", 0, "channel 0 plays notes"}, {"end.pmd", 0, "track 1: pan 9 at step 5"}}},

    // data.txt.
    {"a missing label",
     [](const TempDir& d) {
         std::vector<std::string> m = goodMessages();
         // Taking the message out moves the later labels up one line. The fault has no line
         // number, as there is no line to point to.
         m.erase(m.begin() + 13);  // '&'
         d.write("data.txt", joinLines(m));
     },
     1,
     {{"data.txt", 0, "no message is labelled '&'"}}},
    {"a label hidden inside another body",
     [](const TempDir& d) { replaceMessage(d, 2, "tx2I take the tx5 bus.<!"); },
     1,
     {{"data.txt", 3, "label '5' stands inside message '2' (line 3)"},
      {"data.txt", 6, "label '5' again: the game shows only the first, at line 3"}}},
    {"a message labelled twice",
     [](const TempDir& d) { d.write("data.txt", joinLines(goodMessages()) + "tx7Once more.<!\n"); },
     1,
     {{"data.txt", 20, "label '7' again: the game shows only the first, at line 8"}}},
    {"a body without <! before the next message",
     [](const TempDir& d) { replaceMessage(d, 4, "tx4No end here."); },
     1,
     {{"data.txt", 5, "message '4': byte 0x0A"},
      {"data.txt", 6, "label '5' stands inside message '4' (line 5)"}}},
    {"the last body without <!",
     [](const TempDir& d) {
         std::string text = joinLines(goodMessages());
         d.write("data.txt", text.substr(0, text.size() - 3));  // "<!\n"
     },
     1,
     {{"data.txt", 19, "message '.' has no \"<!\": it runs to the end of the text"}}},
    {"a line too wide",
     [](const TempDir& d) { replaceMessage(d, 9, "tx9Fine.</" + std::string(26, 'W') + "K0l<!"); },
     1,
     {{"data.txt", 10, "message '9', page 1, line 2: 522 pixels wide, past the box's 516"}}},
    {"a fourth line under the key-wait marker",
     [](const TempDir& d) {
         // The fourth line is 25 * 19 + 10 = 485 pixels. That fits the box's 516 but passes the
         // 482 left beside the marker, so the narrower limit is what is tested.
         replaceMessage(d, 9, "tx9One</Two</Three</" + std::string(25, 'W') + "0<!");
     },
     1,
     {{"data.txt", 10,
       "message '9', page 1, line 4: 485 pixels wide, under the key-wait marker (a fourth line "
       "may run 482)"}}},
    {"a page of five lines turns at the fourth",
     [](const TempDir& d) { replaceMessage(d, 10, "tx#1</2</3</4</5<!"); },
     0,
     {{"data.txt", 11, "warning: message '#', page 1: \"</\" after the fourth line"}}},
    {"an empty page",
     [](const TempDir& d) { replaceMessage(d, 14, "tx:A<*<*B<!"); },
     0,
     {{"data.txt", 15, "warning: message ':', page 2 is empty"}}},
    {"a byte outside printable 7-bit text",
     [](const TempDir& d) { replaceMessage(d, 11, "tx$Caf\xE9.<!"); },
     1,
     {{"data.txt", 12, "message '$': byte 0xE9 is not printable"}}},
    {"unknown codes and an effect past 7",
     [](const TempDir& d) { replaceMessage(d, 12, "tx%A<xB<wv9C<waD<!"); },
     1,
     {{"data.txt", 13, "unknown code \"<x\""},
      {"data.txt", 13, "\"<wv\" takes a digit 0 to 7, not '9'"},
      {"data.txt", 13, "\"<w\" without 'v' is no code"}}},
};

TEST(Check, EachKindOfFaultIsReportedOnABrokenCopy) {
    for (const FaultCase& c : FAULT_CASES) {
        // Failures below carry the name of the case, as the cases share one test.
        SCOPED_TRACE(c.what);
        // A new directory for each case, removed with it, so no fault reaches the next one.
        TempDir dir;
        writeGoodData(dir);
        c.breakData(dir);
        const ProgramRun run = runCheck(dir.path());
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        std::vector<std::string> lines = linesOf(run.out);
        // Tests the exit code the case expects, not the one received. Where faults are expected no
        // summary is taken off, so a summary printed there makes the line count wrong.
        if (c.exitCode == 0 && !lines.empty()) {
            // The summary closes a run that passes.
            EXPECT_NE(lines.back().find("are fine"), std::string::npos) << run.out;
            lines.pop_back();
        }
        // A case with other lines is shown whole, and the next case runs.
        EXPECT_EQ(lines.size(), c.lines.size()) << run.out;
        // The second condition skips the comparison when the counts differ, which keeps c.lines[i]
        // in range when too many lines were printed.
        for (size_t i = 0; i < lines.size() && lines.size() == c.lines.size(); ++i) {
            const Expected& e = c.lines[i];
            std::string prefix = dir.file(e.file);
            if (e.line > 0) {
                prefix += ':';
                prefix += std::to_string(e.line);
            }
            prefix += ": ";
            // rfind from position 0 can match at the very start only, so a path further along the
            // line does not count.
            EXPECT_EQ(lines[i].rfind(prefix, 0), 0u) << lines[i] << "\nwanted " << prefix;
            EXPECT_NE(lines[i].find(e.words), std::string::npos)
                << lines[i] << "\nwanted " << e.words;
            EXPECT_NE(lines[i].find(e.fix), std::string::npos) << lines[i] << "\nwanted " << e.fix;
        }
    }
}

}  // namespace
