// The browser back end, the window back end of the web build: the frame is
// put on the page's 640x480 canvas (the page scales it), the keys come from
// the page's keyboard events, game controllers from the browser's gamepads
// through SDL, and the sound from SDL's Web Audio output. The game's own loop
// runs unchanged: presenting a frame waits (Asyncify) for the browser's next
// animation frame whose time has come, so the game advances 60 frames a
// second whatever the display's rate, and while the tab is hidden the game
// waits for it to be shown again. Alt+Enter asks the page for full screen;
// the page's screenshot button calls tovalyWebSaveScreenshot. Return, keypad
// Enter and a left click on the frame stand for Space, a right click for F1,
// the mouse wheel for Up and Down: the game sees only its own keys. The
// volume keys (- = M, the keypad's - +) set the player's volume, which the
// page keeps and shows. Every session is recorded for --continue, which the
// page's Continue gives: the page keeps the record in its storage and puts
// it into the game's files before the game starts; the game catches up with
// it without showing it, then plays on. Page Up (or the wheel turned up at a
// page end), Page Down, H and S are the game's as natively: the history and
// the key overlay hold the game's clock while they are up, and S switches
// reading aloud through the browser's speech synthesis (the page keeps it).
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <vector>

#include "platform/backend.h"
#include "platform/capture.h"
#include "platform/data_digest.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/pads/pads.h"
#include "platform/recorder.h"
#include "platform/screen.h"
#include "platform/screenshot.h"
#include "platform/script_player.h"
#include "platform/volume.h"

// The page's side (web/page.js) is reached through the module object: its
// canvas, its functions tovalyFullScreen, tovalyEnded, tovalyMessage,
// tovalyDownload and tovalyShown (a frame is on the canvas), and
// Module.tovaly, where the back end shows how the game runs: the frame that
// ended last and the game's clock then, the frame on the canvas, the sample
// frames the sound callback delivered and their peak, the frames' work in
// ms, and whether a page waits for a key at its end.

// The JavaScript is kept out of clang-format, which breaks its arrows and
// its === apart.
// clang-format off

// Sets the canvas to width x height; 0 when the page gave none.
EM_JS(int, pageOpenCanvas, (int width, int height), {
    const canvas = Module.canvas;
    if (!canvas || !canvas.getContext) {
        return 0;
    }
    canvas.width = width;
    canvas.height = height;
    Module.tovalyContext = canvas.getContext("2d", {alpha: false});
    Module.tovalyImage = Module.tovalyContext.createImageData(width, height);
    Module.tovaly = {frame: 0, shownFrame: 0, samples: 0, peak: 0, frames: 0, workMs: 0,
                     maxWorkMs: 0};
    return 1;
});

// Puts the rectangle left, top, width x height of the frame numbered frame
// (RGBA pixels, 640 a row) on the canvas; an empty one puts nothing.
EM_JS(void, pageShow,
      (const uint8_t* pixels, int left, int top, int width, int height, double frame), {
    const image = Module.tovalyImage;
    const pitch = image.width * 4;
    for (let y = top; y < top + height; y++) {
        const start = y * pitch + left * 4;
        image.data.set(HEAPU8.subarray(pixels + start, pixels + start + width * 4), start);
    }
    if (width > 0 && height > 0) {
        Module.tovalyContext.putImageData(image, 0, 0, left, top, width, height);
    }
    Module.tovaly.shownFrame = frame;
    if (Module.tovalyShown) {
        Module.tovalyShown();
    }
});

// A frame took workMs of the game's time.
EM_JS(void, pageCountWork, (double workMs), {
    const stats = Module.tovaly;
    stats.frames++;
    stats.workMs += workMs;
    stats.maxWorkMs = Math.max(stats.maxWorkMs, workMs);
});

EM_JS(void, pageFrameEnded, (double frame, double clock), {
    Module.tovaly.frame = frame;
    Module.tovaly.clock = clock;
});

EM_JS(void, pagePageEnd, (int waiting), {
    if (Module.tovaly) {
        Module.tovaly.pageEnd = waiting != 0;
    }
});

// Whether the page keeps reading aloud on (S switched it on last time).
EM_JS(int, pageKeptSpeech, (), { return Module.tovalyKeptSpeech ? 1 : 0; });

EM_JS(void, pageSpeechSwitched, (int on), {
    if (Module.tovalySpeechSwitched) {
        Module.tovalySpeechSwitched(on != 0);
    }
});

