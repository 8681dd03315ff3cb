// A short line the window shows over the presented picture for about a
// second (the volume after a volume key), in the game's face and drawn to
// the frame's scale. It is drawn over the window's picture only, never into
// the game's frame: screenshots and traces stay the game's own.
#pragma once

#include <SDL.h>

#include <string>

// Makes the line's picture and shows it from the next present on, for
// about a second or for the seconds given.
void showIndicator(SDL_Renderer* renderer, const std::string& text);
void showIndicator(SDL_Renderer* renderer, const std::string& text, double seconds);
// True while the line is to be shown; the present after it ends draws the
// picture once more without it.
bool indicatorWanted();
// Draws the line over the frame's rectangle (after the frame, before the
// window's present).
void drawIndicator(SDL_Renderer* renderer, const SDL_Rect& frame);
void closeIndicator();
