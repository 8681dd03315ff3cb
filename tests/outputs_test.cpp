// What a run writes stays whole and its own: a closed pipe is a failed
// output named with its reason (not a signal that kills the game) and
// closed standard streams are not taken by the game's files (outputs that
// are one file: output_files_test.cpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "platform/bytes.h"
#include "support/fixture.h"
#include "support/game_outputs.h"
#include "support/processes.h"

namespace {

class Outputs : public GameOutputs {};

// The sound into a pipe whose reader leaves after 1000 bytes: the run goes
// on, writes its trace whole, names the sound with "Broken pipe" and exits
// with 1.
TEST_F(Outputs, ASoundPipeClosedByItsReaderIsAFailedOutputNotADeath) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string trace = out.file("trace.jsonl");
    const std::string err = out.file("stderr.txt");
    const int exitCode = runArranged(
        game({"--trace", trace, "--audio", "/dev/stdout"}),
        [&] {
            dup2(ends[1], STDOUT_FILENO);
            close(ends[0]);
            close(ends[1]);
            (void)!std::freopen(err.c_str(), "w", stderr);
        },
        [&] {
            close(ends[1]);
            char bytes[1000];
            size_t got = 0;
            ssize_t n = 0;
            while (got < sizeof bytes && (n = read(ends[0], bytes, sizeof bytes - got)) > 0) {
                got += size_t(n);
            }
            close(ends[0]);
        });
    EXPECT_EQ(exitCode, 1) << readTextFile(err);
    EXPECT_EQ(lineCount(readTextFile(trace)), 120u);
    const std::string standardError = readTextFile(err);
    EXPECT_EQ(linesMentioning(standardError, "/dev/stdout: Broken pipe"), 1) << standardError;
}

// Standard error into a pipe that nobody reads: only the game's messages are
// lost; the run and its trace are whole.
TEST_F(Outputs, AClosedStandardErrorLosesOnlyItsOwnLines) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    const std::string trace = out.file("trace.jsonl");
    const int exitCode = runArranged(game({"--trace", trace}), [&] {
        dup2(ends[1], STDERR_FILENO);
        close(ends[1]);
    });
    close(ends[1]);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(lineCount(readTextFile(trace)), 120u);
}

// Started with standard streams closed, the game's messages (the start-up
// data lacks most files) go nowhere: not into the trace or the WAV that
// took their numbers.
TEST_F(Outputs, ClosedStandardStreamsAreNotTakenByTheGamesFiles) {
    const struct Case {
        const char* what;
        std::vector<int> closed;
    } cases[] = {{"standard error", {2}}, {"all three", {0, 1, 2}}};
    for (const Case& c : cases) {
        const std::string trace = out.file("trace.jsonl");
        const std::string wav = out.file("sound.wav");
        const int exitCode = runArranged(game({"--audio", wav, "--trace", trace}), [&] {
            for (int descriptor : c.closed) {
                close(descriptor);
            }
        });
        EXPECT_EQ(exitCode, 0) << c.what;
        const std::string traced = readTextFile(trace);
        EXPECT_EQ(lineCount(traced), 120u) << c.what;
        EXPECT_EQ(traced.find("tovaly:"), std::string::npos) << c.what;
        EXPECT_EQ(traced.rfind("{\"frame\":1,", 0), 0u) << c.what;
        const std::string sound = readTextFile(wav);
        ASSERT_GE(sound.size(), 44u) << c.what;
        const auto* header = reinterpret_cast<const uint8_t*>(sound.data());
        EXPECT_EQ(sound.substr(0, 4), "RIFF") << c.what;
        EXPECT_EQ(readLe32(header + 4), sound.size() - 8) << c.what;
        EXPECT_EQ(readLe32(header + 40), sound.size() - 44) << c.what;
        EXPECT_EQ(sound.find("tovaly:"), std::string::npos) << c.what;
    }
}

// A sound file that the disk cannot take whole (here a file size limit of
// 1 MiB, where the system refuses more as it does on a full disk): the run
// says so and exits with 1, and the header gives what the file holds.
TEST_F(Outputs, AWavCutShortByTheDiskHasAHeaderThatMatchesItsBytes) {
    out.write("keys.txt", "5 !pause 60000\n");  // 10 MB of sound
    const std::string wav = out.file("sound.wav");
    const std::string err = out.file("stderr.txt");
    const int exitCode = runArranged(
        {TOVALY_EXE, "--headless", "--data", data.path(), "--frames", "10", "--keys",
         out.file("keys.txt"), "--audio", wav},
        [&] {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {1u << 20, 1u << 20};
            setrlimit(RLIMIT_FSIZE, &limit);
            (void)!std::freopen(err.c_str(), "w", stderr);
        },
        [] {});
    EXPECT_EQ(exitCode, 1) << readTextFile(err);
    EXPECT_EQ(linesMentioning(readTextFile(err), wav + ": File too large"), 1) << readTextFile(err);
    const std::string sound = readTextFile(wav);
    ASSERT_GE(sound.size(), 44u);
    EXPECT_LE(sound.size(), 1u << 20);
    EXPECT_GT(sound.size(), 1000000u);
    const auto* header = reinterpret_cast<const uint8_t*>(sound.data());
    EXPECT_EQ(readLe32(header + 4), sound.size() - 8);
    EXPECT_EQ(readLe32(header + 40), sound.size() - 44);
    EXPECT_EQ((sound.size() - 44) % 4, 0u);
}

}  // namespace
