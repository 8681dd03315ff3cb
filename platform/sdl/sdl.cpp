// The real back end: an SDL2 window (full screen or 1280x960, Alt+Enter
// switches), the frame streamed to a texture and scaled with its aspect kept,
// 60 frames a second (vsync on a 60 Hz display, a steady timer otherwise),
// the keyboard and game controllers mapped to scan codes, F12 for a
// screenshot, and the sound device pulling from the game's mixer.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/convert.h"
#include "platform/files.h"
#include "platform/icon.h"
#include "platform/keys.h"
#include "platform/pads/pads.h"
#include "platform/screen.h"
#include "platform/screenshot.h"
#include "platform/sdl/window.h"
#include "platform/termination.h"

namespace {

WindowOptions options;
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
bool vsync = false;
Uint64 nextFrameTime = 0;
bool focused = false;
bool activateOnOpen = false;
bool terminationPosted = false;        // the close that a termination signal asked for
std::optional<SDL_Event> waitedEvent;  // taken by waitEvent, handed on by pollEvent

// The frame last shown, for the screenshot key: the page presented stays
// untouched until the next frame is drawn, and events are handled between
// frames.
const uint8_t* shownPixels = nullptr;
ScreenPalette shownPalette{};

// The frame on the window: a frame whose pixels and colours equal it needs
// no conversion, upload or present, unless the window must be drawn again
// (uncovered, resized, switched to or from full screen).
std::vector<uint8_t> presentedPixels;
ScreenPalette presentedPalette{};
bool redrawWanted = true;
uint64_t presentCount = 0;

SDL_AudioDeviceID audioDevice = 0;
AudioRender audioRender = nullptr;

constexpr int WINDOWED_WIDTH = 1280;
constexpr int WINDOWED_HEIGHT = 960;

struct ScanCode {
    SDL_Scancode sdl;
    uint8_t code;
};
constexpr ScanCode SCAN_CODES[] = {
    {SDL_SCANCODE_LEFT, DIK_LEFT},   {SDL_SCANCODE_RIGHT, DIK_RIGHT},
    {SDL_SCANCODE_UP, DIK_UP},       {SDL_SCANCODE_DOWN, DIK_DOWN},
    {SDL_SCANCODE_Z, DIK_Z},         {SDL_SCANCODE_X, DIK_X},
    {SDL_SCANCODE_C, DIK_C},         {SDL_SCANCODE_V, DIK_V},
    {SDL_SCANCODE_SPACE, DIK_SPACE}, {SDL_SCANCODE_F1, DIK_F1},
    {SDL_SCANCODE_F2, DIK_F2},       {SDL_SCANCODE_ESCAPE, DIK_ESCAPE},
};

// The window size: 1280x960, or 640x480 on a display too small for that.
// A full-screen window gets it too, as the size Alt+Enter comes back to.
void windowedSize(int& width, int& height) {
    constexpr int DECORATION = 48;  // room for the title bar and the panels
    width = WINDOWED_WIDTH;
    height = WINDOWED_HEIGHT;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 &&
        (usable.w < WINDOWED_WIDTH || usable.h < WINDOWED_HEIGHT + DECORATION)) {
        width = SCREEN_WIDTH;
        height = SCREEN_HEIGHT;
    }
}

