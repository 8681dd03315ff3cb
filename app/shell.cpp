#include "app/shell.h"

#include <deque>

#include "app/overlays.h"
#include "app/trace.h"
#include "display/sprites.h"
#include "display/surfaces.h"
#include "input/keyboard.h"
#include "music/sequencer.h"
#include "platform/platform.h"
#include "platform/sjis.h"
#include "sound/samples.h"
#include "sound/sound.h"
#include "story/story.h"
#include "text/message.h"

// What a WindowHandle points to. The object is static, so messages still queued after the window
// is destroyed can be tested through alive.
struct ShellWindow {
    bool alive = false;
};

WindowHandle mainWindow = nullptr;
// Starts at 0, so no frame runs until a WM_ACTIVATEAPP with 1 has been handled.
int32_t appActive = 0;

namespace {

ShellWindow theWindow;

struct Message {
    WindowHandle window;  // null for WM_QUIT
    uint32_t message;
    uintptr_t wParam;
};
std::deque<Message> messages;
int64_t frameNumber = 0;
// The message text could not be loaded: the game quits after its box as the
// close would, but the run has failed and says so in its exit code.
bool scriptMissing = false;

// "何でじゃあ"
const char FATAL_CAPTION[] = "\x89\xBD\x82\xC5\x82\xB6\x82\xE1\x82\xA0";

// Pushes straight onto the queue: postMessage would drop it, since alive is already false when
// WM_DESTROY is handled.
void postQuitMessage(uintptr_t exitCode) {
    messages.push_back({nullptr, WM_QUIT, exitCode});
}

void defaultProcedure(WindowHandle window, uint32_t message) {
    if (message == WM_CLOSE) {
        destroyWindow(window);
    }
}

void windowProcedure(WindowHandle window, uint32_t message, uintptr_t wParam) {
    switch (message) {
        case WM_DESTROY:
            releaseDisplay();
            postQuitMessage(0);
            break;
        case WM_ACTIVATEAPP:
            appActive = int32_t(wParam);
            break;
        case WM_KEYDOWN:
            // Escape closes an overlay that is up, not the game.
            if (appActive != 0 && wParam == VK_ESCAPE && overlayShown()) {
                overlayEscape();
            } else if (appActive != 0 && wParam == VK_ESCAPE) {
                requestQuit(window);
            }
            break;
        default:
            defaultProcedure(window, message);
            break;
    }
}

// The window system's events become window messages; once the window is
// gone they are dropped.
bool peekMessage() {
    // The platform is asked only when nothing is queued, so older messages are handled before
    // newer events. All waiting events are then drained in one go, in their order.
    if (messages.empty()) {
        PlatformEvent event;
        while ((event = platformPollEvent()) != PlatformEvent::None) {
            switch (event) {
                case PlatformEvent::Activated:
                    postMessage(mainWindow, WM_ACTIVATEAPP, 1);
                    break;
                case PlatformEvent::Deactivated:
                    postMessage(mainWindow, WM_ACTIVATEAPP, 0);
                    break;
                case PlatformEvent::EscapeDown:
                    postMessage(mainWindow, WM_KEYDOWN, VK_ESCAPE);
                    break;
                case PlatformEvent::CloseRequest:
                    postMessage(mainWindow, WM_CLOSE, 0);
                    break;
                case PlatformEvent::None:
                    break;
            }
        }
    }
    return !messages.empty();
}

void runFrame() {
    ++frameNumber;
    beforeGameFrame();
    pollKeyboard(&keysHeld, &keysPressed);
    sequencerTick();
    chapterTable[chapterIndex](mainWindow);
    drawBackground(mainWindow);
    drawSprites(mainWindow);
    flipFrame(mainWindow);
    noteGameFrame();
    writeTraceFrame(frameNumber);
    platformEndFrame(frameNumber);
    afterGameFrame();
}

// A frame while play is paused beside the game: shown, counted and traced,
// but the game steps nothing.
void runPausedFrameOfShell() {
    ++frameNumber;
    runPausedFrame();
    writeTraceFrame(frameNumber);
    platformEndFrame(frameNumber);
}

}  // namespace

int64_t currentFrame() {
    return frameNumber;
}

void postMessage(WindowHandle window, uint32_t message, uintptr_t wParam) {
    if (window != nullptr && window->alive) {
        messages.push_back({window, message, wParam});
    }
}

void destroyWindow(WindowHandle window) {
    if (window == nullptr || !window->alive) {
        return;
    }
    // Cleared before WM_DESTROY runs, so a nested or repeated call returns at once and just one
    // WM_QUIT is queued. The display is released while the platform's window is still open.
    window->alive = false;
    windowProcedure(window, WM_DESTROY, 0);
    platformCloseWindow();
}

void requestQuit(WindowHandle window) {
    postMessage(window, WM_CLOSE, 0);
}

bool fatalError(WindowHandle window) {
    // Released before the box is shown. On a live window destroyWindow releases the display again
    // through WM_DESTROY, so releaseDisplay has to bear a second call.
    releaseDisplay();
    platformMessageBox("Error!", shiftJisToUtf8(FATAL_CAPTION));
    destroyWindow(window);
    return false;
}

void wireShell() {
    displayHooks.displayFailed = [] { return fatalError(mainWindow); };
    displayHooks.appIsActive = [] { return appActive != 0; };
    displayHooks.spriteTableReset = resetMessageOrigin;
    keyboardFailed = destroyWindow;
    scriptLoadFailed = [](WindowHandle window) {
        scriptMissing = true;
        requestQuit(window);
    };
    drumsLoading = [] { musicPlaying = false; };
    wireOverlays();
}

int runGame() {
    // A window or a display that cannot be had, or a message text that
    // cannot be loaded, ends the game as a failure; every other way out is
    // the close, with 0.
    constexpr int NO_WINDOW_EXIT_CODE = 1;
    constexpr int LOAD_FAILURE_EXIT_CODE = 1;
    wireShell();
    if (!platformOpenWindow("tovaly")) {
        return NO_WINDOW_EXIT_CODE;
    }
    theWindow.alive = true;
    mainWindow = &theWindow;

    if (!initDisplay(mainWindow)) {
        return NO_WINDOW_EXIT_CODE;
    }
    resetSpriteTable(mainWindow);
    initSound(mainWindow);
    loadDrumSamples();
    loadScript(mainWindow);
    initKeyboard(mainWindow);
    for (int32_t slot = 0; slot < EFFECT_COUNT; ++slot) {
        loadWaveFile(EFFECT_FILES[slot], slot);
    }
    musicCommand(MUSIC_LOAD, "kura3.pmd");

    while (true) {
        if (peekMessage()) {
            const Message message = messages.front();
            messages.pop_front();
            if (message.message == WM_QUIT) {
                return scriptMissing ? LOAD_FAILURE_EXIT_CODE : int(message.wParam);
            }
            if (message.window != nullptr && message.window->alive) {
                windowProcedure(message.window, message.message, message.wParam);
            }
            continue;
        }
        if (appActive != 0 && playPaused()) {
            runPausedFrameOfShell();
        } else if (appActive != 0) {
            runFrame();
        } else {
            platformWaitEvent();
        }
    }
}
