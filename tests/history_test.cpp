// The history of pages and the key overlay: the pages kept (read from the
// message text, at most 200), what the history holds after each page of an
// outcome, and that opening and closing an overlay pauses play without
// changing anything the game does afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/history_log.h"
#include "story/opening.h"
#include "story/pictures.h"
#include "support/fixture.h"

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(HistoryPage, ReadsThePageThatBeginsAtTheCursorWithoutItsCodes) {
    struct Case {
        const char* text;
        size_t cursor;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"Hello<*next<!", 0, {"Hello"}},
        {"Hello<*next<!", 7, {"next"}},
        {"a<+b</c<!", 0, {"a b", "c"}},
        // The fourth line's end is a page end.
        {"1</2</3</4</5<!", 0, {"1", "2", "3", "4"}},
        {"1</2</3</4</5<!", 12, {"5"}},
        // Shakes, sounds and unknown codes draw nothing.
        {"x<qy<wv3z<wv9w<ku<!", 0, {"xyzwu"}},
        // A text that ends without "<!", or with a lone '<'.
        {"open end", 0, {"open end"}},
        {"lone<", 0, {"lone"}},
        {"", 0, {""}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> text = bytesOf(c.text);
        EXPECT_EQ(readPage(text, c.cursor).lines, c.lines) << c.text << " at " << c.cursor;
    }
    EXPECT_EQ(pageWords(readPage(bytesOf("a</</b<+c<!"), 0)), "a b c");
}

TEST(HistoryLog, KeepsTheLastTwoHundredPagesOldestFirst) {
    HistoryLog log;
    for (int i = 1; i <= 205; ++i) {
        log.add(HistoryPage{{std::to_string(i)}});
    }
    ASSERT_EQ(log.pages().size(), MAX_HISTORY_PAGES);
    EXPECT_EQ(log.pages().front().lines[0], "6");
    EXPECT_EQ(log.pages().back().lines[0], "205");
}

// The keys of one outcome, as tools/outcome-keys prints them.
std::string outcomeKeys(const char* route, const char* ending) {
    const ProgramRun keys = runProgram({TOVALY_SOURCE_DIR "/tools/outcome-keys", route, ending});
    EXPECT_EQ(keys.exitCode, 0) << keys.err;
    return keys.out;
}

struct ScriptLine {
    int64_t frame;
    std::string rest;  // the line after its frame number
};

std::vector<ScriptLine> scriptLines(const std::string& script) {
    std::vector<ScriptLine> lines;
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t space = line.find(' ');
        lines.push_back({std::stoll(line.substr(0, space)),
                         space == std::string::npos ? "" : line.substr(space)});
    }
    return lines;
}

// The script with the lines of inserted placed after frame at, and every
// line after frame at moved on by shift frames.
std::string insertKeys(const std::string& script, int64_t at,
                       const std::vector<std::string>& inserted, int64_t shift) {
    std::string out;
    bool placed = false;
    for (const ScriptLine& line : scriptLines(script)) {
        if (line.frame > at && !placed) {
            for (const std::string& extra : inserted) {
                out += extra + "\n";
            }
            placed = true;
        }
        out += std::to_string(line.frame > at ? line.frame + shift : line.frame) + line.rest + "\n";
    }
    return out;
}

// A trace line with its frame number replaced.
std::string renumbered(const std::string& line, int64_t frame) {
    const size_t comma = line.find(',');
    return "{\"frame\":" + std::to_string(frame) + line.substr(comma);
}

