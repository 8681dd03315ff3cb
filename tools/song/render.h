// Rendering a song as the game plays it: the game's voices, sequencer and
// mixer on the headless back end in virtual time, written as a WAV file.
#pragma once

#include <string>

// Loads a song file through the game's loader, which finds files relative to
// the data directory: the data directory becomes the file's directory.
bool loadSongFile(const std::string& path);

// Loads the song file, plays it frame by frame at 60 frames a second and
// writes everything mixed to wavPath (16-bit stereo). seconds <= 0: until
// the song would wrap for the first time, then until its notes have rung
// out. False (one line on standard error) when the song cannot be loaded.
bool renderSong(const std::string& songPath, const std::string& wavPath, double seconds);