// Says text through the browser's speech synthesis, first cutting off what
// is still being said when interrupt is set; 0 when the browser has none.
EM_JS(int, pageSpeak, (const char* text, int interrupt), {
    const synthesis = window.speechSynthesis;
    if (!synthesis || typeof SpeechSynthesisUtterance !== "function") {
        return 0;
    }
    if (interrupt) {
        synthesis.cancel();
    }
    synthesis.speak(new SpeechSynthesisUtterance(UTF8ToString(text)));
    return 1;
});

EM_JS(void, pageNoSpeech, (), {
    if (Module.tovalyNoSpeech) {
        Module.tovalyNoSpeech();
    }
});

// The sound callback delivered frames sample frames, peak the largest.
EM_JS(void, pageCountSamples, (int frames, int peak), {
    Module.tovaly.samples += frames;
    Module.tovaly.peak = Math.max(Module.tovaly.peak, peak);
    Module.tovaly.lastPeak = peak;
});

// The volume the page keeps, four ints (volume, music, effects, mute) into
// values; 0 when it keeps none.
EM_JS(int, pageKeptVolume, (int* values), {
    const kept = Module.tovalyKeptVolume;
    if (!kept) {
        return 0;
    }
    for (let i = 0; i < 4; i++) {
        HEAP32[(values >> 2) + i] = kept[i];
    }
    return 1;
});

// The mixer plays the groups at these gains; a volume key made them, when
// text (the indicator's line) is not empty: the page keeps and shows it.
EM_JS(void, pageVolume, (int volume, int music, int effects, int mute, double musicGain,
                         double effectsGain, const char* text), {
    if (Module.tovaly) {  // a key before the canvas is open has none yet
        Module.tovaly.gains = [musicGain, effectsGain];
    }
    const line = UTF8ToString(text);
    if (line && Module.tovalyVolumeChanged) {
        Module.tovalyVolumeChanged([volume, music, effects, mute], line);
    }
});

// 1 once the browser lets the page's sound run.
EM_JS(int, pageSoundRuns, (), {
    const context = Module.SDL2 && Module.SDL2.audioContext;
    return context && context.state == "running" ? 1 : 0;
});

EM_JS(void, pageFullScreen, (), { Module.tovalyFullScreen(); });
EM_JS(void, pageEnded, (), { Module.tovalyEnded(); });
EM_JS(void, pageMessage, (const char* caption, const char* text), {
    Module.tovalyMessage(UTF8ToString(caption), UTF8ToString(text));
});

// Hands the file at path to the page to download as name, and deletes it.
EM_JS(void, pageDownload, (const char* path, const char* name), {
    const file = UTF8ToString(path);
    const bytes = FS.readFile(file);
    FS.unlink(file);
    Module.tovalyDownload(UTF8ToString(name), bytes);
});

// Waits for the browser's next animation frame and gives its time in
// milliseconds; a hidden tab ends the wait at once (pageWake).
EM_ASYNC_JS(double, nextAnimationFrame, (), {
    return await new Promise(resolve => {
        Module.tovalyWake = resolve;
        requestAnimationFrame(resolve);
    });
});

// Waits until pageWake is called.
EM_ASYNC_JS(void, waitForPage, (), {
    await new Promise(resolve => { Module.tovalyWake = resolve; });
});

// Ends the wait of nextAnimationFrame or waitForPage, if one is running.
EM_JS(void, pageWake, (), {
    const wake = Module.tovalyWake;
    Module.tovalyWake = null;
    if (wake) {
        wake(performance.now());
    }
});

// The record of this session may be kept from now on (a catch-up has ended,
// or there was none).
EM_JS(void, pageSessionKept, (), { Module.tovalySessionKept = true; });

// Lets the page run between the frames of a catch-up.
EM_ASYNC_JS(void, yieldToPage, (), {
    await new Promise(resolve => setTimeout(resolve, 0));
});

// clang-format on

