// The drawing kernels of the display: rectangle copies that skip the colour
// key, colour fills, and fills through a mask (text), on 8-bit images in
// memory. All clip to the destination, and the copy to its source too, so no
// rectangle can reach outside a picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Rect {
    int32_t left, top, right, bottom;  // right and bottom exclusive
    bool contains(int32_t x, int32_t y) const {
        return x >= left && x < right && y >= top && y < bottom;
    }
};

// An image of 8-bit palette indices, rows top to bottom, pitch = width.
struct Image8 {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;

    Image8() = default;
    Image8(int32_t w, int32_t h, uint8_t fill = 0)
        : width(w), height(h), pixels(size_t(w) * h, fill) {}
    uint8_t* row(int32_t y) { return pixels.data() + size_t(y) * width; }
    const uint8_t* row(int32_t y) const { return pixels.data() + size_t(y) * width; }
};

// Copies source rectangle src of from onto to with its top-left at (dstX,
// dstY); pixels equal to key are left out (a negative key copies every pixel).
// Parts outside either image are cut.
void blitKeyed(Image8& to, int32_t dstX, int32_t dstY, const Image8& from, const Rect& src,
               int key);

// Fills rect of to (cut to the image) with index.
void fillRect(Image8& to, const Rect& rect, uint8_t index);

// Sets to index each pixel of to under a non-zero byte of mask (width by
// height bytes, rows top first) laid with its top-left at (dstX, dstY): the
// ink of text. Parts outside to are cut.
void fillMasked(Image8& to, int64_t dstX, int64_t dstY, const uint8_t* mask, int32_t width,
                int32_t height, uint8_t index);
