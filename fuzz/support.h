// What the fuzz targets share: a private data directory for the files a
// target writes and the game then reads, and a stop that turns a broken
// promise of the code under test into a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A fresh temporary directory, made once per process and set as the game's
// data directory; removed at exit.
const std::string& fuzzDataDirectory();
// Writes bytes as the file name in that directory.
void writeFuzzFile(const std::string& name, const uint8_t* data, size_t size);
// Aborts with the message (libFuzzer reports the input) when ok is false.
void fuzzCheck(bool ok, const char* what);
