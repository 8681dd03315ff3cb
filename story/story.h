// The story state and the chapter table: the main loop runs the handler of
// the current chapter once per frame, and each chapter runs its scene.
#pragma once

#include <cstdint>

#include "platform/platform.h"

using SceneHandler = void (*)(WindowHandle window);

constexpr int32_t CHAPTER_TITLE = 0;
constexpr int32_t CHAPTER_PROLOGUE = 1;
constexpr int32_t CHAPTER_HIYORI = 2;
constexpr int32_t CHAPTER_HEREN = 3;
constexpr int32_t CHAPTER_FUUYA = 4;
constexpr int32_t CHAPTER_ENDING = 5;
constexpr int CHAPTER_COUNT = 6;

extern int32_t chapterIndex;
extern int32_t titleScene;
extern int32_t prologueScene;
extern int32_t hiyoriScene;
extern int32_t herenScene;
extern int32_t fuuyaScene;
extern int32_t endingScene;
extern int8_t firstAnswer;
extern int8_t happyEnding;

extern const SceneHandler chapterTable[CHAPTER_COUNT];
