// The seam between the game and the machine. The game never includes SDL or
// FreeType: it calls these plain functions, and one of two back ends answers
// them (sdl/ for a real window, headless/ for scripted test runs). The back
// end is chosen once at start-up by platformSelect.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/scale.h"

struct PaletteEntry;
class ScreenChanges;

// The game's one window, as the game's modules hand it to each other: a
// handle the game's shell defines; the platform only carries the name.
struct ShellWindow;
using WindowHandle = ShellWindow*;

// What the window system tells the shell; the shell turns these into its own
// window messages.
enum class PlatformEvent {
    None,
    Activated,    // the game became the active application
    Deactivated,  // another application became active
    EscapeDown,   // the Escape key went down
    CloseRequest  // the system asks the window to close
};

// The player's volumes asked for on the command line, in percent (0-100);
// one that is unset is the settings' (in a headless run: 100).
struct VolumeOptions {
    std::optional<int> volume{}, music{}, effects{};
};

// Options of the headless back end (the headless run contract).
struct HeadlessOptions {
    std::string keysFile;       // key script; empty: no keys
    int64_t frames = -1;        // close after this frame; -1: never
    uint32_t clockStart = 0;    // virtual millisecond clock at frame 1
    int64_t calendarTime = -1;  // fixed calendar time in seconds; -1: real
    std::vector<std::pair<int64_t, std::string>> screenshots;  // frame, PNG path
    std::string audioFile;  // WAV of everything mixed; empty: none
    bool speak = false;     // --speak: what would be said goes into the trace
    // Applied to what the run mixes (a headless run reads no settings file,
    // so that runs do not depend on the user's files).
    VolumeOptions volume{};
};

struct WindowOptions {
    bool windowed = false;             // --windowed: a window for this run
    std::optional<ScaleMode> scale{};  // --scale; unset: the settings'
    VolumeOptions volume{};
    bool continueSession = false;  // --continue: play on from the last session
    bool speak = false;            // --speak: read aloud from the start (kept)
};

// Picks the back end. Returns false (with one line on standard error) when
// the headless options cannot be used, for example an unreadable key script.
bool platformSelectHeadless(const HeadlessOptions& options);
void platformSelectWindow(const WindowOptions& options);
// After platformShutdown of a headless run: false when a capture it was
// asked for (a screenshot, the sound) could not be written, wholly or in
// part; platformShutdown has named each on standard error.
bool platformHeadlessOutputsWritten();

// Records the session being played, in either back end, as a key script
// that `tovaly --headless --keys FILE` replays frame for frame: the frames at
// which the game keys change, Escape, pauses with their length, the close,
// and the calendar time the game reads. False (with one line on standard
// error) when the file cannot be written. platformShutdown closes it.
bool platformRecordSession(const std::string& path);
// After platformShutdown: false when the recording lost lines (a write or
// the close failed, named on standard error then; the game played on).
bool platformRecordingWritten();

// Window. platformOpenWindow creates the one window with the caption; false
// when no window can be had. The first event after opening is Activated when
// the window has the focus.
bool platformOpenWindow(const char* caption);
void platformCloseWindow();
// Takes the next event without waiting; None when there is none.
PlatformEvent platformPollEvent();
// Sleeps until an event is waiting.
void platformWaitEvent();
// A message box with an OK button; UTF-8 texts. Headless: standard error.
void platformMessageBox(const std::string& text, const std::string& caption);

// Screen. Shows a 640x480 frame of 8-bit indices through 256 colours and
// waits for the display's next refresh (the game's frame pacing). changes
// says where the pixels may differ from the frame presented before (the
// colours are compared by the back end); outside it they are the same.
bool platformOpenScreen();
void platformCloseScreen();
void platformPresent(const uint8_t* pixels, const PaletteEntry* palette,
                     const ScreenChanges& changes);

// Called by the shell after every frame of the main loop (frame numbers count
// from 1); the headless back end advances its virtual time and writes the
// captures asked for at that frame.
void platformEndFrame(int64_t frame);
// After the game has ended: finishes what the back end still holds
// (captures) and lets the machine go.
void platformShutdown();

// Keyboard: the 256-byte state indexed by keyboard scan code (non-zero =
// down). Foreground only: the first read after the game lost activation
// reports InputLost until the keyboard is acquired again.
enum class KeyboardRead { Ok, InputLost, Failed };
bool platformOpenKeyboard();
KeyboardRead platformReadKeyboard(uint8_t state[256]);
void platformAcquireKeyboard();
// The whole state of the last read that succeeded (all zero before one):
// the keys beside play (Page Up, H...) as well as the game's.
const uint8_t* platformKeyState();

// Play paused beside the game (the history, the key overlay): while held,
// the game's millisecond clock stands still, though frames go on being
// shown, so that the game goes on from the same moment. Headless frames
// still count.
void platformHoldClock(bool held);
// The game waits at the end of a page: the mouse wheel turned up opens the
// history there instead of pressing Up.
void platformSetPageEnd(bool waiting);

// Reading aloud. Whether the game is read aloud (--speak, or the player's
// setting; S switches it); switching it is kept in the window's settings.
// platformSpeak says a UTF-8 text through the desktop's speech service,
// cutting off what is still being said when interrupt is set; without a
// service the window says so once and play goes on silent.
bool platformSpeechOn();
void platformSwitchSpeech(bool on);
void platformSpeak(const std::string& text, bool interrupt);

// Clocks: milliseconds since start (wraps at 2^32), calendar time in seconds.
uint32_t platformTicks();
int64_t platformCalendarTime();
