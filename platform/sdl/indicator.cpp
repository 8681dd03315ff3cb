#include "platform/sdl/indicator.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/screen.h"
#include "platform/sdl/parts.h"

namespace {

std::string lineText;
SDL_Texture* line = nullptr;  // lineText drawn at cellHeight
int lineWidth = 0;
int lineHeight = 0;
Uint64 shownUntil = 0;
bool drawnShown = false;  // the last window picture held the line

constexpr int CELL_HEIGHT = 16;  // the message window's text size, in game pixels
constexpr int MARGIN = 16;       // from the frame's corner, in game pixels
constexpr double SHOWN_SECONDS = 1.2;
// "ＭＳ ゴシック", the game's face.
constexpr char FACE_NAME[] =
    "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";

PlatformFont* font = nullptr;
int fontHeight = 0;  // the cell height font was opened at

// White letters with a black shadow one pixel down and right, as the game's
// messages have, on a half-dark box.
SDL_Surface* renderLine(const std::string& text, int cellHeight) {
    const int padding = cellHeight / 4;
    std::vector<GlyphMask> glyphs(text.size());
    int width = 2 * padding + 1;
    for (size_t i = 0; i < text.size(); ++i) {
        platformRenderGlyph(font, uint8_t(text[i]), glyphs[i]);
        width += glyphs[i].advance;
    }
    const int height = cellHeight + 2 * padding + 1;
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) {
        return nullptr;
    }
    auto* pixels = static_cast<uint32_t*>(surface->pixels);
    const int pitch = surface->pitch / 4;
    const uint32_t box = SDL_MapRGBA(surface->format, 0, 0, 0, 160);
    const uint32_t shadow = SDL_MapRGBA(surface->format, 0, 0, 0, 255);
    const uint32_t ink = SDL_MapRGBA(surface->format, 255, 255, 255, 255);
    for (int y = 0; y < height; ++y) {
        std::fill(pixels + y * pitch, pixels + y * pitch + width, box);
    }
    for (int pass = 0; pass < 2; ++pass) {
        const int shift = pass == 0 ? 1 : 0;
        int penX = padding;
        for (const GlyphMask& glyph : glyphs) {
            for (int row = 0; row < glyph.height; ++row) {
                for (int col = 0; col < glyph.width; ++col) {
                    const int x = penX + glyph.left + col + shift;
                    const int y = padding + glyph.top + row + shift;
                    if (glyph.ink[size_t(row * glyph.width + col)] != 0 && x >= 0 && x < width &&
                        y >= 0 && y < height) {
                        pixels[y * pitch + x] = pass == 0 ? shadow : ink;
                    }
                }
            }
            penX += glyph.advance;
        }
    }
    return surface;
}

// Draws lineText at the cell height into line; false when it cannot be.
bool makeLine(SDL_Renderer* renderer, int cellHeight) {
    if (line != nullptr && fontHeight == cellHeight) {
        return true;
    }
    sdlWindow::destroyTexture(line);
    if (font == nullptr || fontHeight != cellHeight) {
        if (font != nullptr) {
            platformCloseFont(font);
        }
        font = platformOpenFont(FACE_NAME, cellHeight, true);
        fontHeight = cellHeight;
    }
    if (font == nullptr) {
        return false;
    }
    SDL_Surface* surface = renderLine(lineText, cellHeight);
    if (surface == nullptr) {
        return false;
    }
    line = SDL_CreateTextureFromSurface(renderer, surface);
    lineWidth = surface->w;
    lineHeight = surface->h;
    SDL_FreeSurface(surface);
    if (line == nullptr) {
        return false;
    }
    SDL_SetTextureBlendMode(line, SDL_BLENDMODE_BLEND);
    return true;
}

}  // namespace

void showIndicator(SDL_Renderer* renderer, const std::string& text) {
    showIndicator(renderer, text, SHOWN_SECONDS);
}

void showIndicator(SDL_Renderer* renderer, const std::string& text, double seconds) {
    if (renderer == nullptr) {
        return;
    }
    if (text != lineText) {
        sdlWindow::destroyTexture(line);
    }
    lineText = text;
    shownUntil =
        SDL_GetPerformanceCounter() + Uint64(seconds * double(SDL_GetPerformanceFrequency()));
}

bool indicatorWanted() {
    const bool shown = !lineText.empty() && SDL_GetPerformanceCounter() < shownUntil;
    return shown || drawnShown;
}

void drawIndicator(SDL_Renderer* renderer, const SDL_Rect& frame) {
    drawnShown = !lineText.empty() && SDL_GetPerformanceCounter() < shownUntil;
    if (!drawnShown) {
        return;
    }
    // The line is drawn at the size the frame's text has on the window, in
    // the window's own pixels, so it is as sharp as the window can show.
    const double scale = double(frame.h) / SCREEN_HEIGHT;
    if (!makeLine(renderer, std::max(CELL_HEIGHT, int(CELL_HEIGHT * scale + 0.5)))) {
        return;
    }
    const int margin = int(MARGIN * scale + 0.5);
    const SDL_Rect where{frame.x + margin, frame.y + margin, lineWidth, lineHeight};
    SDL_RenderCopy(renderer, line, nullptr, &where);
}

void closeIndicator() {
    sdlWindow::destroyTexture(line);
    if (font != nullptr) {
        platformCloseFont(font);
        font = nullptr;
    }
    fontHeight = 0;
    lineText.clear();
    drawnShown = false;
}
