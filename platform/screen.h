// The frame the platform shows: 640x480 pixels of 8-bit indices into a
// palette of 256 entries. The game's display composes it; the back ends
// present, capture and save it.
#pragma once

#include <array>
#include <cstdint>

struct PaletteEntry {
    uint8_t red, green, blue, flags;
};

constexpr int32_t SCREEN_WIDTH = 640;
constexpr int32_t SCREEN_HEIGHT = 480;
constexpr int PALETTE_SIZE = 256;
using ScreenPalette = std::array<PaletteEntry, PALETTE_SIZE>;

struct Rect {
    int32_t left, top, right, bottom;  // right and bottom exclusive
    bool contains(int32_t x, int32_t y) const {
        return x >= left && x < right && y >= top && y < bottom;
    }
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const Rect&) const = default;
};

// Where a frame may differ from the one presented before it: a few
// rectangles of the screen that do not overlap, or the whole screen. Adding
// a rectangle merges it with those it overlaps or touches; past the most
// rectangles kept, the two whose merging adds the least area merge. Empty:
// the frame is the one before, pixel for pixel (its colours may still differ).
class ScreenChanges {
public:
    static constexpr int MOST_RECTS = 8;

    static ScreenChanges all() {
        ScreenChanges changes;
        changes.whole_ = true;
        return changes;
    }
    bool whole() const { return whole_; }
    bool empty() const { return !whole_ && count_ == 0; }
    int count() const { return whole_ ? 1 : count_; }
    // The i-th rectangle (the whole screen when whole()).
    Rect rect(int i) const { return whole_ ? Rect{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT} : rects_[i]; }
    // The rows from the first changed to the last (empty when nothing changed).
    Rect rows() const;
    // Cut to the screen; an empty rectangle adds nothing.
    void add(int64_t left, int64_t top, int64_t right, int64_t bottom);
    void add(const Rect& rect) { add(rect.left, rect.top, rect.right, rect.bottom); }
    void add(const ScreenChanges& other);
    void clear() {
        whole_ = false;
        count_ = 0;
    }
    void setWhole() { whole_ = true; }

private:
    bool whole_ = false;
    int count_ = 0;
    std::array<Rect, MOST_RECTS> rects_{};
};
