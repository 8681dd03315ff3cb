/*
 * Plays the title and the prologue, a frame at a time, up to the answer in the first menu. Each
 * scene function does its frame's work and, when its fade, message or key is done, sets
 * titleScene, prologueScene or chapterIndex to move on, often after swapping the pictures. Fades
 * count in the statics below, and countedFade returns true while one is still running. A scene
 * that ends by blacking out the palette leaves it to the next one to fade in.
 */
#include "story/opening.h"

#include "display/palette.h"
#include "display/sprites.h"
#include "input/keyboard.h"
#include "music/sequencer.h"
#include "sound/sound.h"
#include "story/scenes.h"

// The index of a line is the answer: it picks the next chapter and is kept in firstAnswer, so the
// order matters.
const char* const FIRST_MENU_LINES[3] = {"I'm not sure yet", "Take over the world",
                                         "Become a hero"};

namespace {

int32_t titleStep = 0;
// Starts equal to titleWait, so the first call shows the first piece at once.
int32_t titleFrame = 0;
int32_t titleWait = 0;
int32_t titleFadeCount = 0;
int32_t titleLeaveCount = 0;
int32_t introFadeCount = 0;
int32_t pictureLeaving = 0;
int32_t pictureFadeCount = 0;
int32_t stageFadeCount = 0;
int32_t senseiFadeCount = 0;
int32_t firstMenuShown = 0;
int32_t firstMenuAnswer = 0;

constexpr int EFFECT_HOUTYO = 2;
constexpr int EFFECT_HAN = 3;

// One piece of the title appears with its effect.
void showTitlePiece(int sprite, int effect, int32_t nextStep, int32_t wait) {
    setSpriteVisible(sprite, true);
    playSound(effect, SOUND_RESTART);
    titleStep = nextStep;
    titleWait = wait;
}

// The title and the prologue start with every sprite hidden on the new
// pictures but the banner.
void showBannerOnly() {
    setSprite(SPRITE_STAGE, false, StageSurface);
    setSprite(SPRITE_CHARACTER, false, CharacterSurface);
    setSprite(SPRITE_KEY_WAIT, false, SystemSurface);
    for (int sprite = SPRITE_TITLE_FIRST; sprite <= 12; ++sprite) {
        setSprite(sprite, false, SystemSurface);
    }
    setSprite(SPRITE_BANNER, true, SystemSurface);
}

}  // namespace

void loadTitleScene(WindowHandle window) {
    replacePictures(window, {&WindowSurface, &CharacterSurface, &SystemSurface, &StageSurface},
                    {{&StageSurface, "stage1.BMP"},
                     {&WindowSurface, "game_w.BMP"},
                     {&CharacterSurface, "sensei.BMP"},
                     {&SystemSurface, "system.BMP"}});
    showBannerOnly();
    titleScene = 1;
}

// The pieces appear on the scene's calls 1, 16, 31, 81 and 131; from call
// 161 the colours fade in and any key leaves the title.
void titlePiecesScene(WindowHandle window) {
    // Each piece's sound and the calls until the next one.
    struct TitlePiece {
        int effect;
        int32_t wait;
    };
    static const TitlePiece PIECES[5] = {{EFFECT_HOUTYO, 15},
                                         {EFFECT_HOUTYO, 15},
                                         {EFFECT_HOUTYO, 50},
                                         {EFFECT_HAN, 50},
                                         {EFFECT_HAN, 30}};
    // titleFrame counts the calls since the last piece: with the first shown on call 1 and a wait
    // of 15, the next is due on call 16.
    if (titleFrame == titleWait) {
        if (titleStep == 5) {
            countedFade(window, titleFadeCount, 90, fadeInLowStep, 3);
            if (keysPressed != 0) {
                titleScene = 2;
            }
            // A wait of 1 makes every later call come back here, so the fade moves and keys are
            // read each frame.
            titleWait = 1;
        } else if (titleStep >= 0 && titleStep < 5) {
            // Kept aside because showTitlePiece moves titleStep on, and the test below needs the
            // piece just shown.
            const int32_t step = titleStep;
            showTitlePiece(SPRITE_TITLE_FIRST + step, PIECES[step].effect, step + 1,
                           PIECES[step].wait);
            // The song starts with the fourth piece, on call 81, together with the first
            // EFFECT_HAN.
            if (step == 3) {
                musicCommand(MUSIC_PLAY);
            }
        }
        titleFrame = 0;
    }
    ++titleFrame;
}

// 87 frames of cross-fade: everything but the banner band goes to black.
void leaveTitleScene(WindowHandle window) {
    animateSprite(window, bannerTrack, BANNER_CELL_WIDTH, BANNER_CELL_HEIGHT, 5, SPRITE_BANNER);
    // Two steps in one, so that a single count darkens the outside and brightens the band
    // together.
    const PaletteStep crossFade = [](WindowHandle w, int amount) {
        fadeOutOutsideBandStep(w, amount);
        fadeInBandStep(w, amount);
    };
    if (!countedFade(window, titleLeaveCount, 86, crossFade, 3)) {
        titleScene = 0;
        chapterIndex = CHAPTER_PROLOGUE;
    }
}

