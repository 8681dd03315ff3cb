// tovaly-icon SVG SIZE OUT.png: renders the game's icon at SIZE x SIZE as a
// 32-bit PNG, the way tovaly-content renders the window icon, for the
// desktop's icon sizes that cmake --install puts in share/icons/hicolor.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/content/render.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("Usage: tovaly-icon SVG SIZE OUT.png\n", stderr);
        return 2;
    }
    char* end = nullptr;
    const long size = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || size < 1 || size > 1024) {
        std::fprintf(stderr, "tovaly-icon: \"%s\" is not a size from 1 to 1024\n", argv[2]);
        return 2;
    }
    RgbaImage image;
    std::string warning;  // the icon is drawn square, so scaling it is intended
    std::string error;
    if (!renderSvg(argv[1], int32_t(size), int32_t(size), image, warning, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!writePng(argv[3], image, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[3], error.c_str());
        return 1;
    }
    return 0;
}
