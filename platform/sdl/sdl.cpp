// The real back end: an SDL2 window (full screen or 1280x960, Alt+Enter
// switches), the frame streamed to a texture and scaled with its aspect kept
// (sharp: filling the screen; or whole-number), 60 frames a second (vsync on
// a 60 Hz display, a steady timer otherwise), the keyboard, the mouse and
// game controllers mapped to the game's scan codes, F12 for a screenshot,
// Tab to fast-forward, and the sound device pulling from the game's mixer.
// Every session is recorded for --continue, which catches up with the last
// one before play goes on.
#include <SDL.h>
#ifdef _WIN32
#include <SDL_syswm.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/files.h"
#include "platform/icon.h"
#include "platform/keys.h"
#include "platform/pads/pads.h"
#include "platform/screen.h"
#include "platform/sdl/indicator.h"
#include "platform/sdl/parts.h"
#include "platform/sdl/session.h"
#include "platform/sdl/window.h"
#include "platform/termination.h"
#ifdef _WIN32
#include "platform/win32.h"
#endif

namespace sdlWindow {
SDL_Window* window = nullptr;
bool focused = false;
}  // namespace sdlWindow

namespace {

using namespace sdlWindow;

WindowOptions options;
bool activateOnOpen = false;
bool terminationPosted = false;           // the close that a termination signal asked for
std::optional<SDL_Event> waitedEvent;     // taken by waitEvent, handed on by pollEvent
std::deque<PlatformEvent> pendingEvents;  // made here, waiting to be taken

SDL_AudioDeviceID audioDevice = 0;
AudioRender audioRender = nullptr;

constexpr int WINDOWED_WIDTH = 1280;
constexpr int WINDOWED_HEIGHT = 960;

struct ScanCode {
    SDL_Scancode sdl;
    uint8_t code;
};
constexpr ScanCode SCAN_CODES[] = {
    {SDL_SCANCODE_LEFT, DIK_LEFT},
    {SDL_SCANCODE_RIGHT, DIK_RIGHT},
    {SDL_SCANCODE_UP, DIK_UP},
    {SDL_SCANCODE_DOWN, DIK_DOWN},
    {SDL_SCANCODE_Z, DIK_Z},
    {SDL_SCANCODE_X, DIK_X},
    {SDL_SCANCODE_C, DIK_C},
    {SDL_SCANCODE_V, DIK_V},
    {SDL_SCANCODE_SPACE, DIK_SPACE},
    {SDL_SCANCODE_F1, DIK_F1},
    {SDL_SCANCODE_F2, DIK_F2},
    {SDL_SCANCODE_ESCAPE, DIK_ESCAPE},
    // Beside play: the history, the key overlay, reading aloud.
    {SDL_SCANCODE_PAGEUP, DIK_PRIOR},
    {SDL_SCANCODE_PAGEDOWN, DIK_NEXT},
    {SDL_SCANCODE_H, DIK_H},
    {SDL_SCANCODE_S, DIK_S},
};

// The window size: 1280x960, or 640x480 on a display too small for that.
// A full-screen window gets it too, as the size Alt+Enter comes back to.
void windowedSize(int& width, int& height) {
    constexpr int DECORATION = 48;  // room for the title bar and the panels
    if (keptWindowSize(width, height)) {
        return;
    }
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
    if (startsFullScreen()) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    int width = 0;
    int height = 0;
    windowedSize(width, height);
    // A full-screen window starts on the whole display: without a window
    // manager nobody moves a centred window there, and the picture would
    // land off centre with an edge cut off.
    int x = SDL_WINDOWPOS_CENTERED;
    int y = SDL_WINDOWPOS_CENTERED;
    SDL_Rect bounds;
    if (startsFullScreen() && SDL_GetDisplayBounds(0, &bounds) == 0) {
        x = bounds.x;
        y = bounds.y;
        width = bounds.w;
        height = bounds.h;
    }
    window = SDL_CreateWindow(caption, x, y, width, height, flags);
    if (window == nullptr) {
        std::fprintf(stderr, "tovaly: cannot open the window: %s\n", SDL_GetError());
        return false;
    }
    SDL_SetWindowMinimumSize(window, SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2);
    setWindowIcon();
    SDL_ShowCursor(SDL_DISABLE);
    activateOnOpen = true;
    startSession(options.continueSession);
    return true;
}

void closeWindow() {
    if (window != nullptr) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
}

void toggleFullScreen() {
    redrawWindow();
    const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    if (SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        std::fprintf(stderr, "tovaly: cannot switch to %s: %s\n", full ? "a window" : "full screen",
                     SDL_GetError());
        return;
    }
    keepFullScreen(!full);
}

// Keys that belong to the window rather than the game: Alt+Enter and F12;
// Return, the keypad's Enter and Tab, which stand for a game key or hold
// fast-forward while down. Escape goes on to the game as the window's key
// message.
PlatformEvent translateKey(const SDL_KeyboardEvent& key) {
    const SDL_Scancode code = key.keysym.scancode;
    const bool down = key.type == SDL_KEYDOWN;
    if (key.repeat != 0) {
        return PlatformEvent::None;
    }
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    if (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) {
        if (down && alt) {
            toggleFullScreen();
        } else {
            holdEnterKey(code, down);
        }
    } else if (code == SDL_SCANCODE_TAB) {
        holdTab(down);
    } else if (!down || volumeKey(key.keysym.sym)) {
        return PlatformEvent::None;
    } else if (code == SDL_SCANCODE_F12) {
        saveShownFrame();
    } else if (code == SDL_SCANCODE_ESCAPE) {
        return PlatformEvent::EscapeDown;
    }
    return PlatformEvent::None;
}

PlatformEvent translateWindowEvent(const SDL_WindowEvent& event) {
    if (event.event == SDL_WINDOWEVENT_FOCUS_GAINED && !focused) {
        focused = true;
        return PlatformEvent::Activated;
    }
    if (event.event == SDL_WINDOWEVENT_FOCUS_LOST && focused) {
        focused = false;
        letGoOfExtraInputs();
        return PlatformEvent::Deactivated;
    }
    // A resized or uncovered window is drawn again: by the next frame, or at
    // once while the game is paused and no frame comes.
    if (event.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        windowResized();
    }
    if (event.event == SDL_WINDOWEVENT_EXPOSED || event.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        redrawWindow();
        if (!focused && renderer != nullptr) {
            showTexture();
        }
    }
    return PlatformEvent::None;
}

PlatformEvent translate(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            return PlatformEvent::CloseRequest;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return translateKey(event.key);
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            translateButton(event.button);
            return PlatformEvent::None;
        case SDL_MOUSEWHEEL:
            translateWheel(event.wheel);
            return PlatformEvent::None;
        case SDL_CONTROLLERDEVICEADDED:
            padConnected(event.cdevice.which);
            return PlatformEvent::None;
        case SDL_CONTROLLERDEVICEREMOVED:
            padRemoved(event.cdevice.which);
            return PlatformEvent::None;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            redrawWindow();
            return PlatformEvent::None;
        case SDL_WINDOWEVENT:
            return translateWindowEvent(event.window);
        default:
            return PlatformEvent::None;
    }
}

