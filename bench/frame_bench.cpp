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
#include <sstream>
#include <string>
#include <vector>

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

// The frames of one stretch of the playthrough: where it begins and ends, as
// the trace of one run finds them (the chapter and scene of the first frame
// of the stretch, and a number of frames from there).
struct Stretch {
    int64_t first = 0;
    int64_t last = 0;
};

Stretch findStretch(const std::string& keys, int64_t chapter, int64_t scene, int64_t skip,
                    int64_t frames) {
    static std::vector<std::string> lines;
    if (lines.empty()) {
        const TempDir dir;
        const ProgramRun run =
            runProgram({TOVALY_EXE, "--headless", "--data", TOVALY_BUILD_DATA_DIR, "--keys", keys,
                        "--time", "1000000003", "--frames", std::to_string(PLAYTHROUGH_FRAMES),
                        "--trace", dir.file("trace")});
        std::string line;
        std::istringstream trace(readTextFile(dir.file("trace")));
        while (std::getline(trace, line)) {
            lines.push_back(line);
        }
    }
    for (const std::string& line : lines) {
        const Json frame = parseJson(line);
        if (frame["chapter"].asInt() == chapter &&
            frame["scenes"].asInts()[size_t(chapter)] == scene) {
            const int64_t first = frame["frame"].asInt() + skip;
            return {first, first + frames};
        }
    }
    std::fprintf(stderr, "frame_bench: the playthrough never reached chapter %lld scene %lld\n",
                 static_cast<long long>(chapter), static_cast<long long>(scene));
    std::exit(1);
}

// One frame of a stretch of frames frames: the run to its end less the run
// to its start.
void timeStretch(benchmark::State& state, int64_t chapter, int64_t scene, int64_t skip,
                 int64_t frames = 1000) {
    const TempDir dir;
    dir.write("keys.txt", keyScript());
    const Stretch stretch = findStretch(dir.file("keys.txt"), chapter, scene, skip, frames);
    for (auto _ : state) {
        const double whole = timeRun(dir.file("keys.txt"), int(stretch.last));
        const double before = timeRun(dir.file("keys.txt"), int(stretch.first));
        state.SetIterationTime(std::max(0.0, whole - before) /
                               double(stretch.last - stretch.first));
    }
}

// The prologue's messages typed over the classroom (from its first frame),
// the staff roll scrolling its lines (after its 56-frame fade-in), and "The
// End" standing (from 1800 frames after the roll began: nothing changes; a
// long stretch, so that what two runs' start-ups differ by is spread thin).
void BM_PrologueFrame(benchmark::State& state) {
    timeStretch(state, 1, 1, 0);
}
void BM_StaffRollFrame(benchmark::State& state) {
    timeStretch(state, 5, 2, 60);
}
void BM_StillFrame(benchmark::State& state) {
    timeStretch(state, 5, 2, 1800, 30000);
}
BENCHMARK(BM_PrologueFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StaffRollFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StillFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);

}  // namespace
