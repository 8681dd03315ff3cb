// The pictures the scenes load: each file's name as the game asks for it,
// what the game does with it, and which palette it is drawn in. The data
// checker, the content builder and the tests read this table; the sizes
// follow from the sprite table (display/sprites.h), the palettes from the
// palette plan (display/palette.h).
#pragma once

#include <cstddef>
#include <string_view>

enum class PictureRole {
    Frame,      // drawn whole as the full-screen frame or picture
    System,     // the system parts: markers, cursor, title pieces, banner, box
    Stage,      // SPRITE_STAGE
    Character,  // SPRITE_CHARACTER
    Portrait,   // SPRITE_PORTRAIT, in the staff roll
};

enum class PictureGroup {
    System,  // shown in the palette of system.BMP (everything before the roll)
    Ending,  // the staff roll's: sakura.BMP and the portraits
};

struct GamePicture {
    const char* name;
    PictureRole role;
    PictureGroup group;
};

// In the order the game first loads them.
constexpr size_t GAME_PICTURE_COUNT = 22;
extern const GamePicture GAME_PICTURES[GAME_PICTURE_COUNT];

// The entry whose name matches without regard to case; null when none.
const GamePicture* findGamePicture(std::string_view name);

// What a picture shows, for a player who hears the game read aloud: the
// pictures the words do not describe. Null for the others.
const char* pictureAltText(std::string_view name);
// The title's invitation, read aloud as the title begins.
extern const char TITLE_INVITATION[];
