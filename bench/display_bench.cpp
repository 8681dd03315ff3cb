// Frame composition and presentation: our keyed full-screen copy beside
// memcpy of the same bytes and SDL's colour-keyed blit, and our 8-bit to
// 32-bit conversion beside SDL's.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "display/blit.h"
#include "display/surfaces.h"
#include "platform/convert.h"

namespace {

// The C library's memcpy, called through a pointer so that the compiler
// cannot replace copies of a known size with its own (slower) inline code.
void* (*const volatile libcMemcpy)(void*, const void*, size_t) = std::memcpy;

// A picture of random opaque colours with a transparent hole, as the
// game's pictures have (a cut-out figure, a window in a frame).
Image8 makePicture(int32_t w, int32_t h, unsigned seed) {
    Image8 image(w, h);
    std::mt19937 random(seed);
    for (uint8_t& p : image.pixels) {
        p = uint8_t(random() % 255);
        p = p == TRANSPARENT_INDEX ? 10 : p;
    }
    fillRect(image, {w / 4, h / 4, w / 2, h / 2}, TRANSPARENT_INDEX);
    return image;
}

// Transparent pixels scattered one in 64: the worst case for the kernel.
Image8 makeSpeckledPicture(int32_t w, int32_t h, unsigned seed) {
    Image8 image(w, h);
    std::mt19937 random(seed);
    for (uint8_t& p : image.pixels) {
        p = uint8_t(random() % 64 == 0 ? TRANSPARENT_INDEX : random() % 256);
    }
    return image;
}

// The window picture plus four sprites, as a frame of the game is composed.
void BM_ComposeFrame(benchmark::State& state) {
    const Image8 window = makePicture(640, 480, 1);
    const Image8 stage = makePicture(512, 272, 2);
    const Image8 character = makePicture(512, 272, 3);
    const Image8 system = makePicture(640, 384, 4);
    Image8 back(640, 480);
    for (auto _ : state) {
        blitKeyed(back, 0, 0, window, {0, 0, 640, 480}, TRANSPARENT_INDEX);
        blitKeyed(back, 60, 41, stage, {0, 0, 512, 272}, TRANSPARENT_INDEX);
        blitKeyed(back, 60, 45, character, {0, 0, 512, 272}, TRANSPARENT_INDEX);
        blitKeyed(back, 550, 412, system, {544, 0, 576, 32}, TRANSPARENT_INDEX);
        blitKeyed(back, 90, 359, system, {544, 32, 576, 64}, TRANSPARENT_INDEX);
        benchmark::DoNotOptimize(back.pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (640 * 480 + 2 * 512 * 272 + 2 * 1024));
}
BENCHMARK(BM_ComposeFrame);

// The floor of composing that frame: the same rectangles copied row by row
// with memcpy, no key.
void BM_MemcpyComposeFrame(benchmark::State& state) {
    const Image8 window = makePicture(640, 480, 1);
    const Image8 stage = makePicture(512, 272, 2);
    const Image8 character = makePicture(512, 272, 3);
    const Image8 system = makePicture(640, 384, 4);
    Image8 back(640, 480);
    auto copy = [&](int32_t x, int32_t y, const Image8& from, const Rect& r) {
        for (int32_t row = r.top; row < r.bottom; ++row) {
            libcMemcpy(back.row(y + row - r.top) + x, from.row(row) + r.left,
                       size_t(r.right - r.left));
        }
    };
    for (auto _ : state) {
        copy(0, 0, window, {0, 0, 640, 480});
        copy(60, 41, stage, {0, 0, 512, 272});
        copy(60, 45, character, {0, 0, 512, 272});
        copy(550, 412, system, {544, 0, 576, 32});
        copy(90, 359, system, {544, 32, 576, 64});
        benchmark::DoNotOptimize(back.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (640 * 480 + 2 * 512 * 272 + 2 * 1024));
}
BENCHMARK(BM_MemcpyComposeFrame);

void BM_KeyedFullScreenCopy(benchmark::State& state) {
    const Image8 window = makePicture(640, 480, 1);
    Image8 back(640, 480);
    for (auto _ : state) {
        blitKeyed(back, 0, 0, window, {0, 0, 640, 480}, TRANSPARENT_INDEX);
        benchmark::DoNotOptimize(back.pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 640 * 480);
}
BENCHMARK(BM_KeyedFullScreenCopy);

void BM_KeyedFullScreenCopySpeckled(benchmark::State& state) {
    const Image8 window = makeSpeckledPicture(640, 480, 1);
    Image8 back(640, 480);
    for (auto _ : state) {
        blitKeyed(back, 0, 0, window, {0, 0, 640, 480}, TRANSPARENT_INDEX);
        benchmark::DoNotOptimize(back.pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 640 * 480);
}
BENCHMARK(BM_KeyedFullScreenCopySpeckled);

// The floor: copying the same bytes with no key at all.
void BM_MemcpyFullScreen(benchmark::State& state) {
    const Image8 window = makePicture(640, 480, 1);
    Image8 back(640, 480);
    for (auto _ : state) {
        libcMemcpy(back.pixels.data(), window.pixels.data(), window.pixels.size());
        benchmark::DoNotOptimize(back.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 640 * 480);
}
BENCHMARK(BM_MemcpyFullScreen);

// The same keyed copy as one pixel at a time, the reference for our kernel.
void BM_PlainLoopKeyedCopy(benchmark::State& state) {
    const Image8 window = makePicture(640, 480, 1);
    Image8 back(640, 480);
    for (auto _ : state) {
        const uint8_t* in = window.pixels.data();
        uint8_t* out = back.pixels.data();
        for (size_t i = 0; i < window.pixels.size(); ++i) {
            benchmark::DoNotOptimize(i);
            if (in[i] != TRANSPARENT_INDEX) {
                out[i] = in[i];
            }
        }
        benchmark::DoNotOptimize(back.pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 640 * 480);
}
BENCHMARK(BM_PlainLoopKeyedCopy);

SDL_Surface* makeSdlSurface(const Image8& image) {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, image.width, image.height, 8, SDL_PIXELFORMAT_INDEX8);
    for (int32_t y = 0; y < image.height; ++y) {
        std::memcpy(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch, image.row(y),
                    size_t(image.width));
    }
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 255};
    }
    SDL_SetPaletteColors(surface->format->palette, colours, 0, 256);
    return surface;
}

void BM_SdlKeyedFullScreenBlit(benchmark::State& state) {
    SDL_Surface* from = makeSdlSurface(makePicture(640, 480, 1));
    SDL_Surface* to = makeSdlSurface(Image8(640, 480));
    SDL_SetColorKey(from, SDL_TRUE, TRANSPARENT_INDEX);
    for (auto _ : state) {
        SDL_BlitSurface(from, nullptr, to, nullptr);
        benchmark::DoNotOptimize(to->pixels);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 640 * 480);
    SDL_FreeSurface(from);
    SDL_FreeSurface(to);
}
BENCHMARK(BM_SdlKeyedFullScreenBlit);

void BM_PresentConversion(benchmark::State& state) {
    const Image8 frame = makePicture(640, 480, 5);
    ColourTable palette{};
    for (int i = 0; i < 256; ++i) {
        palette[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    }
    std::vector<uint32_t> out(640 * 480);
    for (auto _ : state) {
        convertFrame(frame.pixels.data(), 640, 480, palette.data(), out.data(), 640);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 640 * 480);
}
BENCHMARK(BM_PresentConversion);

void BM_SdlPresentConversion(benchmark::State& state) {
    SDL_Surface* from = makeSdlSurface(makePicture(640, 480, 5));
    SDL_Surface* to = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_ARGB8888);
    for (auto _ : state) {
        SDL_BlitSurface(from, nullptr, to, nullptr);
        benchmark::DoNotOptimize(to->pixels);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 640 * 480);
    SDL_FreeSurface(from);
    SDL_FreeSurface(to);
}
BENCHMARK(BM_SdlPresentConversion);

}  // namespace
