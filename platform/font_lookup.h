// Where the face for a font name is found: natively through fontconfig
// (font_lookup_fontconfig.cpp), in the browser in the one face file shipped
// with the game's data (font_lookup_file.cpp). The build links one of them.
#pragma once

#include <string>

struct FaceLocation {
    std::string path;  // empty: no face at all
    int index = 0;     // the face's index in its file
    std::string family;
};

// The face for faceName (UTF-8), falling back as platformOpenFont says; a
// fallback to a face that is not Japanese gothic, or to none, gets one line
// on standard error. font.cpp asks once per name.
FaceLocation locateFace(const std::string& faceName);
