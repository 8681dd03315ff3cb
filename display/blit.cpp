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
__attribute__((target("avx2"), always_inline)) inline __m256i load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"), always_inline)) inline void store(uint8_t* p, const __m256i& v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Stores at dst the source s where it is not the key, else the destination
// d read before; nothing when s is all key.
__attribute__((target("avx2"), always_inline)) inline void storeKeyed(uint8_t* dst,
                                                                      const __m256i& s,
                                                                      const __m256i& d,
                                                                      const __m256i& keys) {
    const __m256i k = _mm256_cmpeq_epi8(s, keys);
    if (uint32_t(_mm256_movemask_epi8(k)) != 0xFFFFFFFFu) {
        store(dst, _mm256_blendv_epi8(s, d, k));
    }
}

// One row of at least 32 pixels on processors that have AVX2. The body
// stores 32-byte aligned vectors of the destination (a store that splits a
// cache line costs twice). The unaligned first and last 32 bytes, which
// overlap the body, are read before the body is stored and stored after it:
// no load waits on a store of the same bytes (a stall), and the bytes they
// share with the body come out the same either way. The body goes 128 bytes
// at a time: a stretch without the key (most of a picture) is stored as it
// is, without reading the destination; in a stretch with the key, each 32
// bytes of key only (around a character) is skipped and only one that holds
// both is blended with what lies under it.
__attribute__((target("avx2"), always_inline)) inline void copyRowKeyedAvx2(uint8_t* dst,
                                                                            const uint8_t* src,
                                                                            int32_t count,
                                                                            const __m256i& keys) {
    const __m256i headSource = load(src);
    const __m256i headDest = load(dst);
    const __m256i tailSource = load(src + count - 32);
    const __m256i tailDest = load(dst + count - 32);
    int32_t x = 32 - int32_t(reinterpret_cast<uintptr_t>(dst) & 31);
    for (; x + 128 <= count; x += 128) {
        const uint8_t* in = src + x;
        uint8_t* out = dst + x;
        const __m256i s0 = load(in);
        const __m256i s1 = load(in + 32);
        const __m256i s2 = load(in + 64);
        const __m256i s3 = load(in + 96);
        const __m256i any = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(s0, keys), _mm256_cmpeq_epi8(s1, keys)),
            _mm256_or_si256(_mm256_cmpeq_epi8(s2, keys), _mm256_cmpeq_epi8(s3, keys)));
        if (_mm256_testz_si256(any, any)) {
            store(out, s0);
            store(out + 32, s1);
            store(out + 64, s2);
            store(out + 96, s3);
        } else {
            storeKeyed(out, s0, load(out), keys);
            storeKeyed(out + 32, s1, load(out + 32), keys);
            storeKeyed(out + 64, s2, load(out + 64), keys);
            storeKeyed(out + 96, s3, load(out + 96), keys);
        }
    }
    for (; x + 32 <= count; x += 32) {
        storeKeyed(dst + x, load(src + x), load(dst + x), keys);
    }
    storeKeyed(dst, headSource, headDest, keys);
    if (x < count) {
        storeKeyed(dst + count - 32, tailSource, tailDest, keys);
    }
}

// Fills rows rows of count (at least 32) pixels with index: the unaligned
// first and last 32 bytes, and 32-byte aligned vectors between them (a store
// that splits a cache line costs twice).
__attribute__((target("avx2"))) void fillRectAvx2(uint8_t* dst, size_t pitch, int32_t count,
                                                  int64_t rows, uint8_t index) {
    const __m256i fill = _mm256_set1_epi8(char(index));
    for (int64_t row = 0; row < rows; ++row) {
        store(dst, fill);
        for (int32_t x = 32 - int32_t(reinterpret_cast<uintptr_t>(dst) & 31); x + 32 <= count;
             x += 32) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(dst + x), fill);
        }
        store(dst + count - 32, fill);
        dst += pitch;
    }
}

// Stores at dst index where the mask m is not zero, else the destination d
// read before; nothing when m is all zero.
__attribute__((target("avx2"), always_inline)) inline void storeMasked(uint8_t* dst,
                                                                       const __m256i& m,
                                                                       const __m256i& d,
                                                                       const __m256i& fill) {
    const __m256i none = _mm256_cmpeq_epi8(m, _mm256_setzero_si256());
    if (uint32_t(_mm256_movemask_epi8(none)) != 0xFFFFFFFFu) {
        store(dst, _mm256_blendv_epi8(fill, d, none));
    }
}

