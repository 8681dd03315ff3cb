// The song loader: a file written byte by byte here loads into the header
// and the four tracks; short files load with silent words; files that cannot
// be played are refused and leave the song in memory as it was.
#include "music/song.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/bytes.h"
#include "platform/files.h"
#include "support/fixture.h"

namespace {

// A song file laid out by offset, every reserved byte set to reserved, the
// word of track c at step s = c << 20 | s (bit 23 set on odd steps of track
// 3). Huge track lengths get the header alone.
std::vector<uint8_t> songFile(int32_t trackLength, int32_t loopStep = 1, uint32_t noteLength = 64,
                              uint8_t reserved = 0xA5) {
    const size_t length = trackLength > 0 && trackLength < 1000 ? size_t(trackLength) : 0;
    std::vector<uint8_t> bytes(SONG_HEADER_SIZE + 16 * length, reserved);
    writeLe32(bytes.data() + 8, 125);
    writeLe32(bytes.data() + 12, uint32_t(loopStep));
    writeLe32(bytes.data() + 16, uint32_t(trackLength - 1));
    writeLe32(bytes.data() + 20, uint32_t(trackLength));
    for (size_t c = 0; c < 3; ++c) {
        const size_t t = 24 + 340 * c;
        bytes[t] = uint8_t(c + 1);
        writeLe32(bytes.data() + t + 4, noteLength + uint32_t(c));
        writeLe32(bytes.data() + t + 8, uint32_t(300 - 10 * c));
        for (size_t n = 0; n < 256; ++n) {
            bytes[t + 20 + n] = uint8_t(n + c);
        }
        for (size_t j = 0; j < 64; ++j) {
            bytes[t + 276 + j] = uint8_t(200 + j + c);
        }
    }
    writeLe32(bytes.data() + 1044, uint32_t(-7));
    for (size_t c = 0; c < 4; ++c) {
        for (size_t s = 0; s < length; ++s) {
            uint32_t word = uint32_t(c) << 20 | uint32_t(s);
            if (c == 3 && s % 2 == 1) {
                word |= 0x00800000;
            }
            writeLe32(bytes.data() + SONG_HEADER_SIZE + 4 * (c * length + s), word);
        }
    }
    return bytes;
}

class SongTest : public testing::Test {
protected:
    void SetUp() override {
        setDataDirectory(dir.path());
        songHeader = SongHeader{};
        tracks = {};
    }
    TempDir dir;
};

TEST_F(SongTest, AFileOfExactSizeLoadsCompletely) {
    const int32_t length = 9;
    std::vector<uint8_t> bytes = songFile(length);
    // Word s of track 3 lies at 1048 + 4 * (3 * trackLength + s).
    writeLe32(bytes.data() + 1048 + 4 * (3 * length + 5), 0x07000042);
    dir.write("Song.PMD", bytes);

    ASSERT_TRUE(loadSong("song.pmd"));  // found without regard to case
    EXPECT_EQ(songHeader.stepInterval, 125u);
    EXPECT_EQ(songHeader.loopStep, 1);
    EXPECT_EQ(songHeader.songLength, length - 1);
    EXPECT_EQ(songHeader.trackLength, length);
    EXPECT_EQ(songHeader.drumVolume, -7);
    for (int c = 0; c < 3; ++c) {
        const ChannelTone& tone = songHeader.tones[size_t(c)];
        EXPECT_EQ(tone.octave, c + 1);
        EXPECT_EQ(tone.noteLength, 64u + uint32_t(c));
        EXPECT_EQ(tone.volume, 300 - 10 * c);
        EXPECT_EQ(tone.waveform[0], int8_t(c));
        EXPECT_EQ(tone.waveform[255], int8_t(uint8_t(255 + c)));
        EXPECT_EQ(tone.envelope[0], int8_t(uint8_t(200 + c)));
        EXPECT_EQ(tone.envelope[63], int8_t(uint8_t(263 + c)));
    }
    ASSERT_TRUE(songLoaded());
    for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(tracks[size_t(c)].size(), size_t(length));
        for (int s = 0; s < length; ++s) {
            if (c == 3 && s == 5) {
                continue;
            }
            uint32_t word = uint32_t(c) << 20 | uint32_t(s);
            if (c == 3 && s % 2 == 1) {
                word |= 0x00800000;
            }
            EXPECT_EQ(tracks[size_t(c)][size_t(s)], word) << c << " " << s;
        }
    }
    EXPECT_EQ(tracks[3][5], 0x07000042u);
    EXPECT_EQ(stepPan(tracks[3][5]), 7);

