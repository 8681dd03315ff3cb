#include "text/message.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "display/sprites.h"
#include "input/keyboard.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/sjis.h"
#include "sound/sound.h"
#include "text/text.h"

int32_t messageOriginX = 0;
int32_t messageOriginY = 0;
// Byte index into the text given to typeMessage. During a halt it stays on the code that caused
// the halt, so each call decodes that code again until a key is pressed.
int32_t scriptCursor = 0;
// The pen is an offset from the x and y passed to typeMessage, not a position on the screen.
int32_t penX = 0;
int32_t penY = 0;
// 1 once the search for the label has been made, even if it found nothing; the search is not
// repeated until endMessage puts this back to 0.
int32_t labelFound = 0;
int32_t pageWait = 0;

std::vector<uint8_t> scriptText;
void (*scriptLoadFailed)(WindowHandle window) = nullptr;
void (*pageBegun)(std::span<const uint8_t> text, size_t cursor) = nullptr;

// Leaves labelFound and pageWait as they are; endMessage is what clears those.
void resetMessageOrigin() {
    messageOriginX = 60;
    messageOriginY = 355;
    scriptCursor = 0;
    penX = 0;
    penY = 0;
}

// clang-format off
const uint8_t CHAR_ADVANCE[128] = {
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  10,
    10, 7,  9,  10, 10, 10, 10, 9,  10, 10, 10, 10, 10, 10, 10, 10,
    10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10,
    10, 14, 16, 14, 16, 15, 13, 15, 16, 8,  9,  12, 14, 16, 16, 16,
    14, 16, 14, 12, 12, 16, 13, 19, 16, 13, 16, 10, 10, 10, 10, 10,
    10, 10, 10, 10, 10, 10, 8,  10, 10, 7,  7,  10, 6,  12, 10, 10,
    10, 10, 8,  8,  7,  10, 10, 13, 10, 10, 10, 10, 10, 10, 10, 0,
};
// clang-format on

namespace {

// "ロード失敗"
const char LOAD_FAILED_TEXT[] = "\x83\x8D\x81\x5B\x83\x68\x8E\xB8\x94\x73";
// The same beside it, for a box whose font has no Japanese letters (SDL's
// box on an X server without Japanese core fonts).
const char LOAD_FAILED_ENGLISH[] = " (load failed: data.txt cannot be read)";
constexpr int32_t KEY_WAIT_DELAY = 7;

// Whether the running message has already said on standard error that it
// has no end; so a halt at the end of the text is reported once.
bool endReported = false;

std::string labelName(char label) {
    char name[16];
    // Without the cast a negative char would widen to a huge value: byte 0x83 would print as
    // 0xFFFFFF83 where char is signed.
    const unsigned byte = uint8_t(label);
    if (byte >= 0x20 && byte < 0x7F) {
        std::snprintf(name, sizeof name, "'%c'", label);
    } else {
        std::snprintf(name, sizeof name, "0x%02X", byte);
    }
    return name;
}

// Zeroing scriptCursor matters to the next message, whose label is searched for from the cursor
// onwards. The 1 returned is what typeMessage hands its caller as the end of the message.
int32_t endMessage(WindowHandle window) {
    clearMessageArea(window);
    penY = 0;
    penX = 0;
    scriptCursor = 0;
    labelFound = 0;
    pageWait = 0;
    return 1;
}

// The halt at "<!" (and at the end of the text): any newly pressed key ends
// the message.
int32_t haltAtEnd(WindowHandle window) {
    pageWait = 1;
    return keysPressed != 0 ? endMessage(window) : 0;
}

// The halt at a page end, the cursor on its '<': a newly pressed key clears
// the box and typing goes on at its top-left from next, after the code.
int32_t haltAtPageEnd(WindowHandle window, std::span<const uint8_t> text, size_t next) {
    pageWait = 1;
    if (keysPressed != 0) {
        clearMessageArea(window);
        penX = 0;
        penY = 0;
        scriptCursor = int32_t(next);
        pageWait = 0;
        if (pageBegun != nullptr) {
            pageBegun(text, next);
        }
    }
    return 0;
}

// The character typed last: where its advance ended on the page and the
// last column of its ink counted from there (TYPED_AFTER_BLANK when it had
// none), so that the next character of the word sits at an even distance.
struct LastTyped {
    int32_t endX = -1;
    int32_t penY = -1;
    int32_t inkRight = TYPED_AFTER_BLANK;
};
LastTyped lastTyped;

// What precedes the character the pen is at, for placeTypedCharacter.
int32_t typedBefore() {
    if (penX == 0) {
        return TYPED_LINE_START;
    }
    return lastTyped.endX == penX && lastTyped.penY == penY ? lastTyped.inkRight
                                                            : TYPED_AFTER_BLANK;
}

// One character, its shadow and then itself, each in its own bracket.
void typeCharacter(uint8_t byte, int32_t advance, int32_t x, int32_t y, int32_t height,
                   ImageSurface* surface, uint32_t colour) {
    beginText(GOTHIC_FACE_NAME, height, surface);
    const TypedInk ink = placeTypedCharacter(byte, advance, typedBefore());
    drawCharacter(x + SHADOW_OFFSET, y + SHADOW_OFFSET, byte, ink.left, textColour(0, 0, 0));
    endText(surface);
    beginText(GOTHIC_FACE_NAME, height, surface);
    drawCharacter(x, y, byte, ink.left, colour);
    endText(surface);
    lastTyped = {penX + advance, penY,
                 ink.right < ink.left ? TYPED_AFTER_BLANK : ink.right - advance};
}

}  // namespace

