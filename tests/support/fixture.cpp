/*
 * Gives tests folders of their own, start-up bitmaps, and child processes whose exit code, output
 * and trace they can check. Both builds of runProgram send a child's output to files in a TempDir
 * and read them back after it has ended. runHeadless builds on that: it passes the game a key
 * script and a trace path, then turns the trace's lines into Json through parseJson. The POSIX
 * part also polls the trace of a windowed game while it runs; startGame must come before
 * focusGame, which waits on the child and the trace that startGame was given.
 */
#include "support/fixture.h"

#include <png.h>
#ifdef _WIN32
#include <windows.h>
// windows.h first: psapi.h needs its types.
#include <psapi.h>

#include <random>

#include "platform/win32.h"
#else
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
// Windows has no mkdtemp: a random name, made by the one that creates it.
TempDir::TempDir() {
    std::random_device random;
    // CreateDirectoryW fails when the name is taken, so a success proves that this object made the
    // folder it will later remove. A clash draws a new name, up to 100 times; a lasting failure,
    // such as a missing temporary folder, ends in the exception.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "tovaly-test-%08x", unsigned(random()));
        const std::string path = (std::filesystem::temp_directory_path() / name).string();
        if (CreateDirectoryW(wideFromUtf8(path).c_str(), nullptr)) {
            path_ = path;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary directory");
}
#else
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tovaly-test-XXXXXX").string();
    // mkdtemp creates the folder and overwrites the six X's in the string's own buffer, so pattern
    // holds the real path afterwards. The X's must stay at its end.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary directory");
    }
    path_ = pattern;
}
#endif

TempDir::~TempDir() {
    // The error_code overload reports a failure without throwing; an exception leaving a
    // destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
    // A name may hold subfolders: for a/b.txt the folder a is made first, since ofstream creates
    // none. Binary mode keeps Windows from turning line feeds into CR LF.
    std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
    std::ofstream out(file(name), std::ios::binary);
    out << bytes;
}

void TempDir::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    write(name, std::string(bytes.begin(), bytes.end()));
}

BitmapColour fixtureColour(int i) {
    // From 0 to 255 the first part alone tells which index a colour came from. Index 245 gives
    // (245, 10, 122), the half rounded down.
    return {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)};
}

Bitmap8 makeBitmap(int32_t width, int32_t height, uint8_t fill) {
    Bitmap8 bitmap;
    bitmap.width = width;
    bitmap.height = height;
    // Widening width first makes the product a size_t rather than a 32-bit int. 640 x 384 gives
    // 245760 pixels, stored without row padding.
    bitmap.pixels.assign(size_t(width) * height, fill);
    bitmap.colourCount = 256;
    for (int i = 0; i < 256; ++i) {
        bitmap.colours[size_t(i)] = fixtureColour(i);
    }
    return bitmap;
}

void writeBitmap(const TempDir& dir, const std::string& name, const Bitmap8& bitmap) {
    dir.write(name, encodeBmp8(bitmap));
}

void writeStartUpData(const TempDir& dir) {
    writeBitmap(dir, "system.BMP", makeBitmap(640, 384, 1));
    writeBitmap(dir, "game_w.BMP", makeBitmap(640, 480, 245));
    dir.write("data.txt", "tx0<!");
}

const Json& Json::operator[](const std::string& key) const {
    // One shared Null value answers for a missing key, so lookups chain without a check: asInt on
    // it gives 0 and asInts an empty list. The reference stays valid because the value is static.
    static const Json NONE;
    auto found = fields.find(key);
    return found == fields.end() ? NONE : found->second;
}

std::vector<int64_t> Json::asInts() const {
    std::vector<int64_t> out;
    for (const Json& item : items) {
        out.push_back(item.asInt());
    }
    return out;
}

namespace {

// Recursive descent over s with one cursor, pos. value reads a whole value, calling itself through
// elements for nested ones, and leaves pos just past what it read. s is a reference, so the text
// must outlive the reader.
struct JsonReader {
    const std::string& s;
    size_t pos = 0;