    // The reserved bytes change nothing, and a second load gives the same song.
    const std::vector<uint8_t> first = encodeSong(songHeader, tracks);
    std::vector<uint8_t> clean = songFile(length, 1, 64, 0x00);
    writeLe32(clean.data() + 1048 + 4 * (3 * length + 5), 0x07000042);
    dir.write("clean.pmd", clean);
    ASSERT_TRUE(loadSong("clean.pmd"));
    EXPECT_EQ(encodeSong(songHeader, tracks), first);
    EXPECT_EQ(encodeSong(songHeader, tracks), clean);
    ASSERT_TRUE(loadSong("song.pmd"));
    EXPECT_EQ(encodeSong(songHeader, tracks), first);
}

TEST_F(SongTest, AShortFileLoadsWithTheWordsItLacksSilent) {
    // Track 0 whole, track 1 up to half of its fourth word.
    const int32_t length = 6;
    std::vector<uint8_t> bytes = songFile(length);
    bytes.resize(SONG_HEADER_SIZE + 4 * size_t(length) + 4 * 3 + 2);
    dir.write("short.pmd", bytes);

    testing::internal::CaptureStderr();
    ASSERT_TRUE(loadSong("short.pmd"));
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_NE(error.find("short.pmd"), std::string::npos) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;

    EXPECT_EQ(tracks[0], (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(tracks[1], (std::vector<uint32_t>{0x100000, 0x100001, 0x100002, 0, 0, 0}));
    EXPECT_EQ(tracks[2], std::vector<uint32_t>(6, 0));
    EXPECT_EQ(tracks[3], std::vector<uint32_t>(6, 0));
}

TEST_F(SongTest, AShortHeaderKeepsThePreviousSongsValuesPastItsEnd) {
    dir.write("full.pmd", songFile(4));
    ASSERT_TRUE(loadSong("full.pmd"));
    const SongHeader previous = songHeader;
    // Only the first 24 bytes: interval, loop, length and track length.
    std::vector<uint8_t> bytes(24, 0);
    writeLe32(bytes.data() + 8, 99);
    writeLe32(bytes.data() + 20, 2);
    dir.write("stub.pmd", bytes);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(loadSong("stub.pmd"));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(songHeader.stepInterval, 99u);
    EXPECT_EQ(songHeader.trackLength, 2);
    EXPECT_EQ(songHeader.tones[1].waveform, previous.tones[1].waveform);
    EXPECT_EQ(songHeader.drumVolume, previous.drumVolume);
    EXPECT_EQ(tracks[0], (std::vector<uint32_t>{0, 0}));
}

TEST_F(SongTest, AMissingOrUnplayableFileLeavesTheSongUntouched) {
    dir.write("good.pmd", songFile(5));
    ASSERT_TRUE(loadSong("good.pmd"));
    const std::vector<uint8_t> before = encodeSong(songHeader, tracks);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;  // empty: no file at all
    };
    const Case cases[] = {
        {"missing", {}},
        {"track length 0", songFile(0, 0)},
        {"track length -1", songFile(-1, 0)},
        {"track length past the bound", songFile(MAX_TRACK_LENGTH + 1, 0)},
        {"loop step -1", songFile(5, -1)},
        {"loop step at the track length", songFile(5, 5)},
        {"note length past the bound", songFile(5, 1, MAX_NOTE_LENGTH - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.bytes.empty()) {
            dir.write("bad.pmd", c.bytes);
        }
        testing::internal::CaptureStderr();
        EXPECT_FALSE(loadSong("bad.pmd"));
        const std::string error = testing::internal::GetCapturedStderr();
        EXPECT_NE(error.find("bad.pmd"), std::string::npos) << error;
        EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
        EXPECT_EQ(encodeSong(songHeader, tracks), before);
    }
    // The bounds themselves are played.
    dir.write("edge.pmd", songFile(5, 4, MAX_NOTE_LENGTH - 2));
    EXPECT_TRUE(loadSong("edge.pmd"));
}

}  // namespace
