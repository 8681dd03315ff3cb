// data.txt: the messages as the message window finds and types them, by its
// own label search and code reader.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "check.h"
#include "platform/files.h"
#include "text/message.h"

namespace {

// The labels of the 19 messages the scenes ask for.
constexpr const char* LABELS = MESSAGE_LABELS;
// The message box's inner border runs down x 584 (the box art in system.BMP
// and game_w2.BMP), and text keeps six pixels clear of it. A glyph's ink
// lies inside its advance and its shadow two pixels right of that, so a line
// may run 516 pixels from the message origin (x 60).
constexpr int32_t BOX_BORDER_RIGHT = 584;
constexpr int32_t BORDER_CLEARANCE = 6;
constexpr int32_t MESSAGE_ORIGIN_X = 60;
constexpr int32_t LINE_WIDTH =
    BOX_BORDER_RIGHT - BORDER_CLEARANCE - SHADOW_OFFSET - MESSAGE_ORIGIN_X;
static_assert(LINE_WIDTH == 516);
// The key-wait marker shows at x 550 beside a page's fourth line, which
// keeps the same six pixels clear of it.
constexpr int32_t KEY_WAIT_MARKER_X = 550;
constexpr int32_t LAST_LINE_WIDTH =
    KEY_WAIT_MARKER_X - BORDER_CLEARANCE - SHADOW_OFFSET - MESSAGE_ORIGIN_X;
static_assert(LAST_LINE_WIDTH == 482);
// The three dots count towards this length.
constexpr size_t EXCERPT_LENGTH = 40;

struct ScriptFinding {
    int line;
    bool warning;
    std::string problem;
};

// A message as the game shows it: its label's offset, the body, and the
// offset after its "<!" (the end of the text when it has none).
struct ShownMessage {
    char label;
    // Offset of the "t" in "tx" and the label, three bytes before the body.
    size_t labelAt;
    size_t body;
    // Known only once walkBody has run; run() stores 0 until then.
    size_t end;
};

std::string hexByte(uint8_t byte) {
    char text[8];
    // Two hex digits make four characters and the closing zero, which fit the eight bytes.
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

bool printable(uint8_t byte) {
    // Tabs and line breaks are outside this range too, so checkBytes reports a line break within a
    // message's body.
    return byte >= 0x20 && byte <= 0x7E;
}

std::string messageName(char label) {
    return std::string("message '") + label + "'";
}

class ScriptChecker {
public:
    // The scan stores the newline offsets in ascending order, which the binary search in lineOf
    // relies on.
    explicit ScriptChecker(std::span<const uint8_t> text) : text_(text) {
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                newlines_.push_back(i);
            }
        }
    }

    int lineOf(size_t offset) const {
        return 1 + int(std::lower_bound(newlines_.begin(), newlines_.end(), offset) -
                       newlines_.begin());
    }

    void fault(size_t offset, const std::string& problem) {
        found_.push_back({lineOf(offset), false, problem});
    }
    // A code or byte seen once more, by a message whose label stands inside
    // another one's body, is not reported again.
    void faultOnce(size_t offset, const std::string& problem) {
        // insert gives second as false when the offset is already in the set. One set serves both
        // kinds of finding: a code is noted at its "<", which is printable, and a bad byte at its
        // own offset, so neither hides the other.
        if (reportedAt_.insert(offset).second) {
            fault(offset, problem);
        }
    }
    void warn(size_t offset, const std::string& problem) {
        found_.push_back({lineOf(offset), true, problem});
    }
    void faultNoLine(const std::string& problem) { found_.push_back({0, false, problem}); }

    // The text of a line as written, codes and all, shortened.
    std::string excerpt(size_t from, size_t to) const {
        std::string out;
        for (size_t i = from; i < to && i < text_.size(); ++i) {
            // A question mark for each unprintable byte keeps the quoted text on one line of the
            // report.
            out += printable(text_[i]) ? char(text_[i]) : '?';
        }
        // A line of 41 characters is cut to its first 37 and "...", 40 in all; one of exactly 40
        // stays whole.
        if (out.size() > EXCERPT_LENGTH) {
            out = out.substr(0, EXCERPT_LENGTH - 3) + "...";
        }
        return out;
    }

