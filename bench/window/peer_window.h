// The window, renderer and 640x480 streaming texture that the peers of
// bench/window-cpu draw with, made as the game makes its own: nearest-
// neighbour scaling, no vsync asked for.
#pragma once

#include <SDL.h>

#include <cstdio>

struct PeerWindow {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
};

// False, with one line on standard error naming the program, when SDL
// cannot give them.
inline bool openPeerWindow(const char* program, int width, int height, PeerWindow& peer) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "%s: %s\n", program, SDL_GetError());
        return false;
    }
    peer.window = SDL_CreateWindow(program, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                   height, SDL_WINDOW_RESIZABLE);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    peer.renderer = peer.window != nullptr ? SDL_CreateRenderer(peer.window, -1, 0) : nullptr;
    peer.texture = peer.renderer != nullptr
                       ? SDL_CreateTexture(peer.renderer, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STREAMING, 640, 480)
                       : nullptr;
    if (peer.texture == nullptr) {
        std::fprintf(stderr, "%s: %s\n", program, SDL_GetError());
        return false;
    }
    return true;
}
