#include "platform/screen.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/convert.h"
#include "platform/scaling.h"
#include "platform/screenshot.h"
#include "platform/sdl/indicator.h"
#include "platform/sdl/parts.h"
#include "platform/sdl/session.h"
#include "platform/sdl/window.h"

namespace sdlWindow {

SDL_Renderer* renderer = nullptr;

namespace {

SDL_Texture* texture = nullptr;
// The sharp scale's frame enlarged by a whole number (nearest neighbour),
// which is then reduced smoothly to the window, and where it is behind the
// texture.
SDL_Texture* enlarged = nullptr;
int enlargedScale = 0;
ScreenChanges enlargedStale = ScreenChanges::all();
bool enlargingFailed = false;
ScaleMode scaleMode = ScaleMode::Sharp;
bool vsync = false;
uint64_t nextFrameTime = 0;  // in nanoseconds of frameClock()

// The frame last shown, for the screenshot key: the page presented stays
// untouched until the next frame is drawn, and events are handled between
// frames.
const uint8_t* shownPixels = nullptr;
ScreenPalette shownPalette{};

// The frame on the window: its pixels and colours, and where the frames
// given since differ from it (the game says, frame by frame; frames not
// shown add theirs). Only those rows are converted and uploaded. A frame
// with nothing changed (or, when the game knows nothing of what changed,
// equal to it) and the same colours is not presented, unless the window must
// be drawn again (uncovered, resized, switched to or from full screen).
std::vector<uint8_t> presentedPixels;
ScreenChanges textureStale = ScreenChanges::all();
ScreenPalette presentedPalette{};
bool redrawWanted = true;
uint64_t presentCount = 0;
Uint64 lastShownTime = 0;  // when a frame was last presented, for fast-forward

// The enlarged frame for a whole-number factor, made when the factor
// changes; false (once, with one line) when the renderer cannot draw into
// a texture, and the frame then goes to the window in one step.
bool makeEnlarged(int factor) {
    if (enlarged != nullptr && enlargedScale == factor) {
        return true;
    }
    if (enlargingFailed) {
        return false;
    }
    destroyTexture(enlarged);
    enlargedStale.setWhole();
    enlargedScale = factor;
    enlarged = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                 SCREEN_WIDTH * factor, SCREEN_HEIGHT * factor);
    if (enlarged == nullptr || SDL_SetTextureScaleMode(enlarged, SDL_ScaleModeLinear) != 0) {
        std::fprintf(stderr, "tovaly: the picture is scaled without smoothing: %s\n",
                     SDL_GetError());
        destroyTexture(enlarged);
        enlargingFailed = true;
        return false;
    }
    return true;
}

// The pacing clock: nanoseconds that only go forward.
uint64_t frameClock() {
#if defined(__unix__)
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
#else
    return uint64_t(double(SDL_GetPerformanceCounter()) * 1e9 /
                    double(SDL_GetPerformanceFrequency()));
#endif
}

// Sleeps until the pacing clock reads deadline: one sleep to that absolute
// time, so a late wake-up does not move the next deadline.
void sleepUntil(uint64_t deadline) {
#if defined(__unix__)
    const timespec until{time_t(deadline / 1000000000u), long(deadline % 1000000000u)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
#else
    const uint64_t now = frameClock();
    if (deadline > now) {
        SDL_Delay(Uint32((deadline - now + 999999) / 1000000));
    }
#endif
}

// Keeps 60 frames a second: vsync paces a 60 Hz display; where presenting
// does not wait for the display (no vsync, or a display that does not
// block), and for a frame that was not presented, the thread sleeps to the
// frame's deadline, each a sixtieth of a second after the one before.
void paceFrame(bool presented) {
    constexpr uint64_t PERIOD = 1000000000u / 60;
    const uint64_t now = frameClock();
    if (vsync && presented) {
        if (now - nextFrameTime >= PERIOD * 3 / 4) {
            nextFrameTime = now;
            return;
        }
        vsync = false;  // the present came back at once: use the timer from here on
    }
    nextFrameTime += PERIOD;
    if (now > nextFrameTime + PERIOD) {
        nextFrameTime = now;  // far behind: start a new rhythm instead of rushing
        return;
    }
    if (now < nextFrameTime) {
        sleepUntil(nextFrameTime);
    }
}

// Fast-forward shows a frame now and then: about 30 a second.
bool fastForwardShowsFrame() {
    return SDL_GetPerformanceCounter() - lastShownTime >= SDL_GetPerformanceFrequency() / 30;
}

}  // namespace

void setScaleMode(ScaleMode mode) {
    scaleMode = mode;
}

// Shows the texture's frame again, fitted to the window as it is now: in one
// nearest-neighbour step, or (sharp, not a whole-number size) enlarged by
// the next whole number up and reduced smoothly.
void showTexture() {
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    const FrameFit fit = fitFrame(width, height, scaleMode);
    const SDL_Rect frame{fit.x, fit.y, fit.width, fit.height};
    SDL_Texture* source = texture;
    if (fit.prescale > 0 && makeEnlarged(fit.prescale)) {
        if (!enlargedStale.empty() && SDL_SetRenderTarget(renderer, enlarged) == 0) {
            const int f = fit.prescale;
            for (int i = 0; i < enlargedStale.count(); ++i) {
                const Rect r = enlargedStale.rect(i);
                const SDL_Rect from{r.left, r.top, r.right - r.left, r.bottom - r.top};
                const SDL_Rect to{from.x * f, from.y * f, from.w * f, from.h * f};
                SDL_RenderCopy(renderer, texture, &from, &to);
            }
            SDL_SetRenderTarget(renderer, nullptr);
            enlargedStale.clear();
        }
        source = enlargedStale.empty() ? enlarged : texture;
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, source, nullptr, &frame);
    drawIndicator(renderer, frame);
    SDL_RenderPresent(renderer);
    lastShownTime = SDL_GetPerformanceCounter();
}

void saveShownFrame() {
    if (shownPixels == nullptr) {
        std::fprintf(stderr, "tovaly: no screenshot: no frame has been shown yet\n");
        return;
    }
    std::string path;
    std::string error;
    if (saveScreenshot(shownPixels, shownPalette.data(), int64_t(std::time(nullptr)), path,
                       error)) {
        std::fprintf(stderr, "tovaly: screenshot saved to %s\n", path.c_str());
    } else {
        std::fprintf(stderr, "tovaly: screenshot not saved: %s\n", error.c_str());
    }
}

bool openScreen() {
    SDL_DisplayMode mode;
    const int display = window != nullptr ? SDL_GetWindowDisplayIndex(window) : 0;
    vsync = SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 &&
            mode.refresh_rate >= 59 && mode.refresh_rate <= 61;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    renderer = SDL_CreateRenderer(window, -1, vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    if (renderer == nullptr) {
        std::fprintf(stderr, "tovaly: cannot draw to the window: %s\n", SDL_GetError());
        return false;
    }
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                SCREEN_WIDTH, SCREEN_HEIGHT);
    if (texture == nullptr) {
        std::fprintf(stderr, "tovaly: cannot make the screen texture: %s\n", SDL_GetError());
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
        return false;
    }
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    nextFrameTime = frameClock();
    return true;
}

void closeScreen() {
    shownPixels = nullptr;
    presentedPixels.clear();
    textureStale.setWhole();
    redrawWanted = true;
    destroyTexture(enlarged);
    enlargedScale = 0;
    enlargedStale.setWhole();
    destroyTexture(texture);
    if (renderer != nullptr) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
}

// Brings the texture and the frame kept beside it up to the frame where
// they are behind it.
void uploadStaleRows(const uint8_t* pixels, const PaletteEntry* palette) {
    uploadFrameRows(texture, pixels, palette, textureStale);
    for (int i = 0; i < textureStale.count(); ++i) {
        const Rect r = textureStale.rect(i);
        const size_t at = size_t(r.top) * SCREEN_WIDTH;
        std::memcpy(presentedPixels.data() + at, pixels + at,
                    size_t(r.bottom - r.top) * SCREEN_WIDTH);
        enlargedStale.add(0, r.top, SCREEN_WIDTH, r.bottom);
    }
    textureStale.clear();
}

bool showFrame(const uint8_t* pixels, const PaletteEntry* palette, const ScreenChanges& changes) {
    textureStale.add(changes);
    const size_t frameBytes = size_t(SCREEN_WIDTH) * SCREEN_HEIGHT;
    if (redrawWanted || presentedPixels.size() != frameBytes ||
        std::memcmp(presentedPalette.data(), palette, sizeof(presentedPalette)) != 0) {
        presentedPixels.resize(frameBytes);
        textureStale.setWhole();
    } else if (textureStale.whole() &&
               std::memcmp(presentedPixels.data(), pixels, frameBytes) == 0) {
        textureStale.clear();
    }
    const bool presented = !textureStale.empty();
    if (presented) {
        uploadStaleRows(pixels, palette);
        showTexture();
        std::copy(palette, palette + PALETTE_SIZE, presentedPalette.begin());
        redrawWanted = false;
        ++presentCount;
    } else if (indicatorWanted()) {
        showTexture();
    }
    return presented;
}

void present(const uint8_t* pixels, const PaletteEntry* palette, const ScreenChanges& changes) {
    if (renderer == nullptr) {
        return;
    }
    shownPixels = pixels;
    std::copy(palette, palette + 256, shownPalette.begin());
    textureStale.add(changes);
    // A catch-up shows nothing until its last frame; fast-forward runs as
    // fast as the frames are made.
    if (catchingUp() || (fastForwarding() && !fastForwardShowsFrame())) {
        return;
    }
    const bool shown = showFrame(pixels, palette, ScreenChanges{});  // the changes are added
    if (!fastForwarding()) {
        paceFrame(shown);
    }
}

void redrawWindow() {
    redrawWanted = true;
    enlargedStale.setWhole();
}

void screenCaughtUp() {
    redrawWanted = true;
    nextFrameTime = frameClock();
}

uint64_t framesPresented() {
    return presentCount;
}

}  // namespace sdlWindow

void uploadFrameRows(SDL_Texture* texture, const uint8_t* pixels, const PaletteEntry* palette,
                     const ScreenChanges& changes) {
    for (int i = 0; i < changes.count(); ++i) {
        const Rect r = changes.rect(i);
        const SDL_Rect rows{0, r.top, SCREEN_WIDTH, r.bottom - r.top};
        void* target = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture, &rows, &target, &pitch) == 0) {
            convertFrame(pixels + size_t(r.top) * SCREEN_WIDTH, SCREEN_WIDTH, rows.h, palette,
                         static_cast<uint32_t*>(target), pitch / 4);
            SDL_UnlockTexture(texture);
        }
    }
}
