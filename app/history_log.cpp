/*
 * Gathers the text of one message page, turns a page into plain words and keeps a bounded queue of
 * pages.
 */
#include "app/history_log.h"

#include "platform/sjis.h"
#include "text/message.h"

// The page starts with one empty line, so lines.back() is valid from the first step and a page
// without text still has a line.
HistoryPage readPage(std::span<const uint8_t> text, size_t cursor) {
    constexpr size_t LINES_ON_A_PAGE = 4;
    HistoryPage page;
    page.lines.emplace_back();
    while (true) {
        const MessageStep step = nextMessageStep(text, cursor);
        switch (step.action) {
            case MessageAction::Character:
                page.lines.back() += char(text[cursor]);
                break;
            case MessageAction::Space:
                page.lines.back() += ' ';
                break;
            case MessageAction::NewLine:
                // Tested before a line is added: a line break on line four ends the page, so a
                // fifth line is never begun.
                if (page.lines.size() == LINES_ON_A_PAGE) {
                    return page;
                }
                page.lines.emplace_back();
                break;
            case MessageAction::PageEnd:
            case MessageAction::End:
            case MessageAction::TextEnd:
                return page;
            case MessageAction::Shake:
            case MessageAction::Effect:
            case MessageAction::Skip:
                break;
        }
        cursor = step.next;
    }
}

std::string pageWords(const HistoryPage& page) {
    std::string words;
    for (const std::string& line : page.lines) {
        if (line.empty()) {
            // Skipped so that blank lines leave no double space: "A", "", "B" gives "A B".
            continue;
        }
        words += words.empty() ? "" : " ";
        words += shiftJisToUtf8(line);
    }
    return words;
}

void HistoryLog::add(HistoryPage page) {
    pages_.push_back(std::move(page));
    // Each call adds one page, so dropping one is enough: 201 become 200.
    if (pages_.size() > MAX_HISTORY_PAGES) {
        pages_.pop_front();
    }
}
