#include "story/story.h"

int32_t chapterIndex = 0;
int32_t titleScene = 0;
int32_t prologueScene = 0;
int32_t hiyoriScene = 0;
int32_t herenScene = 0;
int32_t fuuyaScene = 0;
int32_t endingScene = 0;
int8_t firstAnswer = 0;
int8_t happyEnding = 0;

namespace {
// The scenes of the chapters come with the story; until then a chapter
// leaves the start-up picture on screen.
void runChapterWithoutScenes(WindowHandle) {}
}  // namespace

const SceneHandler chapterTable[CHAPTER_COUNT] = {
    runChapterWithoutScenes, runChapterWithoutScenes, runChapterWithoutScenes,
    runChapterWithoutScenes, runChapterWithoutScenes, runChapterWithoutScenes,
};
