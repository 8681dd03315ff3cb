// The drawing kernels of the display: rectangle copies that skip the colour
// key, colour fills, and fills through a mask (text), on 8-bit images in
// memory. All clip to the destination, and the copy to its source too, so no
// rectangle can reach outside a picture.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/screen.h"

// Where the colour key lies along one row of a picture, once searched: every
// pixel before first and from last on is key, and KEY_ROW_MIXED says some
// lies between. A row written since its last copy is KEY_ROW_WRITTEN; one
// copied once since then is KEY_ROW_UNSEARCHED, and its next copy searches
// it. So a row written again before every copy (a message being typed, the
// staff roll) is never searched, and a still one is searched once.
enum KeyRowState : uint8_t { KEY_ROW_WRITTEN, KEY_ROW_UNSEARCHED, KEY_ROW_SOLID, KEY_ROW_MIXED };
struct KeyRow {
    int32_t first = 0, last = 0;
    KeyRowState state = KEY_ROW_WRITTEN;
};

// What keyed copies from one image have found of where its key lies, row by
// row, so that a later copy takes a row without the key with memcpy and
// passes over the key round a character without reading it. Copying from a
// picture updates it: one thread at a time copies from a picture.
struct KeyRows {
    int key = -1;                     // the key the rows were searched for
    const uint8_t* pixels = nullptr;  // and the pixels they were searched in
    std::vector<KeyRow> rows;         // one per row of the image, or none
    size_t waiting = 0;               // how many rows wait for their search

    // Marks rows top to bottom (exclusive) written, cut to those there are.
    void forget(int64_t top, int64_t bottom) {
        const int64_t end = std::min<int64_t>(bottom, int64_t(rows.size()));
        for (int64_t y = std::max<int64_t>(top, 0); y < end; ++y) {
            KeyRowState& state = rows[size_t(y)].state;
            waiting -= state == KEY_ROW_UNSEARCHED;
            state = KEY_ROW_WRITTEN;
        }
    }
    void forgetAll() {
        rows.clear();
        waiting = 0;
    }
};

// An image of 8-bit palette indices, rows top to bottom, pitch = width.
// Write its pixels through row() or the kernels below, which forget what a
// keyed copy found in the rows they write and add what they write to
// written; code that writes into pixels straight after the image was copied
// from with a key calls keyRows.forgetAll(), and code that writes into the
// pixels of a picture already shown calls noteWritten.
struct Image8 {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    mutable KeyRows keyRows;
    // The rectangle round everything written since its reader (the frame's
    // composition) last emptied it.
    Rect written{0, 0, 0, 0};
    // How many writes the image has had: equal counts, the same pixels.
    uint64_t writes = 0;

    Image8() = default;
    Image8(int32_t w, int32_t h, uint8_t fill = 0)
        : width(w), height(h), pixels(size_t(w) * h, fill) {}
    uint8_t* row(int32_t y) {
        keyRows.forget(y, int64_t(y) + 1);
        noteWritten(0, y, width, int64_t(y) + 1);
        return pixels.data() + size_t(y) * width;
    }
    // Adds a rectangle to written, cut to the image.
    void noteWritten(int64_t left, int64_t top, int64_t right, int64_t bottom) {
        const Rect cut = {int32_t(std::clamp<int64_t>(left, 0, width)),
                          int32_t(std::clamp<int64_t>(top, 0, height)),
                          int32_t(std::clamp<int64_t>(right, 0, width)),
                          int32_t(std::clamp<int64_t>(bottom, 0, height))};
        if (cut.empty()) {
            return;
        }
        ++writes;
        written =
            written.empty()
                ? cut
                : Rect{std::min(written.left, cut.left), std::min(written.top, cut.top),
                       std::max(written.right, cut.right), std::max(written.bottom, cut.bottom)};
    }
    const uint8_t* row(int32_t y) const { return pixels.data() + size_t(y) * width; }
};

// Copies source rectangle src of from onto to with its top-left at (dstX,
// dstY); pixels equal to key are left out (a negative key copies every pixel).
// Parts outside either image are cut. From the second keyed copy of a row
// after it was written, a row of from without the key is copied with memcpy
// and the key at its ends is not read.
void blitKeyed(Image8& to, int32_t dstX, int32_t dstY, const Image8& from, const Rect& src,
               int key);

// Fills rect of to (cut to the image) with index.
void fillRect(Image8& to, const Rect& rect, uint8_t index);

// Sets to index each pixel of to under a non-zero byte of mask (width by
// height bytes, rows top first) laid with its top-left at (dstX, dstY): the
// ink of text. Parts outside to are cut.
void fillMasked(Image8& to, int64_t dstX, int64_t dstY, const uint8_t* mask, int32_t width,
                int32_t height, uint8_t index);
