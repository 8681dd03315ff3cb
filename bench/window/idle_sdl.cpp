// The second peer of the window back end's CPU figures: an idle SDL loop in
// the same window and renderer as the game's, which shows one frame and then
// only handles events and sleeps to each sixtieth-of-a-second deadline, as a
// still game frame should. With "spin" it paces as the game once did
// (sleeping to a millisecond before the deadline, then asking for zero-length
// sleeps until it passes), for the cost of that pacing. On exit it prints the
// frame times it kept: their mean, their spread (standard deviation) and the
// longest.
//
//   idle_sdl WIDTH HEIGHT SECONDS [spin]
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "peer_window.h"

namespace {

uint64_t clockNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

void sleepUntil(uint64_t deadline) {
    const timespec until{time_t(deadline / 1000000000u), long(deadline % 1000000000u)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

void spinUntil(uint64_t deadline) {
    uint64_t now = clockNs();
    while (now < deadline) {
        const uint64_t left = (deadline - now) / 1000000;
        SDL_Delay(left > 1 ? Uint32(left - 1) : 0);
        now = clockNs();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: idle_sdl WIDTH HEIGHT SECONDS [spin]\n");
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    const int seconds = std::atoi(argv[3]);
    const bool spin = argc == 5 && std::strcmp(argv[4], "spin") == 0;
    PeerWindow peer;
    if (!openPeerWindow("idle_sdl", width, height, peer)) {
        return 1;
    }
    SDL_Renderer* renderer = peer.renderer;
    SDL_Texture* texture = peer.texture;
    std::vector<uint32_t> frame(640 * 480, 0xFF203040u);
    SDL_UpdateTexture(texture, nullptr, frame.data(), 640 * 4);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);

    constexpr uint64_t PERIOD = 1000000000u / 60;
    const uint64_t start = clockNs();
    uint64_t next = start;
    uint64_t last = start;
    std::vector<double> frameMs;
    while (clockNs() - start < uint64_t(seconds) * 1000000000u) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        next += PERIOD;
        if (spin) {
            spinUntil(next);
        } else {
            sleepUntil(next);
        }
        const uint64_t now = clockNs();
        frameMs.push_back(double(now - last) / 1e6);
        last = now;
    }
    SDL_Quit();
    double sum = 0;
    for (double ms : frameMs) {
        sum += ms;
    }
    const double mean = sum / double(frameMs.size());
    double squares = 0;
    for (double ms : frameMs) {
        squares += (ms - mean) * (ms - mean);
    }
    std::printf("frames %zu mean %.3f ms spread %.3f ms longest %.3f ms\n", frameMs.size(), mean,
                std::sqrt(squares / double(frameMs.size())),
                *std::max_element(frameMs.begin(), frameMs.end()));
    return 0;
}