void loadPrologueScene(WindowHandle window) {
    // CharacterSurface is not in the list, so it keeps the picture it had, hidden by
    // showBannerOnly.
    replacePictures(window, {&WindowSurface, &SystemSurface, &StageSurface},
                    {{&WindowSurface, "black.BMP"},
                     {&SystemSurface, "system2.BMP"},
                     {&StageSurface, "stage3.BMP"}});
    showBannerOnly();
    prologueScene = 1;
}

void prologueIntroScene(WindowHandle window) {
    // The order matters: showMessage is not reached until the fade is over, and the scene moves on
    // only when it returns true.
    if (countedFade(window, introFadeCount, 26, fadeInAllStep, 10) || !showMessage(window, '0')) {
        return;
    }
    prologueScene = 2;
    replacePictures(window, {&WindowSurface, &CharacterSurface, &SystemSurface, &StageSurface},
                    {{&WindowSurface, "ochi.BMP"},
                     {&CharacterSurface, "sensei.BMP"},
                     {&SystemSurface, "system.BMP"},
                     {&StageSurface, "stage3.BMP"}});
    setSprite(SPRITE_STAGE, false, StageSurface);
    setSprite(SPRITE_CHARACTER, false, CharacterSurface);
    setSprite(SPRITE_KEY_WAIT, false, SystemSurface);
    setSprite(12, false, SystemSurface);
    setSprite(SPRITE_BANNER, false, SystemSurface);
    musicCommand(MUSIC_STOP);
    // Loaded here but first played at the end of prologueStageScene, so the picture stands without
    // music.
    musicCommand(MUSIC_LOAD, "koi.pmd");
    playSound(EFFECT_HAN, SOUND_RESTART);
}

// The full-screen picture stays until Space; the fade-out starts the frame
// after.
void prologuePictureScene(WindowHandle window) {
    if (pictureLeaving == 1 && !countedFade(window, pictureFadeCount, 52, fadeOutAllStep, 5)) {
        replacePictures(window, {&WindowSurface}, {{&WindowSurface, "game_w2.BMP"}});
        setSprite(SPRITE_STAGE, true, StageSurface);
        // Dark before the new picture shows, so that fadeInAllStep in prologueStageScene has black
        // to start from.
        blackOutAll();
        prologueScene = 3;
    }
    if (pictureLeaving == 0 && (keysPressed & KEY_SPACE)) {
        pictureLeaving = 1;
    }
}

void prologueStageScene(WindowHandle window) {
    if (countedFade(window, stageFadeCount, 54, fadeInAllStep, 5) || !showMessage(window, '1')) {
        return;
    }
    prologueScene = 4;
    replacePictures(window, {&StageSurface}, {{&StageSurface, "stage1.BMP"}});
    setSprite(SPRITE_STAGE, true, StageSurface);
    setSprite(SPRITE_CHARACTER, false, CharacterSurface);
    setSprite(SPRITE_KEY_WAIT, false, SystemSurface);
    // blackOut here goes with fadeInStep in prologueSenseiScene, as blackOutAll goes with
    // fadeInAllStep.
    blackOut();
    musicCommand(MUSIC_PLAY);
}

void prologueSenseiScene(WindowHandle window) {
    if (countedFade(window, senseiFadeCount, 26, fadeInStep, 10) || !showMessage(window, '2')) {
        return;
    }
    prologueScene = 5;
    setSprite(SPRITE_STAGE, true, StageSurface);
    setSprite(SPRITE_CHARACTER, true, CharacterSurface);
    setSprite(SPRITE_KEY_WAIT, false, SystemSurface);
}

// The menu phase is tested before the message phase, so the menu reads keys
// from the frame after its lines appear.
void firstChoiceScene(WindowHandle window) {
    if (firstMenuShown == 1) {
        setSpriteVisible(SPRITE_KEY_WAIT, false);
        animateSprite(window, menuCursorTrack, CURSOR_CELL, CURSOR_CELL, 5, SPRITE_CURSOR);
        moveMenuCursor(firstMenuAnswer);
        if (keysPressed & KEY_SPACE) {
            // From CHAPTER_PROLOGUE, answer 0 goes one chapter on and answer 2 three.
            chapterIndex += 1 + firstMenuAnswer;
            // The staff roll later picks its portrait by this.
            firstAnswer = int8_t(firstMenuAnswer);
            spriteTable[SPRITE_CURSOR].dstY = 359;
            setSpriteVisible(SPRITE_CURSOR, false);
            clearMessageArea(window);
        }
    }
    // firstMenuShown is tested first so that showMessage is not called again once the menu is up.
    if (firstMenuShown == 0 && showMessage(window, '3')) {
        firstMenuShown = 1;
        drawMenuLines(FIRST_MENU_LINES);
        setSprite(SPRITE_CURSOR, true, SystemSurface);
    }
}