// The masked fill of rows rows of count (at least 32) pixels with AVX2. The
// last 32 bytes of a row, which overlap the vector before, are read before
// the row is stored (no load waits on a store of the same bytes); the bytes
// they share come out the same either way.
__attribute__((target("avx2"))) void fillMaskedAvx2(uint8_t* dst, size_t dstPitch,
                                                    const uint8_t* mask, size_t maskPitch,
                                                    int32_t count, int64_t rows, uint8_t index) {
    const __m256i fill = _mm256_set1_epi8(char(index));
    for (int64_t row = 0; row < rows; ++row) {
        const __m256i tailMask = load(mask + count - 32);
        const __m256i tailDest = load(dst + count - 32);
        int32_t x = 0;
        for (; x + 32 <= count; x += 32) {
            storeMasked(dst + x, load(mask + x), load(dst + x), fill);
        }
        if (x < count) {
            storeMasked(dst + count - 32, tailMask, tailDest, fill);
        }
        dst += dstPitch;
        mask += maskPitch;
    }
}

// Whether any byte of a comparison's result is set.
__attribute__((target("avx2"), always_inline)) inline bool anyKey(const __m256i& hits) {
    return !_mm256_testz_si256(hits, hits);
}

// Whether any of count (at least 32) pixels is the key, with AVX2: 128
// bytes at a time, and the last 32 bytes overlapping the ones before.
__attribute__((target("avx2"))) bool holdsKeyAvx2(const uint8_t* pixels, int32_t count,
                                                  uint8_t key) {
    const __m256i keys = _mm256_set1_epi8(char(key));
    int32_t x = 0;
    for (; x + 128 <= count; x += 128) {
        const uint8_t* p = pixels + x;
        if (anyKey(_mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(load(p), keys),
                                                   _mm256_cmpeq_epi8(load(p + 32), keys)),
                                   _mm256_or_si256(_mm256_cmpeq_epi8(load(p + 64), keys),
                                                   _mm256_cmpeq_epi8(load(p + 96), keys))))) {
            return true;
        }
    }
    for (; x + 32 <= count; x += 32) {
        if (anyKey(_mm256_cmpeq_epi8(load(pixels + x), keys))) {
            return true;
        }
    }
    return x < count && anyKey(_mm256_cmpeq_epi8(load(pixels + count - 32), keys));
}

const bool HAS_AVX2 = cpuHasAvx2();
#endif

#if defined(__SSE2__)
inline __m128i load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Stores value in the 16 bytes at dst, except where keep is all ones.
inline void storeUnlessKept(uint8_t* dst, const __m128i& keep, const __m128i& value) {
    const __m128i out =
        _mm_or_si128(_mm_and_si128(keep, load16(dst)), _mm_andnot_si128(keep, value));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), out);
}
#endif

// One row of the keyed copy, dst[x] = src[x] unless src[x] == key: the
// plain path, and rows narrower than one AVX2 vector.
void copyRowKeyed(uint8_t* dst, const uint8_t* src, int32_t count, uint8_t key) {
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128i keys = _mm_set1_epi8(char(key));
    for (; x + 16 <= count; x += 16) {
        const __m128i s = load16(src + x);
        storeUnlessKept(dst + x, _mm_cmpeq_epi8(s, keys), s);
    }
#endif
    for (; x < count; ++x) {
        if (src[x] != key) {
            dst[x] = src[x];
        }
    }
}

#if defined(__x86_64__)
// One row of the keyed copy on processors that have AVX2; rows narrower than
// a vector take the plain path.
__attribute__((target("avx2"))) void copyRowKeyedWide(uint8_t* dst, const uint8_t* src,
                                                      int32_t count, uint8_t key) {
    if (count < 32) {
        copyRowKeyed(dst, src, count, key);
    } else {
        copyRowKeyedAvx2(dst, src, count, _mm256_set1_epi8(char(key)));
    }
}

// The keyed copy of rows rows of count (at least 32) pixels with AVX2. The
// loop over the rows is here, so that a row costs no call and no setting up
// of the key.
__attribute__((target("avx2"))) void copyRectKeyedAvx2(uint8_t* dst, size_t dstPitch,
                                                       const uint8_t* src, size_t srcPitch,
                                                       int32_t count, int64_t rows, uint8_t key) {
    const __m256i keys = _mm256_set1_epi8(char(key));
    for (int64_t row = 0; row < rows; ++row, dst += dstPitch, src += srcPitch) {
        copyRowKeyedAvx2(dst, src, count, keys);
    }
}
#endif

