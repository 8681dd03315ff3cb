// How the window scales the 640x480 frame, as the command line and the
// settings file name it.
#pragma once

#include <string_view>

enum class ScaleMode {
    Sharp,    // the largest 4:3 picture that fits, pixels kept crisp
    Integer,  // a whole-number factor of 640x480
};

// "sharp" or "integer".
inline const char* scaleModeName(ScaleMode mode) {
    return mode == ScaleMode::Integer ? "integer" : "sharp";
}

// The mode a word names (exactly "sharp" or "integer"); false for any other.
inline bool parseScaleMode(std::string_view word, ScaleMode& mode) {
    if (word == "sharp" || word == "integer") {
        mode = word == "sharp" ? ScaleMode::Sharp : ScaleMode::Integer;
        return true;
    }
    return false;
}