    // Walks the body as the message window types it, page by page and line
    // by line, and returns the offset after its end.
    size_t walkBody(char label, size_t body) {
        // penX adds up the advances of the current line and penY tells which line of the page it
        // is. Widths are judged only when a line ends, so endLine must run before penX is set back
        // to 0.
        const std::string name = messageName(label);
        size_t cursor = body;
        int32_t penX = 0, penY = 0;
        int page = 1, line = 1;
        // Only characters set this, not spaces, so a page of nothing but spaces counts as empty.
        bool pageHasText = false;
        size_t lineStart = body;

        auto endLine = [&](size_t at) {
            const std::string where = name + ", page " + std::to_string(page) + ", line " +
                                      std::to_string(line) + ": " + std::to_string(penX) +
                                      " pixels wide, ";
            if (penX > LINE_WIDTH) {
                fault(lineStart, where + "past the box's " + std::to_string(LINE_WIDTH) + ": \"" +
                                     excerpt(lineStart, at) + "\"");
            } else if (penY == LAST_LINE_Y && penX > LAST_LINE_WIDTH) {
                fault(lineStart, where + "under the key-wait marker (a fourth line may run " +
                                     std::to_string(LAST_LINE_WIDTH) + "): \"" +
                                     excerpt(lineStart, at) + "\"");
            }
        };
        auto endPage = [&](size_t at, size_t next, bool last) {
            // "Is empty" is kept for a message that ends on its first page without text. An empty
            // page anywhere else, such as one between two "<*", is named by its number.
            if (!pageHasText) {
                warn(at, last && page == 1 ? name + " is empty"
                                           : name + ", page " + std::to_string(page) +
                                                 " is empty: the player dismisses a blank box");
            }
            ++page;
            line = 1;
            penX = 0;
            penY = 0;
            pageHasText = false;
            lineStart = next;
        };

        while (true) {
            const MessageStep step = nextMessageStep(text_, cursor);
            switch (step.action) {
                case MessageAction::Character:
                    penX += step.advance;
                    pageHasText = true;
                    break;
                case MessageAction::Space:
                    penX += step.advance;
                    break;
                case MessageAction::NewLine:
                    endLine(cursor);
                    // Tested before penY moves on: the pen is already on the last line, so there
                    // is no fifth line to go to and a new page starts instead.
                    if (penY == LAST_LINE_Y) {
                        warn(cursor, name + ", page " + std::to_string(page) +
                                         ": \"</\" after the fourth line turns the page as "
                                         "\"<*\" does (a page holds four lines); write \"<*\" "
                                         "if a page end is meant");
                        endPage(cursor, step.next, false);
                    } else {
                        penY += LINE_STEP;
                        penX = 0;
                        ++line;
                        lineStart = step.next;
                    }
                    break;
                case MessageAction::PageEnd:
                    endLine(cursor);
                    endPage(cursor, step.next, false);
                    break;
                case MessageAction::End:
                    endLine(cursor);
                    endPage(cursor, step.next, true);
                    return step.next;
                // No page is closed here, so a message without an end gets this fault but no
                // empty-page warning. Returning the text's size makes its body reach over all that
                // follows, and run() then reports the labels standing in it.
                case MessageAction::TextEnd:
                    endLine(cursor);
                    fault(body, name + " has no \"<!\": it runs to the end of the text");
                    return text_.size();
                case MessageAction::Shake:
                    break;
                case MessageAction::Effect:
                    // A negative slot marks an effect code that plays nothing. The bounds test
                    // comes first because the byte quoted in the fault, three after the "<", may
                    // lie past the end of the text.
                    if (step.effectSlot < 0 && cursor + 3 < text_.size()) {
                        const uint8_t digit = text_[cursor + 3];
                        faultOnce(cursor,
                                  name + ": \"<wv\" takes a digit 0 to 7, not " +
                                      (printable(digit) ? std::string("'") + char(digit) + "'"
                                                        : hexByte(digit)) +
                                      ": it plays nothing");
                    }
                    break;
                case MessageAction::Skip: {
                    const uint8_t code = text_[cursor + 1];
                    // A "<w" lacking its "v" gets its own wording, since it is more likely a
                    // mistyped effect than an unknown code.
                    if (code == 'w') {
                        faultOnce(cursor, name +
                                              ": \"<w\" without 'v' is no code (an effect is "
                                              "\"<wv\" and a digit 0 to 7)");
                    } else {
                        faultOnce(cursor, name + ": unknown code \"<" +
                                              (printable(code) ? std::string(1, char(code))
                                                               : hexByte(code)) +
                                              "\": the game skips it");
                    }
                    break;
                }
            }
            cursor = step.next;
        }
    }

