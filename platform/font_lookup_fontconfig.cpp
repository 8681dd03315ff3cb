// The face lookup of the native game: fontconfig finds the face by family
// name, then a Japanese gothic stand-in, then any monospace face.
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <memory>

#include "platform/font_lookup.h"

namespace {

// Faces that stand in for the game's "ＭＳ ゴシック", best first: the
// proportional Japanese gothics, whose Latin letters fit the message window's
// proportional advances, then the fixed-pitch ones.
const char* const JAPANESE_GOTHIC_FAMILIES[] = {
    "IPAPGothic",         "IPAexGothic", "VL PGothic",  "TakaoPGothic", "Noto Sans CJK JP",
    "Source Han Sans JP", "IPAGothic",   "TakaoGothic", "VL Gothic",    "Noto Sans Mono CJK JP",
};

struct ConfigDeleter {
    void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
using ConfigOwner = std::unique_ptr<FcConfig, ConfigDeleter>;

// The system's font configuration, read once for the whole run.
FcConfig* fontConfig() {
    static ConfigOwner config(FcInitLoadConfigAndFonts());
    return config.get();
}

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using PatternOwner = std::unique_ptr<FcPattern, PatternDeleter>;

// The best match fontconfig gives for family, or false when it is not
// acceptable: not scalable, not the family asked for (when exact), or
// without Japanese (when japanese).
bool matchFace(const std::string& family, bool exact, bool japanese, FaceLocation& out) {
    FcConfig* config = fontConfig();
    if (config == nullptr) {
        return false;
    }
    PatternOwner pattern(FcPatternCreate());
    if (!pattern) {
        return false;
    }
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    if (japanese) {
        FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    }
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternOwner match(FcFontMatch(config, pattern.get(), &result));
    if (!match) {
        return false;
    }
    FcBool scalable = FcFalse;
    FcChar8* file = nullptr;
    if (FcPatternGetBool(match.get(), FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable ||
        FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) {
        return false;
    }
    FcChar8* name = nullptr;
    std::string firstFamily;
    bool familyMatches = false;
    for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (i == 0) {
            firstFamily = reinterpret_cast<const char*>(name);
        }
        if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) {
            familyMatches = true;
        }
    }
    if (exact && !familyMatches) {
        return false;
    }
    if (japanese) {
        FcLangSet* languages = nullptr;
        if (FcPatternGetLangSet(match.get(), FC_LANG, 0, &languages) != FcResultMatch ||
            FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>("ja")) != FcLangEqual) {
            return false;
        }
    }
    int index = 0;
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
    out.path = reinterpret_cast<const char*>(file);
    out.index = index;
    out.family = familyMatches ? family : firstFamily;
    return true;
}

}  // namespace

// The name itself when the system has it, else a Japanese gothic face, else
// any monospace face.
FaceLocation locateFace(const std::string& faceName) {
    FaceLocation face;
    bool found = matchFace(faceName, true, false, face);
    for (const char* family : JAPANESE_GOTHIC_FAMILIES) {
        if (found) {
            break;
        }
        found = matchFace(family, true, false, face);
    }
    if (!found) {
        found = matchFace("sans-serif", false, true, face);
    }
    if (!found) {
        found = matchFace("monospace", false, false, face);
        if (found) {
            std::fprintf(stderr,
                         "tovaly: font \"%s\": no Japanese gothic face is installed "
                         "(fonts-ipafont-gothic); drawing with %s\n",
                         faceName.c_str(), face.family.c_str());
        } else {
            face = FaceLocation{};
            std::fprintf(stderr, "tovaly: font \"%s\": no usable face is installed; no text\n",
                         faceName.c_str());
        }
    }
    return face;
}