const char SCRIPT_FILE[] = "data.txt";

// A message starts after the three bytes 't', 'x' and its label. The result is the index of the
// first byte behind them: with "txA" at 5 it is 8. A start at or past the end gives npos.
size_t findMessage(std::span<const uint8_t> text, size_t from, char label) {
    const size_t length = text.size();
    size_t i = from;
    while (i < length) {
        if (text[i] != 't') {
            ++i;
        } else if (i + 1 >= length || text[i + 1] != 'x') {
            i += 2;
        } else if (i + 2 < length && text[i + 2] == uint8_t(label)) {
            return i + 3;
        } else {
            i += 3;
        }
    }
    return std::string::npos;
}

// Only decodes and changes no state, so a halted message can ask for the same step repeatedly. The
// next index stays within the text, and effectSlot is -1 unless an Effect names a slot from 0 to
// 7.
MessageStep nextMessageStep(std::span<const uint8_t> text, size_t cursor) {
    const size_t length = text.size();
    if (cursor >= length || (text[cursor] == '<' && cursor + 1 >= length)) {
        return {MessageAction::TextEnd, length, 0, -1};
    }
    const uint8_t byte = text[cursor];
    if (byte != '<') {
        // Bytes from 0x7F up are outside the advance table and move nothing.
        return {MessageAction::Character, cursor + 1, byte < 0x80 ? CHAR_ADVANCE[byte] : 0, -1};
    }
    switch (text[cursor + 1]) {
        case '!':
            return {MessageAction::End, cursor + 2, 0, -1};
        case '*':
            return {MessageAction::PageEnd, cursor + 2, 0, -1};
        case '/':
            return {MessageAction::NewLine, cursor + 2, 0, -1};
        case '+':
            return {MessageAction::Space, cursor + 2, PEN_SPACE, -1};
        case 'q':
            return {MessageAction::Shake, cursor + 2, 0, -1};
        case 'w':
            if (cursor + 2 < length && text[cursor + 2] == 'v') {
                int32_t slot = -1;
                if (cursor + 3 < length && text[cursor + 3] >= '0' && text[cursor + 3] <= '7') {
                    slot = text[cursor + 3] - '0';
                }
                // The byte after "<wv" is consumed even when it is no valid slot digit: "<wv9"
                // moves on four bytes and plays nothing. The min covers a text that ends right
                // after the 'v'.
                return {MessageAction::Effect, std::min(cursor + 4, length), 0, slot};
            }
            return {MessageAction::Skip, cursor + 2, 0, -1};
        default:
            return {MessageAction::Skip, cursor + 2, 0, -1};
    }
}