// The game's picture as the window's icon; without one the window opens
// all the same.
void setWindowIcon() {
    const std::string path = findIconFile();
    if (path.empty()) {
        std::fprintf(stderr, "tovaly: icon.png: not found in %s; the window has no icon\n",
                     dataDirectory().c_str());
        return;
    }
    IconImage icon;
    std::string error;
    if (!readIconPng(path, icon, error)) {
        std::fprintf(stderr, "tovaly: %s: %s; the window has no icon\n", path.c_str(),
                     error.c_str());
        return;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        icon.rgba.data(), icon.width, icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) {
        std::fprintf(stderr, "tovaly: %s: %s; the window has no icon\n", path.c_str(),
                     SDL_GetError());
        return;
    }
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

// An environment variable's value; null when it is unset or empty. A driver
// the user names in SDL_VIDEODRIVER or SDL_AUDIODRIVER is SDL's to use as it
// stands, with every message of its own.
const char* environmentValue(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

constexpr char NO_DISPLAY_ADVICE[] = "use --headless for a run without a window";

// SDL's video drivers in SDL's order, less those that show no one a window:
// offscreen, dummy and evdev (SDL falls back to offscreen when nothing else
// opens, and the game would run unseen until killed), X11 without DISPLAY
// and Wayland without WAYLAND_DISPLAY (whose library would look in its
// default place and complain on standard error). When none opens, one line
// says what was found.
bool initVideo() {
    if (const char* named = environmentValue("SDL_VIDEODRIVER")) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "tovaly: no display: SDL_VIDEODRIVER=%s: %s; %s\n", named,
                         SDL_GetError(), NO_DISPLAY_ADVICE);
            return false;
        }
        return true;
    }
    const char* display = environmentValue("DISPLAY");
    const char* wayland = environmentValue("WAYLAND_DISPLAY");
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string driver = SDL_GetVideoDriver(i);
        if (driver == "offscreen" || driver == "dummy" || driver == "evdev" ||
            (driver == "x11" && display == nullptr) ||
            (driver == "wayland" && wayland == nullptr)) {
            continue;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            return true;
        }
    }
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    std::string found;
    if (display == nullptr && wayland == nullptr) {
        found = "DISPLAY and WAYLAND_DISPLAY unset";
    } else {
        auto describe = [](const char* variable, const char* value) {
            return std::string(variable) +
                   (value == nullptr ? " unset" : "=" + std::string(value) + " does not answer");
        };
        found = describe("DISPLAY", display) + ", " + describe("WAYLAND_DISPLAY", wayland);
    }
    std::fprintf(stderr, "tovaly: no display: %s; %s\n", found.c_str(), NO_DISPLAY_ADVICE);
    return false;
}

bool openWindow(const char* caption) {
    if (!initVideo()) {
        return false;
    }
    // Controllers connected now arrive as "added" events, like later ones.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "tovaly: no game controllers: %s\n", SDL_GetError());
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (!options.windowed) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    int width = 0;
    int height = 0;
    windowedSize(width, height);
    window = SDL_CreateWindow(caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                              height, flags);
    if (window == nullptr) {
        std::fprintf(stderr, "tovaly: cannot open the window: %s\n", SDL_GetError());
        return false;
    }
    SDL_SetWindowMinimumSize(window, SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2);
    setWindowIcon();
    SDL_ShowCursor(SDL_DISABLE);
    activateOnOpen = true;
    return true;
}

void closeWindow() {
    if (window != nullptr) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
}

// The largest picture of the 4:3 frame that fits the output: a whole-number
// scale where one fits, otherwise the exact fit.
SDL_Rect fitFrame() {
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    double scale = std::min(double(width) / SCREEN_WIDTH, double(height) / SCREEN_HEIGHT);
    if (scale >= 1.0) {
        scale = double(int(scale));
    }
    const int w = int(SCREEN_WIDTH * scale);
    const int h = int(SCREEN_HEIGHT * scale);
    return {(width - w) / 2, (height - h) / 2, w, h};
}

// Shows the texture's frame again, fitted to the window as it is now.
void showTexture() {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    const SDL_Rect frame = fitFrame();
    SDL_RenderCopy(renderer, texture, nullptr, &frame);
    SDL_RenderPresent(renderer);
}

void toggleFullScreen() {
    redrawWanted = true;
    const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    if (SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        std::fprintf(stderr, "tovaly: cannot switch to %s: %s\n", full ? "a window" : "full screen",
                     SDL_GetError());
    }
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

// Keys that belong to the window rather than the game: Alt+Enter and F12.
// Escape goes on to the game as the window's key message.
PlatformEvent translateKey(const SDL_KeyboardEvent& key) {
    if (key.repeat != 0) {
        return PlatformEvent::None;
    }
    const SDL_Scancode code = key.keysym.scancode;
    if ((code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) &&
        (key.keysym.mod & KMOD_ALT) != 0) {
        toggleFullScreen();
    } else if (code == SDL_SCANCODE_F12) {
        saveShownFrame();
    } else if (code == SDL_SCANCODE_ESCAPE) {
        return PlatformEvent::EscapeDown;
    }
    return PlatformEvent::None;
}

PlatformEvent translate(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            return PlatformEvent::CloseRequest;
        case SDL_KEYDOWN:
            return translateKey(event.key);
        case SDL_CONTROLLERDEVICEADDED:
            padConnected(event.cdevice.which);
            return PlatformEvent::None;
        case SDL_CONTROLLERDEVICEREMOVED:
            padRemoved(event.cdevice.which);
            return PlatformEvent::None;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && !focused) {
                focused = true;
                return PlatformEvent::Activated;
            }
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && focused) {
                focused = false;
                return PlatformEvent::Deactivated;
            }
            // A resized or uncovered window is drawn again: by the next frame,
            // or at once while the game is paused and no frame comes.
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                redrawWanted = true;
                if (!focused && renderer != nullptr) {
                    showTexture();
                }
            }
            return PlatformEvent::None;
        default:
            return PlatformEvent::None;
    }
}

