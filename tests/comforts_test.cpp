// What the window adds beside the game's rules: the frame's fit on any
// screen, Return and the mouse standing for the game's keys, fast-forward on
// virtual time, and --continue, which catches up with the last session and
// plays on from where it ended. The window back end runs on SDL's dummy
// video driver; the settings and the session record go to folders of the
// test's own.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/backend.h"
#include "platform/keys.h"
#include "platform/keyscript.h"
#include "platform/platform.h"
#include "platform/scaling.h"
#include "platform/screen.h"
#include "platform/sdl/window.h"
#include "support/fixture.h"

namespace {

TEST(FrameFit, FillsTheLargestFourByThreeRectangleCentredOrKeepsToWholeNumbers) {
    const struct Case {
        int32_t width, height;
        FrameFit sharp, integer;
    } cases[] = {
        {640, 480, {0, 0, 640, 480, 0}, {0, 0, 640, 480, 0}},
        {1024, 768, {0, 0, 1024, 768, 2}, {192, 144, 640, 480, 0}},
        {1366, 768, {171, 0, 1024, 768, 2}, {363, 144, 640, 480, 0}},
        {1440, 900, {120, 0, 1200, 900, 2}, {400, 210, 640, 480, 0}},
        {1920, 1080, {240, 0, 1440, 1080, 3}, {320, 60, 1280, 960, 0}},
        {2560, 1080, {560, 0, 1440, 1080, 3}, {640, 60, 1280, 960, 0}},
        {3840, 2160, {480, 0, 2880, 2160, 5}, {640, 120, 2560, 1920, 0}},
        {1080, 1920, {0, 555, 1080, 810, 2}, {220, 720, 640, 480, 0}},
        {1280, 960, {0, 0, 1280, 960, 0}, {0, 0, 1280, 960, 0}},
        // Below 640x480 both fit exactly, in one step.
        {500, 400, {0, 12, 500, 375, 1}, {0, 12, 500, 375, 0}},
    };
    for (const Case& c : cases) {
        for (const ScaleMode mode : {ScaleMode::Sharp, ScaleMode::Integer}) {
            const FrameFit want = mode == ScaleMode::Sharp ? c.sharp : c.integer;
            const FrameFit got = fitFrame(c.width, c.height, mode);
            const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                     (mode == ScaleMode::Sharp ? " sharp" : " integer");
            EXPECT_EQ(got.x, want.x) << what;
            EXPECT_EQ(got.y, want.y) << what;
            EXPECT_EQ(got.width, want.width) << what;
            EXPECT_EQ(got.height, want.height) << what;
            EXPECT_EQ(got.prescale, want.prescale) << what;
            // Sharp keeps 4:3 to the pixel and enlarges by at least the fit.
            if (mode == ScaleMode::Sharp && got.prescale > 0) {
                EXPECT_GE(got.prescale * SCREEN_WIDTH, got.width) << what;
                EXPECT_LT((got.prescale - 1) * SCREEN_WIDTH, got.width) << what;
            }
        }
    }
}

// The window back end in this process, on the dummy driver, with the
// player's folders in a temporary directory.
class WindowRun : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
        setenv("XDG_STATE_HOME", home.file("state").c_str(), 1);
    }

    static void push(uint32_t type, const std::function<void(SDL_Event&)>& fill) {
        SDL_Event event{};
        event.type = type;
        fill(event);
        SDL_PushEvent(&event);
    }
    static void key(uint32_t type, SDL_Scancode code, SDL_Keycode sym, uint16_t mod = 0) {
        push(type, [&](SDL_Event& e) {
            e.key.keysym.scancode = code;
            e.key.keysym.sym = sym;
            e.key.keysym.mod = mod;
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        });
    }
    static void button(uint32_t type, uint8_t which) {
        push(type, [&](SDL_Event& e) {
            e.button.button = which;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        });
    }
    static void wheel(int notches) {
        push(SDL_MOUSEWHEEL, [&](SDL_Event& e) {
            e.wheel.y = notches;
            e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        });
    }

    // One pass of the game's loop: the events, then a frame's read and end.
    uint16_t frame(int64_t number) {
        while (platformPollEvent() != PlatformEvent::None) {
        }
        uint8_t state[256] = {};
        EXPECT_EQ(platformReadKeyboard(state), KeyboardRead::Ok);
        platformEndFrame(number);
        return playKeys(state);
    }

    TempDir home;
};