// The pages an outcome shows, from its trace and the message text alone:
// a page begins where a message begins (the body after "tx" and its label,
// before the cursor of its first frame, which is no step from the last) or at the cursor of the
// frame whose halt cleared the box (the pen back at its origin). Its words are its characters up to
// "<*", "<!" or the end of its fourth line, the lines joined by one space.
std::vector<std::string> pagesOfTrace(const std::vector<Json>& frames,
                                      const std::string& messages) {
    std::vector<std::string> pages;
    int64_t labelFound = 0;
    int64_t lastCursor = 0;
    bool penAtOrigin = true;
    for (const Json& frame : frames) {
        const Json& message = frame["message"];
        const size_t cursor = size_t(message["cursor"].asInt());
        const bool atOrigin = message["penX"].asInt() == 0 && message["penY"].asInt() == 0;
        size_t start = std::string::npos;
        // A step moves the cursor by at most four bytes; a message that
        // follows another in the same frame jumps past its label.
        const int64_t moved = int64_t(cursor) - lastCursor;
        if (message["labelFound"].asInt() == 1 && (labelFound == 0 || moved < 0 || moved > 4)) {
            start = messages.rfind("tx", cursor - 1) + 3;
        } else if (labelFound == 1 && message["labelFound"].asInt() == 1 && atOrigin &&
                   !penAtOrigin) {
            start = cursor;
        }
        labelFound = message["labelFound"].asInt();
        lastCursor = int64_t(cursor);
        penAtOrigin = atOrigin;
        if (start == std::string::npos) {
            continue;
        }
        std::vector<std::string> lines(1);
        for (size_t i = start; i < messages.size();) {
            if (messages[i] != '<') {
                lines.back() += messages[i++];
                continue;
            }
            const char code = i + 1 < messages.size() ? messages[i + 1] : '!';
            if (code == '*' || code == '!' || (code == '/' && lines.size() == 4)) {
                break;
            }
            if (code == '/') {
                lines.emplace_back();
            } else if (code == '+') {
                lines.back() += ' ';
            }
            i += code == 'w' && i + 2 < messages.size() && messages[i + 2] == 'v' ? 4 : 2;
        }
        std::string words;
        for (const std::string& line : lines) {
            if (!line.empty()) {
                words += (words.empty() ? "" : " ") + line;
            }
        }
        pages.push_back(words);
    }
    return pages;
}

std::vector<std::string> historyPages(const Json& frame) {
    std::vector<std::string> pages;
    for (const Json& page : frame["history"]["pages"].items) {
        pages.push_back(page.text);
    }
    return pages;
}

// Opened at every page end of an outcome (and closed again at once), the
// history holds the pages shown so far, in order, each as the message text
// gives it; at the end it scrolls a row and a screen at a time.
TEST(History, HoldsThePagesShownSoFarAfterEachPageOfAnOutcome) {
    const std::string keys = outcomeKeys("fuuya", "happy");
    const std::string data = TOVALY_BUILD_DATA_DIR;
    const std::string messages = readTextFile(data + "/data.txt");
    ASSERT_FALSE(messages.empty());
    const GameRun plain = runHeadless(data, keys, {});
    ASSERT_EQ(plain.exitCode, 0) << plain.standardError;
    const std::vector<std::string> expected = pagesOfTrace(plain.frames, messages);
    ASSERT_GE(expected.size(), 10u);

    // The frames at which a halt begins with no key down: the history is
    // opened there and closed with Escape six frames later.
    std::vector<int64_t> opened;
    for (size_t i = 1; i < plain.frames.size(); ++i) {
        const Json& frame = plain.frames[i];
        if (frame["message"]["pageWait"].asInt() == 1 &&
            plain.frames[i - 1]["message"]["pageWait"].asInt() == 0 &&
            frame["keysHeld"].asInt() == 0) {
            opened.push_back(frame["frame"].asInt());
        }
    }
    ASSERT_GE(opened.size(), 5u);
    constexpr int64_t PAUSED = 6;
    std::string script = keys;
    for (size_t k = opened.size(); k-- > 0;) {
        const int64_t f = opened[k];
        script = insertKeys(script, f,
                            {std::to_string(f) + " PGUP", std::to_string(f + 1),
                             std::to_string(f + 6) + " ESC", std::to_string(f + 7)},
                            PAUSED);
    }
    // At the last halt, the history scrolls before it closes.
    const int64_t last = opened.back() + int64_t(opened.size() - 1) * PAUSED;
    script = insertKeys(script, last + 1,
                        {std::to_string(last + 2) + " UP", std::to_string(last + 3) + " PGUP",
                         std::to_string(last + 4) + " PGDN"},
                        0);
    const GameRun run = runHeadless(data, script, {});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    ASSERT_EQ(run.frames.size(), plain.frames.size() + opened.size() * PAUSED);

    size_t seen = 0;
    for (size_t k = 0; k < opened.size(); ++k) {
        const int64_t shown = opened[k] + int64_t(k) * PAUSED + 1;
        const Json& frame = run.frames[size_t(shown - 1)];
        ASSERT_EQ(frame["paused"].asInt(), 1) << "frame " << shown;
        const std::vector<std::string> pages = historyPages(frame);
        // The pages begun by the halt's frame in the plain run.
        const std::vector<Json> before(plain.frames.begin(), plain.frames.begin() + opened[k]);
        const std::vector<std::string> sofar = pagesOfTrace(before, messages);
        EXPECT_EQ(pages, sofar) << "opened after frame " << opened[k];
        EXPECT_GE(pages.size(), seen);
        seen = pages.size();
    }
    EXPECT_GE(seen + 2, expected.size()) << "the halts opened at reach near the end";
    const auto topAt = [&](int64_t frame) {
        return run.frames[size_t(frame - 1)]["history"]["top"].asInt();
    };
    const int64_t bottom = topAt(last + 1);
    EXPECT_GT(bottom, 20) << "rows above the last screen";
    EXPECT_EQ(topAt(last + 2), bottom - 1);
    EXPECT_EQ(topAt(last + 3), bottom - 1 - 18);
    EXPECT_EQ(topAt(last + 4), bottom - 1);
}

