// The pages of the messages shown so far in this run, as the history keeps
// them: each page's lines of text without the message codes, at most the
// last MAX_HISTORY_PAGES. The overlays fill it as each page begins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

constexpr size_t MAX_HISTORY_PAGES = 200;

// A page: its lines (at most four) as the text's own bytes.
struct HistoryPage {
    std::vector<std::string> lines;
};

// The page that begins at cursor in text: its characters and spaces up to
// its end (a page end, the end of its fourth line, the message's end, or the
// end of the text). Codes that draw nothing (shakes, sounds) are left out.
HistoryPage readPage(std::span<const uint8_t> text, size_t cursor);

// The page's words as UTF-8: its lines joined by single spaces.
std::string pageWords(const HistoryPage& page);

class HistoryLog {
public:
    // Keeps the page; the oldest goes once more than MAX_HISTORY_PAGES are held.
    void add(HistoryPage page);
    const std::deque<HistoryPage>& pages() const { return pages_; }
    void clear() { pages_.clear(); }

private:
    std::deque<HistoryPage> pages_;
};
