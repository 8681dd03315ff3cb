// The song tool's text notation: a song written one line per step with a
// column per channel, compiled into the game's song format and written back
// from it. docs/song-format.md is the reference.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "music/song.h"

struct SongText {
    SongHeader header;
    std::array<std::vector<uint32_t>, TRACK_COUNT> tracks;
};

// Parses a song's text. False with "FILE:LINE:COLUMN: problem" in error.
bool parseSongText(const std::string& text, const std::string& fileName, SongText& song,
                   std::string& error);
// The song as text that parseSongText turns back into the same song.
std::string formatSongText(const SongText& song);
