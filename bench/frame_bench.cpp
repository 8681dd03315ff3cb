// One whole frame of the game: the headless game played from the title to
// "The End" (Space pressed every sixth frame, the happy ending of the first
// route) as a child process, with no trace or screenshot, so nothing is
// converted to 32-bit. Each iteration times a run of the whole playthrough
// and a run of its first frame only; their difference over the frames
// between is the cost of one frame, start-up and shutdown taken out. The
// floor beside it: copying one 640x480 page with memcpy.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int PLAYTHROUGH_FRAMES = 4000;  // "The End" stands from about frame 4000

std::string writeKeyScript() {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("tovaly-frame-bench-keys-" + std::to_string(getpid()) + ".txt"))
                                 .string();
    std::ofstream out(path);
    for (int f = 10; f < PLAYTHROUGH_FRAMES; f += 6) {
        out << f << " SPACE\n" << f + 1 << "\n";
    }
    return path;
}

// Seconds the headless game takes to run frames frames. A run that fails or
// complains on standard error (such as missing data, which ends the game at
// once) stops the benchmark rather than being timed.
double timeRun(const std::string& keys, int frames) {
    const std::string errors = keys + ".stderr";
    std::vector<std::string> args = {
        TOVALY_EXE, "--headless", "--data",   TOVALY_BUILD_DATA_DIR, "--keys", keys,
        "--time",   "1000000003", "--frames", std::to_string(frames)};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror(TOVALY_EXE);
        std::exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream said(errors);
    const std::string complaint((std::istreambuf_iterator<char>(said)),
                                std::istreambuf_iterator<char>());
    std::filesystem::remove(errors);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !complaint.empty()) {
        std::fprintf(stderr, "frame_bench: the headless run failed\n%s", complaint.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(end - start).count();
}

void BM_HeadlessPlaythroughFrame(benchmark::State& state) {
    const std::string keys = writeKeyScript();
    for (auto _ : state) {
        const double whole = timeRun(keys, PLAYTHROUGH_FRAMES);
        const double first = timeRun(keys, 1);
        state.SetIterationTime(std::max(0.0, whole - first) / (PLAYTHROUGH_FRAMES - 1));
    }
    std::filesystem::remove(keys);
}
// Manual time adds up the per-frame figures only, so a time-bound run would
// take thousands of playthroughs: a fixed number of them instead.
BENCHMARK(BM_HeadlessPlaythroughFrame)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMicrosecond);

// The C library's memcpy, called through a pointer so that the compiler
// cannot replace the copy with its own inline code.
void* (*const volatile libcMemcpy)(void*, const void*, size_t) = std::memcpy;

void BM_MemcpyFrame(benchmark::State& state) {
    std::vector<uint8_t> from(640 * 480, 7);
    std::vector<uint8_t> to(640 * 480);
    for (auto _ : state) {
        libcMemcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
