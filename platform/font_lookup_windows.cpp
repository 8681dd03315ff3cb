// The face lookup of the Windows build: the IPA P Gothic file shipped in
// font/ beside the game (TOVALY_FACE_FILE, the face fontconfig finds on
// Linux, so the text is drawn the same), else a Japanese gothic face of the
// Windows fonts folder.
#include <shlobj.h>

#include <cstdio>

#include "platform/files.h"
#include "platform/font_lookup.h"
#include "platform/win32.h"

namespace {

struct SystemFace {
    const char* file;
    int index;
    const char* family;
};

// Japanese gothic faces that Windows ships, best first: MS Gothic is the
// first face of its collection.
const SystemFace SYSTEM_FACES[] = {
    {"ipagp.ttf", 0, "IPAPGothic"},
    {"msgothic.ttc", 0, "MS Gothic"},
    {"YuGothR.ttc", 0, "Yu Gothic"},
    {"meiryo.ttc", 0, "Meiryo"},
};

std::string fontsFolder() {
    PWSTR folder = nullptr;
    std::string path;
    if (SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &folder) == S_OK) {
        path = utf8PathFromWide(folder, int(wcslen(folder)));
    }
    CoTaskMemFree(folder);
    return path;
}

}  // namespace

FaceLocation locateFace(const std::string& faceName) {
    const std::string directory = executableDirectory();
    const std::string shipped = (directory.empty() ? "" : directory + "/") + TOVALY_FACE_FILE;
    if (isRegularFile(shipped)) {
        return {shipped, 0, TOVALY_FACE_FAMILY};
    }
    const std::string fonts = fontsFolder();
    for (const SystemFace& face : SYSTEM_FACES) {
        const std::string path = fonts + "/" + face.file;
        if (!fonts.empty() && isRegularFile(path)) {
            std::fprintf(stderr, "tovaly: font \"%s\": %s: not found; drawing with %s\n",
                         faceName.c_str(), shipped.c_str(), face.family);
            return {path, face.index, face.family};
        }
    }
    std::fprintf(stderr, "tovaly: font \"%s\": %s: not found, nor a Japanese face in %s; no text\n",
                 faceName.c_str(), shipped.c_str(),
                 fonts.empty() ? "the fonts folder" : fonts.c_str());
    return {};
}
