// One whole frame of the game: the headless game played from the title to
// "The End" (Space pressed every sixth frame, the happy ending of the first
// route) as a child process, with no trace or screenshot, so nothing is
// converted to 32-bit. Each iteration times a run of the whole playthrough
// and a run of its first frame only; their difference over the frames
// between is the cost of one frame, start-up and shutdown taken out. The
// floor beside it is display_bench's memcpy of one 640x480 page.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/fixture.h"

namespace {

constexpr int PLAYTHROUGH_FRAMES = 4000;  // "The End" stands from about frame 4000

std::string keyScript() {
    std::string keys;
    for (int f = 10; f < PLAYTHROUGH_FRAMES; f += 6) {
        keys += std::to_string(f) + " SPACE\n" + std::to_string(f + 1) + "\n";
    }
    return keys;
}

// Seconds the headless game takes to run frames frames. A run that fails or
// complains on standard error (such as missing data, which ends the game at
// once) stops the benchmark rather than being timed.
double timeRun(const std::string& keys, int frames) {
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run =
        runProgram({TOVALY_EXE, "--headless", "--data", TOVALY_BUILD_DATA_DIR, "--keys", keys,
                    "--time", "1000000003", "--frames", std::to_string(frames)});
    const auto end = std::chrono::steady_clock::now();
    if (run.exitCode != 0 || !run.err.empty()) {
        std::fprintf(stderr, "frame_bench: the headless run failed\n%s", run.err.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(end - start).count();
}

void BM_HeadlessPlaythroughFrame(benchmark::State& state) {
    const TempDir dir;
    dir.write("keys.txt", keyScript());
    for (auto _ : state) {
        const double whole = timeRun(dir.file("keys.txt"), PLAYTHROUGH_FRAMES);
        const double first = timeRun(dir.file("keys.txt"), 1);
        state.SetIterationTime(std::max(0.0, whole - first) / (PLAYTHROUGH_FRAMES - 1));
    }
}
// Manual time adds up the per-frame figures only, so a time-bound run would
// take thousands of playthroughs: a fixed number of them instead.
BENCHMARK(BM_HeadlessPlaythroughFrame)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