// While a catch-up runs the window's own events wait, but for a close: the
// recorded events play instead. Whether the window has the focus is still
// followed, and told when the catch-up is done.
PlatformEvent catchUpEvent() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
            return PlatformEvent::CloseRequest;
        }
        if (event.type == SDL_WINDOWEVENT) {
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                focused = true;
            } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                focused = false;
            }
        }
    }
    if (pendingEvents.empty()) {
        catchUpEvents(pendingEvents);
    }
    return PlatformEvent::None;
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
    if (catchingUp()) {
        if (const PlatformEvent close = catchUpEvent(); close != PlatformEvent::None) {
            return close;
        }
    }
    if (!pendingEvents.empty()) {
        const PlatformEvent event = pendingEvents.front();
        pendingEvents.pop_front();
        return event;
    }
    if (catchingUp()) {
        return PlatformEvent::None;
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
    if (catchingUp() && passCatchUpPause()) {
        pendingEvents.push_back(PlatformEvent::Activated);
        return;
    }
    if (waitedEvent || !pendingEvents.empty()) {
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
#ifdef _WIN32
    // The system's own box with an OK button, owned by the game's window.
    HWND owner = nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window != nullptr && SDL_GetWindowWMInfo(window, &info)) {
        owner = info.info.win.window;
    }
    MessageBoxW(owner, wideFromUtf8(text).c_str(), wideFromUtf8(caption).c_str(), MB_OK);
#else
    // SDL's box holds the thread until it is dismissed; a termination
    // signal ends it.
    showUntilTerminated([&] {
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption.c_str(), text.c_str(), window);
    });