    void skip() {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\n' || s[pos] == '\t')) {
            ++pos;
        }
    }
    // Moves pos past blanks but not past the character returned, so s[pos] is that character
    // afterwards; value and elements rely on this. At the end of the text it throws, which is how
    // a truncated object or array is caught.
    char peek() {
        skip();
        if (pos >= s.size()) {
            throw std::runtime_error("JSON ends early");
        }
        return s[pos];
    }
    void expect(char c) {
        if (peek() != c) {
            throw std::runtime_error(std::string("JSON: expected ") + c + " at " +
                                     std::to_string(pos));
        }
        ++pos;
    }
    std::string string() {
        expect('"');
        std::string out;
        while (pos < s.size() && s[pos] != '"') {
            // The backslash is dropped and the character after it is taken as it stands, so an
            // escaped quote joins the string instead of ending it.
            if (s[pos] == '\\') {
                ++pos;
            }
            out += s[pos++];
        }
        ++pos;
        return out;
    }
    // The elements of an object or array after its opening character, up to
    // close: each read by element, separated by commas.
    template <class Element>
    void elements(char close, Element element) {
        // value has already peeked at the opening character, so pos is on it and one step passes
        // it.
        ++pos;
        if (peek() == close) {
            ++pos;
            return;
        }
        while (true) {
            // After a comma another element must follow: [1,2] reads 1, the comma, 2, then the
            // close, while [1,] throws because value finds no number at the bracket.
            element();
            if (peek() != ',') {
                expect(close);
                return;
            }
            ++pos;
        }
    }
    // The trace holds objects, arrays, strings and numbers only.
    Json value() {
        Json v;
        const char c = peek();
        if (c == '{') {
            v.kind = Json::Object;
            elements('}', [&] {
                std::string key = string();
                expect(':');
                // A key given twice keeps its last value.
                v.fields[key] = value();
            });
            return v;
        }
        if (c == '[') {
            v.kind = Json::Array;
            elements(']', [&] { v.items.push_back(value()); });
            return v;
        }
        if (c == '"') {
            v.kind = Json::String;
            v.text = string();
            return v;
        }
        v.kind = Json::Number;
        size_t used = 0;
        // Whatever starts no other kind is taken as a number, so a word such as true makes stod
        // throw. substr copies at most 40 characters rather than the rest of a long line, and used
        // tells how many of them belonged to the number.
        v.number = std::stod(s.substr(pos, 40), &used);
        pos += used;
        return v;
    }
};

}  // namespace

#ifndef _WIN32
std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = dir + "/" + name;
        // Folders are tried in PATH order and the first match wins. Empty entries, which a shell
        // would take as the current folder, are skipped.
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return "";
}
#endif

// A missing file gives an empty string, not an error, so a caller may ask before a child has
// created it.
std::string readTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

namespace {

// This process's environment with the changes, as NAME=VALUE strings.
std::vector<std::string> changedEnvironment(const EnvironmentChanges& changes) {
    std::vector<std::string> out;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        // Names are compared whole, up to the first '=', so a change to PATH leaves a variable
        // called PATH_EXTRA alone.
        const std::string name = variable.substr(0, variable.find('='));
        bool changed = false;
        for (const auto& change : changes) {
            changed = changed || change.first == name;
        }
        if (!changed) {
            out.push_back(variable);
        }
    }
    // The old entries of changed names were left out above, so a name with no value is simply not
    // added again. With A=1 and B=2 here, setting A to 3 and B to nothing leaves just A=3.
    for (const auto& [name, value] : changes) {
        if (value) {
            out.push_back(name + "=" + *value);
        }
    }
    return out;
}

}  // namespace

