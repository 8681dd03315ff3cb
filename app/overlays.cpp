#include "app/overlays.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "app/speech.h"
#include "app/trace.h"
#include "display/surfaces.h"
#include "input/keyboard.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/sjis.h"
#include "text/message.h"
#include "text/text.h"

namespace {

enum class Overlay { None, History, Keys };

struct Pause {
    Overlay shown = Overlay::None;
    bool waiting = false;     // play waits (shown, or the closing key still down)
    bool clockHeld = false;   // the game's clock stands still
    uint16_t heldAtOpen = 0;  // the game keys held when play was paused
    int32_t top = 0;          // the history's first row on the screen
};
Pause pauseState;
HistoryLog log;
uint8_t previousKeys[256] = {};   // the keys of the last read, for those newly down
Overlay opening = Overlay::None;  // to open once the frame has ended

ImageSurface overlay;              // the overlay as shown: 640x480 in the screen's colours
std::vector<uint8_t> dimmedFrame;  // the game's last frame, dimmed

constexpr int32_t MARGIN_X = 40;
constexpr int32_t HEADER_Y = 14;
constexpr int32_t ROWS_Y = 50;
constexpr int32_t ROW_HEIGHT = 20;
constexpr int32_t VISIBLE_ROWS = 19;
constexpr int32_t FOOTER_Y = 446;

// The keys and what they do, as the key overlay lists them.
constexpr std::array<std::array<const char*, 2>, 13> KEY_LINES = {{
    {"Up, Down", "move the menu cursor"},
    {"Space, Return, click", "go on, choose"},
    {"mouse wheel", "Up and Down"},
    {"F1, right click", "at a page end, drop the rest"},
    {"Escape", "quit at once"},
    {"Page Up", "history; wheel up at a page end"},
    {"H", "these keys"},
    {"S", "read aloud on or off"},
    {"Tab (held)", "fast-forward"},
    {"-  =", "volume down, up"},
    {"M", "mute"},
    {"Alt+Enter", "full screen or window"},
    {"F12", "screenshot"},
}};

// Each row of the history: the pages' lines, a blank row after each page.
std::vector<const std::string*> historyRows() {
    static const std::string BLANK;
    std::vector<const std::string*> rows;
    for (const HistoryPage& page : log.pages()) {
        for (const std::string& line : page.lines) {
            rows.push_back(&line);
        }
        rows.push_back(&BLANK);
    }
    if (!rows.empty()) {
        rows.pop_back();
    }
    return rows;
}

int32_t lastTop() {
    return std::max(0, int32_t(historyRows().size()) - VISIBLE_ROWS);
}

const PaletteEntry* screenColours() {
    static const ScreenPalette BLACK{};
    return gamePalette ? gamePalette->data() : BLACK.data();
}

// The game's last frame at a quarter of its brightness (each pixel the
// nearest colour of the palette) under a veil of every other pixel in the
// darkest colour, which keeps the text readable whatever the palette holds.
void dimLastFrame() {
    const PaletteEntry* colours = screenColours();
    std::array<uint8_t, 256> dim{};
    for (int i = 0; i < 256; ++i) {
        const uint32_t colour =
            textColour(colours[i].red / 4, colours[i].green / 4, colours[i].blue / 4);
        dim[size_t(i)] = nearestColourIndex(overlay.colourTable, colour);
    }
    const Image8* shown = frontBuffer();
    dimmedFrame.assign(size_t(SCREEN_WIDTH) * SCREEN_HEIGHT, dim[0]);
    if (shown != nullptr && shown->pixels.size() == dimmedFrame.size()) {
        std::transform(shown->pixels.begin(), shown->pixels.end(), dimmedFrame.begin(),
                       [&](uint8_t index) { return dim[index]; });
    }
    const uint8_t darkest = nearestColourIndex(overlay.colourTable, textColour(0, 0, 0));
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int32_t x = y & 1; x < SCREEN_WIDTH; x += 2) {
            dimmedFrame[size_t(y) * SCREEN_WIDTH + size_t(x)] = darkest;
        }
    }
}

// One line of the game's text at (x, y), with its black shadow, each byte
// in the message window's advance and its ink placed there as the message
// window places it.
void drawLine(int32_t x, int32_t y, const std::string& bytes) {
    std::vector<int32_t> inkLefts;
    int32_t before = TYPED_LINE_START;
    for (const char c : bytes) {
        const uint8_t byte = uint8_t(c);
        const int32_t advance = byte < 0x80 ? CHAR_ADVANCE[byte] : 0;
        const TypedInk ink = placeTypedCharacter(byte, advance, before);
        inkLefts.push_back(ink.left);
        before = ink.right < ink.left ? TYPED_AFTER_BLANK : ink.right - advance;
    }
    for (const uint32_t colour : {textColour(0, 0, 0), textColour(255, 255, 255)}) {
        const int32_t shift = colour == 0 ? SHADOW_OFFSET : 0;
        int32_t pen = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            const uint8_t byte = uint8_t(bytes[i]);
            drawCharacter(x + pen + shift, y + shift, byte, inkLefts[i], colour);
            pen += byte < 0x80 ? CHAR_ADVANCE[byte] : 0;
        }
    }
}