#endif
}

void endFrame(int64_t frame) {
    if (!catchingUp()) {
        showKeysHintOnce();
    }
    const bool wasHeld = soundHeldBack();
    if (sessionFrameEnded(frame)) {
        // Caught up: from the next frame the game plays at its pace, on the
        // screen, with the window's own events.
        screenCaughtUp();
        if (!focused) {
            pendingEvents.push_back(PlatformEvent::Deactivated);
        }
    }
    if (soundHeldBack() != wasHeld) {
        applyVolume();
    }
}

bool openKeyboard() {
    return true;
}

KeyboardRead readKeyboard(uint8_t state[256]) {
    if (catchingUp()) {
        std::memcpy(state, catchUpKeys(), 256);
        return KeyboardRead::Ok;
    }
    SDL_PumpEvents();
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    std::fill(state, state + 256, uint8_t(0));
    for (const ScanCode& key : SCAN_CODES) {
        state[key.code] = keys[key.sdl] ? 0x80 : 0;
    }
    addPadKeys(state);
    addExtraKeys(state);
    const bool wasHeld = soundHeldBack();
    holdFastForward(fastForwardHeld());
    if (soundHeldBack() != wasHeld) {
        applyVolume();
    }
    return KeyboardRead::Ok;
}

uint32_t ticks() {
    return gameTicks();
}

int64_t calendarTime() {
    const int64_t recorded = catchingUp() ? catchUpCalendarTime() : -1;
    return recorded >= 0 ? recorded : int64_t(std::time(nullptr));
}

void audioCallback(void*, Uint8* stream, int length) {
    audioRender(reinterpret_cast<int16_t*>(stream), length / 4);
}

#ifdef _WIN32
// Windows' sound drivers write nothing to standard error: nothing to hold
// back there.
class QuietStandardError {
public:
    explicit QuietStandardError(bool) {}
};
#else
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
#endif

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
    applyVolume();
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

void setPageEnd(bool waiting) {
    wheelAtPageEnd(waiting);
}

bool readingAloud() {
    return speechOn();
}

void switchSpeech(bool on) {
    keepSpeech(on);
}

// Nothing is said while a catch-up replays the last session unseen.
void speak(const std::string& text, bool interrupt) {
    if (!catchingUp()) {
        sayText(text, interrupt);
    }
}

void shutdown() {
    keepWaitingSettings();
    closeSpeech();
    endSession();
    closeIndicator();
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
    .holdClock = holdGameClock,
    .setPageEnd = setPageEnd,
    .speechOn = readingAloud,
    .switchSpeech = switchSpeech,
    .speak = speak,
};

}  // namespace

const Backend* startWindowBackend(const WindowOptions& windowOptions) {
    options = windowOptions;
    startPlayerSettings(options);
    // The game's own handlers of the termination signals, in place of SDL's.
    watchTerminationSignals();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return &WINDOW_BACKEND;
}

void platformSelectWindow(const WindowOptions& options) {
    platformUseBackend(startWindowBackend(options));
}

uint64_t windowFramesPresented() {
    return sdlWindow::framesPresented();
}

void windowShowFrame(const uint8_t* pixels, const PaletteEntry* palette) {
    sdlWindow::showFrame(pixels, palette, ScreenChanges::all());
}
