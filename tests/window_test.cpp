// The window back end on SDL's dummy video driver, which never reports the
// focus: the game plays from the start, SIGTERM ends it through the normal
// close with exit code 0 (as does a headless run), and a game controller plugged in and out while
// it runs (an SDL virtual one) plays as keys. Without a display, and without
// a sound device, the game says so in one line each. Escape is the game's
// key only while it is the active application.
#include "platform/sdl/window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "input/keyboard.h"
#include "platform/backend.h"
#include "platform/screen.h"
#include "support/fixture.h"
#include "support/processes.h"

namespace {

// The player's settings and session record go to a folder of the tests' own,
// here and in every game these tests start, never to the user's.
const struct PlayerFolders {
    TempDir home;
    PlayerFolders() {
        setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
        setenv("XDG_STATE_HOME", home.file("state").c_str(), 1);
    }
} playerFolders;

// Waits until the game's standard error shows that its first frame ran (the
// title looks for its pictures, which the start-up data lacks), or a minute.
void waitUntilFirstFrame(const std::string& standardError) {
    waitForFileText(standardError, "sensei.BMP");
}

TEST(WindowBackEnd, PlaysWithoutAFocusReportAndEndsOnSigterm) {
    TempDir data;
    writeStartUpData(data);
    TempDir out;
    const std::string recording = out.file("session.txt");
    const pid_t child = fork();
    if (child == 0) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        FILE* err = std::freopen(out.file("stderr.txt").c_str(), "w", stderr);
        (void)err;
        execl(TOVALY_EXE, TOVALY_EXE, "--windowed", "--data", data.path().c_str(), "--record",
              recording.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    // The title's first frame looks for its pictures (none of them is in the
    // data): once it has said so, the game has played without a focus report.
    waitUntilFirstFrame(out.file("stderr.txt"));
    kill(child, SIGTERM);
    EXPECT_EQ(waitOrKill(child, std::chrono::seconds(60)), 0);

    // The recording ends with the close, after the frames the game ran.
    std::ifstream in(recording);
    std::string line;
    std::string closeLine;
    while (std::getline(in, line)) {
        if (line.find("!close") != std::string::npos) {
            closeLine = line;
        }
    }
    ASSERT_FALSE(closeLine.empty()) << "no close in the recording";
    EXPECT_GE(std::stol(closeLine), 2) << closeLine;
}

// SIGTERM, SIGINT and SIGHUP each close a run that would play for ever,
// through its close.
TEST(HeadlessRun, EndsOnSigtermThroughTheClose) {
    TempDir data;
    writeStartUpData(data);
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        TempDir out;
        const pid_t child = fork();
        if (child == 0) {
            FILE* err = std::freopen(out.file("stderr.txt").c_str(), "w", stderr);
            (void)err;
            execl(TOVALY_EXE, TOVALY_EXE, "--headless", "--data", data.path().c_str(), "--frames",
                  "1000000000", "--record", out.file("session.txt").c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(child, 0);
        waitUntilFirstFrame(out.file("stderr.txt"));
        kill(child, number);
        EXPECT_EQ(waitOrKill(child, std::chrono::seconds(60)), 0) << strsignal(number);
        std::ifstream session(out.file("session.txt"));
        std::string line;
        std::string last;
        while (std::getline(session, line)) {
            last = line;
        }
        // The recording is closed by the shutdown that follows the close.
        EXPECT_EQ(last.rfind("# the session ended after frame ", 0), 0u)
            << strsignal(number) << last;
    }
}

// SDL falls back to its offscreen driver when no display answers, and the
// game would run unseen until killed: without a driver the user names, it
// says what it found instead and ends with 1. XDG_RUNTIME_DIR is an empty
// directory, so that no Wayland server answers in its default place either.
TEST(WindowBackEnd, WithoutADisplayOneLineSaysWhatWasFoundAndTheExitCodeIsOne) {
    TempDir data;
    writeStartUpData(data);
    TempDir runtime;
    const struct Case {
        std::optional<std::string> display, wayland;
        const char* found;
    } cases[] = {
        {std::nullopt, std::nullopt, "DISPLAY and WAYLAND_DISPLAY unset"},
        {":97", std::nullopt, "DISPLAY=:97"},
        {std::nullopt, "tovaly-none", "WAYLAND_DISPLAY=tovaly-none"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runProgram({TOVALY_EXE, "--windowed", "--data", data.path()}, "", 20,
                                          {{"DISPLAY", c.display},
                                           {"WAYLAND_DISPLAY", c.wayland},
                                           {"SDL_VIDEODRIVER", std::nullopt},
                                           {"XDG_RUNTIME_DIR", runtime.path()}});
        ASSERT_FALSE(run.timedOut) << c.found << ": the game ran without a display";
        EXPECT_EQ(run.exitCode, 1) << c.found;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.err.rfind("tovaly: no display: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.found), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("; use --headless for a run without a window\n"), std::string::npos)
            << run.err;
    }
}

// With no sound device the player sees the game's one line, not the sound
// library's own complaints: no PulseAudio or PipeWire server answers, and
// ALSA's default device names a card that is not there.
TEST(WindowBackEnd, WithoutASoundDeviceOneLineSaysSoAndTheGamePlays) {
    TempDir data;
    writeStartUpData(data);
    TempDir sound;
    sound.write("asound.conf", "pcm.!default { type hw card \"tovaly-none\" }\n");
    const ProgramRun run = runProgram({TOVALY_EXE, "--windowed", "--data", data.path()}, "", 3,
                                      {{"SDL_VIDEODRIVER", "dummy"},
                                       {"SDL_AUDIODRIVER", std::nullopt},
                                       {"PULSE_SERVER", "unix:" + sound.file("no-server")},
                                       {"PIPEWIRE_REMOTE", sound.file("no-server")},
                                       {"ALSA_CONFIG_PATH", sound.file("asound.conf")}});
    EXPECT_TRUE(run.timedOut) << "the game stopped: " << run.err;
    EXPECT_EQ(linesMentioning(run.err, "tovaly: playing without sound: "), 1) << run.err;
    EXPECT_EQ(linesMentioning(run.err, "ALSA"), 1) << run.err;  // the reason, in the game's line
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("tovaly: ", 0), 0u) << "not the game's line: " << line;
    }
}

// Escape closes the game only while it is the active application: pressed
// during a pause (another window active) it is not the game's, and the game
// plays on when it comes back, where the next Escape closes it.
TEST(Shell, EscapeClosesTheGameOnlyWhileItIsTheActiveApplication) {
    TempDir data;
    writeStartUpData(data);
    const struct Case {
        const char* script;
        int64_t lastFrame;
    } cases[] = {
        {"10 ESC\n", 9},
        {"10 !pause 500\n10 ESC\n", 30},
        {"10 !pause 500\n10 ESC\n12\n14 ESC\n", 13},
    };
    for (const Case& c : cases) {
        const GameRun run = runHeadless(data, c.script, {"--frames", "30"});
        EXPECT_EQ(run.exitCode, 0) << c.script << run.standardError;
        ASSERT_FALSE(run.frames.empty()) << c.script;
        EXPECT_EQ(run.frames.back()["frame"].asInt(), c.lastFrame) << c.script;
    }
}

// Takes the back end's events until none is left.
void drainEvents(const Backend& backend) {
    while (backend.pollEvent() != PlatformEvent::None) {
    }
}

std::vector<uint8_t> heldCodes(const Backend& backend) {
    uint8_t state[256] = {};
    EXPECT_EQ(backend.readKeyboard(state), KeyboardRead::Ok);
    std::vector<uint8_t> held;
    for (int code = 0; code < 256; ++code) {
        if (state[code] != 0) {
            held.push_back(uint8_t(code));
        }
    }
    return held;
}

TEST(WindowBackEnd, AControllerPluggedInWhileRunningPlaysUntilItIsRemoved) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // SDL passes a controller's input to the window with the keyboard focus
    // only, and the dummy driver never gives one.
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    const Backend* backend = startWindowBackend(WindowOptions{true});
    ASSERT_TRUE(backend->openWindow("tovaly"));
    drainEvents(*backend);
    EXPECT_TRUE(heldCodes(*backend).empty());

    SDL_VirtualJoystickDesc pad{};
    pad.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    pad.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    pad.naxes = 2;
    pad.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
    pad.button_mask = (1u << pad.nbuttons) - 1;  // button i is SDL's button i
    pad.axis_mask = (1u << SDL_CONTROLLER_AXIS_LEFTX) | (1u << SDL_CONTROLLER_AXIS_LEFTY);
    pad.name = "test pad";
    const int device = SDL_JoystickAttachVirtualEx(&pad);
    ASSERT_GE(device, 0) << SDL_GetError();
    SDL_Joystick* stick = SDL_JoystickOpen(device);
    ASSERT_NE(stick, nullptr) << SDL_GetError();
    drainEvents(*backend);  // the back end takes the controller on

    const struct Case {
        const char* what;
        std::vector<int> buttons;
        Sint16 x, y;
        std::vector<uint8_t> codes;
    } cases[] = {
        {"A", {SDL_CONTROLLER_BUTTON_A}, 0, 0, {DIK_SPACE}},
        {"B", {SDL_CONTROLLER_BUTTON_B}, 0, 0, {DIK_F1}},
        {"d-pad up and left",
         {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
         0,
         0,
         {DIK_UP, DIK_LEFT}},
        {"stick down", {}, 0, 32767, {DIK_DOWN}},
        {"stick right, a little", {}, 8000, 0, {}},
        {"X and Y are no game keys", {SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        for (int button = 0; button < pad.nbuttons; ++button) {
            const bool down =
                std::find(c.buttons.begin(), c.buttons.end(), button) != c.buttons.end();
            SDL_JoystickSetVirtualButton(stick, button, down ? SDL_PRESSED : SDL_RELEASED);
        }
        SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, c.x);
        SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, c.y);
        std::vector<uint8_t> expected = c.codes;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(heldCodes(*backend), expected) << c.what;
        drainEvents(*backend);
    }

    // Held while it is pulled out: the keys go up with it.
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
    EXPECT_EQ(heldCodes(*backend), std::vector<uint8_t>{DIK_SPACE});
    SDL_JoystickClose(stick);
    ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0) << SDL_GetError();
    drainEvents(*backend);
    EXPECT_TRUE(heldCodes(*backend).empty());
    backend->shutdown();
}

}  // namespace

namespace {

// The window back end on SDL's dummy drivers with its window and screen
// open and its first events taken; null when either cannot be opened.
const Backend* openDummyScreen() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const Backend* backend = startWindowBackend(WindowOptions{true});
    if (!backend->openWindow("tovaly") || !backend->openScreen()) {
        return nullptr;
    }
    drainEvents(*backend);
    return backend;
}

// A frame equal to the one on the window is not presented again; a changed
// pixel, a changed colour, or a window that must be drawn again (uncovered,
// resized) is. The game's pacing is the same either way: a still frame
// takes its sixtieth of a second too.
TEST(WindowBackEnd, AStillFrameIsNotPresentedAgain) {
    const Backend* backend = openDummyScreen();
    ASSERT_NE(backend, nullptr);
    std::vector<uint8_t> frame(size_t(SCREEN_WIDTH) * SCREEN_HEIGHT, 3);
    ScreenPalette palette{};
    const uint64_t before = windowFramesPresented();
    const auto presented = [&] { return windowFramesPresented() - before; };

    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 12; ++i) {
        backend->present(frame.data(), palette.data(), ScreenChanges::all());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(presented(), 1u) << "a still stretch";
    EXPECT_GT(seconds, 11 / 60.0 * 0.9) << "still frames keep the game's pace";

    struct Change {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"one pixel", [&] { frame[12345] = 4; }},
        {"one colour", [&] { palette[7].green = 200; }},
        {"the colour of an unused entry", [&] { palette[250].red = 1; }},
        {"an uncovered window",
         [&] {
             SDL_Event exposed{};
             exposed.type = SDL_WINDOWEVENT;
             exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
             SDL_PushEvent(&exposed);
             drainEvents(*backend);
         }},
    };
    uint64_t expected = 1;
    for (const Change& c : changes) {
        c.change();
        backend->present(frame.data(), palette.data(), ScreenChanges::all());
        backend->present(frame.data(), palette.data(), ScreenChanges::all());
        EXPECT_EQ(presented(), ++expected) << c.what << ": shown once, then still";
    }
    backend->closeScreen();
    backend->shutdown();
}