namespace {

constexpr double FRAME_MS = 1000.0 / 60;
// An animation frame this close before a game frame's time shows it: the
// display's frames come with some jitter.
constexpr double FRAME_SLACK_MS = FRAME_MS / 2;
// Behind by more than this (a busy page): start a new rhythm instead of
// running the missed frames at once.
constexpr double FRAME_CATCH_UP_MS = 4 * FRAME_MS;

std::deque<PlatformEvent> events;
int64_t framesEnded = 0;
bool opened = false;
bool visible = true;
bool active = false;           // Activated last reported (or replayed), not yet Deactivated
uint8_t keysTapped[256] = {};  // keys that went down since the last read

// What holds a key of the game down: its own key, or a key or button that
// stands for it. The key is down while any of them holds it, so that letting
// go of Return leaves Space down while the space bar still is.
enum KeySource : uint8_t {
    OWN_KEY = 1,
    RETURN_KEY = 2,
    NUMPAD_ENTER_KEY = 4,
    LEFT_BUTTON = 8,
    RIGHT_BUTTON = 16,
};
uint8_t keySources[256] = {};

// The mouse wheel's notches not yet played, each a tap of Up or Down: down
// for one read, up for the next. A fast spin keeps only a few.
constexpr size_t WHEEL_NOTCHES_KEPT = 3;
// Pixels of scrolling that make a notch (a wheel's notch is 50-120 pixels in
// browsers; a touchpad's scroll comes in small steps that add up).
constexpr double WHEEL_NOTCH_PIXELS = 50;
std::deque<uint8_t> wheelNotches;
uint8_t wheelKeyDown = 0;  // the key a notch holds down in this read; 0: none
double wheelScrolled = 0;  // pixels scrolled towards the next notch

// The frame shown: RGBA bytes for the canvas, and the indices and palette
// for a screenshot.
std::vector<uint8_t> rgba(size_t(SCREEN_WIDTH) * SCREEN_HEIGHT * 4);
const uint8_t* shownPixels = nullptr;
ScreenPalette shownPalette{};
// Where the canvas is behind the frames given (the game says where each
// differs from the one before), and the colours it was put in.
ScreenChanges canvasStale = ScreenChanges::all();
ScreenPalette putPalette{};

double nextFrameTime = 0;   // when the next game frame may be shown; 0: now
double frameStartTime = 0;  // when the game's work on this frame began; 0: not known

VolumeOptions volumeOptions;  // the command line's volumes, for this run
PlayerVolume playerVolume;

// --continue: the last session, which the page wrote into the game's files,
// and this one's record, which the page keeps once it may.
constexpr char LAST_SESSION_PATH[] = "/state/last-session.keys";
constexpr char SESSION_PATH[] = "/state/session.keys";
// A catch-up lets the page run every this many frames.
constexpr int64_t CATCH_UP_FRAMES_A_YIELD = 120;
bool continueAsked = false;
struct CatchUp {
    bool active = false;
    ScriptPlayer player;
    int64_t lastFrame = 0;
};
CatchUp catchUp;
// The game's clock: the real one, but 1/60 s a frame during a catch-up (as in
// a headless run), so the music keeps in step; it never jumps when it
// switches back.
uint32_t clockShift = 0;
uint32_t virtualStart = 0;
uint32_t virtualPausedMs = 0;
int64_t virtualFrames = 0;
// The game's clock stands still at heldAt while an overlay pauses play.
bool clockHeld = false;
uint32_t heldAt = 0;

bool pageEnd = false;        // a page waits for a key: the wheel turned up opens the history
bool speechWanted = false;   // reading aloud
bool speechMissing = false;  // the browser has no speech synthesis (said once)

SDL_AudioDeviceID audioDevice = 0;
AudioRender audioRender = nullptr;
int audioRate = 0;
double soundHeldSince = 0;  // while the browser holds the sound back: up to when it was rendered

struct WebKey {
    const char* code;  // KeyboardEvent.code
    uint8_t dik;
    KeySource source;
};
constexpr WebKey WEB_KEYS[] = {
    {"ArrowLeft", DIK_LEFT, OWN_KEY},
    {"ArrowRight", DIK_RIGHT, OWN_KEY},
    {"ArrowUp", DIK_UP, OWN_KEY},
    {"ArrowDown", DIK_DOWN, OWN_KEY},
    {"KeyZ", DIK_Z, OWN_KEY},
    {"KeyX", DIK_X, OWN_KEY},
    {"KeyC", DIK_C, OWN_KEY},
    {"KeyV", DIK_V, OWN_KEY},
    {"Space", DIK_SPACE, OWN_KEY},
    {"F1", DIK_F1, OWN_KEY},
    {"F2", DIK_F2, OWN_KEY},
    {"Escape", DIK_ESCAPE, OWN_KEY},
    {"Enter", DIK_SPACE, RETURN_KEY},
    {"NumpadEnter", DIK_SPACE, NUMPAD_ENTER_KEY},
    // Beside play: the history, the key overlay, reading aloud.
    {"PageUp", DIK_PRIOR, OWN_KEY},
    {"PageDown", DIK_NEXT, OWN_KEY},
    {"KeyH", DIK_H, OWN_KEY},
    {"KeyS", DIK_S, OWN_KEY},
};

// Holds dik down from source, or lets go of it.
void holdKey(uint8_t dik, KeySource source, bool down) {
    if (down) {
        keySources[dik] |= source;
        keysTapped[dik] = 0x80;
    } else {
        keySources[dik] &= uint8_t(~source);
    }
}

void releaseAllKeys() {
    std::fill(std::begin(keySources), std::end(keySources), uint8_t(0));
    std::fill(std::begin(keysTapped), std::end(keysTapped), uint8_t(0));
    wheelNotches.clear();
    wheelKeyDown = 0;
    wheelScrolled = 0;
}

const WebKey* findKey(const char* code) {
    for (const WebKey& key : WEB_KEYS) {
        if (std::strcmp(key.code, code) == 0) {
            return &key;
        }
    }
    return nullptr;
}

// The mixer plays the player's volume; the page is told it, and with a
// line for the indicator when a key changed it.
void applyVolume(const char* line) {
    PlayerVolume heard = playerVolume;
    heard.mute = heard.mute || catchUp.active;  // a catch-up is not heard
    applyPlayerVolume(heard);
    pageVolume(playerVolume.volume, playerVolume.music, playerVolume.effects,
               playerVolume.mute ? 1 : 0, musicGain(heard), effectsGain(heard), line);
}

// The volume keys, by the character they type (as natively): - and = or +
// (the keypad's too) step the volume by a tenth, M mutes and unmutes; a step
// also unmutes. False for any other key; a held key steps once.
bool volumeKey(const EmscriptenKeyboardEvent& event, bool down) {
    const bool lower = std::strcmp(event.key, "-") == 0;
    const bool raise = std::strcmp(event.key, "=") == 0 || std::strcmp(event.key, "+") == 0;
    const bool mute = std::strcmp(event.key, "m") == 0 || std::strcmp(event.key, "M") == 0;
    if (!lower && !raise && !mute) {
        return false;
    }
    if (!down || event.repeat) {
        return true;
    }
    if (mute) {
        playerVolume.mute = !playerVolume.mute;
    } else {
        playerVolume.volume = stepVolume(playerVolume.volume, lower ? -1 : 1);
        playerVolume.mute = false;
    }
    applyVolume(volumeIndicatorText(playerVolume).c_str());
    return true;
}

// Keys of the game are the game's alone (no scrolling, no browser help on
// F1); Alt+Enter switches full screen; every other key stays the browser's.
EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* event, void*) {
    const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    if (down && event->altKey &&
        (std::strcmp(event->code, "Enter") == 0 || std::strcmp(event->code, "NumpadEnter") == 0)) {
        if (!event->repeat) {
            pageFullScreen();
        }
        return EM_TRUE;
    }
    if (!event->ctrlKey && !event->metaKey && !event->altKey && volumeKey(*event, down)) {
        return EM_TRUE;
    }
    const WebKey* key = findKey(event->code);
    if (key == nullptr || event->ctrlKey || event->metaKey || event->altKey) {
        return EM_FALSE;
    }
    if (down && key->dik == DIK_ESCAPE && keySources[DIK_ESCAPE] == 0 && !catchUp.active) {
        events.push_back(PlatformEvent::EscapeDown);
    }
    holdKey(key->dik, key->source, down);
    return EM_TRUE;
}

