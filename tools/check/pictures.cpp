// The pictures: each file the scenes load, by what the game does with it.
#include "story/pictures.h"

#include <algorithm>
#include <string>
#include <vector>

#include "check.h"
#include "display/sprites.h"
#include "display/surfaces.h"
#include "platform/bmp.h"

namespace {

// What a picture of that use is called, and whether it may be larger than
// the rectangles the game copies from it (the system parts may; a picture
// drawn whole, a stage, a character or a portrait is exactly that size).
struct UseRule {
    const char* what;
    bool atLeast;
};

UseRule useRule(PictureRole role) {
    switch (role) {
        case PictureRole::Frame:
            return {"a full-screen picture", false};
        case PictureRole::System:
            return {"the system parts", true};
        case PictureRole::Stage:
            return {"a stage", false};
        case PictureRole::Character:
            return {"a character picture", false};
        case PictureRole::Portrait:
            return {"a staff-roll portrait", false};
    }
    return {"", true};
}

struct UsedRect {
    std::string what;
    Rect rect;
};

Rect spriteSource(int index) {
    const Sprite& sprite = spriteTable[index];
    return {sprite.srcLeft, sprite.srcTop, sprite.srcRight, sprite.srcBottom};
}

void addTrackCells(std::vector<UsedRect>& rects, const AnimationTrack& track, const char* what,
                   int32_t cellWidth, int32_t cellHeight) {
    for (int32_t f = 1; f <= 20 && track[size_t(f)] != TRACK_END; ++f) {
        rects.push_back({std::string(what) + " cell " + std::to_string(f),
                         trackCell(track, f, cellWidth, cellHeight)});
    }
}

// The source rectangles the game copies from a picture of that use: the
// start-up sprite table, the tracks the sprites step through, the box.
std::vector<UsedRect> usedRects(PictureRole role) {
    std::vector<UsedRect> rects;
    switch (role) {
        case PictureRole::Frame:
            rects.push_back({"the full-screen copy", {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT}});
            break;
        case PictureRole::System:
            rects.push_back({"the key-wait marker", spriteSource(SPRITE_KEY_WAIT)});
            rects.push_back({"the menu cursor", spriteSource(SPRITE_CURSOR)});
            for (int i = 0; i < 5; ++i) {
                rects.push_back(
                    {"title piece " + std::to_string(i + 1), spriteSource(SPRITE_TITLE_FIRST + i)});
            }
            rects.push_back({"the spare piece", spriteSource(SPRITE_TITLE_FIRST + 5)});
            rects.push_back({"the banner", spriteSource(SPRITE_BANNER)});
            addTrackCells(rects, keyWaitTrack, "key-wait", KEY_WAIT_CELL, KEY_WAIT_CELL);
            addTrackCells(rects, menuCursorTrack, "first-menu cursor", CURSOR_CELL, CURSOR_CELL);
            addTrackCells(rects, routeCursorTrack, "route-menu cursor", CURSOR_CELL, CURSOR_CELL);
            addTrackCells(rects, bannerTrack, "banner", BANNER_CELL_WIDTH, BANNER_CELL_HEIGHT);
            rects.push_back({"the empty message box", MESSAGE_BOX_BLOCK});
            break;
        case PictureRole::Stage:
            rects.push_back({"the stage sprite", spriteSource(SPRITE_STAGE)});
            break;
        case PictureRole::Character:
            rects.push_back({"the character sprite", spriteSource(SPRITE_CHARACTER)});
            break;
        case PictureRole::Portrait:
            rects.push_back({"the portrait sprite", spriteSource(SPRITE_PORTRAIT)});
            break;
    }
    return rects;
}

std::string sizeText(int32_t width, int32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string rectText(const Rect& r) {
    // Appended piece by piece: gcc 12 warns falsely (-Wrestrict) about a
    // chain of + on std::string in optimised builds.
    std::string text = "(";
    for (const auto& [value, after] : {std::pair{r.left, ","}, std::pair{r.top, ")-("},
                                       std::pair{r.right, ","}, std::pair{r.bottom, ")"}}) {
        text += std::to_string(value);
        text += after;
    }
    return text;
}

}  // namespace

int checkPictures(Findings& findings) {
    // The sprite table as start-up leaves it holds every rectangle the scenes
    // copy; only the tracks change them.
    resetSpriteTable(nullptr);
    for (const GamePicture& picture : GAME_PICTURES) {
        // The game passes over what is no bitmap and goes on to the next place.
        const BitmapSearch search = searchBitmap(picture.name);
        for (const BitmapMiss& miss : search.misses) {
            findings.fault(
                miss.path,
                miss.problem + (miss.noFile ? "; put the picture file itself in its place" : "") +
                    (search.path.empty()
                         ? ""
                         : "; the game passes over it and shows " + search.path + " instead"));
        }
        const std::string& path = search.path;
        if (path.empty()) {
            if (search.misses.empty()) {
                findings.fault(missingPath(picture.name), "missing (a picture the game loads)");
            }
            continue;
        }
        warnCaseTwins(findings, path, search.caseTwins);
        const Bitmap8& bitmap = search.bitmap;
        if (bitmap.colourCount != 256) {
            findings.fault(path, "colour table of " + std::to_string(bitmap.colourCount) +
                                     " entries; the game's pictures have 256");
        }
        // The size the use needs: as far right and down as its rectangles reach.
        const UseRule rule = useRule(picture.role);
        const std::vector<UsedRect> rects = usedRects(picture.role);
        int32_t needWidth = 0, needHeight = 0;
        for (const UsedRect& used : rects) {
            needWidth = std::max(needWidth, used.rect.right);
            needHeight = std::max(needHeight, used.rect.bottom);
        }
        const std::string size = sizeText(bitmap.width, bitmap.height);
        const std::string need = sizeText(needWidth, needHeight);
        if (!rule.atLeast && (bitmap.width != needWidth || bitmap.height != needHeight)) {
            findings.fault(path, size + ", but " + rule.what + " is " + need + " (" +
                                     rects[0].what + " copies " + rectText(rects[0].rect) + ")");
            continue;
        }
        const UsedRect* firstOutside = nullptr;
        int outside = 0;
        for (const UsedRect& used : rects) {
            const Rect& r = used.rect;
            if (r.left < 0 || r.top < 0 || r.right > bitmap.width || r.bottom > bitmap.height ||
                r.left >= r.right || r.top >= r.bottom) {
                firstOutside = firstOutside != nullptr ? firstOutside : &used;
                ++outside;
            }
        }
        if (firstOutside != nullptr) {
            findings.fault(
                path,
                size + ", but " + rule.what + " are at least " + need + ": " + firstOutside->what +
                    " " + rectText(firstOutside->rect) + " lies outside it" +
                    (outside > 1 ? " (and " + std::to_string(outside - 1) + " more rectangles)"
                                 : ""));
        }
    }
    return int(std::size(GAME_PICTURES));
}
