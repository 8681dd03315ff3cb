/*
 * Turns full-colour pictures into positions in a limited list of colours, in two stages that share
 * nothing but that list. choosePalette gathers pictures into one libimagequant histogram and
 * quantizes it to a common palette; remapToPalette then pins the quantizer to a given palette and
 * dithers a single picture against it. Both ask the library for one extra entry for clear pixels
 * and keep it out of what they return. A false result comes with a message in error, while a
 * picture without opaque pixels counts as success.
 */
#include "tools/content/reduce.h"

#include <libimagequant.h>

#include <memory>

namespace {

// The deleters let unique_ptr release the library's C objects, so the early returns below need no
// cleanup of their own.
struct AttrDeleter {
    void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
};
struct ImageDeleter {
    void operator()(liq_image* image) const { liq_image_destroy(image); }
};
struct HistogramDeleter {
    void operator()(liq_histogram* histogram) const { liq_histogram_destroy(histogram); }
};
struct ResultDeleter {
    void operator()(liq_result* result) const { liq_result_destroy(result); }
};
using AttrPtr = std::unique_ptr<liq_attr, AttrDeleter>;
using ImagePtr = std::unique_ptr<liq_image, ImageDeleter>;
using HistogramPtr = std::unique_ptr<liq_histogram, HistogramDeleter>;
using ResultPtr = std::unique_ptr<liq_result, ResultDeleter>;

constexpr liq_color CLEAR{0, 0, 0, 0};

// Only an alpha of exactly 255 counts; a picture whose strongest pixel has 254 is treated as
// having nothing to show.
bool hasOpaquePixel(const RgbaImage& picture) {
    for (size_t i = 3; i < picture.pixels.size(); i += 4) {
        if (picture.pixels[i] == 255) {
            return true;
        }
    }
    return false;
}

// The library keeps a pointer to the pixels instead of copying them, so the picture must outlive
// the returned image and stay unchanged meanwhile. The result is null when the image cannot be
// made.
ImagePtr makeImage(const liq_attr* attr, const RgbaImage& picture) {
    return ImagePtr(
        liq_image_create_rgba(attr, picture.pixels.data(), picture.width, picture.height, 0));
}

std::string liqError(const char* what, liq_error code) {
    return std::string(what) + " failed (libimagequant error " + std::to_string(int(code)) + ")";
}

// The position of the colour nearest to c (squared distance; the lowest
// position on ties).
size_t nearestColour(const std::vector<Rgb>& palette, Rgb c) {
    size_t best = 0;
    // Larger than any real distance, which is at most 3 * 255 * 255 = 195075, so the first colour
    // always replaces it. An empty palette would give 0, which is no valid position, so callers
    // check for that first.
    int bestDistance = 1 << 30;
    for (size_t i = 0; i < palette.size(); ++i) {
        int dr = int(palette[i].red) - c.red;
        int dg = int(palette[i].green) - c.green;
        int db = int(palette[i].blue) - c.blue;
        int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

bool choosePalette(const std::vector<const RgbaImage*>& pictures, int maxColours,
                   const std::vector<Rgb>& fixed, std::vector<Rgb>& palette, std::string& error) {
    palette.clear();
    AttrPtr attr(liq_attr_create());
    HistogramPtr histogram(liq_histogram_create(attr.get()));
    if (!attr || !histogram) {
        error = "cannot start libimagequant";
        return false;
    }
    // One more colour than asked: the left-out pixels share one clear entry.
    liq_set_max_colors(attr.get(), maxColours + 1);
    // Speed 1 is the library's slowest setting and gives the best quality.
    liq_set_speed(attr.get(), 1);
    bool any = false;
    for (const RgbaImage* picture : pictures) {
        if (!hasOpaquePixel(*picture)) {
            continue;
        }
        any = true;
        ImagePtr image = makeImage(attr.get(), *picture);
        // A null image is turned into an error code so that both kinds of failure leave through
        // the same check.
        liq_error code = image ? liq_histogram_add_image(histogram.get(), attr.get(), image.get())
                               : LIQ_OUT_OF_MEMORY;
        if (code != LIQ_OK) {
            error = liqError("adding a picture to the histogram", code);
            return false;
        }
    }
    if (!any && fixed.empty()) {
        return true;
    }
    liq_histogram_add_fixed_color(histogram.get(), CLEAR, 0);
    for (Rgb c : fixed) {
        liq_histogram_add_fixed_color(histogram.get(), liq_color{c.red, c.green, c.blue, 255}, 0);
    }
    liq_result* raw = nullptr;
    liq_error code = liq_histogram_quantize(histogram.get(), attr.get(), &raw);
    // Takes ownership before the code is checked, so the result is released on either path.
    ResultPtr result(raw);
    if (code != LIQ_OK) {
        error = liqError("choosing the palette", code);
        return false;
    }
    const liq_palette* chosen = liq_get_palette(result.get());
    for (unsigned i = 0; i < chosen->count; ++i) {
        const liq_color& c = chosen->entries[i];
        // Drops the clear entry, leaving only colours meant for opaque pixels.
        if (c.a >= 128) {
            palette.push_back({c.r, c.g, c.b});
        }
    }
    // Fixed colours come back exactly; make sure of it (rounding in the
    // quantizer's colour space must not move them).
    for (Rgb c : fixed) {
        if (!palette.empty()) {
            // Overwrites the closest entry instead of adding one, so the palette cannot grow
            // beyond the limit here.
            palette[nearestColour(palette, c)] = c;
        }
    }
    // The library was allowed one entry more than maxColours. If it spent that one on an opaque
    // colour too, a limit of 10 would give 11 colours, which is refused.
    if (palette.size() > size_t(maxColours)) {
        error = "the quantizer gave " + std::to_string(palette.size()) + " colours, not at most " +
                std::to_string(maxColours);
        return false;
    }
    return true;
}

bool remapToPalette(const RgbaImage& picture, const std::vector<Rgb>& palette, float dithering,
                    std::vector<uint16_t>& positions, std::string& error) {
    size_t count = size_t(picture.width) * size_t(picture.height);
    // Every position starts at 0, and that is the complete answer when the palette is empty or no
    // pixel is opaque.
    positions.assign(count, 0);
    if (palette.empty() || !hasOpaquePixel(picture)) {
        return true;
    }
    AttrPtr attr(liq_attr_create());
    if (!attr) {
        error = "cannot start libimagequant";
        return false;
    }
    // Every palette colour is a fixed colour and there is no room for any
    // other, so the quantizer's result is exactly this palette (plus the
    // clear entry of the left-out pixels), and remapping dithers against it.
    liq_set_max_colors(attr.get(), int(palette.size()) + 1);
    ImagePtr image = makeImage(attr.get(), picture);
    if (!image) {
        error = "cannot make a libimagequant image";
        return false;
    }
    liq_image_add_fixed_color(image.get(), CLEAR);
    for (Rgb c : palette) {
        liq_image_add_fixed_color(image.get(), liq_color{c.red, c.green, c.blue, 255});
    }
    liq_result* raw = nullptr;
    liq_error code = liq_image_quantize(image.get(), attr.get(), &raw);
    ResultPtr result(raw);
    if (code != LIQ_OK) {
        error = liqError("remapping", code);
        return false;
    }
    // Has to come before the remapped image is written, because the dithering happens during that
    // call.
    liq_set_dithering_level(result.get(), dithering);
    std::vector<uint8_t> remapped(count);
    code = liq_write_remapped_image(result.get(), image.get(), remapped.data(), remapped.size());
    if (code != LIQ_OK) {
        error = liqError("remapping", code);
        return false;
    }
    const liq_palette* used = liq_get_palette(result.get());
    // The library may put its entries in another order than the caller's palette, so this table
    // translates its indices back. The clear entry keeps -1.
    std::vector<int> toPosition(used->count, -1);
    for (unsigned i = 0; i < used->count; ++i) {
        const liq_color& c = used->entries[i];
        if (c.a >= 128) {
            // Matching by nearest colour instead of equality tolerates small rounding in the
            // colours the library returns.
            toPosition[i] = int(nearestColour(palette, {c.r, c.g, c.b}));
        }
    }
    for (size_t i = 0; i < count; ++i) {
        int position = remapped[i] < toPosition.size() ? toPosition[remapped[i]] : -1;
        // Transparent pixels that landed on the clear entry pass through here as well and get the
        // position nearest to their stored colour.
        if (position < 0) {
            // An opaque pixel the quantizer put on the clear entry: take the
            // nearest colour without dithering.
            const uint8_t* p = &picture.pixels[i * 4];
            position = int(nearestColour(palette, {p[0], p[1], p[2]}));
        }
        positions[i] = uint16_t(position);
    }
    return true;
}