// The window starts as the settings say (its size, the volume) and keeps
// what the player changes: a volume key writes the file at once, a damaged
// line is named and passed over, and an option on the command line holds
// for its run without being written.
TEST_F(WindowRun, StartsAsTheSettingsSayAndKeepsWhatThePlayerChanges) {
    home.write("config/tovaly/settings.ini",
               "window_width = 800\nwindow_height = 600\nvolume = 70\nbogus = 1\n");
    WindowOptions options{true};
    options.volume.music = 40;  // for this run only
    platformUseBackend(startWindowBackend(options));
    ASSERT_TRUE(platformOpenWindow("tovaly"));
    SDL_Window* window = SDL_GetWindowFromID(1);
    ASSERT_NE(window, nullptr);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);

    key(SDL_KEYDOWN, SDL_SCANCODE_MINUS, SDLK_MINUS);
    key(SDL_KEYUP, SDL_SCANCODE_MINUS, SDLK_MINUS);
    key(SDL_KEYDOWN, SDL_SCANCODE_M, SDLK_m);
    EXPECT_EQ(frame(1), 0) << "the volume keys are no game keys";
    const std::string kept = readTextFile(home.file("config/tovaly/settings.ini"));
    for (const char* line : {"\nvolume = 60\n", "\nmute = true\n", "\nmusic_volume = 100\n",
                             "\nwindow_width = 800\n"}) {
        EXPECT_NE(kept.find(line), std::string::npos) << line << " in\n" << kept;
    }
    EXPECT_EQ(kept.find("bogus"), std::string::npos) << kept;
    platformShutdown();
}

// Each input stands for the key the game knows, exactly while it is held,
// and the recording writes that key: the game never sees the new inputs.
TEST_F(WindowRun, ReturnEnterAndTheMousePlayAsTheGameKeysTheyStandFor) {
    platformUseBackend(startWindowBackend(WindowOptions{true}));
    ASSERT_TRUE(platformRecordSession(home.file("session.keys")));
    ASSERT_TRUE(platformOpenWindow("tovaly"));

    const uint16_t space = 1u << 8, up = 1u << 2, down = 1u << 3, f1 = 1u << 9;
    const struct Step {
        const char* what;
        std::function<void()> input;
        uint16_t keys;  // the game keys the frame reads
    } steps[] = {
        {"nothing", [] {}, 0},
        {"Return down", [] { key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN); }, space},
        {"Return held", [] {}, space},
        {"Return up", [] { key(SDL_KEYUP, SDL_SCANCODE_RETURN, SDLK_RETURN); }, 0},
        {"keypad Enter", [] { key(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER); }, space},
        {"keypad Enter up", [] { key(SDL_KEYUP, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER); }, 0},
        {"Alt+Return is the screen's, not Space",
         [] { key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT); }, 0},
        {"left click", [] { button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT); }, space},
        {"left let go", [] { button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT); }, 0},
        {"right click", [] { button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT); }, f1},
        {"right let go", [] { button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT); }, 0},
        {"two notches up", [] { wheel(2); }, up},
        {"between notches", [] {}, 0},
        {"the second notch", [] {}, up},
        {"after the notches", [] {}, 0},
        {"a notch down", [] { wheel(-1); }, down},
        {"after it", [] {}, 0},
        {"the middle button is nothing", [] { button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE); }, 0},
    };
    int64_t number = 0;
    std::vector<uint16_t> expected;
    for (const Step& step : steps) {
        step.input();
        EXPECT_EQ(frame(++number), step.keys) << step.what;
        expected.push_back(step.keys);
    }
    platformShutdown();

    // The recording replays the same game keys, frame by frame.
    std::ifstream in(home.file("session.keys"));
    std::vector<KeyScriptLine> script;
    std::string error;
    ASSERT_TRUE(parseKeyScript(in, script, error)) << error;
    uint16_t held = 0;
    size_t line = 0;
    for (int64_t f = 1; f <= number; ++f) {
        for (; line < script.size() && script[line].frame <= f; ++line) {
            if (script[line].kind == KeyScriptLine::Keys) {
                uint8_t state[256] = {};
                for (const uint8_t code : script[line].keys) {
                    state[code] = 0x80;
                }
                held = playKeys(state);
            }
        }
        EXPECT_EQ(held, expected[size_t(f - 1)]) << "recorded frame " << f;
    }
}

