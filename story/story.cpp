/*
 * Holds the story's shared position and dispatches a frame in two stages: the chapter picks a
 * runner, and the runner picks a handler by that chapter's own scene index. Handlers move the
 * story on by writing these indices, which takes effect at the next dispatch. The indices are used
 * directly, so they must stay within their tables.
 */
#include "story/story.h"

#include "display/sprites.h"
#include "story/endings.h"
#include "story/opening.h"
#include "story/routes.h"

int32_t chapterIndex = 0;
int32_t titleScene = 0;
int32_t prologueScene = 0;
int32_t hiyoriScene = 0;
int32_t herenScene = 0;
int32_t fuuyaScene = 0;
int32_t endingScene = 0;
int8_t firstAnswer = 0;
// Set to 1 by a route's matched scene before it enters the ending chapter.
int8_t happyEnding = 0;

namespace {

const SceneHandler titleScenes[3] = {loadTitleScene, titlePiecesScene, leaveTitleScene};
const SceneHandler prologueScenes[6] = {loadPrologueScene,    prologueIntroScene,
                                        prologuePictureScene, prologueStageScene,
                                        prologueSenseiScene,  firstChoiceScene};
const SceneHandler endingScenes[3] = {endingPictureScene, endingFadeScene, staffRollScene};

void runTitleChapter(WindowHandle window) {
    titleScenes[titleScene](window);
}

// The banner goes on animating through the whole prologue, shown or not.
void runPrologueChapter(WindowHandle window) {
    prologueScenes[prologueScene](window);
    // Comes after the handler, so it also runs in the frame in which the scene changes.
    animateSprite(window, bannerTrack, BANNER_CELL_WIDTH, BANNER_CELL_HEIGHT, 5, SPRITE_BANNER);
}

void runHiyoriChapter(WindowHandle window) {
    hiyoriScenes[hiyoriScene](window);
}
void runHerenChapter(WindowHandle window) {
    herenScenes[herenScene](window);
}
void runFuuyaChapter(WindowHandle window) {
    fuuyaScenes[fuuyaScene](window);
}
void runEndingChapter(WindowHandle window) {
    endingScenes[endingScene](window);
}

}  // namespace

// The order must follow the CHAPTER_ constants: CHAPTER_HIYORI is 2 and picks the third entry.
const SceneHandler chapterTable[CHAPTER_COUNT] = {
    runTitleChapter, runPrologueChapter, runHiyoriChapter,
    runHerenChapter, runFuuyaChapter,    runEndingChapter,
};
