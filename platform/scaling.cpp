#include "platform/scaling.h"

#include <algorithm>

#include "platform/screen.h"

namespace {

FrameFit centred(int32_t outputWidth, int32_t outputHeight, int32_t width, int32_t height) {
    return {(outputWidth - width) / 2, (outputHeight - height) / 2, width, height, 0};
}

}  // namespace

FrameFit fitFrame(int32_t outputWidth, int32_t outputHeight, ScaleMode mode) {
    outputWidth = std::max(outputWidth, 1);
    outputHeight = std::max(outputHeight, 1);
    const int64_t w = outputWidth;
    const int64_t h = outputHeight;
    // The largest 4:3 rectangle: the full height where the output is wider
    // than 4:3, the full width otherwise (at least one pixel each way).
    int64_t width = w;
    int64_t height = h;
    if (w * SCREEN_HEIGHT >= h * SCREEN_WIDTH) {
        width = std::max<int64_t>(h * SCREEN_WIDTH / SCREEN_HEIGHT, 1);
    } else {
        height = std::max<int64_t>(w * SCREEN_HEIGHT / SCREEN_WIDTH, 1);
    }
    const int64_t whole = std::min(w / SCREEN_WIDTH, h / SCREEN_HEIGHT);
    if (mode == ScaleMode::Integer && whole >= 1) {
        return centred(outputWidth, outputHeight, int32_t(SCREEN_WIDTH * whole),
                       int32_t(SCREEN_HEIGHT * whole));
    }
    FrameFit fit = centred(outputWidth, outputHeight, int32_t(width), int32_t(height));
    if (mode == ScaleMode::Sharp && (width % SCREEN_WIDTH != 0 || height % SCREEN_HEIGHT != 0)) {
        // The next whole number up, so that the smooth step only reduces.
        fit.prescale = int32_t(std::max((width + SCREEN_WIDTH - 1) / SCREEN_WIDTH,
                                        (height + SCREEN_HEIGHT - 1) / SCREEN_HEIGHT));
    }
    return fit;
}