// Opening an overlay mid-outcome and closing it leaves every frame from
// then on as it was without it, only later by the paused frames; those
// repeat the game's state with nothing restarted and the music held. Escape
// there closes the overlay and does not quit; the key that closes it does
// nothing in the game.
TEST(History, OpeningAndClosingItChangesNothingTheGameDoes) {
    const std::string keys = outcomeKeys("heren", "rainy");
    const std::string data = TOVALY_BUILD_DATA_DIR;
    const GameRun plain = runHeadless(data, keys, {});
    ASSERT_EQ(plain.exitCode, 0) << plain.standardError;
    struct Case {
        const char* name;
        int64_t at;                     // the frame whose read opens it: no game key is down there
        std::vector<std::string> keys;  // from frame at + 1, relative to it
        int64_t paused;                 // frames paused
    };
    const Case cases[] = {
        {"history, Escape", 0, {"0 PGUP", "1", "3 UP", "4", "6 ESC", "7"}, 6},
        {"history, Space held two frames", 0, {"0 PGUP", "1", "3 PGDN", "4", "6 SPACE", "8"}, 8},
        {"keys, Z", 0, {"0 H", "1", "4 Z", "5"}, 5},
        {"keys, H again", 0, {"0 H", "1", "4 H", "5"}, 4},
    };
    // A frame typing a message, one waiting at a page end and one at a
    // menu (its cursor shown). Each is even, with no game key down: the
    // outcome's keys change on odd frames only.
    const auto calm = [&](const Json& frame) {
        return frame["frame"].asInt() % 2 == 0 && frame["keysHeld"].asInt() == 0;
    };
    const auto firstFrame = [&](int64_t after, auto&& wanted) -> int64_t {
        for (const Json& frame : plain.frames) {
            if (frame["frame"].asInt() > after && calm(frame) && wanted(frame)) {
                return frame["frame"].asInt();
            }
        }
        return 0;
    };
    const std::vector<int64_t> frames = {
        firstFrame(1000, [](const Json& f) { return f["message"]["pageWait"].asInt() == 0; }),
        firstFrame(1500, [](const Json& f) { return f["message"]["pageWait"].asInt() == 1; }),
        firstFrame(0,
                   [](const Json& f) {
                       for (const int64_t sprite : f["visible"].asInts()) {
                           if (sprite == 5) {  // the menu's cursor
                               return true;
                           }
                       }
                       return false;
                   }),
    };
    for (const ScriptLine& line : scriptLines(keys)) {
        for (const int64_t at : frames) {
            ASSERT_NE(at, 0);
            ASSERT_NE(line.frame, at) << "no key line at a frame that opens an overlay";
        }
    }
    for (const int64_t at : frames) {
        ASSERT_EQ(plain.frames[size_t(at - 1)]["keysHeld"].asInt(), 0);
        for (const Case& c : cases) {
            std::vector<std::string> inserted;
            for (const std::string& line : c.keys) {
                const size_t space = line.find(' ');
                inserted.push_back(std::to_string(at + std::stoll(line.substr(0, space))) +
                                   (space == std::string::npos ? "" : line.substr(space)));
            }
            const GameRun run = runHeadless(data, insertKeys(keys, at - 1, inserted, c.paused), {});
            ASSERT_EQ(run.exitCode, 0) << run.standardError;
            ASSERT_EQ(run.traceLines.size(), plain.traceLines.size() + size_t(c.paused))
                << c.name << " at " << at;
            for (int64_t f = 1; f <= int64_t(run.traceLines.size()); ++f) {
                const std::string& line = run.traceLines[size_t(f - 1)];
                if (f <= at) {
                    ASSERT_EQ(line, plain.traceLines[size_t(f - 1)]) << c.name << " frame " << f;
                } else if (f <= at + c.paused) {
                    const Json& frame = run.frames[size_t(f - 1)];
                    const Json& still = plain.frames[size_t(at - 1)];
                    ASSERT_EQ(frame["paused"].asInt(), 1) << c.name << " frame " << f;
                    EXPECT_EQ(frame["music"]["step"].asInt(), still["music"]["step"].asInt());
                    EXPECT_EQ(frame["message"]["cursor"].asInt(),
                              still["message"]["cursor"].asInt());
                    EXPECT_TRUE(frame["sounds"].items.empty());
                } else {
                    ASSERT_EQ(renumbered(line, f - c.paused),
                              plain.traceLines[size_t(f - c.paused - 1)])
                        << c.name << " at " << at << ", frame " << f;
                }
            }
        }
    }
}

