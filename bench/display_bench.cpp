// Frame composition and presentation: our keyed full-screen copy beside
// memcpy of the same bytes and SDL's colour-keyed blit, on synthetic
// pictures, on each of the game's built pictures and on composed frames of
// its scenes; and our 8-bit to 32-bit conversion beside SDL's.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "display/blit.h"
#include "display/changes.h"
#include "display/sprites.h"
#include "display/surfaces.h"
#include "platform/bmp.h"
#include "platform/convert.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/sdl/window.h"
#include "story/pictures.h"

namespace {

// The C library's memcpy, called through a pointer so that the compiler
// cannot replace copies of a known size with its own (slower) inline code.
void* (*const volatile libcMemcpy)(void*, const void*, size_t) = std::memcpy;

// A row of an image to copy into, without the image's bookkeeping of what
// was written: the floors are memcpy alone.
uint8_t* rowOf(Image8& image, int32_t y) {
    return image.pixels.data() + size_t(y) * size_t(image.width);
}

// The page every benchmark here copies onto, made once. Each benchmark and
// its floor copy the same bytes at the same addresses: where rows fall
// against cache lines and 4 KB pages moves the time of copies this size by
// as much as a fifth, more than the difference being measured.
Image8& backPage() {
    static Image8 page(640, 480);
    return page;
}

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
const std::array<Image8, 4>& framePictures() {
    static const std::array<Image8, 4> pictures = {
        makePicture(640, 480, 1), makePicture(512, 272, 2), makePicture(512, 272, 3),
        makePicture(640, 384, 4)};
    return pictures;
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
    const std::array<Image8, 4>& pictures = framePictures();
    Image8& back = backPage();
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
    const std::array<Image8, 4>& pictures = framePictures();
    Image8& back = backPage();
    for (auto _ : state) {
        forEachFrameCopy([&](const FrameCopy& copy) {
            const Image8& from = pictures[copy.picture];
            const Rect& r = copy.from;
            for (int32_t row = r.top; row < r.bottom; ++row) {
                libcMemcpy(rowOf(back, copy.y + row - r.top) + copy.x, from.row(row) + r.left,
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
    Image8& back = backPage();
    for (auto _ : state) {
        blitKeyed(back, 0, 0, window, {0, 0, 640, 480}, TRANSPARENT_INDEX);
        benchmark::DoNotOptimize(back.pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 640 * 480);
}

void BM_KeyedFullScreenCopy(benchmark::State& state) {
    keyedFullScreenCopy(state, framePictures()[0]);
}
BENCHMARK(BM_KeyedFullScreenCopy);

void BM_KeyedFullScreenCopySpeckled(benchmark::State& state) {
    static const Image8 speckled = makeSpeckledPicture(640, 480, 1);
    keyedFullScreenCopy(state, speckled);
}
BENCHMARK(BM_KeyedFullScreenCopySpeckled);

// The floor: copying the same rows with no key at all. Row by row, as every
// floor here: glibc copies one 300 KB stretch with rep movsb on some
// processors, at a tenth of the speed of the same bytes in rows.
void BM_MemcpyFullScreen(benchmark::State& state) {
    const Image8& window = framePictures()[0];
    Image8& back = backPage();
    for (auto _ : state) {
        for (int32_t row = 0; row < 480; ++row) {
            libcMemcpy(rowOf(back, row), window.row(row), 640);
        }
        benchmark::DoNotOptimize(back.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 640 * 480);
}
BENCHMARK(BM_MemcpyFullScreen);

// The same keyed copy as one pixel at a time, the reference for our kernel.
void BM_PlainLoopKeyedCopy(benchmark::State& state) {
    const Image8& window = framePictures()[0];
    Image8& back = backPage();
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

// The game's own pictures, as the build made them: each copied whole onto the
// back page with the key, beside memcpy of the same rows. A picture missing
// from the build stops the benchmark with its name.
const Image8& builtPicture(const std::string& name) {
    static std::map<std::string, Image8> loaded;
    if (const auto found = loaded.find(name); found != loaded.end()) {
        return found->second;
    }
    Bitmap8 bitmap;
    std::string error;
    setDataDirectory(TOVALY_BUILD_DATA_DIR);
    const std::string path = findDataFile(name);
    if (path.empty() || !readBmp8File(path, bitmap, error)) {
        std::fprintf(stderr, "display_bench: %s: %s\n", name.c_str(),
                     path.empty() ? "not built" : error.c_str());
        std::exit(1);
    }
    Image8& image = loaded[name];
    image.width = bitmap.width;
    image.height = bitmap.height;
    image.pixels = std::move(bitmap.pixels);
    return image;
}

// What a picture's rows went through before the timed copy: copied before
// (the copies of a scene's frames after its first two), just written (a
// picture's first copy, and the rows a message has just changed: each row is
// copied whole with the keyed kernel), or copied once since (the second
// copy, which searches each row for where its key lies).
enum class RowsBefore { COPIED, WRITTEN, COPIED_ONCE };

void keyedBuiltPicture(benchmark::State& state, const char* name, RowsBefore before) {
    const Image8& picture = builtPicture(name);
    Image8& back = backPage();
    const Rect whole{0, 0, std::min(picture.width, 640), std::min(picture.height, 480)};
    for (auto _ : state) {
        if (before == RowsBefore::WRITTEN) {
            picture.keyRows.forgetAll();
        } else if (before == RowsBefore::COPIED_ONCE) {
            state.PauseTiming();  // the first copy is left out
            picture.keyRows.forgetAll();
            blitKeyed(back, 0, 0, picture, whole, TRANSPARENT_INDEX);
            state.ResumeTiming();
        }
        blitKeyed(back, 0, 0, picture, whole, TRANSPARENT_INDEX);
        benchmark::DoNotOptimize(back.pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * whole.right * whole.bottom);
}

void memcpyBuiltPicture(benchmark::State& state, const char* name) {
    const Image8& picture = builtPicture(name);
    Image8& back = backPage();
    const int32_t width = std::min(picture.width, 640);
    const int32_t height = std::min(picture.height, 480);
    for (auto _ : state) {
        for (int32_t row = 0; row < height; ++row) {
            libcMemcpy(rowOf(back, row), picture.row(row), size_t(width));
        }
        benchmark::DoNotOptimize(back.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * width * height);
}

// A composed frame of the playthrough: the window picture, then sprites of
// the other pictures at their places, as the scenes show them.
struct SceneFrame {
    const char* window;
    struct Piece {
        const char* picture;
        int32_t x, y;
        Rect from;
    } pieces[3];
};
const SceneFrame SCENE_FRAMES[] = {
    {"game_w2.BMP",
     {{"stage1.BMP", 60, 41, {0, 0, 512, 272}},
      {"sensei.BMP", 60, 45, {0, 0, 512, 272}},
      {"system.BMP", 550, 412, {544, 0, 576, 32}}}},
    {"game_w2.BMP",
     {{"stage2.BMP", 60, 41, {0, 0, 512, 272}},
      {"heren.BMP", 60, 45, {0, 0, 512, 272}},
      {"system.BMP", 90, 359, {544, 32, 576, 64}}}},
    {"sakura.BMP", {{"hiyorin.BMP", 50, 80, {0, 0, 300, 300}}, {}, {}}},
};

void composeSceneFrame(benchmark::State& state, bool keyed) {
    const SceneFrame& frame = SCENE_FRAMES[size_t(state.range(0))];
    const Image8& window = builtPicture(frame.window);
    std::vector<std::pair<const Image8*, const SceneFrame::Piece*>> pieces;
    for (const SceneFrame::Piece& piece : frame.pieces) {
        if (piece.picture != nullptr) {
            pieces.emplace_back(&builtPicture(piece.picture), &piece);
        }
    }
    Image8& back = backPage();
    int64_t bytes = 640 * 480;
    for (const auto& [picture, piece] : pieces) {
        bytes +=
            int64_t(piece->from.right - piece->from.left) * (piece->from.bottom - piece->from.top);
    }
    for (auto _ : state) {
        if (keyed) {
            blitKeyed(back, 0, 0, window, {0, 0, 640, 480}, TRANSPARENT_INDEX);
            for (const auto& [picture, piece] : pieces) {
                blitKeyed(back, piece->x, piece->y, *picture, piece->from, TRANSPARENT_INDEX);
            }
        } else {
            for (int32_t row = 0; row < 480; ++row) {
                libcMemcpy(rowOf(back, row), window.row(row), 640);
            }
            for (const auto& [picture, piece] : pieces) {
                const Rect& r = piece->from;
                for (int32_t row = r.top; row < r.bottom; ++row) {
                    libcMemcpy(rowOf(back, piece->y + row - r.top) + piece->x,
                               picture->row(row) + r.left, size_t(r.right - r.left));
                }
            }
        }
        benchmark::DoNotOptimize(back.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

void BM_KeyedSceneFrame(benchmark::State& state) {
    composeSceneFrame(state, true);
}
void BM_MemcpySceneFrame(benchmark::State& state) {
    composeSceneFrame(state, false);
}
BENCHMARK(BM_KeyedSceneFrame)->ArgName("scene")->DenseRange(0, 2);
BENCHMARK(BM_MemcpySceneFrame)->ArgName("scene")->DenseRange(0, 2);

// One benchmark pair per picture of the game, and the first copies of a
// window, a stage and a character.
const char* const FIRST_COPY_PICTURES[] = {"game_w2.BMP", "stage1.BMP", "sensei.BMP"};
const bool BUILT_PICTURES_REGISTERED = [] {
    for (const GamePicture& picture : GAME_PICTURES) {
        benchmark::RegisterBenchmark((std::string("BM_KeyedPicture/") + picture.name).c_str(),
                                     keyedBuiltPicture, picture.name, RowsBefore::COPIED);
        benchmark::RegisterBenchmark((std::string("BM_MemcpyPicture/") + picture.name).c_str(),
                                     memcpyBuiltPicture, picture.name);
    }
    for (const char* name : FIRST_COPY_PICTURES) {
        benchmark::RegisterBenchmark((std::string("BM_FirstKeyedPicture/") + name).c_str(),
                                     keyedBuiltPicture, name, RowsBefore::WRITTEN);
        benchmark::RegisterBenchmark((std::string("BM_SearchingKeyedPicture/") + name).c_str(),
                                     keyedBuiltPicture, name, RowsBefore::COPIED_ONCE);
    }
    return true;
}();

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

// The window's present of a frame: its rows converted through the palette
// into a streaming texture (SDL's software renderer on its dummy driver, so
// what is timed is the conversion and the copy into the texture), whole,
// and for a frame in which one letter was typed (the 14 rows it changed).
SDL_Texture* presentTexture() {
    static SDL_Texture* texture = [] {
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_Texture* made = nullptr;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
            SDL_Renderer* renderer =
                window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
            made = renderer != nullptr ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                           SDL_TEXTUREACCESS_STREAMING, 640, 480)
                                       : nullptr;
        }
        return made;
    }();
    return texture;
}

void presentFrameRows(benchmark::State& state, const ScreenChanges& changes) {
    SDL_Texture* texture = presentTexture();
    if (texture == nullptr) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    const Image8 frame = makePicture(640, 480, 5);
    ColourTable palette{};
    for (int i = 0; i < 256; ++i) {
        palette[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    }
    for (auto _ : state) {
        uploadFrameRows(texture, frame.pixels.data(), palette.data(), changes);
        benchmark::ClobberMemory();
    }
}

void BM_PresentWholeFrame(benchmark::State& state) {
    presentFrameRows(state, ScreenChanges::all());
}
BENCHMARK(BM_PresentWholeFrame);

void BM_PresentTypedCharacterFrame(benchmark::State& state) {
    ScreenChanges letter;
    letter.add({342, 359, 349, 373});
    presentFrameRows(state, letter);
}
BENCHMARK(BM_PresentTypedCharacterFrame);

// The game's display set up once as in the classroom, from the built
// pictures: the window picture, the stage, the teacher and the key-wait
// marker.
void setUpClassroom() {
    static const bool ready = [] {
        setDataDirectory(TOVALY_BUILD_DATA_DIR);
        if (!platformSelectHeadless(HeadlessOptions{}) || !initDisplay(nullptr)) {
            return false;
        }
        resetSpriteTable(nullptr);
        loadBitmapSurface(StageSurface, "stage1.BMP");
        loadBitmapSurface(CharacterSurface, "sensei.BMP");
        setColourKeys(nullptr);
        setSprite(SPRITE_STAGE, true, StageSurface);
        setSprite(SPRITE_CHARACTER, true, CharacterSurface);
        return true;
    }();
    (void)ready;
}

// Frames in each of which one letter is typed (an 11x14 letter written
// into the message box, one place further along a line each frame), composed
// and shown by the game's display: by what changed, or whole.
void composeTypedFrames(benchmark::State& state, bool whole) {
    setUpClassroom();
    if (!WindowSurface) {
        state.SkipWithError("the built pictures are missing");
        return;
    }
    std::vector<uint8_t> letter(11 * 14);
    for (size_t i = 0; i < letter.size(); ++i) {
        letter[i] = uint8_t((i * 7 + i / 11) % 3 == 0);
    }
    setWholeFrames(whole);
    int32_t place = 0;
    for (auto _ : state) {
        const int32_t x = 60 + (place++ % 40) * 12;
        fillMasked(WindowSurface->image, x, 362, letter.data(), 11, 14, uint8_t(250 + place % 2));
        drawBackground(nullptr);
        drawSprites(nullptr);
        flipFrame(nullptr);
    }
    setWholeFrames(false);
}

void BM_ComposeTypedCharacterFrame(benchmark::State& state) {
    composeTypedFrames(state, false);
}
BENCHMARK(BM_ComposeTypedCharacterFrame);

void BM_ComposeWholeTypedCharacterFrame(benchmark::State& state) {
    composeTypedFrames(state, true);
}
BENCHMARK(BM_ComposeWholeTypedCharacterFrame);

}  // namespace
