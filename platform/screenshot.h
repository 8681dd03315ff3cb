// The screenshot key: the frame last shown saved as a PNG in the user's
// pictures folder, under tovaly/, named by the local date and time. The
// window back end calls saveScreenshot when F12 goes down.
#pragma once

#include <cstdint>
#include <string>

struct PaletteEntry;

// The pictures folder as xdg-user-dirs gives it: $XDG_PICTURES_DIR, else the
// XDG_PICTURES_DIR line of ${XDG_CONFIG_HOME:-~/.config}/user-dirs.dirs,
// else ~/Pictures. Empty when there is no home directory either.
std::string picturesDirectory();

// Creates the directory and any missing parents (as mkdir -p), new ones
// with that mode (less the umask); false with the reason in error.
bool makeDirectories(const std::string& path, std::string& error, unsigned mode = 0755);

// The file name of a screenshot taken at the calendar time `when` (local
// time): tovaly-2026-12-18-140512.png; copy 2 and on get "-2", ...
std::string screenshotName(int64_t when, int copy);

// Writes the 640x480 frame through its palette to picturesDirectory()/tovaly,
// never over an existing file. path gets the file written; false with the
// reason (and the path tried, when there is one) in error.
bool saveScreenshot(const uint8_t* pixels, const PaletteEntry* palette, int64_t when,
                    std::string& path, std::string& error);
