// The face lookup of the browser build: there is no font configuration, so
// every name is drawn in the one face file the build ships with the game's
// data (TOVALY_FACE_FILE, the same IPA P Gothic file fontconfig finds
// natively).
#include <cstdio>

#include "platform/files.h"
#include "platform/font_lookup.h"

FaceLocation locateFace(const std::string& faceName) {
    if (!isRegularFile(TOVALY_FACE_FILE)) {
        std::fprintf(stderr, "tovaly: font \"%s\": %s: not found; no text\n", faceName.c_str(),
                     TOVALY_FACE_FILE);
        return {};
    }
    return {TOVALY_FACE_FILE, 0, TOVALY_FACE_FAMILY};
}
