// The port's own services below the game: controller buttons as key scan
// codes, where screenshots go and how they are named, the window icon's
// reader, and the key script's calendar-time lines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sstream>

#include "display/surfaces.h"
#include "input/keyboard.h"
#include "platform/capture.h"
#include "platform/controller.h"
#include "platform/icon.h"
#include "platform/keyscript.h"
#include "platform/screenshot.h"
#include "support/fixture.h"

namespace {

TEST(ControllerKeys, ButtonsAndStickBecomeArrowsSpaceAndF1) {
    // Each case starts from a default state and names only the fields it changes, so a case says
    // nothing about the rest of the pad; the first case relies on that default holding no key.
    auto pad = [](auto set) {
        ControllerState state;
        set(state);
        return state;
    };
    const struct Case {
        const char* what;
        ControllerState pad;
        std::vector<uint8_t> codes;
    } cases[] = {
        {"nothing held", {}, {}},
        {"d-pad up", pad([](ControllerState& s) { s.dpadUp = true; }), {DIK_UP}},
        {"d-pad down", pad([](ControllerState& s) { s.dpadDown = true; }), {DIK_DOWN}},
        {"d-pad left", pad([](ControllerState& s) { s.dpadLeft = true; }), {DIK_LEFT}},
        {"d-pad right", pad([](ControllerState& s) { s.dpadRight = true; }), {DIK_RIGHT}},
        {"A", pad([](ControllerState& s) { s.buttonA = true; }), {DIK_SPACE}},
        {"B", pad([](ControllerState& s) { s.buttonB = true; }), {DIK_F1}},
        {"stick up", pad([](ControllerState& s) { s.leftY = -STICK_THRESHOLD; }), {DIK_UP}},
        {"stick down", pad([](ControllerState& s) { s.leftY = 32767; }), {DIK_DOWN}},
        {"stick left", pad([](ControllerState& s) { s.leftX = -32768; }), {DIK_LEFT}},
        {"stick right", pad([](ControllerState& s) { s.leftX = STICK_THRESHOLD; }), {DIK_RIGHT}},
        {"stick short of half way",
         pad([](ControllerState& s) {
             // With the cases that put the stick at exactly STICK_THRESHOLD, up and right, this
             // pins the limit as inclusive: the threshold itself gives an arrow, one less gives
             // none, on either side of zero.
             s.leftX = STICK_THRESHOLD - 1;
             s.leftY = -(STICK_THRESHOLD - 1);
         }),
         {}},
        {"diagonal stick and both buttons",
         pad([](ControllerState& s) {
             // The axes are judged separately, so a diagonal holds two arrows at once. Positive
             // leftY is down, so 30000 on both axes means right and down, not right and up.
             s.leftX = 30000;
             s.leftY = 30000;
             s.buttonA = true;
             s.buttonB = true;
         }),
         {DIK_RIGHT, DIK_DOWN, DIK_SPACE, DIK_F1}},
    };
    for (const Case& c : cases) {
        // A fresh table for each case keeps the keys of one case from showing up in the next.
        uint8_t state[256] = {};
        state[DIK_Z] = 0x80;  // a key held on the keyboard stays held
        addControllerKeys(c.pad, state);
        std::vector<uint8_t> held;
        for (int code = 0; code < 256; ++code) {
            // Z is left out here because the test pressed it itself; the last check of the loop
            // looks after it.
            if (state[code] != 0 && code != DIK_Z) {
                EXPECT_EQ(state[code], 0x80) << c.what;
                held.push_back(uint8_t(code));
            }
        }
        // The scan above collects codes in ascending order, while the cases list them in the order
        // that reads best, so the expected codes are sorted before the two are compared.
        std::vector<uint8_t> expected = c.codes;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(held, expected) << c.what;
        EXPECT_EQ(state[DIK_Z], 0x80) << c.what;
    }
}

// The environment of one case of the pictures folder; restored afterwards.
class PicturesFolder : public ::testing::Test {
protected:
    // Every variable the tests touch is saved and then unset, so that a case sees only what it
    // sets itself and never the settings of whoever runs the tests.
    void SetUp() override {
        for (const char* name : NAMES) {
            const char* value = std::getenv(name);
            // The value is copied into a string before the variable is unset, because the pointer
            // from getenv need not survive a change to the environment.
            saved.emplace_back(name,
                               value != nullptr ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        // Default folders now fall inside the temporary directory, so a test that saves a picture
        // cannot write into a real home.
        setenv("HOME", home.path().c_str(), 1);
    }
    void TearDown() override {
        // A variable that was unset before is unset again rather than set to an empty string,
        // since the two are different states of the environment.
        for (const auto& [name, value] : saved) {
            if (value) {
                setenv(name, value->c_str(), 1);
            } else {
                unsetenv(name);
            }
        }
    }
    // A test that changes another variable has to add it here, or its value stays set for the
    // tests that run after it in the same process.
    static constexpr const char* NAMES[] = {"HOME", "XDG_PICTURES_DIR", "XDG_CONFIG_HOME", "TZ"};
    // No value means the variable was unset; an empty string means it was set to nothing.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    TempDir home;
};

// The cases walk down the order of precedence: a set variable wins even over a usable file, the
// file wins over the default, and a file whose entry cannot be used counts like no file at all.
TEST_F(PicturesFolder, FollowsTheVariableThenUserDirsThenHomePictures) {
    const std::string h = home.path();
    const struct Case {
        const char* what;
        const char* variable;    // XDG_PICTURES_DIR; null: unset
        const char* configHome;  // XDG_CONFIG_HOME relative to home; null: unset
        const char* userDirs;    // the user-dirs.dirs text; null: no file
        std::string expected;
    } cases[] = {
        {"the variable wins", "/srv/shots", nullptr, "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         "/srv/shots"},
        {"the file under ~/.config", nullptr, nullptr,
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         h + "/Bilder"},
        {"the file under XDG_CONFIG_HOME, an absolute path", nullptr, "conf",
         "  XDG_PICTURES_DIR=\"/data/Fotos \\\"A\\\"\"\n", "/data/Fotos \"A\""},
        {"a relative path in the file is not used", nullptr, nullptr,
         "XDG_PICTURES_DIR=\"Bilder\"\n", h + "/Pictures"},
        {"an unclosed quote is not used", nullptr, nullptr, "XDG_PICTURES_DIR=\"$HOME/Bilder\n",
         h + "/Pictures"},
        {"no file", nullptr, nullptr, nullptr, h + "/Pictures"},
        {"an empty variable counts as unset", "", nullptr, nullptr, h + "/Pictures"},
    };
    for (const Case& c : cases) {
        // Both possible config folders are cleared first. Otherwise the case without a file would
        // find the user-dirs.dirs that the case before it wrote, and would not test a missing
        // file.
        std::filesystem::remove_all(home.file(".config"));
        std::filesystem::remove_all(home.file("conf"));
        if (c.variable != nullptr) {
            setenv("XDG_PICTURES_DIR", c.variable, 1);
        } else {
            unsetenv("XDG_PICTURES_DIR");
        }
        // Without XDG_CONFIG_HOME the file belongs in .config under the home directory, so that is
        // where the case writes it.
        const std::string config =
            c.configHome != nullptr ? home.file(c.configHome) : home.file(".config");
        if (c.configHome != nullptr) {
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        } else {
            // An earlier case set this variable, so it has to go again before a case that expects
            // ~/.config.
            unsetenv("XDG_CONFIG_HOME");
        }
        if (c.userDirs != nullptr) {
            // The write takes a path relative to the temporary home, so the home and its slash are
            // cut off the front: a config of home/conf becomes conf/user-dirs.dirs.
            home.write(config.substr(h.size() + 1) + "/user-dirs.dirs", c.userDirs);
        }
        // All cases run in one process, so this passes only if the environment and the file are
        // read again at every call.
        EXPECT_EQ(picturesDirectory(), c.expected) << c.what;
    }
}

// The frame of a screenshot: index i at pixel i % 256, colours of the fixture.
struct Frame {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(SCREEN_WIDTH) * SCREEN_HEIGHT);
    ColourTable palette{};
    Frame() {
        // The pattern makes a misplaced pixel visible: neighbours in a row differ, and since 640
        // is no multiple of 256, row 1 starts with index 128 and not with 0 like row 0.
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = uint8_t(i % 256);
        }
        for (int i = 0; i < 256; ++i) {
            const BitmapColour c = fixtureColour(i);
            // The fourth byte stays 0 in every entry. The icon test below depends on this when it
            // expects an alpha of 255 all the same.
            palette[size_t(i)] = {c.red, c.green, c.blue, 0};
        }
    }
};

TEST_F(PicturesFolder, ScreenshotsGoIntoTovalyNamedByTimeWithoutOverwriting) {
    // The name shows local time, so without a fixed zone the expected names would depend on the
    // machine. tzset makes the C library take up the new zone.
    setenv("TZ", "UTC", 1);
    tzset();
    const int64_t when = 1797603469;  // 2026-12-18 14:17:49 UTC
    // The first picture of a second carries no number; later ones end in theirs, as the 3 in the
    // next line shows.
    EXPECT_EQ(screenshotName(when, 1), "tovaly-2026-12-18-141749.png");
    EXPECT_EQ(screenshotName(when, 3), "tovaly-2026-12-18-141749-3.png");

    setenv("XDG_PICTURES_DIR", home.file("a/b").c_str(), 1);  // neither exists yet
    const Frame frame;
    std::string first;
    std::string second;
    std::string error;
    ASSERT_TRUE(saveScreenshot(frame.pixels.data(), frame.palette.data(), when, first, error))
        << error;
    EXPECT_EQ(first, home.file("a/b/tovaly/tovaly-2026-12-18-141749.png"));
    // The plain name is taken by the first picture and -2 by this file, so a second picture with
    // the same time has to pass over both and become -3.
    home.write("a/b/tovaly/tovaly-2026-12-18-141749-2.png", "someone else's");
    ASSERT_TRUE(saveScreenshot(frame.pixels.data(), frame.palette.data(), when, second, error))
        << error;
    EXPECT_EQ(second, home.file("a/b/tovaly/tovaly-2026-12-18-141749-3.png"));

    EXPECT_EQ(readTextFile(home.file("a/b/tovaly/tovaly-2026-12-18-141749-2.png")),
              "someone else's");
    for (const std::string& path : {first, second}) {
        uint32_t width = 0;
        uint32_t height = 0;
        const std::vector<uint8_t> rgb = readPngRgb(path, width, height);
        // The size is asserted, not just expected, because the loop below indexes into rgb and
        // would run past its end if the file had not been read in full.
        ASSERT_EQ(width, uint32_t(SCREEN_WIDTH)) << path;
        ASSERT_EQ(height, uint32_t(SCREEN_HEIGHT)) << path;
        // The first pixel, one inside the first row and the very last are enough to notice shifted
        // or missing rows. The last is pixel 307199, whose index is 307199 % 256 = 255.
        for (size_t at : {size_t(0), size_t(77), size_t(640 * 480 - 1)}) {
            const BitmapColour c = fixtureColour(int(at % 256));
            EXPECT_EQ(rgb[at * 3], c.red) << path << " pixel " << at;
            EXPECT_EQ(rgb[at * 3 + 1], c.green) << path << " pixel " << at;
            EXPECT_EQ(rgb[at * 3 + 2], c.blue) << path << " pixel " << at;
        }
    }
}

TEST_F(PicturesFolder, AFileInThePathIsReportedAndNothingIsWritten) {
    // No variable and no user-dirs.dirs is set here, so the folder is the default Pictures in the
    // home directory, and a plain file stands in its place.
    home.write("Pictures", "a file where the folder should be");
    const Frame frame;
    std::string path;
    std::string error;
    EXPECT_FALSE(saveScreenshot(frame.pixels.data(), frame.palette.data(), 0, path, error));
    // The message has to name the path that is in the way as well as the system's reason, so that
    // a player can tell what to move.
    EXPECT_NE(error.find(home.file("Pictures")), std::string::npos) << error;
    EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;

    unsetenv("HOME");
    setenv("XDG_PICTURES_DIR", home.file("deep/er/still").c_str(), 1);
    EXPECT_TRUE(makeDirectories(home.file("deep/er/still"), error)) << error;
    // The same call must succeed again when the whole path is already there, as it is for every
    // screenshot after the first.
    EXPECT_TRUE(makeDirectories(home.file("deep/er/still"), error)) << error;  // exists: fine
    struct stat info;
    EXPECT_EQ(stat(home.file("deep/er/still").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

TEST(WindowIcon, ReadsAPngAsRgbaAndRefusesWhatIsNoIcon) {
    TempDir dir;
    Frame frame;
    std::string error;
    // The frame's pixels are read here as rows of 64, not of the screen's width, so the icon
    // consists of the first 4096 indices and its row 1 begins with index 64.
    ASSERT_TRUE(writeFramePng(dir.file("small.png"), frame.pixels.data(), 64, 64,
                              frame.palette.data(), error));
    // One row, one pixel wider than allowed: a valid picture that can only be refused for its side
    // length.
    ASSERT_TRUE(writeFramePng(dir.file("wide.png"), frame.pixels.data(), MAX_ICON_SIDE + 1, 1,
                              frame.palette.data(), error));
    dir.write("text.png", "this is not a picture");
    std::string cut = readTextFile(dir.file("small.png"));
    // The first half of a good file still begins like a PNG, so this one has to be refused for
    // what is missing at its end.
    cut.resize(cut.size() / 2);
    dir.write("cut.png", cut);

    IconImage icon;
    ASSERT_TRUE(readIconPng(dir.file("small.png"), icon, error)) << error;
    EXPECT_EQ(icon.width, 64);
    EXPECT_EQ(icon.height, 64);
    ASSERT_EQ(icon.rgba.size(), 64u * 64u * 4u);
    const BitmapColour c = fixtureColour(65);  // row 1, column 1 of the frame's indices
    // Row 1, column 1 is pixel 65 at four bytes a pixel, so its red is at byte 260.
    const size_t at = size_t(64 + 1) * 4;
    EXPECT_EQ(icon.rgba[at], c.red);
    EXPECT_EQ(icon.rgba[at + 1], c.green);
    EXPECT_EQ(icon.rgba[at + 2], c.blue);
    // The palette's fourth byte is 0, so a reader that passed it on as alpha would give an
    // invisible icon.
    EXPECT_EQ(icon.rgba[at + 3], 255);

    for (const char* name : {"missing.png", "text.png", "cut.png", "wide.png"}) {
        // A new image and message for each file, so that neither the picture nor the reason can be
        // left over from an earlier one.
        IconImage refused;
        std::string why;
        EXPECT_FALSE(readIconPng(dir.file(name), refused, why)) << name;
        EXPECT_FALSE(why.empty()) << name;
        EXPECT_TRUE(refused.rgba.empty()) << name;
    }
}

std::vector<KeyScriptLine> parse(const std::string& text, std::string& error) {
    std::istringstream in(text);
    std::vector<KeyScriptLine> lines;
    if (!parseKeyScript(in, lines, error)) {
        // Lines read before the bad one are dropped, so an empty result with a message in error
        // means the script was refused.
        lines.clear();
    }
    return lines;
}

TEST(KeyScriptTime, TimeLinesGiveTheCalendarTimeFromTheirFrameOn) {
    std::string error;
    const std::vector<KeyScriptLine> lines =
        parse("0 !time 1000\n5 SPACE\n10 !time 2000 # later\n20 !time 3000\n", error);
    ASSERT_EQ(lines.size(), 4u) << error;
    // The frames sit on both sides of each change: frame 9 still has the time given at frame 0,
    // frame 10 already the new one, and the last time holds on to frame 500. The SPACE line
    // between them changes nothing.
    const std::pair<int64_t, int64_t> expected[] = {{1, 1000},  {9, 1000},  {10, 2000},
                                                    {19, 2000}, {20, 3000}, {500, 3000}};
    for (const auto& [frame, seconds] : expected) {
        EXPECT_EQ(scriptCalendarTime(lines, frame), seconds) << "frame " << frame;
    }
    // Before a first line that comes late, its time already holds.
    const std::vector<KeyScriptLine> late = parse("100 !time 77\n", error);
    EXPECT_EQ(scriptCalendarTime(late, 1), 77);
    // A script without any time line gives -1, which a caller can tell from a real time because
    // negative times are refused in scripts.
    EXPECT_EQ(scriptCalendarTime(parse("3 UP\n", error), 5), -1);
}

TEST(KeyScriptTime, BadTimeLinesAreRefusedNamingTheLine) {
    // The number with twenty digits does not fit into 64 bits and must be refused, not wrapped.
    // Frame 0 is open to !time alone, as the test above uses it; keys and !pause start at frame 1.
    const struct Case {
        const char* script;
        const char* reason;
    } cases[] = {
        {"1 UP\n2 !time\n", "line 2: !time needs"},
        {"2 !time soon\n", "line 1: !time needs"},
        {"2 !time -5\n", "line 1: !time needs"},
        {"2 !time 99999999999999999999\n", "line 1: !time needs"},
        {"2 !time 5 SPACE\n", "line 1: a command line holds nothing after"},
        {"2 SPACE !time 5\n", "line 1: a command line holds no keys"},
        {"0 SPACE\n", "line 1: a line starts with a frame number from 1"},
        {"0 !pause 5\n", "line 1: a line starts with a frame number from 1"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_TRUE(parse(c.script, error).empty()) << c.script;
        // Only the start of the reason is compared, with its line number, so the rest of the
        // wording may change.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.script << " gave: " << error;
    }
}

}  // namespace
