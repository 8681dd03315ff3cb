// Frame composition and presentation: our keyed full-screen copy beside
// memcpy of the same bytes and SDL's colour-keyed blit, and our 8-bit to
// 32-bit conversion beside SDL's.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <random>
#include <utility>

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

// A frame of the game as it is composed: the window picture plus four
// sprites (the stage, a character and two pieces of the system picture).
struct FrameCopy {
    int32_t x, y;
    size_t picture;  // into framePictures()
    Rect from;
};
constexpr FrameCopy FRAME_COPIES[] = {
    {0, 0, 0, {0, 0, 640, 480}},      {60, 41, 1, {0, 0, 512, 272}},
    {60, 45, 2, {0, 0, 512, 272}},    {550, 412, 3, {544, 0, 576, 32}},
    {90, 359, 3, {544, 32, 576, 64}},
};

// The pictures of FRAME_COPIES: the window, the stage, the character and the
// system picture.
std::array<Image8, 4> framePictures() {
    return {makePicture(640, 480, 1), makePicture(512, 272, 2), makePicture(512, 272, 3),
            makePicture(640, 384, 4)};
}

// The bytes one composed frame copies.
int64_t frameBytes() {
    int64_t bytes = 0;
    for (const FrameCopy& copy : FRAME_COPIES) {
        bytes += int64_t(copy.from.right - copy.from.left) * (copy.from.bottom - copy.from.top);
    }
    return bytes;
}

// Calls copy on each of FRAME_COPIES, unrolled, so that the compiler sees
// the constants of each copy as in five written-out calls (a loop over the
// table makes the memcpy floor about a tenth slower).
template <class Copy>
void forEachFrameCopy(Copy&& copy) {
    [&]<size_t... I>(std::index_sequence<I...>) {
        (copy(FRAME_COPIES[I]), ...);
    }
    (std::make_index_sequence<std::size(FRAME_COPIES)>{});
}

void BM_ComposeFrame(benchmark::State& state) {
    const std::array<Image8, 4> pictures = framePictures();
    Image8 back(640, 480);
    for (auto _ : state) {
        forEachFrameCopy([&](const FrameCopy& copy) {
            blitKeyed(back, copy.x, copy.y, pictures[copy.picture], copy.from, TRANSPARENT_INDEX);
        });
        benchmark::DoNotOptimize(back.pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * frameBytes());
}
BENCHMARK(BM_ComposeFrame);

// The floor of composing that frame: the same rectangles copied row by row
// with memcpy, no key.
void BM_MemcpyComposeFrame(benchmark::State& state) {
    const std::array<Image8, 4> pictures = framePictures();
    Image8 back(640, 480);
    for (auto _ : state) {
        forEachFrameCopy([&](const FrameCopy& copy) {
            const Image8& from = pictures[copy.picture];
            const Rect& r = copy.from;
            for (int32_t row = r.top; row < r.bottom; ++row) {
                libcMemcpy(back.row(copy.y + row - r.top) + copy.x, from.row(row) + r.left,
                           size_t(r.right - r.left));
            }
        });
        benchmark::DoNotOptimize(back.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * frameBytes());
}
BENCHMARK(BM_MemcpyComposeFrame);

// One keyed copy of a whole 640x480 picture onto the back page.
void keyedFullScreenCopy(benchmark::State& state, const Image8& window) {
    Image8 back(640, 480);
    for (auto _ : state) {
        blitKeyed(back, 0, 0, window, {0, 0, 640, 480}, TRANSPARENT_INDEX);
        benchmark::DoNotOptimize(back.pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 640 * 480);
}

void BM_KeyedFullScreenCopy(benchmark::State& state) {
    keyedFullScreenCopy(state, makePicture(640, 480, 1));
}
BENCHMARK(BM_KeyedFullScreenCopy);

void BM_KeyedFullScreenCopySpeckled(benchmark::State& state) {
    keyedFullScreenCopy(state, makeSpeckledPicture(640, 480, 1));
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