// While Tab is held the clock advances 1/60 s a frame however fast the
// frames come, a frame is shown now and then, and the clock goes on from
// there when Tab is let go.
TEST_F(WindowRun, FastForwardRunsOnVirtualTimeAndShowsAFrameNowAndThen) {
    const Backend* backend = startWindowBackend(WindowOptions{true});
    platformUseBackend(backend);
    ASSERT_TRUE(platformOpenWindow("tovaly"));
    ASSERT_TRUE(platformOpenScreen());
    std::vector<uint8_t> pixels(size_t(SCREEN_WIDTH) * SCREEN_HEIGHT, 0);
    ScreenPalette palette{};
    int64_t number = 0;
    frame(++number);

    key(SDL_KEYDOWN, SDL_SCANCODE_TAB, SDLK_TAB);
    constexpr int FRAMES = 600;  // ten seconds of the game
    const uint64_t presentedBefore = windowFramesPresented();
    const auto start = std::chrono::steady_clock::now();
    uint32_t first = 0;
    for (int i = 0; i < FRAMES; ++i) {
        while (platformPollEvent() != PlatformEvent::None) {
        }
        uint8_t state[256] = {};
        platformReadKeyboard(state);
        const uint32_t now = platformTicks();
        if (i == 0) {
            first = now;
        }
        EXPECT_EQ(now - first, uint32_t(int64_t(i) * 1000 / 60)) << "frame " << i;
        pixels[size_t(i)] = uint8_t(i);  // every frame differs
        platformPresent(pixels.data(), palette.data(), ScreenChanges::all());
        platformEndFrame(++number);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const uint64_t shown = windowFramesPresented() - presentedBefore;
    EXPECT_GE(shown, 1u);
    EXPECT_LE(double(shown), seconds * 30 + 2) << "about 30 frames a second are shown";

    key(SDL_KEYUP, SDL_SCANCODE_TAB, SDLK_TAB);
    const uint32_t virtualEnd = first + uint32_t(int64_t(FRAMES) * 1000 / 60);
    frame(++number);
    const uint32_t after = platformTicks();
    EXPECT_GE(int32_t(after - virtualEnd), 0) << "no step back";
    EXPECT_LT(after - virtualEnd, 2000u) << "and no leap";
    platformCloseScreen();
    platformShutdown();
}

std::vector<std::string> fileLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A trace line's story: all but what follows the music's clock (the music's
// fields and the note voices' slots, 400 on), which a window runs on the
// real clock when it plays at its pace.
Json storyOf(const std::string& line) {
    Json frame = parseJson(line);
    frame.fields.erase("music");
    Json& sounds = frame.fields["sounds"];
    std::vector<Json> effects;
    for (const Json& slot : sounds.items) {
        if (slot.number < 400) {
            effects.push_back(slot);
        }
    }
    sounds.items = effects;
    return frame;
}

bool sameJson(const Json& a, const Json& b) {
    if (a.kind != b.kind || a.number != b.number || a.text != b.text ||
        a.items.size() != b.items.size() || a.fields.size() != b.fields.size()) {
        return false;
    }
    for (size_t i = 0; i < a.items.size(); ++i) {
        if (!sameJson(a.items[i], b.items[i])) {
            return false;
        }
    }
    for (const auto& [name, value] : a.fields) {
        const auto other = b.fields.find(name);
        if (other == b.fields.end() || !sameJson(value, other->second)) {
            return false;
        }
    }
    return true;
}

// A session ended at frame F and continued plays the frames up to F exactly
// as the recording's replay does (music included: the catch-up runs on
// virtual time) and goes on from there as if it had never ended; the new
// record holds the whole session. A record made with other data is refused
// with one line, and the game starts at the title.
TEST(Continue, CatchesUpWithTheLastSessionAndPlaysOnFromWhereItEnded) {
    const ProgramRun keys = runProgram({TOVALY_SOURCE_DIR "/tools/outcome-keys", "heren", "happy"});
    ASSERT_EQ(keys.exitCode, 0) << keys.err;
    TempDir home;
    constexpr int64_t LAST = 1500;  // in the classroom, a message being typed
    constexpr size_t MORE = 150;
    const std::string data = TOVALY_BUILD_DATA_DIR;

    // The session: the outcome's keys up to frame LAST, recorded.
    std::istringstream all(keys.out);
    std::string played;
    for (std::string line; std::getline(all, line);) {
        if (!line.empty() && line[0] != '#' && std::stoll(line) > LAST) {
            break;
        }
        played += line + "\n";
    }
    const std::string stateDir = home.file("state") + "/tovaly";
    ASSERT_EQ(runProgram({"/bin/mkdir", "-p", stateDir}).exitCode, 0);
    const GameRun session = runHeadless(
        data, played,
        {"--frames", std::to_string(LAST), "--record", stateDir + "/last-session.keys"});
    ASSERT_EQ(session.exitCode, 0) << session.standardError;

    // What the game does when nobody touches it after frame LAST.
    const GameRun reference =
        runHeadless(data, played + std::to_string(LAST + 1) + "\n",
                    {"--frames", std::to_string(LAST + MORE)}, 0, TraceReading::EveryFrame);
    ASSERT_EQ(reference.exitCode, 0) << reference.standardError;

    const std::string trace = home.file("continued.jsonl");
    ASSERT_EQ(runWindowUntil({"--windowed", "--continue", "--data", data, "--trace", trace}, trace,
                             size_t(LAST) + MORE, home, home.file("err.txt")),
              0)
        << readTextFile(home.file("err.txt"));
    const std::vector<std::string> continued = fileLines(trace);
    ASSERT_GE(continued.size(), size_t(LAST) + MORE) << readTextFile(home.file("err.txt"));
    for (size_t i = 0; i < size_t(LAST) + MORE; ++i) {
        if (int64_t(i) < LAST) {
            ASSERT_EQ(continued[i], reference.traceLines[i]) << "caught-up frame " << i + 1;
        } else {
            ASSERT_TRUE(sameJson(storyOf(continued[i]), storyOf(reference.traceLines[i])))
                << "frame " << i + 1 << ", played on:\n"
                << continued[i] << "\n"
                << reference.traceLines[i];
        }
    }
    // The new record replays the whole session: the old one's frames first.
    const GameRun replay = runHeadless(data, readTextFile(stateDir + "/last-session.keys"),
                                       {"--frames", std::to_string(LAST)});
    ASSERT_EQ(replay.exitCode, 0) << replay.standardError;
    ASSERT_EQ(replay.traceLines.size(), size_t(LAST));
    for (size_t i = 0; i < size_t(LAST); ++i) {
        ASSERT_TRUE(sameJson(storyOf(replay.traceLines[i]), storyOf(reference.traceLines[i])))
            << "the new record's frame " << i + 1;
    }

    // Other data: the record is refused, the game starts at the title.
    TempDir other;
    ASSERT_EQ(runProgram({"/bin/cp", "-r", data + "/.", other.path()}).exitCode, 0);
    std::ofstream(other.file("data.txt"), std::ios::app) << "\n";
    const std::string fresh = home.file("fresh.jsonl");
    ASSERT_EQ(runWindowUntil({"--windowed", "--continue", "--data", other.path(), "--trace", fresh},
                             fresh, 30, home, home.file("err2.txt")),
              0);
    const std::string err = readTextFile(home.file("err2.txt"));
    EXPECT_EQ(linesMentioning(err, "it was played with other data; starting at the title"), 1)
        << err;
    const std::vector<std::string> title = fileLines(fresh);
    ASSERT_GE(title.size(), 30u);
    for (size_t i = 0; i < 30; ++i) {
        EXPECT_TRUE(sameJson(storyOf(title[i]), storyOf(reference.traceLines[i])))
            << "a fresh start's frame " << i + 1;
    }
}

size_t traceLineCount(const std::string& path) {
    std::ifstream in(path);
    size_t lines = 0;
    for (std::string line; std::getline(in, line);) {
        lines += !line.empty() && line.back() == '}' ? 1 : 0;
    }
    return lines;
}

// Fast-forward steps the story exactly as the frames come at their pace:
// a session played with Tab held (Space pressed now and then) and its
// recording replayed headless give the same story, frame for frame.
TEST(FastForward, StepsTheStoryFrameForFrameAsAtItsPace) {
    XServer x;
    if (x.display().empty()) {
        GTEST_SKIP() << "Xvfb and xdotool are needed (Debian: xvfb, xdotool)";
    }
    TempDir home;
    const std::string trace = home.file("window.jsonl");
    const std::string record = home.file("session.keys");
    const pid_t child = x.startGame(home, trace, record);
    const ChildReaper reaper{child};
    // The trace's lines are the events waited for; the deadline only keeps a
    // broken game from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    const auto waitForFrames = [&](size_t frames) {
        while (traceLineCount(trace) < frames) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child ||
                std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    };
    std::string window;
    std::string why;
    ASSERT_TRUE(x.focusGame(child, trace, window, why))
        << why << readTextFile(home.file("err.txt"));
    ASSERT_EQ(x.xdotool({"keydown", "Tab"}).exitCode, 0);
    // Space each time the trace has grown by a stretch: on the game's frames,
    // not on the clock.
    for (size_t press = 1; press <= 4; ++press) {
        ASSERT_TRUE(waitForFrames(press * 1500)) << readTextFile(home.file("err.txt"));
        ASSERT_EQ(x.xdotool({"key", "space"}).exitCode, 0);
    }
    ASSERT_EQ(x.xdotool({"keyup", "Tab"}).exitCode, 0);
    ASSERT_TRUE(waitForFrames(traceLineCount(trace) + 30)) << readTextFile(home.file("err.txt"));
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << readTextFile(home.file("err.txt"));

    const std::vector<std::string> played = fileLines(trace);
    const GameRun replay = runHeadless(TOVALY_BUILD_DATA_DIR, readTextFile(record), {});
    ASSERT_EQ(replay.exitCode, 0) << replay.standardError;
    ASSERT_EQ(replay.traceLines.size(), played.size());
    size_t pressed = 0;
    for (size_t i = 0; i < played.size(); ++i) {
        const Json story = storyOf(played[i]);
        pressed += story["keysPressed"].asInt() != 0 ? 1 : 0;
        ASSERT_TRUE(sameJson(story, storyOf(replay.traceLines[i]))) << "frame " << i + 1 << ":\n"
                                                                    << played[i] << "\n"
                                                                    << replay.traceLines[i];
    }
    EXPECT_GE(pressed, 4u) << "the presses reached the game";
}

}  // namespace