// On the frame: the left button is Space, the right one F1 (the page keeps
// the menu off the frame). A button is let go wherever the pointer is then.
EM_BOOL onMouseButton(int type, const EmscriptenMouseEvent* event, void*) {
    const bool down = type == EMSCRIPTEN_EVENT_MOUSEDOWN;
    if (event->button == 0) {
        holdKey(DIK_SPACE, LEFT_BUTTON, down);
    } else if (event->button == 2) {
        holdKey(DIK_F1, RIGHT_BUTTON, down);
    } else {
        return EM_FALSE;
    }
    return down ? EM_TRUE : EM_FALSE;
}

// Over the frame the wheel moves through menus instead of the page: a notch
// away from the player is Up (Page Up while a page waits at its end, which
// opens the history), one towards the player Down.
EM_BOOL onWheel(int, const EmscriptenWheelEvent* event, void*) {
    double pixels = event->deltaY;
    if (event->deltaMode != DOM_DELTA_PIXEL) {
        // Lines and pages: every event with any is at least a notch.
        pixels = pixels > 0 ? WHEEL_NOTCH_PIXELS : pixels < 0 ? -WHEEL_NOTCH_PIXELS : 0;
    }
    if (pixels == 0) {
        return EM_TRUE;
    }
    if ((pixels > 0) != (wheelScrolled > 0)) {
        wheelScrolled = 0;  // a turn the other way starts afresh
    }
    wheelScrolled += pixels;
    if (std::abs(wheelScrolled) >= WHEEL_NOTCH_PIXELS) {
        if (wheelNotches.size() < WHEEL_NOTCHES_KEPT) {
            wheelNotches.push_back(wheelScrolled > 0 ? DIK_DOWN : pageEnd ? DIK_PRIOR : DIK_UP);
        }
        wheelScrolled = 0;
    }
    return EM_TRUE;
}