// The keyed copy of rows rows of count pixels with the kernel, which
// chooses pixel by pixel.
void copyRectKeyed(uint8_t* dst, size_t dstPitch, const uint8_t* src, size_t srcPitch,
                   int32_t count, int64_t rows, uint8_t key) {
#if defined(__x86_64__)
    if (HAS_AVX2 && count >= 32) {
        copyRectKeyedAvx2(dst, dstPitch, src, srcPitch, count, rows, key);
        return;
    }
#endif
    for (int64_t row = 0; row < rows; ++row, dst += dstPitch, src += srcPitch) {
        copyRowKeyed(dst, src, count, key);
    }
}

// One row of the masked fill, dst[x] = index where mask[x] is not zero: the
// plain path, and rows narrower than one AVX2 vector.
void fillRowMasked(uint8_t* dst, const uint8_t* mask, int32_t count, uint8_t index) {
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128i fill = _mm_set1_epi8(char(index));
    for (; x + 16 <= count; x += 16) {
        storeUnlessKept(dst + x, _mm_cmpeq_epi8(load16(mask + x), _mm_setzero_si128()), fill);
    }
#endif
    for (; x < count; ++x) {
        if (mask[x] != 0) {
            dst[x] = index;
        }
    }
}

// Whether any of count pixels is the key.
bool holdsKey(const uint8_t* pixels, int32_t count, uint8_t key) {
#if defined(__x86_64__)
    if (HAS_AVX2 && count >= 32) {
        return holdsKeyAvx2(pixels, count, key);
    }
#endif
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128i keys = _mm_set1_epi8(char(key));
    for (; x + 16 <= count; x += 16) {
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(load16(pixels + x), keys)) != 0) {
            return true;
        }
    }
#endif
    for (; x < count; ++x) {
        if (pixels[x] == key) {
            return true;
        }
    }
    return false;
}

// Where the key lies along one row of count pixels.
KeyRow findKeyRow(const uint8_t* row, int32_t count, uint8_t key) {
    int32_t first = 0;
    int32_t last = count;
#if defined(__SSE2__)
    const __m128i keys = _mm_set1_epi8(char(key));
    const auto keyBits = [&](int32_t x) {
        return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(row + x), keys)));
    };
    while (first + 16 <= count && keyBits(first) == 0xFFFFu) {
        first += 16;
    }
#endif
    while (first < count && row[first] == key) {
        ++first;
    }
    if (first == count) {
        return {0, 0, KEY_ROW_SOLID};  // key only: nothing to copy
    }
#if defined(__SSE2__)
    while (last - 16 >= first && keyBits(last - 16) == 0xFFFFu) {
        last -= 16;
    }
#endif
    while (row[last - 1] == key) {  // stops at row[first], which is not the key
        --last;
    }
    return {first, last, holdsKey(row + first, last - first, key) ? KEY_ROW_MIXED : KEY_ROW_SOLID};
}

// The rows of image as keyed copies with key have found them, searching
// those of rows top to bottom (exclusive) that have been copied once since
// they were written. All are written when the key, the pixels or their size
// changed since.
KeyRows& knownKeyRows(const Image8& image, uint8_t key, int64_t top, int64_t bottom) {
    KeyRows& known = image.keyRows;
    if (known.key != key || known.pixels != image.pixels.data() ||
        known.rows.size() != size_t(image.height)) {
        known.key = key;
        known.pixels = image.pixels.data();
        known.rows.assign(size_t(image.height), KeyRow{});
        known.waiting = 0;
    }
    for (int64_t y = top; known.waiting > 0 && y < bottom; ++y) {
        KeyRow& row = known.rows[size_t(y)];
        if (row.state == KEY_ROW_UNSEARCHED) {
            row = findKeyRow(image.row(int32_t(y)), image.width, key);
            --known.waiting;
        }
    }
    return known;
}

