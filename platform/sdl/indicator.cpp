#include "platform/sdl/indicator.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/font.h"
#include "platform/screen.h"

namespace {

SDL_Texture* line = nullptr;
int lineWidth = 0;
int lineHeight = 0;
Uint64 shownUntil = 0;
bool drawnShown = false;  // the last window picture held the line

constexpr int CELL_HEIGHT = 16;  // the message window's text size
constexpr int MARGIN = 8;        // from the frame's corner, in game pixels
constexpr int PADDING = 4;
constexpr double SHOWN_SECONDS = 1.2;
// "ＭＳ ゴシック", the game's face.
constexpr char FACE_NAME[] =
    "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";

PlatformFont* font = nullptr;
bool fontTried = false;

// White letters with a black shadow one pixel down and right, as the game's
// messages have, on a half-dark box.
SDL_Surface* renderLine(const std::string& text) {
    std::vector<GlyphMask> glyphs(text.size());
    int width = 2 * PADDING + 1;
    for (size_t i = 0; i < text.size(); ++i) {
        platformRenderGlyph(font, uint8_t(text[i]), glyphs[i]);
        width += glyphs[i].advance;
    }
    const int height = CELL_HEIGHT + 2 * PADDING + 1;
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
        int penX = PADDING;
        for (const GlyphMask& glyph : glyphs) {
            for (int row = 0; row < glyph.height; ++row) {
                for (int col = 0; col < glyph.width; ++col) {
                    const int x = penX + glyph.left + col + shift;
                    const int y = PADDING + glyph.top + row + shift;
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

}  // namespace

void showIndicator(SDL_Renderer* renderer, const std::string& text) {
    if (!fontTried) {
        fontTried = true;
        font = platformOpenFont(FACE_NAME, CELL_HEIGHT, false);
    }
    if (renderer == nullptr || font == nullptr) {
        return;
    }
    SDL_Surface* surface = renderLine(text);
    if (surface == nullptr) {
        return;
    }
    if (line != nullptr) {
        SDL_DestroyTexture(line);
    }
    line = SDL_CreateTextureFromSurface(renderer, surface);
    lineWidth = surface->w;
    lineHeight = surface->h;
    SDL_FreeSurface(surface);
    if (line == nullptr) {
        return;
    }
    SDL_SetTextureBlendMode(line, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(line, SDL_ScaleModeNearest);
    shownUntil =
        SDL_GetPerformanceCounter() + Uint64(SHOWN_SECONDS * double(SDL_GetPerformanceFrequency()));
}

bool indicatorWanted() {
    const bool shown = line != nullptr && SDL_GetPerformanceCounter() < shownUntil;
    return shown || drawnShown;
}

void drawIndicator(SDL_Renderer* renderer, const SDL_Rect& frame) {
    drawnShown = line != nullptr && SDL_GetPerformanceCounter() < shownUntil;
    if (!drawnShown) {
        return;
    }
    // Whole game pixels where the frame is enlarged by a whole number or
    // more, so the line looks like the game's own text.
    const int scale = std::max(1, frame.h / SCREEN_HEIGHT);
    const SDL_Rect where{frame.x + MARGIN * scale, frame.y + MARGIN * scale, lineWidth * scale,
                         lineHeight * scale};
    SDL_RenderCopy(renderer, line, nullptr, &where);
}

void closeIndicator() {
    if (line != nullptr) {
        SDL_DestroyTexture(line);
        line = nullptr;
    }
    if (font != nullptr) {
        platformCloseFont(font);
        font = nullptr;
    }
    fontTried = false;
    drawnShown = false;
}