PlatformEvent pollEvent() {
    if (terminationSignalled() && !terminationPosted) {
        terminationPosted = true;
        return PlatformEvent::CloseRequest;
    }
    // A window that is shown is active at start, whether or not the window
    // system reports the focus (some never do, and some report it late).
    if (activateOnOpen) {
        activateOnOpen = false;
        focused = true;
        return PlatformEvent::Activated;
    }
    if (waitedEvent) {
        const SDL_Event event = *waitedEvent;
        waitedEvent.reset();
        const PlatformEvent translated = translate(event);
        if (translated != PlatformEvent::None) {
            return translated;
        }
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        const PlatformEvent translated = translate(event);
        if (translated != PlatformEvent::None) {
            return translated;
        }
    }
    return PlatformEvent::None;
}

// The event that ends the wait is kept for pollEvent rather than pushed back
// into SDL's queue, where it would land behind the marker that ends SDL's
// next poll and never be seen. The wait is cut into short slices, as a
// wait on the window system alone may not wake for a termination signal;
// pollEvent then hands on the close it asks for.
void waitEvent() {
    constexpr int WAIT_SLICE_MS = 100;
    if (waitedEvent) {
        return;
    }
    SDL_Event event;
    while (!SDL_WaitEventTimeout(&event, WAIT_SLICE_MS)) {
        if (terminationSignalled()) {
            return;
        }
    }
    waitedEvent = event;
}

void messageBox(const std::string& text, const std::string& caption) {
    std::fprintf(stderr, "tovaly: [%s] %s\n", caption.c_str(), text.c_str());
    // SDL's box holds the thread until it is dismissed; a termination
    // signal ends it.
    showUntilTerminated([&] {
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption.c_str(), text.c_str(), window);
    });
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
    nextFrameTime = SDL_GetPerformanceCounter();
    return true;
}

void closeScreen() {
    shownPixels = nullptr;
    presentedPixels.clear();
    redrawWanted = true;
    if (texture != nullptr) {
        SDL_DestroyTexture(texture);
        texture = nullptr;
    }
    if (renderer != nullptr) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
}

// Keeps 60 frames a second: vsync paces a 60 Hz display; where presenting
// does not wait for the display (no vsync, or a display that does not
// block), and for a frame that was not presented, a steady timer does,
// sleeping most of the wait.
void paceFrame(bool presented) {
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    const Uint64 period = frequency / 60;
    Uint64 now = SDL_GetPerformanceCounter();
    if (vsync && presented) {
        if (now - nextFrameTime >= period * 3 / 4) {
            nextFrameTime = now;
            return;
        }
        vsync = false;  // the present came back at once: use the timer from here on
    }
    nextFrameTime += period;
    if (now > nextFrameTime + period) {
        nextFrameTime = now;  // far behind: start a new rhythm instead of rushing
        return;
    }
    while (now < nextFrameTime) {
        const Uint64 left = (nextFrameTime - now) * 1000 / frequency;
        if (left > 1) {
            SDL_Delay(Uint32(left - 1));
        } else {
            SDL_Delay(0);
        }
        now = SDL_GetPerformanceCounter();
    }
}

void present(const uint8_t* pixels, const PaletteEntry* palette) {
    if (renderer == nullptr) {
        return;
    }
    const size_t frameBytes = size_t(SCREEN_WIDTH) * SCREEN_HEIGHT;
    const bool unchanged =
        !redrawWanted && presentedPixels.size() == frameBytes &&
        std::memcmp(presentedPixels.data(), pixels, frameBytes) == 0 &&
        std::memcmp(presentedPalette.data(), palette, sizeof(presentedPalette)) == 0;
    if (!unchanged) {
        void* target = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture, nullptr, &target, &pitch) == 0) {
            convertFrame(pixels, SCREEN_WIDTH, SCREEN_HEIGHT, palette,
                         static_cast<uint32_t*>(target), pitch / 4);
            SDL_UnlockTexture(texture);
        }
        showTexture();
        presentedPixels.assign(pixels, pixels + frameBytes);
        std::copy(palette, palette + PALETTE_SIZE, presentedPalette.begin());
        redrawWanted = false;
        ++presentCount;
    }
    shownPixels = pixels;
    std::copy(palette, palette + 256, shownPalette.begin());
    paceFrame(!unchanged);
}