// The game says where each frame changed: a frame that reports no change is
// not presented, one that reports rows is, and new colours are, reported or
// not; what is reported is presented even where the pixels came out the same.
TEST(WindowBackEnd, PresentsWhatTheGameReportsChanged) {
    const Backend* backend = openDummyScreen();
    ASSERT_NE(backend, nullptr);
    std::vector<uint8_t> frame(size_t(SCREEN_WIDTH) * SCREEN_HEIGHT, 3);
    ScreenPalette palette{};
    backend->present(frame.data(), palette.data(), ScreenChanges::all());
    const uint64_t before = windowFramesPresented();
    ScreenChanges letter;
    letter.add({342, 359, 349, 373});
    struct Case {
        const char* what;
        std::function<void()> change;
        ScreenChanges reported;
        uint64_t presented;
    } cases[] = {
        {"nothing changed", [] {}, ScreenChanges{}, 0},
        {"a letter typed", [&] { frame[size_t(365) * SCREEN_WIDTH + 345] = 7; }, letter, 1},
        {"rows reported, the same pixels", [] {}, letter, 1},
        {"new colours, no pixel", [&] { palette[3].red = 90; }, ScreenChanges{}, 1},
    };
    uint64_t expected = before;
    for (const Case& c : cases) {
        c.change();
        backend->present(frame.data(), palette.data(), c.reported);
        expected += c.presented;
        EXPECT_EQ(windowFramesPresented(), expected) << c.what;
        backend->present(frame.data(), palette.data(), ScreenChanges{});
        EXPECT_EQ(windowFramesPresented(), expected) << c.what << ": then still";
    }
    backend->closeScreen();
    backend->shutdown();
}

}  // namespace
