#include "display/blit.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// One row of the keyed copy: dst[x] = src[x] unless src[x] == key.
void copyRowKeyed(uint8_t* dst, const uint8_t* src, int32_t count, uint8_t key) {
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128i keys = _mm_set1_epi8(char(key));
    for (; x + 16 <= count; x += 16) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
        __m128i skip = _mm_cmpeq_epi8(s, keys);
        __m128i out = _mm_or_si128(_mm_and_si128(skip, d), _mm_andnot_si128(skip, s));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), out);
    }
#endif
    for (; x < count; ++x) {
        if (src[x] != key) {
            dst[x] = src[x];
        }
    }
}

}  // namespace

void blitKeyed(Image8& to, int32_t dstX, int32_t dstY, const Image8& from, const Rect& src,
               int key) {
    // Cut the source rectangle to its picture, moving the destination along.
    int64_t left = src.left, top = src.top, right = src.right, bottom = src.bottom;
    int64_t x = dstX, y = dstY;
    if (left < 0) {
        x -= left;
        left = 0;
    }
    if (top < 0) {
        y -= top;
        top = 0;
    }
    right = std::min<int64_t>(right, from.width);
    bottom = std::min<int64_t>(bottom, from.height);
    // Then cut the destination to its picture.
    if (x < 0) {
        left -= x;
        x = 0;
    }
    if (y < 0) {
        top -= y;
        y = 0;
    }
    right = std::min<int64_t>(right, left + (to.width - x));
    bottom = std::min<int64_t>(bottom, top + (to.height - y));
    if (right <= left || bottom <= top) {
        return;
    }
    const int32_t count = int32_t(right - left);
    for (int64_t row = top; row < bottom; ++row) {
        uint8_t* out = to.row(int32_t(y + row - top)) + x;
        const uint8_t* in = from.row(int32_t(row)) + left;
        if (key < 0) {
            std::memcpy(out, in, size_t(count));
        } else {
            copyRowKeyed(out, in, count, uint8_t(key));
        }
    }
}

void fillRect(Image8& to, const Rect& rect, uint8_t index) {
    const int32_t left = std::max(rect.left, 0);
    const int32_t top = std::max(rect.top, 0);
    const int32_t right = std::min(rect.right, to.width);
    const int32_t bottom = std::min(rect.bottom, to.height);
    if (right <= left || bottom <= top) {
        return;
    }
    for (int32_t y = top; y < bottom; ++y) {
        std::memset(to.row(y) + left, index, size_t(right - left));
    }
}
