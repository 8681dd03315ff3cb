// The message window: the script text read from data.txt at start-up, and
// typeMessage, which scenes call once per frame to type a labelled message
// into the message box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "display/surfaces.h"
#include "platform/platform.h"

// Top-left of a page's first character on WindowSurface; set with the
// window's cursor and pen by resetMessageOrigin, which resetSpriteTable
// runs (the shell wires it).
extern int32_t messageOriginX;
extern int32_t messageOriginY;
void resetMessageOrigin();

// The window's state; all zero whenever no message is under way.
extern int32_t scriptCursor;
extern int32_t penX;
extern int32_t penY;
extern int32_t labelFound;
extern int32_t pageWait;

// The bytes of data.txt exactly as stored; empty when it could not be read.
extern std::vector<uint8_t> scriptText;

constexpr int32_t LINE_STEP = 20;    // pixels from one line to the next
constexpr int32_t LAST_LINE_Y = 60;  // penY of a page's fourth line
constexpr int32_t SHADOW_OFFSET = 2;
constexpr int32_t PEN_SPACE = 10;  // the "<+" space
constexpr int32_t MESSAGE_FONT_HEIGHT = 21;

// The labels of the 19 messages the scenes show, in the story's order.
constexpr char MESSAGE_LABELS[] = "0123456789#$%&:-?,.";

// How far the pen moves after each byte, by the byte's code. Bytes from 0x7F
// up are no characters of the message text and move it by 0.
extern const uint8_t CHAR_ADVANCE[128];

// The message text's file, and the largest file taken as one (the text is a
// few kilobytes).
extern const char SCRIPT_FILE[];
constexpr uintmax_t SCRIPT_MAX_BYTES = 16u << 20;

// Where the body of the message labelled label starts: after the first 't',
// 'x', label from offset from on. A 't' not followed by 'x' is passed over
// with the byte after it, a "tx" with another label with that label. npos
// when the text holds no such label. typeMessage searches from 0.
size_t findMessage(std::span<const uint8_t> text, size_t from, char label);

// What the message window does with the bytes at a cursor of a body: one
// character or one code, which is one call of typeMessage.
enum class MessageAction {
    Character,  // a byte typed; the pen moves by advance
    Space,      // "<+": the pen moves by advance without drawing
    NewLine,    // "</": the next line, or a page end on the fourth line
    PageEnd,    // "<*"
    End,        // "<!"
    Shake,      // "<q"
    Effect,     // "<wv" and a byte: plays effectSlot when it is 0-7
    Skip,       // '<' and any other byte (also "<w" without 'v'): nothing
    TextEnd,    // the text ends here (or with a lone '<'): a halt as at "<!"
};
struct MessageStep {
    MessageAction action;
    size_t next;         // the cursor after it (halts: once they are answered)
    int32_t advance;     // pixels the pen moves
    int32_t effectSlot;  // Effect: 0-7, or -1 for any other byte
};
MessageStep nextMessageStep(std::span<const uint8_t> text, size_t cursor);

// What a data.txt that cannot be read does after its box: the shell wires
// requestQuit here at start-up, so that the game ends before any scene.
extern void (*scriptLoadFailed)(WindowHandle window);

// Told where each page of a message begins in the text, as typing of it
// starts (unset: nobody is told). The shell wires the history and reading
// aloud here; it changes nothing of the message.
extern void (*pageBegun)(std::span<const uint8_t> text, size_t cursor);

// Reads data.txt into scriptText. When it cannot be read: the "ロード失敗"
// box on window, then scriptLoadFailed(window).
void loadScript(WindowHandle window);

// One frame of the message labelled label: finds it when none is under way,
// then types one character or acts on one code of it onto surface at (x, y)
// plus the pen, with a black shadow, halting at the ends of pages and of the
// message until a key is newly pressed. Returns 1 in the call in which the
// message ends (the box cleared, the state back to zero), else 0. A label
// that is not in text, or a message that runs to the end of text without
// "<!", ends as if "<!" stood at the end (reported once on standard error).
int32_t typeMessage(WindowHandle window, std::span<const uint8_t> text, int32_t x, int32_t y,
                    int32_t height, ImageSurface* surface, int32_t red, int32_t green, int32_t blue,
                    char label);