    // Looks at the raw bytes, codes and the closing "<!" included, whatever walkBody made of them.
    // It needs the end that walkBody returns.
    void checkBytes(char label, size_t body, size_t end) {
        for (size_t i = body; i < end; ++i) {
            if (!printable(text_[i])) {
                faultOnce(i, messageName(label) + ": byte " + hexByte(text_[i]) +
                                 " is not printable 7-bit text (0x20 to 0x7E)");
            }
        }
    }

    // Works in three passes: find each label, walk each body to learn its end, then compare the
    // messages with one another. The last pass needs the ends of all of them.
    int run() {
        std::vector<ShownMessage> shown;
        for (const char* l = LABELS; *l != '\0'; ++l) {
            // findMessage gives the offset just after the label, hence the body - 3 below. A label
            // that is not found is left out of shown, and so out of the count returned.
            const size_t body = findMessage(text_, 0, *l);
            if (body == std::string::npos) {
                faultNoLine(std::string("no message is labelled '") + *l + "' (\"tx" + *l +
                            "\"), and the game shows one");
                continue;
            }
            shown.push_back({*l, body - 3, body, 0});
        }
        // Taken by reference, because the end is written back into the list for the comparison
        // below.
        for (ShownMessage& message : shown) {
            message.end = walkBody(message.label, message.body);
            checkBytes(message.label, message.body, message.end);
        }
        for (const ShownMessage& message : shown) {
            for (const ShownMessage& other : shown) {
                // The range is half open. For a body from 3 with its end at 50, a label at 40
                // stands inside, while one at 50 follows directly and is in order.
                if (&other != &message && message.labelAt >= other.body &&
                    message.labelAt < other.end) {
                    fault(
                        message.labelAt,
                        std::string("label '") + message.label + "' stands inside " +
                            messageName(other.label) + " (line " +
                            std::to_string(lineOf(other.labelAt)) + "): the game shows message '" +
                            message.label +
                            "' from here (a \"<!\" missing before it, or its letters in the text)");
                }
            }
            // Starting from the body passes over the label already found, and each hit is itself
            // an offset after a label, so the search moves on and reports every further copy once.
            for (size_t again = findMessage(text_, message.body, message.label);
                 again != std::string::npos; again = findMessage(text_, again, message.label)) {
                fault(again - 3, std::string("label '") + message.label +
                                     "' again: the game shows only the first, at line " +
                                     std::to_string(lineOf(message.labelAt)));
            }
        }
        // Counts the messages found, including those with faults.
        return int(shown.size());
    }

    // Not const, so that checkScript can sort the list in place.
    std::vector<ScriptFinding>& found() { return found_; }

private:
    // Only a view: the bytes belong to the caller and must outlive the checker.
    std::span<const uint8_t> text_;
    std::vector<size_t> newlines_;
    std::vector<ScriptFinding> found_;
    std::set<size_t> reportedAt_;
};

}  // namespace

int checkScript(Findings& findings) {
    const std::string path =
        findDataFileChecked(findings, SCRIPT_FILE, "the text of every message", "message text");
    // The finding is already made by findDataFileChecked, so nothing is added here.
    if (path.empty()) {
        return 0;
    }
    std::error_code error;
    // The size is asked before reading, so an oversized file is never loaded. With an error code
    // passed in, a failure does not throw but returns the largest uintmax_t, which is also above
    // the limit; the message therefore looks at error first.
    const uintmax_t size = std::filesystem::file_size(path, error);
    std::vector<uint8_t> text;
    if (error || size > SCRIPT_MAX_BYTES) {
        findings.fault(path, error ? "cannot be read (" + error.message() + ")"
                                   : std::string("larger than 16 MiB, so not a message text"));
        return 0;
    }
    if (!readWholeFile(path, text, SCRIPT_MAX_BYTES)) {
        findings.fault(path, "cannot be read (" + readFailure() + ")");
        return 0;
    }
    ScriptChecker checker(text);
    const int messages = checker.run();
    std::vector<ScriptFinding>& found = checker.found();
    std::stable_sort(
        found.begin(), found.end(),
        [](const ScriptFinding& a, const ScriptFinding& b) { return a.line < b.line; });
    for (const ScriptFinding& f : found) {
        if (f.warning) {
            findings.warn(path, f.line, f.problem);
        } else {
            findings.fault(path, f.line, f.problem);
        }
    }
    return messages;
}