#ifdef _WIN32
namespace {

// One argument of a command line as the C runtime splits it again: quoted,
// with the backslashes before a quote doubled.
std::string quoteArgument(const std::string& argument) {
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character shows whether they need doubling.
        // Before a quote, n of them become 2n + 1, the last escaping the quote: one backslash and
        // a quote come out as three and a quote. Before other characters their number stays the
        // same.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    // The closing quote follows these, so they are doubled too; otherwise an argument ending in a
    // backslash would escape that quote and run into the next argument.
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

HANDLE inheritableFile(const std::string& path) {
    // TRUE makes the handle inheritable, which the child needs to use it as a standard stream.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(wideFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ProgramRun runProgram(const std::vector<std::string>& arguments, const std::string& cwd,
                      int timeoutSeconds, const EnvironmentChanges& environment) {
    // work must outlive the child and the reads at the end, as its destructor removes both files.
    // With files instead of pipes, a child that writes a lot never blocks on a full pipe.
    TempDir work;
    const std::string outFile = work.file("out"), errFile = work.file("err");
    std::string commandLine;
    for (const std::string& argument : arguments) {
        commandLine += (commandLine.empty() ? "" : " ") + quoteArgument(argument);
    }
    // CreateProcessW may write into the command line, so it gets a mutable buffer.
    std::wstring wideCommandLine = wideFromUtf8(commandLine);
    std::wstring block;
    for (const std::string& variable : changedEnvironment(environment)) {
        // The block is a run of zero-terminated strings closed by one more zero: A=1, zero, B=2,
        // zero, zero. CREATE_UNICODE_ENVIRONMENT below says that its characters are wide.
        block += wideFromUtf8(variable) + L'\0';
    }
    block += L'\0';
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = inheritableFile(outFile);
    startup.hStdError = inheritableFile(errFile);
    PROCESS_INFORMATION child{};
    const std::wstring wideCwd = wideFromUtf8(cwd);
    // arguments must not be empty: its first element names the program itself, so PATH is not
    // searched. TRUE lets the child inherit the two file handles.
    const bool started =
        CreateProcessW(wideFromUtf8(arguments[0]).c_str(), wideCommandLine.data(), nullptr, nullptr,
                       TRUE, CREATE_UNICODE_ENVIRONMENT, block.data(),
                       cwd.empty() ? nullptr : wideCwd.c_str(), &startup, &child);
    // A started child has its own inherited copies, so this process gives up its handles here,
    // before the early return, whether or not the start worked.
    CloseHandle(startup.hStdOutput);
    CloseHandle(startup.hStdError);
    ProgramRun run;
    if (!started) {
        // 127 is also what the POSIX build gives when the program cannot be executed.
        run.exitCode = 127;
        return run;
    }
    if (WaitForSingleObject(child.hProcess, timeoutSeconds > 0 ? DWORD(timeoutSeconds) * 1000
                                                               : INFINITE) == WAIT_TIMEOUT) {
        // 137 is 128 + 9, the code the POSIX build gives after SIGKILL. TerminateProcess returns
        // before the process is gone, so a second wait comes before the exit code is read.
        TerminateProcess(child.hProcess, 137);
        WaitForSingleObject(child.hProcess, INFINITE);
        run.timedOut = true;
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(child.hProcess, &exitCode);
    run.exitCode = int(exitCode);
    // The process handle must still be open here: Windows keeps the exit code and memory counters
    // of an ended process while a handle to it remains.
    PROCESS_MEMORY_COUNTERS memory{};
    if (GetProcessMemoryInfo(child.hProcess, &memory, sizeof memory)) {
        run.peakMemoryKb = long(memory.PeakWorkingSetSize / 1024);
    }
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    run.out = readTextFile(outFile);
    run.err = readTextFile(errFile);
    return run;
}
#else
ProgramRun runProgram(const std::vector<std::string>& arguments, const std::string& cwd,
                      int timeoutSeconds, const EnvironmentChanges& environment) {
    TempDir work;
    const std::string outFile = work.file("out"), errFile = work.file("err");
    // argv and envp hold pointers into args and variables, so neither vector may change once the
    // pointers are taken. execve wants writable char pointers, hence the copy of the arguments.
    std::vector<std::string> args = arguments;
    std::vector<std::string> variables = changedEnvironment(environment);
    std::vector<char*> envp;
    for (std::string& v : variables) {
        envp.push_back(v.data());
    }
    envp.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // The folder changes before execve, so a relative program path is looked up from cwd. 126
        // marks a child that could not be set up, 127 one whose program could not be run. _exit
        // skips the atexit handlers and stdio buffers copied from the parent.
        if ((!cwd.empty() && chdir(cwd.c_str()) != 0) ||
            !std::freopen(outFile.c_str(), "w", stdout) ||
            !std::freopen(errFile.c_str(), "w", stderr)) {
            _exit(126);
        }
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    ProgramRun run;
    struct rusage usage {};
    if (timeoutSeconds > 0) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
        // wait4 gives 0 while the child runs; once it has ended, the same call collects it with
        // its status and resource use. A child killed at the deadline is collected too, or it
        // would stay a zombie and status would not be set.
        while (wait4(child, &status, WNOHANG, &usage) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(child, SIGKILL);
                wait4(child, &status, 0, &usage);
                run.timedOut = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } else {
        wait4(child, &status, 0, &usage);
    }
    // A child ended by a signal has no exit code of its own: SIGKILL, number 9, gives 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peakMemoryKb = usage.ru_maxrss;
    run.out = readTextFile(outFile);
    run.err = readTextFile(errFile);
    return run;
}
#endif

Json parseJson(const std::string& text) {
    // Reads one value; text after it is ignored.
    JsonReader reader{text};
    return reader.value();
}

GameRun runHeadless(const std::string& dataDir, const std::string& keyScript,
                    const std::vector<std::string>& arguments, int timeoutSeconds,
                    TraceReading reading) {
    // The key script and the trace live here, so what is wanted from them is copied into run
    // before the folder goes.
    TempDir work;
    std::vector<std::string> args = {TOVALY_EXE, "--headless", "--data",
                                     dataDir,    "--trace",    work.file("trace.jsonl")};
    if (!keyScript.empty()) {
        work.write("keys.txt", keyScript);
        args.push_back("--keys");
        args.push_back(work.file("keys.txt"));
    }
    args.insert(args.end(), arguments.begin(), arguments.end());

    const ProgramRun program = runProgram(args, "", timeoutSeconds);
    GameRun run;
    run.exitCode = program.exitCode;
    run.timedOut = program.timedOut;
    run.peakMemoryKb = program.peakMemoryKb;
    run.standardError = program.err;
    std::istringstream lines(readTextFile(work.file("trace.jsonl")));
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty()) {
            run.traceLines.push_back(line);
        }
    }
    if (reading == TraceReading::LastFrame) {
        // back needs a line to exist. In this mode frames holds one entry, at index 0 whatever its
        // place in the trace; a run without trace lines leaves it empty.
        if (!run.traceLines.empty()) {
            run.frames.push_back(parseJson(run.traceLines.back()));
        }
    } else {
        for (const std::string& frame : run.traceLines) {
            run.frames.push_back(parseJson(frame));
        }
    }
    return run;
}

BitmapColour tracePalette(const Json& frame, int i) {
    const std::string& hex = frame["palette"].text;
    auto byte = [&](size_t at) { return uint8_t(std::stoi(hex.substr(at, 2), nullptr, 16)); };
    // Six hex digits per entry: index 2 starts at character 12, with its bytes at 12, 14 and 16. A
    // frame without a palette has empty text, so byte throws rather than giving a colour.
    const size_t at = size_t(i) * 6;
    return {byte(at), byte(at + 2), byte(at + 4)};
}

int linesMentioning(const std::string& text, const std::string& word) {
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        // The comparison adds 1 for a matching line, however often the word is in it.
        count += line.find(word) != std::string::npos;
    }
    return count;
}