// A hidden tab pauses everything: the game waits for its activation, the
// sound falls silent, and held keys are let go (their release goes to the
// other tab).
void setVisible(bool now) {
    if (now == visible) {
        return;
    }
    visible = now;
    if (!opened) {
        return;
    }
    if (catchUp.active) {
        // The recorded session's own events play; the tab's are told when
        // the catch-up is done.
    } else if (!visible) {
        releaseAllKeys();
        if (active) {
            events.push_back(PlatformEvent::Deactivated);
            active = false;
        }
    } else if (!active) {
        events.push_back(PlatformEvent::Activated);
        active = true;
    }
    if (audioDevice != 0) {
        SDL_PauseAudioDevice(audioDevice, visible ? 0 : 1);
    }
    nextFrameTime = 0;
    frameStartTime = 0;  // the frame around the pause: its time is no work
    if (soundHeldSince > 0) {
        soundHeldSince = 0;  // the time hidden is no time of the game's
    }
    pageWake();
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* event, void*) {
    setVisible(!event->hidden);
    return EM_FALSE;
}

// Opens this session's record and, when --continue asks, reads the last
// session to catch up with (one line on standard error when there is none or
// it cannot be used: play then starts at the title).
void startSession() {
    std::string error;
    if (continueAsked) {
        RecordedSession session;
        if (!isRegularFile(LAST_SESSION_PATH)) {
            std::fprintf(stderr,
                         "tovaly: the page's storage keeps no session (tovaly.session) to "
                         "continue; starting at the title\n");
        } else if (!readRecordedSession(LAST_SESSION_PATH, dataDigest(), session, error)) {
            std::fprintf(stderr,
                         "tovaly: the page's storage: tovaly.session: %s; starting at the title\n",
                         error.c_str());
        } else if (session.lastFrame > 0) {
            catchUp.player.script = std::move(session.script);
            catchUp.lastFrame = session.lastFrame;
            catchUp.active = true;
            virtualStart = SDL_GetTicks();
        }
    }
    if (!startSessionRecord(SESSION_PATH, error)) {
        std::fprintf(stderr, "tovaly: the session is not kept for Continue: %s: %s\n", SESSION_PATH,
                     error.c_str());
    } else if (!catchUp.active) {
        pageSessionKept();
    }
}

// The catch-up has played its last frame: from the next frame the game
// plays at its pace, on the page, with the page's own events.
void caughtUp() {
    const uint32_t now = virtualStart + uint32_t(virtualFrames * 1000 / 60) + virtualPausedMs;
    catchUp.active = false;
    clockShift = now - SDL_GetTicks();
    nextFrameTime = 0;
    frameStartTime = 0;
    // The game goes on as active as the tab is now, whatever the record left.
    if (visible != active) {
        if (!visible) {
            releaseAllKeys();
        }
        events.push_back(visible ? PlatformEvent::Activated : PlatformEvent::Deactivated);
        active = visible;
    }
    applyVolume("");
    pageSessionKept();
}