// The history and the keys are drawn into the frame the headless run shows:
// the game's picture dimmed, with the text in the game's white on it.
TEST(History, HeadlessScreenshotsShowTheOverlays) {
    TempDir dir;
    const std::string data = TOVALY_BUILD_DATA_DIR;
    const std::string script = "1000 PGUP\n1001\n1010 ESC\n1011\n1100 H\n1101\n";
    const GameRun run = runHeadless(
        data, script,
        {"--frames", "1110", "--screenshot", "1000:" + dir.file("game.png"), "--screenshot",
         "1005:" + dir.file("history.png"), "--screenshot", "1105:" + dir.file("keys.png")});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    const auto measure = [&](const std::string& name, double& mean, size_t& white) {
        uint32_t width = 0;
        uint32_t height = 0;
        const std::vector<uint8_t> rgb = readPngRgb(dir.file(name), width, height);
        ASSERT_EQ(width * height * 3, rgb.size()) << name;
        double sum = 0;
        white = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
            sum += rgb[i] + rgb[i + 1] + rgb[i + 2];
            white += rgb[i] > 220 && rgb[i + 1] > 220 && rgb[i + 2] > 220 ? 1 : 0;
        }
        mean = sum / double(rgb.size());
    };
    double game = 0;
    double history = 0;
    double keys = 0;
    size_t gameWhite = 0;
    size_t historyWhite = 0;
    size_t keysWhite = 0;
    measure("game.png", game, gameWhite);
    measure("history.png", history, historyWhite);
    measure("keys.png", keys, keysWhite);
    EXPECT_LT(history, game * 0.6) << "the frame is dimmed";
    EXPECT_GT(historyWhite, 1500u) << "the pages' text";
    EXPECT_GT(keysWhite, 3000u) << "the keys' text";
}