std::vector<uint8_t> readPngRgb(const std::string& path, uint32_t& width, uint32_t& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return {};
    }
    // The format must be set between the two libpng calls: the buffer size is worked out from it
    // and the pixels are converted to it. 640 x 480 in RGB takes 921600 bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        return {};
    }
    // Set on success alone; after a failure the caller's values are unchanged.
    width = image.width;
    height = image.height;
    return rgb;
}

bool readTextExample(const std::string& documentPath, std::string& example) {
    const std::string doc = readTextFile(documentPath);
    const std::string fence = "```text\n";
    const size_t start = doc.find(fence);
    if (start == std::string::npos) {
        return false;
    }
    // Searching from past the opening fence keeps its own backticks from matching as the close.
    // For a block at the start of the document holding the line ab, the fence takes 8 characters,
    // the close is at 11, and the example is ab with its line feed.
    const size_t end = doc.find("```", start + fence.size());
    if (end == std::string::npos) {
        return false;
    }
    example = doc.substr(start + fence.size(), end - start - fence.size());
    return true;
}

#ifndef _WIN32
int runWindowUntil(const std::vector<std::string>& arguments, const std::string& trace,
                   size_t frames, const TempDir& home, const std::string& errFile,
                   const EnvironmentChanges& environment) {
    const pid_t child = fork();
    if (child == 0) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
        setenv("XDG_STATE_HOME", home.file("state").c_str(), 1);
        // Applied after the settings above, so the caller's changes win over them, the dummy
        // drivers included.
        for (const auto& [name, value] : environment) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        FILE* err = std::freopen(errFile.c_str(), "w", stderr);
        (void)err;
        std::vector<char*> argv{const_cast<char*>(TOVALY_EXE)};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(TOVALY_EXE, argv.data());
        _exit(127);
    }
    // The trace's lines are the event waited for; the deadline only keeps a
    // broken game from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(trace);
        size_t lines = 0;
        for (std::string line; std::getline(in, line);) {
            // The game may be in the middle of a write, so a line without its closing brace is not
            // counted yet. The file is read again from its start at each poll, and counts 0 until
            // it exists.
            lines += line.empty() || line.back() != '}' ? 0 : 1;
        }
        int status = 0;
        // The frames are checked first, so a child that wrote enough and has ended is not
        // collected here; its exit code is left for the wait below.
        if (lines >= frames || waitpid(child, &status, WNOHANG) == child) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(child, SIGTERM);
    int status = 0;
    // A child that ended too early was already collected in the loop, so this wait fails and the
    // result is -1. One that SIGTERM ends outright gives 143, 128 + 15.
    if (waitpid(child, &status, 0) != child) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

