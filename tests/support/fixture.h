// Test fixtures: a temporary data directory filled by the test, bitmaps of
// known colours, and the headless game run as a child process with its trace
// read back.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/bmp.h"

// A directory under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const;
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const;

private:
    std::string path_;
};

// A width x height bitmap filled with one index; colours[i] = (i, 255 - i, i / 2)
// unless given.
Bitmap8 makeBitmap(int32_t width, int32_t height, uint8_t fill);
void writeBitmap(const TempDir& dir, const std::string& name, const Bitmap8& bitmap);

// The least the game starts on: a palette picture, a window picture (index
// 245, lit at start-up) and a one-message text.
void writeStartUpData(const TempDir& dir);

// The colour that makeBitmap gives index i.
BitmapColour fixtureColour(int i);

// A JSON value, enough to read the game's trace.
struct Json {
    enum Kind { Null, Number, String, Array, Object } kind = Null;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> fields;

    const Json& operator[](const std::string& key) const;
    const Json& operator[](size_t index) const { return items.at(index); }
    int64_t asInt() const { return int64_t(number); }
    std::vector<int64_t> asInts() const;
};
Json parseJson(const std::string& text);

// A program run to its end, with what it wrote.
struct ProgramRun {
    int exitCode = -1;
    bool timedOut = false;  // killed after the time allowed
    long peakMemoryKb = 0;  // the most memory it held at once (resident, in KiB)
    std::string out, err;
};
// Changes to the environment a child starts with, which is otherwise this
// process's: each name set to its value, or removed where it has none.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;
// Runs args[0] with the arguments, without a shell, in the directory cwd
// (empty: this one), in this process's environment with the changes. With
// timeoutSeconds above 0, a run still going after that long is killed and
// marked timedOut.
ProgramRun runProgram(const std::vector<std::string>& args, const std::string& cwd = "",
                      int timeoutSeconds = 0, const EnvironmentChanges& environment = {});
std::string readTextFile(const std::string& path);
// The path of a program found on PATH (runProgram wants a path), or "" when
// it is not installed.
std::string findOnPath(const std::string& name);

struct GameRun {
    int exitCode = -1;
    bool timedOut = false;  // killed after the time allowed
    long peakMemoryKb = 0;  // as in ProgramRun
    std::string standardError;
    std::vector<std::string> traceLines;  // the trace as written, one line per frame
    std::vector<Json> frames;             // the trace read (only the last frame: see below)
};

// How much of the trace runHeadless reads: every frame, or only the last one
// (for long runs, whose lines are still all in traceLines).
enum class TraceReading { EveryFrame, LastFrame };

// Runs tovaly --headless --data dir with the key script (written to a file
// when not empty), the trace, and extra arguments.
GameRun runHeadless(const std::string& dataDir, const std::string& keyScript,
                    const std::vector<std::string>& arguments, int timeoutSeconds = 0,
                    TraceReading reading = TraceReading::EveryFrame);
inline GameRun runHeadless(const TempDir& dir, const std::string& keyScript,
                           const std::vector<std::string>& arguments, int timeoutSeconds = 0,
                           TraceReading reading = TraceReading::EveryFrame) {
    return runHeadless(dir.path(), keyScript, arguments, timeoutSeconds, reading);
}

// The palette entry i of a trace frame's palette string.
BitmapColour tracePalette(const Json& frame, int i);

// The lines of text that hold word.
int linesMentioning(const std::string& text, const std::string& word);

// The pixels of a PNG file as RGB bytes, top row first, with its size; empty
// when the file cannot be read as a PNG.
std::vector<uint8_t> readPngRgb(const std::string& path, uint32_t& width, uint32_t& height);

// The first ```text block of a Markdown document. False when the document
// has none (or it is not closed).
bool readTextExample(const std::string& documentPath, std::string& example);

#ifndef _WIN32
// Child processes by fork (the window tests, which the Windows build leaves
// out).

// Runs the game in a window (dummy video and sound drivers, the home's
// config and state folders, the environment changed as given) until its
// trace holds the frames asked for, then ends it with SIGTERM; the exit
// code, or -1.
int runWindowUntil(const std::vector<std::string>& arguments, const std::string& trace,
                   size_t frames, const TempDir& home, const std::string& errFile,
                   const EnvironmentChanges& environment = {});

// A real X server of the test's own (Xvfb), for input that only a window
// system can give; its display is empty where Xvfb or xdotool is not
// installed (the test then skips).
class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& display() const { return display_; }
    ProgramRun xdotool(const std::vector<std::string>& arguments) const;
    // Starts the built game in a window on this display (no sound device,
    // the home's config and state folders, standard error into the home's
    // err.txt), writing its trace and recording; the child's process id.
    int startGame(const TempDir& home, const std::string& trace, const std::string& record) const;
    // Once the game's first frame is in its trace, finds its window by its
    // caption and gives it the focus (its id in window); false with what went
    // wrong in why (the
    // limits only keep a broken game from hanging the test).
    bool focusGame(int child, const std::string& trace, std::string& window,
                   std::string& why) const;

private:
    void start();
    void stop();
    int pid_ = -1;
    std::string display_;
};

// Ends a child game (SIGKILL) and waits for it when it goes out of scope,
// so that none outlives a test that stopped early.
struct ChildReaper {
    int pid;
    ~ChildReaper();
};
#endif