void endFrame(int64_t) {}

bool openKeyboard() {
    return true;
}

KeyboardRead readKeyboard(uint8_t state[256]) {
    SDL_PumpEvents();
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    std::fill(state, state + 256, uint8_t(0));
    for (const ScanCode& key : SCAN_CODES) {
        state[key.code] = keys[key.sdl] ? 0x80 : 0;
    }
    addPadKeys(state);
    return KeyboardRead::Ok;
}

uint32_t ticks() {
    return SDL_GetTicks();
}

int64_t calendarTime() {
    return int64_t(std::time(nullptr));
}

void audioCallback(void*, Uint8* stream, int length) {
    audioRender(reinterpret_cast<int16_t*>(stream), length / 4);
}

// Standard error sent nowhere while it lives, when quiet; what was written
// before is flushed first.
class QuietStandardError {
public:
    explicit QuietStandardError(bool quiet) {
        if (!quiet) {
            return;
        }
        std::fflush(stderr);
        const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
        saved_ = nowhere >= 0 ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0) : -1;
        if (saved_ >= 0) {
            dup2(nowhere, STDERR_FILENO);
        }
        if (nowhere >= 0) {
            close(nowhere);
        }
    }
    ~QuietStandardError() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_ = -1;
};

// Without a sound device the libraries behind SDL's sound drivers write
// their own complaints to standard error (ALSA's take eight lines) before
// SDL reports the failure; the player gets the game's one line instead.
// With a driver named in SDL_AUDIODRIVER, its messages stay.
bool openAudio(AudioRender render, int* sampleRate) {
    audioRender = render;
    SDL_AudioSpec wanted{};
    wanted.freq = 44100;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 512;
    wanted.callback = audioCallback;
    SDL_AudioSpec got{};
    const char* named = environmentValue("SDL_AUDIODRIVER");
    std::string failure;
    {
        const QuietStandardError quiet(named == nullptr);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            failure = named != nullptr ? std::string("SDL_AUDIODRIVER=") + named + ": "
                                       : std::string("no sound driver starts: ");
            failure += SDL_GetError();
        } else {
            audioDevice =
                SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
            if (audioDevice == 0) {
                failure = std::string("no sound device opens: ") + SDL_GetError();
            }
        }
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "tovaly: playing without sound: %s\n", failure.c_str());
        return false;
    }
    *sampleRate = got.freq;
    SDL_PauseAudioDevice(audioDevice, 0);
    return true;
}

void closeAudio() {
    if (audioDevice != 0) {
        SDL_CloseAudioDevice(audioDevice);
        audioDevice = 0;
    }
}

void lockAudio() {
    if (audioDevice != 0) {
        SDL_LockAudioDevice(audioDevice);
    }
}

void unlockAudio() {
    if (audioDevice != 0) {
        SDL_UnlockAudioDevice(audioDevice);
    }
}

void shutdown() {
    closePads();
    closeAudio();
    closeScreen();
    closeWindow();
    SDL_Quit();
}

const Backend WINDOW_BACKEND = {
    .openWindow = openWindow,
    .closeWindow = closeWindow,
    .pollEvent = pollEvent,
    .waitEvent = waitEvent,
    .messageBox = messageBox,
    .openScreen = openScreen,
    .closeScreen = closeScreen,
    .present = present,
    .endFrame = endFrame,
    .shutdown = shutdown,
    .openKeyboard = openKeyboard,
    .readKeyboard = readKeyboard,
    .ticks = ticks,
    .calendarTime = calendarTime,
    .openAudio = openAudio,
    .closeAudio = closeAudio,
    .lockAudio = lockAudio,
    .unlockAudio = unlockAudio,
};

}  // namespace

const Backend* startWindowBackend(const WindowOptions& windowOptions) {
    options = windowOptions;
    // The game's own handlers of the termination signals, in place of SDL's.
    watchTerminationSignals();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return &WINDOW_BACKEND;
}

void platformSelectWindow(const WindowOptions& options) {
    platformUseBackend(startWindowBackend(options));
}

uint64_t windowFramesPresented() {
    return presentCount;
}