XServer::XServer() {
    if (findOnPath("Xvfb").empty() || findOnPath("xdotool").empty()) {
        return;
    }
    // Xvfb picks a free display itself; one that another server takes at the
    // same moment is tried again.
    for (int attempt = 0; attempt < 5 && display_.empty(); ++attempt) {
        start();
        // A display that answers no client is given up: stop clears display_, which lets the loop
        // try again.
        if (!display_.empty() && xdotool({"getmouselocation"}).exitCode != 0) {
            stop();
        }
    }
}

void XServer::start() {
    int fds[2];
    if (pipe(fds) != 0) {
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        // The child keeps the pipe's write end across exec, and -displayfd tells Xvfb its number.
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
               "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With this copy closed, the child's side alone holds the write end: if Xvfb ends without
    // writing, read returns 0 instead of blocking.
    close(fds[1]);
    // Xvfb writes its display number once it accepts clients.
    char number[16] = {};
    const ssize_t got = read(fds[0], number, sizeof number - 1);
    close(fds[0]);
    if (got > 0) {
        // The number comes with a line feed, which is cut: 99 becomes :99.
        display_ = ":" + std::string(number, size_t(got));
        display_.erase(display_.find_last_not_of("\n") + 1);
    }
}

void XServer::stop() {
    // kill with -1 would signal all processes this user may signal, so a server that is not
    // running is skipped. Resetting pid_ lets a second call, as from the destructor, find nothing
    // to end.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    display_.clear();
}

XServer::~XServer() {
    stop();
}

ProgramRun XServer::xdotool(const std::vector<std::string>& arguments) const {
    std::vector<std::string> args{findOnPath("xdotool")};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // A --sync command can wait without end, so it is cut off after 60 seconds; the exit code is
    // then not 0, which the callers take as a failure.
    return runProgram(args, "", 60, {{"DISPLAY", display_}});
}

int XServer::startGame(const TempDir& home, const std::string& trace,
                       const std::string& record) const {
    // Returns right after the fork, before a frame exists, and leaves the child for the caller to
    // wait for. A failed exec shows up later, as the child's exit code 127.
    const pid_t child = fork();
    if (child == 0) {
        setenv("DISPLAY", display_.c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");  // the X server's window, whatever other tests set
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // In the sanitizer build: the X libraries that SDL loads and unloads
        // keep a few bytes to the end, past any name a suppression could
        // match; the game's own leaks are looked for on the dummy driver.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
        setenv("XDG_STATE_HOME", home.file("state").c_str(), 1);
        FILE* err = std::freopen(home.file("err.txt").c_str(), "w", stderr);
        (void)err;
        execl(TOVALY_EXE, TOVALY_EXE, "--windowed", "--data", TOVALY_BUILD_DATA_DIR, "--trace",
              trace.c_str(), "--record", record.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}
bool XServer::focusGame(int child, const std::string& trace, std::string& window,
                        std::string& why) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    for (;;) {
        std::ifstream in(trace);
        std::string line;
        if (std::getline(in, line) && !line.empty() && line.back() == '}') {
            break;
        }
        int status = 0;
        // This collects the child, so its exit code cannot be asked for again after this failure.
        if (waitpid(child, &status, WNOHANG) == child) {
            why = "the game ended before its first frame";
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            why = "no frame in three minutes";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The anchors leave out windows whose caption merely contains the name; --sync waits for a
    // match to appear.
    const ProgramRun found = xdotool({"search", "--sync", "--name", "^tovaly$"});
    if (found.exitCode != 0) {
        why = "no window named tovaly on " + display_ + ": " + found.err;
        return false;
    }
    // search prints one window id per line; the first is taken, without its line feed.
    window = found.out.substr(0, found.out.find('\n'));
    const ProgramRun focus = xdotool({"windowfocus", "--sync", window});
    if (focus.exitCode != 0) {
        why = "its window takes no focus: " + focus.err;
        return false;
    }
    return true;
}

ChildReaper::~ChildReaper() {
    // kill also succeeds on a child that has ended but was not collected, so the wait clears that
    // one too.
    if (kill(pid, SIGKILL) == 0) {
        waitpid(pid, nullptr, 0);
    }
}
#endif
