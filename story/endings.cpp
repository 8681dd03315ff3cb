#include "story/endings.h"

#include "display/palette.h"
#include "display/sprites.h"
#include "input/keyboard.h"
#include "music/sequencer.h"
#include "sound/sound.h"
#include "story/scenes.h"
#include "text/text.h"

// A heading is followed 20 pixels lower by its names; the next heading comes
// 40 below the last name (50 after "--Staff--"). The names' leading spaces
// centre each under its heading in the game's proportional face.
const RollLine ROLL_LINES[ROLL_LINE_COUNT] = {
    {"Tovaly", 40},
    {"         --Staff--", 50},
    {"         -Design-", 20},
    {"       tovaly team", 40},
    {"        -Program-", 20},
    {"       tovaly team", 40},
    {"       -Character-", 20},
    {"       tovaly team", 40},
    {"  -Character Design-", 20},
    {"        tovaly team", 40},
    {"            -BG-", 20},
    {"      tovaly team", 40},
    {"          -Music-", 20},
    {"       tovaly team", 40},
    {"           -SFX-", 20},
    {"      tovaly team", 20},
    {"  on our own synth", 40},
    {"        -Graphics-", 20},
    {"       tovaly team", 20},
    {"      librsvg, cairo", 20},
    {"     libimagequant", 40},
    {"      -Test Player-", 20},
    {"       tovaly team", 40},
    {"    -Special Thanks-", 20},
    {"     SDL2, FreeType", 20},
    {"  fontconfig, IPAfont", 20},
    {"            Debian", 0},
};

namespace {

int32_t endingConfirmed = 0;
int32_t endingFadeCount = 0;
int32_t rollFadeCount = 0;
int32_t rollScroll = 0;
int32_t rollFinished = 0;

constexpr int EFFECT_END = 0;
// Indexed by firstAnswer, so the order follows FIRST_MENU_LINES in opening.cpp and the answer must
// be 0-2.
const char* const ROLL_PORTRAITS[3] = {"hiyorin.BMP", "Heren3.BMP", "fuuya.BMP"};

// The last line's distance below the first (750).
int32_t lastLineOffset() {
    int32_t sum = 0;
    for (int i = 0; i + 1 < ROLL_LINE_COUNT; ++i) {
        sum += ROLL_LINES[i].gap;
    }
    return sum;
}

void drawRollText(ImageSurface* surface, const char* text, int32_t x, int32_t y, int32_t height) {
    drawTextLine(text, SCENE_FACE, x, y, height, surface, 255, 255, 255);
}

// The staff roll's picture, palette and song, set up on black pages.
void setUpStaffRoll(WindowHandle window) {
    // Filled, flipped and filled again so that both pages are covered; after one fill the ending
    // picture would still be on the other page.
    fillBackBuffer(window, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, ROLL_FILL_INDEX);
    flipFrame(window);
    fillBackBuffer(window, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, ROLL_FILL_INDEX);
    releaseSurface(WindowSurface);
    releaseSurface(CharacterSurface);
    loadBitmapSurface(WindowSurface, "sakura.BMP");
    loadBitmapPalette("sakura.BMP");
    const bool portraitShown = happyEnding == 1;
    const char* portrait = portraitShown ? ROLL_PORTRAITS[firstAnswer] : "fuuya.BMP";
    loadBitmapSurface(CharacterSurface, portrait);
    // Without a portrait the sprite stays hidden, and the palette of sakura.BMP is loaded in place
    // of the hidden picture's.
    loadBitmapPalette(portraitShown ? portrait : "sakura.BMP");
    if (!displayExists()) {
        return;  // the palette could not be made: the game is ending
    }
    setSprite(SPRITE_PORTRAIT, portraitShown, CharacterSurface);
    setColourKeys(window);
    blackOutAll();
    musicCommand(MUSIC_LOAD, "end.pmd");
    musicCommand(MUSIC_PLAY);
    endingScene += 1;
}

}  // namespace

void drawRollLines(ImageSurface* surface, int32_t scroll) {
    int32_t y = ROLL_START_Y - scroll;
    for (const RollLine& line : ROLL_LINES) {
        if (y > 0 && y < SCREEN_HEIGHT) {
            drawRollText(surface, line.text, ROLL_X, y, 20);
        }
        y += line.gap;
    }
}

void endingPictureScene(WindowHandle window) {
    musicCommand(MUSIC_STOP);
    releaseSurface(WindowSurface);
    loadBitmapSurface(WindowSurface, happyEnding == 1 ? "happy.BMP" : "ijyou.BMP");
    playSound(EFFECT_END, SOUND_RESTART);
    setColourKeys(window);
    setSprite(SPRITE_STAGE, false, StageSurface);
    setSprite(SPRITE_CHARACTER, false, CharacterSurface);
    setSpriteVisible(SPRITE_KEY_WAIT, false);
    endingScene += 1;
}

void endingFadeScene(WindowHandle window) {
    // Tested before the key, so the fade starts the frame after Space.
    if (endingConfirmed == 1 && !countedFade(window, endingFadeCount, 26, fadeOutAllStep, 10)) {
        setUpStaffRoll(window);
    }
    if (endingConfirmed == 0 && (keysPressed & KEY_SPACE)) {
        endingConfirmed = 1;
    }
}

namespace {

// What one frame of the roll draws on its strip: the fill, the lines
// scrolled by linesScroll, "The End" at endY.
struct RollStrip {
    bool lines = false;
    int32_t linesScroll = 0;
    bool end = false;
    int32_t endY = 0;
    bool operator==(const RollStrip&) const = default;
};

// The strip as the roll last drew it, on which picture, and that picture's
// count of writes just after: drawing the same strip again on a picture no
// one wrote since changes no pixel, so it is left out (the fade-in and
// "The End" standing draw nothing, and compose nothing).
RollStrip drawnStrip;
uint64_t drawnSerial = 0;
uint64_t drawnWrites = 0;

void drawRollStrip(WindowHandle window, const RollStrip& strip) {
    if (WindowSurface && WindowSurface->serial == drawnSerial &&
        WindowSurface->image.writes == drawnWrites && strip == drawnStrip) {
        return;
    }
    fillWindowSurface(window, ROLL_X, 0, SCREEN_WIDTH, SCREEN_HEIGHT, ROLL_FILL_INDEX);
    if (strip.lines) {
        drawRollLines(WindowSurface.get(), strip.linesScroll);
    }
    if (strip.end) {
        drawRollText(WindowSurface.get(), "The End", 450, strip.endY, 40);
    }
    drawnStrip = strip;
    drawnSerial = WindowSurface ? WindowSurface->serial : 0;
    drawnWrites = WindowSurface ? WindowSurface->image.writes : 0;
}

}  // namespace

// The roll fades in, scrolls up one pixel a frame, then "The End" rises to
// y 220 and stays.
void staffRollScene(WindowHandle window) {
    RollStrip strip;
    if (!countedFade(window, rollFadeCount, 55, fadeInAllStep, 5)) {
        if (rollFinished == 0) {
            strip.lines = true;
            strip.linesScroll = rollScroll;
            if (ROLL_START_Y - rollScroll + lastLineOffset() > -80) {
                ++rollScroll;
            } else {
                rollFinished = 1;
                rollScroll = 0;
            }
        }
        if (rollFinished == 1) {
            strip.end = true;
            strip.endY = ROLL_START_Y - rollScroll;
            if (rollScroll != 320) {
                ++rollScroll;
            }
        }
    }
    // The fade touches only the palette, so the strip is drawn after it.
    drawRollStrip(window, strip);
}

bool theEndShown() {
    return rollFinished == 1;
}