bool openWindow(const char*) {
    if (SDL_Init(SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "tovaly: SDL cannot start: %s\n", SDL_GetError());
        return false;
    }
    // Browsers report a gamepad once one of its buttons is pressed on the page.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "tovaly: no game controllers: %s\n", SDL_GetError());
    }
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, onKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, onKey);
    emscripten_set_mousedown_callback("#stage", nullptr, EM_TRUE, onMouseButton);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE,
                                    onMouseButton);
    emscripten_set_wheel_callback("#stage", nullptr, EM_TRUE, onWheel);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, onVisibility);
    EmscriptenVisibilityChangeEvent status{};
    emscripten_get_visibility_status(&status);
    visible = !status.hidden;
    opened = true;
    // Shown at start, the page is active (a catch-up's record says so too).
    if (visible || continueAsked) {
        events.push_back(PlatformEvent::Activated);
        active = true;
    }
    startSession();
    return true;
}

void closeWindow() {
    opened = false;
    emscripten_html5_remove_all_event_listeners();
}

PlatformEvent pollEvent() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_CONTROLLERDEVICEADDED) {
            padConnected(event.cdevice.which);
        } else if (event.type == SDL_CONTROLLERDEVICEREMOVED) {
            padRemoved(event.cdevice.which);
        }
    }
    if (catchUp.active && events.empty()) {
        catchUp.player.eventsBefore(framesEnded + 1, events);
    }
    if (events.empty()) {
        return PlatformEvent::None;
    }
    const PlatformEvent next = events.front();
    events.pop_front();
    if (catchUp.active && next == PlatformEvent::Activated) {
        active = true;
    } else if (catchUp.active && next == PlatformEvent::Deactivated) {
        active = false;
    }
    return next;
}

// The game waits only while it is not active: until the tab is shown again.
void waitEvent() {
    uint64_t pauseMs = 0;
    if (catchUp.active && catchUp.player.takePause(pauseMs)) {
        virtualPausedMs += uint32_t(pauseMs);
        events.push_back(PlatformEvent::Activated);
        return;
    }
    while (events.empty()) {
        waitForPage();
    }
}

void messageBox(const std::string& text, const std::string& caption) {
    std::fprintf(stderr, "tovaly: [%s] %s\n", caption.c_str(), text.c_str());
    pageMessage(caption.c_str(), text.c_str());
}

bool openScreen() {
    if (pageOpenCanvas(SCREEN_WIDTH, SCREEN_HEIGHT) == 0) {
        std::fprintf(stderr, "tovaly: the page has no canvas to draw on\n");
        return false;
    }
    nextFrameTime = 0;
    frameStartTime = 0;  // the first frame's work holds the start-up: not counted
    return true;
}

void closeScreen() {
    shownPixels = nullptr;
}

// Waits for the animation frame at which the next game frame is due; on a
// display slower than 60 Hz some animation frames run two game frames.
void paceFrame() {
    double now = emscripten_get_now();
    if (frameStartTime > 0) {
        pageCountWork(now - frameStartTime);
    }
    if (nextFrameTime == 0 || now > nextFrameTime + FRAME_CATCH_UP_MS) {
        nextFrameTime = now;
    }
    nextFrameTime += FRAME_MS;
    while (visible && now < nextFrameTime - FRAME_SLACK_MS) {
        now = nextAnimationFrame();
    }
    frameStartTime = emscripten_get_now();
}

// Converts and puts on the canvas the rectangle round everything that
// changed since the frame put last; a still frame puts nothing.
void present(const uint8_t* pixels, const PaletteEntry* palette, const ScreenChanges& changes) {
    canvasStale.add(changes);
    if (catchUp.active) {
        // Nothing is shown or paced; the page runs now and then.
        if ((framesEnded + 1) % CATCH_UP_FRAMES_A_YIELD == 0) {
            yieldToPage();
        }
        return;
    }
    if (std::memcmp(putPalette.data(), palette, sizeof(putPalette)) != 0) {
        canvasStale.setWhole();
    }
    Rect box{0, 0, 0, 0};
    for (int i = 0; i < canvasStale.count(); ++i) {
        const Rect r = canvasStale.rect(i);
        box = box.empty() ? r
                          : Rect{std::min(box.left, r.left), std::min(box.top, r.top),
                                 std::max(box.right, r.right), std::max(box.bottom, r.bottom)};
    }
    if (!box.empty()) {
        uint32_t colours[256];
        for (int i = 0; i < 256; ++i) {
            colours[i] = uint32_t(palette[i].red) | uint32_t(palette[i].green) << 8 |
                         uint32_t(palette[i].blue) << 16 | 0xFF000000u;
        }
        for (int32_t y = box.top; y < box.bottom; ++y) {
            const size_t first = size_t(y) * SCREEN_WIDTH + size_t(box.left);
            uint8_t* out = rgba.data() + first * 4;
            for (size_t i = first; i < first + size_t(box.right - box.left); ++i, out += 4) {
                std::memcpy(out, &colours[pixels[i]], 4);
            }
        }
        std::copy(palette, palette + PALETTE_SIZE, putPalette.begin());
        canvasStale.clear();
    }
    pageShow(rgba.data(), box.left, box.top, box.right - box.left, box.bottom - box.top,
             double(framesEnded + 1));
    shownPixels = pixels;
    std::copy(palette, palette + 256, shownPalette.begin());
    paceFrame();
}