// Columns left to right of count rows from in (pitch inPitch), whose keys
// lie as rows says, copied with key to out (pitch outPitch): a searched row
// only where its pixels that are not the key lie, and with memcpy where no
// key lies between them; written rows whole with the keyed kernel, after
// which they wait for their search.
void copyKnownRows(uint8_t* out, size_t outPitch, const uint8_t* in, size_t inPitch, KeyRows& known,
                   int64_t top, int64_t count, int64_t left, int64_t right, uint8_t key) {
    KeyRow* rows = known.rows.data() + top;
#if defined(__x86_64__)
    void (*const copyRow)(uint8_t*, const uint8_t*, int32_t, uint8_t) =
        HAS_AVX2 ? copyRowKeyedWide : copyRowKeyed;
#else
    void (*const copyRow)(uint8_t*, const uint8_t*, int32_t, uint8_t) = copyRowKeyed;
#endif
    for (int64_t y = 0; y < count;) {
        KeyRow& row = rows[y];
        if (row.state == KEY_ROW_WRITTEN) {
            int64_t written = 0;
            for (; y + written < count && rows[y + written].state == KEY_ROW_WRITTEN; ++written) {
                rows[y + written].state = KEY_ROW_UNSEARCHED;
            }
            known.waiting += size_t(written);
            copyRectKeyed(out, outPitch, in + left, inPitch, int32_t(right - left), written, key);
            y += written;
            out += size_t(written) * outPitch;
            in += size_t(written) * inPitch;
            continue;
        }
        int64_t start = row.first;
        int64_t end = row.last;
        if (start < left || end > right) {  // most copies take whole rows
            start = std::max(start, left);
            end = std::min(end, right);
        }
        if (start < end) {
            if (row.state == KEY_ROW_SOLID) {
                std::memcpy(out + (start - left), in + start, size_t(end - start));
            } else {
                copyRow(out + (start - left), in + start, int32_t(end - start), key);
            }
        }
        ++y;
        out += outPitch;
        in += inPitch;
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
    const size_t outPitch = size_t(to.width);
    uint8_t* out = to.pixels.data() + size_t(y) * outPitch + size_t(x);
    if (key < 0) {
        for (int64_t row = top; row < bottom; ++row, out += outPitch) {
            std::memcpy(out, from.row(int32_t(row)) + left, size_t(right - left));
        }
    } else {
        copyKnownRows(out, outPitch, from.row(int32_t(top)), size_t(from.width),
                      knownKeyRows(from, uint8_t(key), top, bottom), top, bottom - top, left, right,
                      uint8_t(key));
    }
    to.keyRows.forget(y, y + (bottom - top));
    to.noteWritten(x, y, x + (right - left), y + (bottom - top));
}

void fillRect(Image8& to, const Rect& rect, uint8_t index) {
    const int32_t left = std::max(rect.left, 0);
    const int32_t top = std::max(rect.top, 0);
    const int32_t right = std::min(rect.right, to.width);
    const int32_t bottom = std::min(rect.bottom, to.height);
    if (right <= left || bottom <= top) {
        return;
    }
    to.keyRows.forget(top, bottom);
    to.noteWritten(left, top, right, bottom);
    const int32_t count = right - left;
    uint8_t* const first = to.pixels.data() + size_t(top) * size_t(to.width);
    if (count == to.width) {
        // Whole rows lie end to end: one fill.
        std::memset(first, index, size_t(count) * size_t(bottom - top));
        return;
    }
#if defined(__x86_64__)
    if (HAS_AVX2 && count >= 32) {
        fillRectAvx2(first + left, size_t(to.width), count, bottom - top, index);
        return;
    }
#endif
    for (int32_t y = top; y < bottom; ++y) {
        std::memset(first + size_t(y - top) * size_t(to.width) + left, index, size_t(count));
    }
}

void fillMasked(Image8& to, int64_t dstX, int64_t dstY, const uint8_t* mask, int32_t width,
                int32_t height, uint8_t index) {
    // Cut the mask to the destination.
    int64_t left = 0, top = 0, right = width, bottom = height;
    if (dstX < 0) {
        left = -dstX;
    }
    if (dstY < 0) {
        top = -dstY;
    }
    right = std::min<int64_t>(right, to.width - dstX);
    bottom = std::min<int64_t>(bottom, to.height - dstY);
    if (right <= left || bottom <= top) {
        return;
    }
    to.keyRows.forget(dstY + top, dstY + bottom);
    to.noteWritten(dstX + left, dstY + top, dstX + right, dstY + bottom);
    const int32_t count = int32_t(right - left);
    uint8_t* out = to.pixels.data() + size_t(dstY + top) * size_t(to.width) + (dstX + left);
    const uint8_t* in = mask + size_t(top) * size_t(width) + size_t(left);
#if defined(__x86_64__)
    if (HAS_AVX2 && count >= 32) {
        fillMaskedAvx2(out, size_t(to.width), in, size_t(width), count, bottom - top, index);
        return;
    }
#endif
    for (int64_t row = top; row < bottom; ++row) {
        fillRowMasked(out, in, count, index);
        out += to.width;
        in += width;
    }
}
