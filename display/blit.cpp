#include "display/blit.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>  // the browser build: emscripten's SSE2 on wasm SIMD
#endif

#include "platform/cpu.h"

namespace {

#if defined(__x86_64__)
// The same row copy 32 bytes at a time, on processors that have AVX2.
__attribute__((target("avx2"), always_inline)) inline void copy32Keyed(uint8_t* dst,
                                                                       const uint8_t* src,
                                                                       const __m256i& keys) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst),
                        _mm256_blendv_epi8(s, d, _mm256_cmpeq_epi8(s, keys)));
}

__attribute__((target("avx2"), always_inline)) inline void store32Keyed(uint8_t* dst,
                                                                        const __m256i& s,
                                                                        const __m256i& keyed) {
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_blendv_epi8(s, d, keyed));
}

// 128 bytes at a time: a stretch without the key (most of a picture) is
// stored as it is, without reading the destination; a stretch of nothing
// but the key (around a character) is skipped; only a stretch that holds
// both is blended with what lies under it.
__attribute__((target("avx2"))) void copyRowKeyedAvx2(uint8_t* dst, const uint8_t* src,
                                                      int32_t count, uint8_t key) {
    const __m256i keys = _mm256_set1_epi8(char(key));
    const __m256i ones = _mm256_set1_epi8(-1);
    int32_t x = 0;
    for (; x + 128 <= count; x += 128) {
        const auto* in = reinterpret_cast<const __m256i*>(src + x);
        const __m256i s0 = _mm256_loadu_si256(in);
        const __m256i s1 = _mm256_loadu_si256(in + 1);
        const __m256i s2 = _mm256_loadu_si256(in + 2);
        const __m256i s3 = _mm256_loadu_si256(in + 3);
        const __m256i k0 = _mm256_cmpeq_epi8(s0, keys);
        const __m256i k1 = _mm256_cmpeq_epi8(s1, keys);
        const __m256i k2 = _mm256_cmpeq_epi8(s2, keys);
        const __m256i k3 = _mm256_cmpeq_epi8(s3, keys);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(k0, k1), _mm256_or_si256(k2, k3));
        auto* out = reinterpret_cast<__m256i*>(dst + x);
        if (_mm256_testz_si256(any, any)) {
            _mm256_storeu_si256(out, s0);
            _mm256_storeu_si256(out + 1, s1);
            _mm256_storeu_si256(out + 2, s2);
            _mm256_storeu_si256(out + 3, s3);
            continue;
        }
        const __m256i all = _mm256_and_si256(_mm256_and_si256(k0, k1), _mm256_and_si256(k2, k3));
        if (_mm256_testc_si256(all, ones)) {
            continue;  // all key: the destination shows through unchanged
        }
        store32Keyed(dst + x, s0, k0);
        store32Keyed(dst + x + 32, s1, k1);
        store32Keyed(dst + x + 64, s2, k2);
        store32Keyed(dst + x + 96, s3, k3);
    }
    for (; x + 32 <= count; x += 32) {
        copy32Keyed(dst + x, src + x, keys);
    }
    if (x < count && count >= 32) {
        // The last stretch overlaps the one before (a pixel copied twice
        // with the key comes out the same). It reads the destination only
        // when it must blend: reading bytes just stored would stall.
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + count - 32));
        const __m256i keyed = _mm256_cmpeq_epi8(s, keys);
        const uint32_t mask = uint32_t(_mm256_movemask_epi8(keyed));
        if (mask == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + count - 32), s);
        } else if (mask != 0xFFFFFFFFu) {
            store32Keyed(dst + count - 32, s, keyed);
        }
        return;
    }
    for (; x < count; ++x) {
        if (src[x] != key) {
            dst[x] = src[x];
        }
    }
}
const bool HAS_AVX2 = cpuHasAvx2();
#endif

// One row of the keyed copy: dst[x] = src[x] unless src[x] == key.
void copyRowKeyed(uint8_t* dst, const uint8_t* src, int32_t count, uint8_t key) {
#if defined(__x86_64__)
    if (HAS_AVX2) {
        copyRowKeyedAvx2(dst, src, count, key);
        return;
    }
#endif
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