void drawOverlay() {
    overlay.image.pixels = dimmedFrame;
    beginText(GOTHIC_FACE_NAME, MESSAGE_FONT_HEIGHT, &overlay);
    if (pauseState.shown == Overlay::History) {
        drawLine(MARGIN_X, HEADER_Y, "History");
        drawLine(MARGIN_X, FOOTER_Y, "Up Down PgUp PgDn: scroll     any other key: back");
        const std::vector<const std::string*> rows = historyRows();
        if (rows.empty()) {
            drawLine(MARGIN_X, ROWS_Y, "No page has been shown yet.");
        }
        for (int32_t row = 0; row < VISIBLE_ROWS && pauseState.top + row < int32_t(rows.size());
             ++row) {
            drawLine(MARGIN_X, ROWS_Y + row * ROW_HEIGHT, *rows[size_t(pauseState.top + row)]);
        }
    } else {
        drawLine(MARGIN_X, HEADER_Y, "Keys");
        int32_t y = ROWS_Y;
        for (const auto& [keys, does] : KEY_LINES) {
            drawLine(MARGIN_X, y, keys);
            drawLine(MARGIN_X + 240, y, does);
            y += ROW_HEIGHT + 4;
        }
        drawLine(MARGIN_X, FOOTER_Y, "any key: back to the game");
    }
    endText(&overlay);
}

void open(Overlay which) {
    pauseState.shown = which;
    pauseState.waiting = true;
    pauseState.heldAtOpen = keysHeld;
    pauseState.top = lastTop();
    if (!pauseState.clockHeld) {
        pauseState.clockHeld = true;
        platformHoldClock(true);
    }
    overlay.image = Image8(SCREEN_WIDTH, SCREEN_HEIGHT);
    std::copy(screenColours(), screenColours() + 256, overlay.colourTable.begin());
    overlay.ownColours = true;
    dimLastFrame();
    drawOverlay();
}

void scroll(int32_t rows) {
    const int32_t top = std::clamp(pauseState.top + rows, 0, lastTop());
    if (top != pauseState.top) {
        pauseState.top = top;
        drawOverlay();
    }
}

// Acts on one key newly down while an overlay is up: the history scrolls on
// its four keys; any other key closes it.
void overlayKey(uint8_t code) {
    if (pauseState.shown == Overlay::History) {
        switch (code) {
            case DIK_UP:
                return scroll(-1);
            case DIK_DOWN:
                return scroll(1);
            case DIK_PRIOR:
                return scroll(-(VISIBLE_ROWS - 1));
            case DIK_NEXT:
                return scroll(VISIBLE_ROWS - 1);
            default:
                break;
        }
    }
    pauseState.shown = Overlay::None;
}

void keepPage(std::span<const uint8_t> text, size_t cursor) {
    HistoryPage page = readPage(text, cursor);
    speakPage(page);
    log.add(std::move(page));
}

}  // namespace

void wireOverlays() {
    pageBegun = keepPage;
    wireSpeech();
}

const HistoryLog& historyLog() {
    return log;
}

bool playPaused() {
    return pauseState.waiting;
}

bool overlayShown() {
    return pauseState.shown != Overlay::None;
}

void overlayEscape() {
    pauseState.shown = Overlay::None;
}

void noteGameFrame() {
    const uint8_t* keys = platformKeyState();
    const auto pressed = [&](uint8_t code) { return keys[code] != 0 && previousKeys[code] == 0; };
    opening = pressed(DIK_PRIOR) ? Overlay::History
              : pressed(DIK_H)   ? Overlay::Keys
                                 : Overlay::None;
    const bool speechSwitch = pressed(DIK_S);
    std::memcpy(previousKeys, keys, sizeof previousKeys);
    watchStoryForSpeech(speechSwitch);
}

void afterGameFrame() {
    platformSetPageEnd(pageWait == 1);
    if (opening != Overlay::None) {
        open(opening);
        opening = Overlay::None;
    }
}

void beforeGameFrame() {
    if (pauseState.clockHeld) {
        pauseState.clockHeld = false;
        platformHoldClock(false);
    }
}

void runPausedFrame() {
    uint8_t keys[256];
    switch (platformReadKeyboard(keys)) {
        case KeyboardRead::Ok:
            break;
        case KeyboardRead::InputLost:
            platformAcquireKeyboard();
            [[fallthrough]];
        case KeyboardRead::Failed:
            std::memcpy(keys, previousKeys, sizeof keys);
            break;
    }
    for (int code = 0; code < 256 && pauseState.shown != Overlay::None; ++code) {
        if (keys[code] != 0 && previousKeys[code] == 0) {
            overlayKey(uint8_t(code));
        }
    }
    std::memcpy(previousKeys, keys, sizeof previousKeys);
    if (pauseState.shown == Overlay::None) {
        // Play goes on from the next frame once no game key is down that was
        // not down when it paused, so that the closing key does nothing.
        pauseState.waiting = (gameKeys(keys) & ~pauseState.heldAtOpen) != 0;
        // The window held the overlay: the game's frame goes back whole.
        platformPresent(
            frontBuffer() != nullptr ? frontBuffer()->pixels.data() : overlay.image.pixels.data(),
            screenColours(), ScreenChanges::all());
        return;
    }
    platformPresent(overlay.image.pixels.data(), overlay.colourTable.data(), ScreenChanges::all());
}

std::string overlayTraceFields() {
    if (!pauseState.clockHeld) {
        return "";
    }
    std::string fields = ",\"paused\":1";
    if (pauseState.shown == Overlay::Keys) {
        fields += ",\"keys\":1";
    } else if (pauseState.shown == Overlay::History) {
        fields += ",\"history\":{\"top\":" + std::to_string(pauseState.top) + ",\"pages\":[";
        bool first = true;
        for (const HistoryPage& page : log.pages()) {
            fields += first ? "" : ",";
            fields += jsonString(pageWords(page));
            first = false;
        }
        fields += "]}";
    }
    return fields;
}