// Until the browser lets the sound run (the first key or click), the sound
// the game plays is rendered and dropped in step with the time, as a running
// device would have played it: otherwise every note and effect of the wait
// would start at once with the first key.
void keepSoundInStep() {
    if (audioDevice == 0 || soundHeldSince < 0) {
        return;
    }
    if (pageSoundRuns() != 0) {
        soundHeldSince = -1;  // from now on the device pulls
        return;
    }
    const double now = emscripten_get_now();
    if (soundHeldSince == 0) {
        soundHeldSince = now;
    }
    static int16_t dropped[2 * 1024];
    int frames = int((now - soundHeldSince) * audioRate / 1000);
    soundHeldSince += frames * 1000.0 / audioRate;
    while (frames > 0) {
        const int count = std::min(frames, 1024);
        audioRender(dropped, count);
        frames -= count;
    }
}

uint32_t ticks();

void endFrame(int64_t frame) {
    framesEnded = frame;
    if (catchUp.active) {
        if (!clockHeld) {
            ++virtualFrames;  // as a headless run, which counts no frame while held
        }
        if (frame >= catchUp.lastFrame) {
            caughtUp();
        }
    }
    keepSoundInStep();
    pageFrameEnded(double(frame), double(ticks()));
}

bool openKeyboard() {
    return true;
}

// A key that went down and up again between two frames counts as down for
// one read, so that no tap is lost. A notch of the wheel holds its key for
// one read, and the read after it lets go, so that the next notch is a new
// press.
KeyboardRead readKeyboard(uint8_t state[256]) {
    SDL_PumpEvents();  // reads the gamepads
    if (catchUp.active) {
        std::memcpy(state, catchUp.player.keyState, 256);
        return KeyboardRead::Ok;
    }
    for (int i = 0; i < 256; ++i) {
        state[i] = (keySources[i] != 0 ? 0x80 : 0) | keysTapped[i];
    }
    std::fill(std::begin(keysTapped), std::end(keysTapped), uint8_t(0));
    if (wheelKeyDown != 0) {
        wheelKeyDown = 0;
    } else if (!wheelNotches.empty()) {
        wheelKeyDown = wheelNotches.front();
        wheelNotches.pop_front();
        state[wheelKeyDown] = 0x80;
    }
    addPadKeys(state);
    return KeyboardRead::Ok;
}

uint32_t runningClock() {
    if (catchUp.active) {
        return virtualStart + uint32_t(virtualFrames * 1000 / 60) + virtualPausedMs;
    }
    return SDL_GetTicks() + clockShift;
}

uint32_t ticks() {
    return clockHeld ? heldAt : runningClock();
}

// While an overlay is up the clock stands still; afterwards it goes on from
// where it stood, so the music and the game's timing lose nothing.
void holdClock(bool held) {
    if (held == clockHeld) {
        return;
    }
    if (held) {
        heldAt = runningClock();
        clockHeld = true;
        return;
    }
    clockHeld = false;
    // A catch-up's clock counted no frames while held; the real one is shifted.
    if (!catchUp.active) {
        clockShift = heldAt - SDL_GetTicks();
    }
}

void setPageEnd(bool waiting) {
    if (waiting != pageEnd) {
        pageEnd = waiting;
        pagePageEnd(waiting ? 1 : 0);
    }
}

bool speechOn() {
    return speechWanted;
}

// S: the page keeps the choice. Switched off, the line that says so is
// still heard (it has cut off everything before it).
void switchSpeech(bool on) {
    speechWanted = on;
    pageSpeechSwitched(on ? 1 : 0);
}

