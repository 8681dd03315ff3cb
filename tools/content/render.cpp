/*
 * Converts between plain RGBA pixels and cairo's premultiplied 32-bit surfaces, in both
 * directions. renderSvg loads a document, settles its size, draws it scaled onto a surface and
 * unpacks the result; writePng packs an image into a surface and lets cairo encode it. The two
 * share no state and can be used separately. Failures return false with a message in error,
 * whereas a size mismatch only fills warning and the rendering goes on.
 */
#include "tools/content/render.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};
// The handle is a GObject, so it is released by dropping a reference and not by a free function.
struct HandleDeleter {
    void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;
using HandlePtr = std::unique_ptr<RsvgHandle, HandleDeleter>;

// Copies the text out and frees the GError, so the caller must not use the pointer afterwards.
// Null is accepted and gives a general message.
std::string takeMessage(GError* gerror) {
    std::string message = gerror != nullptr ? gerror->message : "unknown librsvg error";
    if (gerror != nullptr) {
        g_error_free(gerror);
    }
    return message;
}

}  // namespace

bool renderSvg(const std::string& path, int32_t width, int32_t height, RgbaImage& out,
               std::string& warning, std::string& error) {
    // GLib requires the pointer to be null before a call that may set it.
    GError* gerror = nullptr;
    HandlePtr handle(rsvg_handle_new_from_file(path.c_str(), &gerror));
    if (!handle) {
        error = takeMessage(gerror);
        return false;
    }
    double ownWidth = width;
    double ownHeight = height;
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &ownWidth, &ownHeight)) {
        // The small tolerance keeps rounding in unit conversions from being reported as a
        // different size.
        if (std::fabs(ownWidth - width) > 0.01 || std::fabs(ownHeight - height) > 0.01) {
            warning = "the document is " + std::to_string(int(std::lround(ownWidth))) + "x" +
                      std::to_string(int(std::lround(ownHeight))) + ", scaled to cover " +
                      std::to_string(width) + "x" + std::to_string(height) + " and centred";
        }
    } else {
        // The failed query may have changed both values, so the requested size is put back and the
        // scale becomes 1.
        ownWidth = width;
        ownHeight = height;
    }
    // Both sizes are divisors below.
    if (ownWidth <= 0 || ownHeight <= 0) {
        error = "the document has no size";
        return false;
    }
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        error = "cannot make a cairo surface";
        return false;
    }
    ContextPtr context(cairo_create(surface.get()));
    // Keep the drawing's proportions: scale it to cover the picture, centred.
    double scale = std::max(width / ownWidth, height / ownHeight);
    // Comes before the scaling so that the offset is measured in picture pixels.
    cairo_translate(context.get(), (width - ownWidth * scale) / 2,
                    (height - ownHeight * scale) / 2);
    cairo_scale(context.get(), scale, scale);
    RsvgRectangle viewport{0, 0, ownWidth, ownHeight};
    if (!rsvg_handle_render_document(handle.get(), context.get(), &viewport, &gerror)) {
        error = takeMessage(gerror);
        return false;
    }
    cairo_surface_flush(surface.get());

    // The output is touched only from here on, after every step that can fail.
    out.width = width;
    out.height = height;
    out.pixels.assign(size_t(width) * size_t(height) * 4, 0);
    const uint8_t* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    for (int32_t y = 0; y < height; ++y) {
        // Cairo stores each pixel as one native 32-bit word, so the shifts below work for either
        // byte order.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int32_t x = 0; x < width; ++x) {
            uint32_t p = row[x];
            uint32_t a = p >> 24;
            uint8_t* o = &out.pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
            // Fully transparent pixels keep the zeros from assign, which also avoids dividing by
            // zero.
            if (a == 0) {
                continue;
            }
            // cairo keeps premultiplied colour; undo it, rounding to nearest.
            for (int c = 0; c < 3; ++c) {
                uint32_t v = (p >> (16 - 8 * c)) & 0xFF;
                // With alpha 128, a stored 64 becomes (16320 + 64) / 128 = 128.
                o[c] = uint8_t(std::min<uint32_t>(255, (v * 255 + a / 2) / a));
            }
            o[3] = uint8_t(a);
        }
    }
    return true;
}

bool writePng(const std::string& path, const RgbaImage& image, std::string& error) {
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        error = "cannot make a cairo surface";
        return false;
    }
    cairo_surface_flush(surface.get());
    uint8_t* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    for (int32_t y = 0; y < image.height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = image.at(x, y);
            uint32_t a = p[3];
            // The reverse step, also rounded: 128 at alpha 128 gives (16384 + 127) / 255 = 64.
            auto pre = [a](uint32_t v) { return (v * a + 127) / 255; };
            row[x] = a << 24 | pre(p[0]) << 16 | pre(p[1]) << 8 | pre(p[2]);
        }
    }
    // Tells cairo that the pixels were changed behind its back, which it must know before it reads
    // the surface again.
    cairo_surface_mark_dirty(surface.get());
    if (cairo_surface_write_to_png(surface.get(), path.c_str()) != CAIRO_STATUS_SUCCESS) {
        error = "cannot write the PNG file";
        return false;
    }
    return true;
}
