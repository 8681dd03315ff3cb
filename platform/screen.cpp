/*
 * Keeps track of which parts of a frame changed as a small set of rectangles. A rectangle being
 * added is cut to the screen, then absorbs the kept ones it meets until it stands apart from the
 * rest, and only then takes a slot, so kept rectangles neither overlap nor touch. Once the whole
 * screen is marked, further additions change nothing until the set is cleared.
 */
#include "platform/screen.h"

#include <algorithm>

namespace {

// The comparisons include equality although right and bottom are exclusive, so rectangles that
// merely share an edge or corner meet: one ending at x = 10 meets one starting at x = 10.
bool meet(const Rect& a, const Rect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

Rect unite(const Rect& a, const Rect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

int64_t area(const Rect& r) {
    return int64_t(r.right - r.left) * (r.bottom - r.top);
}

}  // namespace

Rect ScreenChanges::rows() const {
    if (whole_) {
        return {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    }
    // After clear() the array still holds old rectangles, so rects_[0] may be read only when
    // count_ is above 0.
    if (count_ == 0) {
        return {0, 0, 0, 0};
    }
    Rect span = {0, rects_[0].top, SCREEN_WIDTH, rects_[0].bottom};
    for (int i = 1; i < count_; ++i) {
        span.top = std::min(span.top, rects_[size_t(i)].top);
        span.bottom = std::max(span.bottom, rects_[size_t(i)].bottom);
    }
    return span;
}

void ScreenChanges::add(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    if (whole_) {
        return;
    }
    // Clamping happens in 64 bits before narrowing. A span wholly off the screen, such as 700 to
    // 800, collapses to 640 to 640 and is dropped as empty.
    Rect r = {int32_t(std::clamp<int64_t>(left, 0, SCREEN_WIDTH)),
              int32_t(std::clamp<int64_t>(top, 0, SCREEN_HEIGHT)),
              int32_t(std::clamp<int64_t>(right, 0, SCREEN_WIDTH)),
              int32_t(std::clamp<int64_t>(bottom, 0, SCREEN_HEIGHT))};
    if (r.empty()) {
        return;
    }
    for (;;) {
        // Take in every rectangle the new one meets; each merge can reach
        // further ones, so look again until none is left.
        bool merged = false;
        for (int i = 0; i < count_;) {
            if (meet(rects_[size_t(i)], r)) {
                r = unite(rects_[size_t(i)], r);
                // The last rectangle fills the gap and i stays put, so the one moved here is
                // tested too.
                rects_[size_t(i)] = rects_[size_t(--count_)];
                merged = true;
            } else {
                ++i;
            }
        }
        if (!merged && count_ < MOST_RECTS) {
            break;
        }
        if (!merged) {
            // Full: merge the new one with the rectangle that grows least.
            int best = 0;
            // -1 means none tried yet. No kept rectangle meets r at this point, so a real growth
            // is never negative.
            int64_t bestGrowth = -1;
            for (int i = 0; i < count_; ++i) {
                const Rect& kept = rects_[size_t(i)];
                // Two 10x10 squares with a 10 pixel gap side by side unite to 30x10, a growth of
                // 300 - 100 - 100 = 100.
                const int64_t growth = area(unite(kept, r)) - area(kept) - area(r);
                if (bestGrowth < 0 || growth < bestGrowth) {
                    best = i;
                    bestGrowth = growth;
                }
            }
            r = unite(rects_[size_t(best)], r);
            // This frees a slot, but the enlarged r may now meet others, so the outer loop runs
            // again before r is stored.
            rects_[size_t(best)] = rects_[size_t(--count_)];
        }
    }
    if (r.left == 0 && r.top == 0 && r.right == SCREEN_WIDTH && r.bottom == SCREEN_HEIGHT) {
        whole_ = true;
        count_ = 0;
        return;
    }
    rects_[size_t(count_++)] = r;
}

void ScreenChanges::add(const ScreenChanges& other) {
    if (other.whole_) {
        whole_ = true;
        count_ = 0;
        return;
    }
    for (int i = 0; i < other.count_; ++i) {
        add(other.rects_[size_t(i)]);
    }
}