// Nothing is said while a catch-up replays the last session unseen. A
// browser without speech synthesis is named once, and the game plays on.
void speak(const std::string& text, bool interrupt) {
    if (!speechWanted || catchUp.active || speechMissing || text.empty()) {
        return;
    }
    if (pageSpeak(text.c_str(), interrupt ? 1 : 0) == 0) {
        speechMissing = true;
        std::fprintf(stderr,
                     "tovaly: no speech service: this browser has no speech synthesis "
                     "(speechSynthesis); the game is not read aloud\n");
        pageNoSpeech();
    }
}

int64_t calendarTime() {
    const int64_t recorded =
        catchUp.active ? scriptCalendarTime(catchUp.player.script, framesEnded + 1) : -1;
    return recorded >= 0 ? recorded : int64_t(std::time(nullptr));
}

void audioCallback(void*, Uint8* stream, int length) {
    const int frames = length / 4;
    auto* samples = reinterpret_cast<int16_t*>(stream);
    audioRender(samples, frames);
    int peak = 0;
    for (int i = 0; i < 2 * frames; ++i) {
        peak = std::max(peak, std::abs(int(samples[i])));
    }
    pageCountSamples(frames, peak);
}

// SDL's browser driver plays through the page's audio context, which the
// browser lets run after the first key or click on the page.
bool openAudio(AudioRender render, int* sampleRate) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "tovaly: no sound: %s\n", SDL_GetError());
        return false;
    }
    audioRender = render;
    SDL_AudioSpec wanted{};
    wanted.freq = 44100;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    // The callback runs on the page's one thread, between the game's frames.
    wanted.samples = 2048;
    wanted.callback = audioCallback;
    SDL_AudioSpec got{};
    audioDevice = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (audioDevice == 0) {
        std::fprintf(stderr, "tovaly: no sound device: %s\n", SDL_GetError());
        return false;
    }
    *sampleRate = got.freq;
    audioRate = got.freq;
    // The page's kept volume, with the command line's over it.
    int kept[4] = {};
    PlayerVolume start;
    if (pageKeptVolume(kept) != 0) {
        start = PlayerVolume{kept[0], kept[1], kept[2], kept[3] != 0};
    }
    playerVolume = withVolumeOptions(start, volumeOptions);
    applyVolume("");
    SDL_PauseAudioDevice(audioDevice, visible ? 0 : 1);
    return true;
}

void closeAudio() {
    if (audioDevice != 0) {
        SDL_CloseAudioDevice(audioDevice);
        audioDevice = 0;
    }
}

// The callback never runs while the game's code does: there is one thread.
void lockAudio() {}
void unlockAudio() {}

void shutdown() {
    closePads();
    closeAudio();
    closeScreen();
    closeWindow();
    SDL_Quit();
    pageEnded();
}

const Backend WEB_BACKEND = {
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
    .holdClock = holdClock,
    .setPageEnd = setPageEnd,
    .speechOn = speechOn,
    .switchSpeech = switchSpeech,
    .speak = speak,
};

}  // namespace

// The page's screenshot button: the frame shown, as the 640x480 PNG the
// native F12 key writes, handed to the page to download. False when no frame
// has been shown or the PNG cannot be made (one line on standard error).
extern "C" EMSCRIPTEN_KEEPALIVE int tovalyWebSaveScreenshot() {
    if (shownPixels == nullptr) {
        std::fprintf(stderr, "tovaly: no screenshot: no frame has been shown yet\n");
        return 0;
    }
    const std::string path = "/tmp/screenshot.png";
    std::string error;
    if (!writeFramePng(path, shownPixels, SCREEN_WIDTH, SCREEN_HEIGHT, shownPalette.data(),
                       error)) {
        std::fprintf(stderr, "tovaly: screenshot not saved: %s\n", error.c_str());
        return 0;
    }
    const std::string name = screenshotName(int64_t(std::time(nullptr)), 1);
    pageDownload(path.c_str(), name.c_str());
    return 1;
}

const Backend* startWindowBackend(const WindowOptions& options) {
    volumeOptions = options.volume;
    continueAsked = options.continueSession;
    speechWanted = options.speak || pageKeptSpeech() != 0;
    return &WEB_BACKEND;
}

void platformSelectWindow(const WindowOptions& options) {
    platformUseBackend(startWindowBackend(options));
}