// Read aloud, every outcome says its title, each page as it begins, both
// menus as they open, the pictures the words do not describe and "The
// End", in the order they come, each in the frame it comes; the trace
// without --speak has no such field.
class Speech : public testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(Speech, EachOutcomeIsReadInOrder) {
    const auto [route, ending] = GetParam();
    const std::string keys = outcomeKeys(route, ending);
    const std::string data = TOVALY_BUILD_DATA_DIR;
    const GameRun run = runHeadless(data, keys, {"--speak"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    const GameRun silent = runHeadless(data, keys, {});
    ASSERT_EQ(silent.traceLines.size(), run.traceLines.size());

    std::vector<std::string> pagesSaid;
    std::vector<std::string> othersSaid;
    const std::vector<std::string> pages =
        pagesOfTrace(run.frames, readTextFile(data + "/data.txt"));
    std::vector<int64_t> menuFrames;
    for (size_t i = 0; i < run.frames.size(); ++i) {
        const Json& frame = run.frames[i];
        EXPECT_EQ(silent.traceLines[i].find("\"speech\""), std::string::npos);
        const std::vector<int64_t> visible = frame["visible"].asInts();
        const bool cursorShown = std::find(visible.begin(), visible.end(), 5) != visible.end();
        const bool cursorWasShown = i > 0 && [&] {
            const std::vector<int64_t> before = run.frames[i - 1]["visible"].asInts();
            return std::find(before.begin(), before.end(), 5) != before.end();
        }();
        if (cursorShown && !cursorWasShown) {
            menuFrames.push_back(frame["frame"].asInt());
        }
        for (const Json& said : frame["speech"].items) {
            if (pagesSaid.size() < pages.size() && said.text == pages[pagesSaid.size()]) {
                pagesSaid.push_back(said.text);
            } else {
                othersSaid.push_back(said.text);
                if (said.text.rfind("Choose:", 0) == 0) {
                    EXPECT_EQ(menuFrames.empty() ? 0 : menuFrames.back(), frame["frame"].asInt())
                        << "a menu is read as it opens";
                }
            }
        }
    }
    EXPECT_EQ(pagesSaid, pages) << "every page, in order";
    ASSERT_EQ(menuFrames.size(), 2u);
    const bool happy = std::string(ending) == "happy";
    // The cursor moves once at each menu but on the hiyori route (Down for
    // heren's middle answer, Up for fuuya's bottom one); the chosen line is
    // read. The route's menu lines are checked by their start only ("").
    const int answer = std::string(route) == "heren" ? 1 : std::string(route) == "fuuya" ? 2 : 0;
    std::vector<std::string> expected = {
        TITLE_INVITATION,
        pictureAltText("ochi.BMP"),
        "Choose: " + std::string(FIRST_MENU_LINES[0]) + ". " + FIRST_MENU_LINES[1] + ". " +
            FIRST_MENU_LINES[2] + ".",
    };
    if (answer != 0) {
        expected.push_back(FIRST_MENU_LINES[answer]);
    }
    expected.push_back("");
    if (answer != 0) {
        expected.push_back("*");  // the route menu's line
    }
    expected.push_back(pictureAltText(happy ? "happy.BMP" : "ijyou.BMP"));
    expected.push_back("The End.");
    ASSERT_EQ(othersSaid.size(), expected.size()) << testing::PrintToString(othersSaid);
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i].empty()) {
            EXPECT_EQ(othersSaid[i].rfind("Choose: ", 0), 0u) << othersSaid[i];
        } else if (expected[i] == "*") {
            EXPECT_NE(othersSaid[i - 1].find(" " + othersSaid[i]), std::string::npos)
                << othersSaid[i] << " is one of " << othersSaid[i - 1];
        } else {
            EXPECT_EQ(othersSaid[i], expected[i]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, Speech,
                         testing::Values(std::pair{"hiyori", "happy"}, std::pair{"hiyori", "rainy"},
                                         std::pair{"heren", "happy"}, std::pair{"heren", "rainy"},
                                         std::pair{"fuuya", "happy"}, std::pair{"fuuya", "rainy"}),
                         [](const auto& info) {
                             return std::string(info.param.first) + "_" + info.param.second;
                         });

// The cursor's moves read the chosen line; S switches reading aloud off and
// on again in play.
TEST(SpeechKeys, TheCursorReadsItsLineAndSSwitchesReadingAloud) {
    const std::string data = TOVALY_BUILD_DATA_DIR;
    const std::string keys = outcomeKeys("heren", "happy");  // Down at the menus
    const GameRun run = runHeadless(data, keys, {"--speak"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    std::vector<std::string> moves;
    for (const Json& frame : run.frames) {
        for (const Json& said : frame["speech"].items) {
            if (said.text == FIRST_MENU_LINES[1]) {
                moves.push_back(said.text);
            }
        }
    }
    EXPECT_EQ(moves.size(), 1u) << "Down reads the middle line";

    // Off at frame 10, on again at frame 600: only what comes after is read.
    const GameRun switched =
        runHeadless(data, "10 S\n11\n600 S\n601\n", {"--speak", "--frames", "700"});
    ASSERT_EQ(switched.exitCode, 0) << switched.standardError;
    std::vector<std::pair<int64_t, std::string>> said;
    for (const Json& frame : switched.frames) {
        for (const Json& text : frame["speech"].items) {
            said.emplace_back(frame["frame"].asInt(), text.text);
        }
    }
    ASSERT_GE(said.size(), 3u);
    EXPECT_EQ(said[0], (std::pair<int64_t, std::string>{1, TITLE_INVITATION}));
    EXPECT_EQ(said[1], (std::pair<int64_t, std::string>{10, "Reading aloud off."}));
    EXPECT_EQ(said[2], (std::pair<int64_t, std::string>{600, "Reading aloud."}));
    for (size_t i = 3; i < said.size(); ++i) {
        EXPECT_GT(said[i].first, 600) << said[i].second;
    }
}

// A window asked to read aloud where no speech service answers says so in
// one line and plays on; its first run shows the keys hint once and keeps
// that in the settings.
TEST(SpeechWindow, WithoutASpeechServiceOneLineAndPlayGoesOn) {
    TempDir home;
    const std::string trace = home.file("trace.jsonl");
    constexpr size_t FRAMES = 90;
    ASSERT_EQ(
        runWindowUntil({"--windowed", "--speak", "--data", TOVALY_BUILD_DATA_DIR, "--trace", trace},
                       trace, FRAMES, home, home.file("err.txt"),
                       {{"SPEECHD_ADDRESS", "unix_socket:" + home.file("no-such-socket")}}),
        0);
    const std::string err = readTextFile(home.file("err.txt"));
    EXPECT_EQ(linesMentioning(err, "no speech service"), 1) << err;
    std::istringstream lines(readTextFile(trace));
    size_t frames = 0;
    for (std::string line; std::getline(lines, line);) {
        frames += line.empty() ? 0 : 1;
    }
    EXPECT_GE(frames, FRAMES) << err;
    const std::string settings = readTextFile(home.file("config/tovaly/settings.ini"));
    EXPECT_NE(settings.find("\nkeys_hint_shown = true\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("\nspeak = false\n"), std::string::npos)
        << "--speak holds for its run only";
}

// In a window, the wheel turned up while a page waits opens the history
// (the game never sees Up), Escape closes it without quitting, and the
// session's recording, which names PGUP, replays the same pauses headless.
TEST(HistoryWindow, TheWheelUpAtAPageEndOpensItAndEscapeOnlyClosesIt) {
    XServer x;
    if (x.display().empty()) {
        GTEST_SKIP() << "Xvfb and xdotool are needed (Debian: xvfb, xdotool)";
    }
    TempDir home;
    const std::string trace = home.file("window.jsonl");
    const std::string record = home.file("session.keys");
    const pid_t child = x.startGame(home, trace, record);
    const ChildReaper reaper{child};
    std::string window;
    std::string why;
    ASSERT_TRUE(x.focusGame(child, trace, window, why))
        << why << readTextFile(home.file("err.txt"));
    // Waits on the game's frames: until a line of the trace after line
    // `from` holds the text (or, with absent, does not); the number of that
    // line, 0 when the game ended first. The deadline only keeps a broken
    // game from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    const auto waitForLine = [&](size_t from, const std::string& text,
                                 bool absent = false) -> size_t {
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(trace);
            size_t number = 0;
            for (std::string line; std::getline(in, line);) {
                if (line.empty() || line.back() != '}') {
                    break;
                }
                if (++number > from && (line.find(text) == std::string::npos) == absent) {
                    return number;
                }
            }
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    };
    const size_t titleReady = waitForLine(400, "\"frame\"");
    ASSERT_GT(titleReady, 0u) << readTextFile(home.file("err.txt"));
    // A key is seen when a frame reads it down: held until one has.
    ASSERT_EQ(x.xdotool({"keydown", "space"}).exitCode, 0);
    const size_t spaceRead = waitForLine(titleReady, "\"keysHeld\":256,");
    ASSERT_EQ(x.xdotool({"keyup", "space"}).exitCode, 0);
    ASSERT_GT(spaceRead, 0u) << readTextFile(home.file("err.txt"));
    const size_t pageEnd = waitForLine(spaceRead, "\"pageWait\":1");
    ASSERT_GT(pageEnd, 0u) << readTextFile(home.file("err.txt"));
    // The wheel turns where the pointer is: over the window. Escape is taken
    // as it goes down, however short the press.
    ASSERT_EQ(x.xdotool({"mousemove", "--window", window, "300", "300"}).exitCode, 0);
    ASSERT_EQ(x.xdotool({"click", "4"}).exitCode, 0);
    const size_t opened = waitForLine(pageEnd, "\"history\"");
    ASSERT_GT(opened, 0u) << readTextFile(home.file("err.txt"));
    ASSERT_EQ(x.xdotool({"key", "Escape"}).exitCode, 0);
    const size_t closed = waitForLine(opened, "\"paused\"", true);
    ASSERT_GT(closed, 0u) << readTextFile(home.file("err.txt"));
    ASSERT_GT(waitForLine(closed + 60, "\"frame\""), 0u) << "Escape did not quit";
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const std::vector<Json> frames = [&] {
        std::vector<Json> read;
        std::istringstream lines(readTextFile(trace));
        for (std::string line; std::getline(lines, line);) {
            read.push_back(parseJson(line));
        }
        return read;
    }();
    size_t paused = 0;
    for (size_t i = pageEnd - 1; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i]["keysHeld"].asInt() & 4, 0) << "Up reached the game, frame " << i + 1;
        paused += frames[i]["paused"].asInt() == 1 ? 1 : 0;
        if (frames[i]["paused"].asInt() != 1) {
            EXPECT_EQ(frames[i]["message"]["pageWait"].asInt(), 1) << "the page still waits";
        }
    }
    EXPECT_GT(paused, 0u);
    const std::string recorded = readTextFile(record);
    EXPECT_NE(recorded.find("PGUP"), std::string::npos) << recorded;
    const GameRun replay = runHeadless(TOVALY_BUILD_DATA_DIR, recorded, {});
    ASSERT_EQ(replay.exitCode, 0) << replay.standardError;
    size_t replayPaused = 0;
    for (const Json& frame : replay.frames) {
        replayPaused += frame["paused"].asInt() == 1 ? 1 : 0;
    }
    EXPECT_EQ(replayPaused, paused);
}

}  // namespace
