/*
 * Keeps two fixed tables, one giving a role and palette group for each picture name, the other
 * giving descriptions for a few of them. Each lookup scans its own table from the top, ignoring
 * case, and returns a pointer into static data that the caller must not free. The tables are not
 * checked against each other, so renaming a described picture means changing both.
 */
#include "story/pictures.h"

#include <strings.h>

#include <string>

namespace {
constexpr PictureRole FRAME = PictureRole::Frame;
constexpr PictureRole SYSTEM = PictureRole::System;
constexpr PictureRole STAGE = PictureRole::Stage;
constexpr PictureRole CHARACTER = PictureRole::Character;
constexpr PictureRole PORTRAIT = PictureRole::Portrait;
constexpr PictureGroup SHOWN = PictureGroup::System;
constexpr PictureGroup ROLL = PictureGroup::Ending;
}  // namespace

// The declared size must match the rows: an extra row fails to compile, but a missing one leaves a
// null name that would reach strcasecmp.
const GamePicture GAME_PICTURES[GAME_PICTURE_COUNT] = {
    {"system.BMP", SYSTEM, SHOWN},    {"game_w.BMP", FRAME, SHOWN},
    {"heren.BMP", CHARACTER, SHOWN},  {"game_w2.BMP", FRAME, SHOWN},
    {"stage1.BMP", STAGE, SHOWN},     {"sensei.BMP", CHARACTER, SHOWN},
    {"black.BMP", FRAME, SHOWN},      {"system2.BMP", SYSTEM, SHOWN},
    {"stage3.BMP", STAGE, SHOWN},     {"ochi.BMP", FRAME, SHOWN},
    {"hiyori.BMP", CHARACTER, SHOWN}, {"fuuya1.BMP", CHARACTER, SHOWN},
    {"stage2.BMP", STAGE, SHOWN},     {"hiyori2.BMP", CHARACTER, SHOWN},
    {"heren2.BMP", CHARACTER, SHOWN}, {"fuuya2.BMP", CHARACTER, SHOWN},
    {"happy.BMP", FRAME, SHOWN},      {"ijyou.BMP", FRAME, SHOWN},
    {"sakura.BMP", FRAME, ROLL},      {"hiyorin.BMP", PORTRAIT, ROLL},
    {"Heren3.BMP", PORTRAIT, ROLL},   {"fuuya.BMP", PORTRAIT, ROLL},
};

const GamePicture* findGamePicture(std::string_view name) {
    // A string_view need not end in a null, which strcasecmp requires, so the name is copied
    // first; "heren3.bmp" then finds "Heren3.BMP".
    const std::string wanted(name);
    for (const GamePicture& picture : GAME_PICTURES) {
        if (strcasecmp(picture.name, wanted.c_str()) == 0) {
            return &picture;
        }
    }
    return nullptr;
}

namespace {
struct AltText {
    const char* name;
    const char* text;
};
constexpr AltText ALT_TEXTS[] = {
    {"ochi.BMP",
     "Picture: LATE! In pyjamas, out of the door at a run, the alarm clock flying behind."},
    {"happy.BMP",
     "Picture: the school rooftop at sunset. A figure waves at the fence while two paper planes "
     "fly through falling cherry petals."},
    {"ijyou.BMP",
     "Picture: the empty classroom in the rain. A career survey lies on a desk beside an "
     "umbrella."},
};
}  // namespace

const char TITLE_INVITATION[] = "Tovaly High. What will you become? Press any key to begin.";

const char* pictureAltText(std::string_view name) {
    const std::string wanted(name);
    for (const AltText& alt : ALT_TEXTS) {
        if (strcasecmp(alt.name, wanted.c_str()) == 0) {
            return alt.text;
        }
    }
    // An ordinary result, as for "black.BMP", so callers must test for it.
    return nullptr;
}