void loadScript(WindowHandle window) {
    const DataFileLookup found = lookUpDataFile(SCRIPT_FILE);
    const std::string& path = found.path;
    std::vector<uint8_t> bytes;
    std::error_code error;
    std::string problem;
    if (path.empty()) {
        problem = "not found in " + dataDirectory();
    } else if (!found.problem.empty()) {
        problem = found.problem;
    } else if (std::filesystem::file_size(path, error) > SCRIPT_MAX_BYTES && !error) {
        problem = "larger than 16 MiB, so not a message text";
    } else if (!readWholeFile(path, bytes, SCRIPT_MAX_BYTES)) {
        problem = "cannot be read (" + readFailure() + ")";
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "tovaly: %s: %s\n", path.empty() ? SCRIPT_FILE : path.c_str(),
                     problem.c_str());
        scriptText.clear();
        platformMessageBox(shiftJisToUtf8(LOAD_FAILED_TEXT) + LOAD_FAILED_ENGLISH, "Push return");
        if (scriptLoadFailed != nullptr) {
            scriptLoadFailed(window);
        }
        return;
    }
    scriptText = std::move(bytes);
}

int32_t typeMessage(WindowHandle window, std::span<const uint8_t> text, int32_t x, int32_t y,
                    int32_t height, ImageSurface* surface, int32_t red, int32_t green, int32_t blue,
                    char label) {
    const size_t length = text.size();
    if (labelFound == 0) {
        const size_t from = scriptCursor > 0 ? size_t(scriptCursor) : 0;
        const size_t body = findMessage(text, from, label);
        labelFound = 1;
        endReported = false;
        if (body == std::string::npos) {
            std::fprintf(stderr, "tovaly: %s: no message is labelled %s; it ends at once\n",
                         SCRIPT_FILE, labelName(label).c_str());
            endReported = true;
            scriptCursor = int32_t(length);
        } else {
            scriptCursor = int32_t(body);
            if (pageBegun != nullptr) {
                pageBegun(text, body);
            }
        }
    }

    if (pageWait == 1) {
        setSpriteVisible(SPRITE_KEY_WAIT, true);
        animateSprite(window, keyWaitTrack, KEY_WAIT_CELL, KEY_WAIT_CELL, KEY_WAIT_DELAY,
                      SPRITE_KEY_WAIT);
        if ((keysPressed & KEY_F1) != 0) {
            return endMessage(window);
        }
    } else {
        setSpriteVisible(SPRITE_KEY_WAIT, false);
    }

    const size_t cursor =
        scriptCursor >= 0 && size_t(scriptCursor) <= length ? size_t(scriptCursor) : length;
    const MessageStep step = nextMessageStep(text, cursor);
    switch (step.action) {
        case MessageAction::TextEnd:
            // The end of the text (or a '<' that is its last byte) halts as "<!".
            if (!endReported) {
                std::fprintf(stderr,
                             "tovaly: %s: message %s runs to the end of the text without \"<!\"\n",
                             SCRIPT_FILE, labelName(label).c_str());
                endReported = true;
            }
            scriptCursor = int32_t(cursor);
            return haltAtEnd(window);
        case MessageAction::End:
            return haltAtEnd(window);
        case MessageAction::PageEnd:
            return haltAtPageEnd(window, text, step.next);
        case MessageAction::NewLine:
            if (penY == LAST_LINE_Y) {
                return haltAtPageEnd(window, text, step.next);
            }
            penY += LINE_STEP;
            penX = 0;
            break;
        case MessageAction::Space:
            penX += step.advance;
            lastTyped = {};
            break;
        case MessageAction::Shake:
            scriptCursor = int32_t(step.next);
            shakeScreen(window);
            return 0;
        case MessageAction::Effect:
            if (step.effectSlot >= 0) {
                playSound(step.effectSlot, SOUND_RESTART);
            }
            break;
        case MessageAction::Skip:
            break;
        case MessageAction::Character:
            typeCharacter(text[cursor], step.advance, x + penX, y + penY, height, surface,
                          textColour(red, green, blue));
            penX += step.advance;
            break;
    }
    scriptCursor = int32_t(step.next);
    return 0;
}
