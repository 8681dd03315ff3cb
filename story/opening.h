// The title (chapter 0) and the prologue with the first menu (chapter 1).
#pragma once

#include "story/story.h"

void loadTitleScene(WindowHandle window);
void titlePiecesScene(WindowHandle window);
void leaveTitleScene(WindowHandle window);

void loadPrologueScene(WindowHandle window);
void prologueIntroScene(WindowHandle window);
void prologuePictureScene(WindowHandle window);
void prologueStageScene(WindowHandle window);
void prologueSenseiScene(WindowHandle window);
void firstChoiceScene(WindowHandle window);

// The first menu's lines, top to bottom.
extern const char* const FIRST_MENU_LINES[3];
