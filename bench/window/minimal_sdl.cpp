// The peer of the window back end's CPU figures: a minimal SDL program that
// streams a 640x480 frame into a window of the given size and presents it
// every frame, 60 frames a second, with the game's renderer settings (no
// vsync where the display is not 60 Hz, nearest-neighbour scaling, the
// picture fitted with its 4:3 shape kept). The frame changes every frame.
//
//   minimal_sdl WIDTH HEIGHT SECONDS
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "peer_window.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: minimal_sdl WIDTH HEIGHT SECONDS\n");
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    const int seconds = std::atoi(argv[3]);
    PeerWindow peer;
    if (!openPeerWindow("minimal_sdl", width, height, peer)) {
        return 1;
    }
    SDL_Renderer* renderer = peer.renderer;
    SDL_Texture* texture = peer.texture;
    std::vector<uint32_t> frame(640 * 480);
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    const Uint64 start = SDL_GetPerformanceCounter();
    Uint64 next = start;
    for (uint32_t n = 0; SDL_GetPerformanceCounter() - start < Uint64(seconds) * frequency; ++n) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        for (size_t i = 0; i < frame.size(); ++i) {
            frame[i] = 0xFF000000u | (uint32_t(i) * 2654435761u + n);
        }
        SDL_UpdateTexture(texture, nullptr, frame.data(), 640 * 4);
        SDL_RenderClear(renderer);
        const SDL_Rect fitted{(width - width / 640 * 640) / 2, (height - height / 480 * 480) / 2,
                              width / 640 * 640, height / 480 * 480};
        SDL_RenderCopy(renderer, texture, nullptr, &fitted);
        SDL_RenderPresent(renderer);
        next += frequency / 60;
        const Uint64 now = SDL_GetPerformanceCounter();
        if (next > now) {
            SDL_Delay(Uint32((next - now) * 1000 / frequency));
        }
    }
    SDL_Quit();
    return 0;
}
