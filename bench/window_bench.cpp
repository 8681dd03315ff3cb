// What a present costs the window back end: a changed frame converted,
// uploaded and shown on a 1920x1080 window, with the sharp scale (enlarged
// three times, then reduced smoothly to 1440x1080) beside the whole-number
// scale (twice, 1280x960). SDL's dummy video driver and its software
// renderer: no display is needed, and the renderer's work is all on the
// processor, where it is measured.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/screen.h"
#include "platform/sdl/window.h"
#include "support/fixture.h"

namespace {

void BM_WindowPresent(benchmark::State& state) {
    const bool sharp = state.range(0) == 1;
    TempDir home;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    setenv("XDG_STATE_HOME", home.file("state").c_str(), 1);
    home.write("tovaly/settings.ini", std::string("window_width = 1920\nwindow_height = 1080\n") +
                                          "scale = " + (sharp ? "sharp" : "integer") + "\n");
    const Backend* backend = startWindowBackend(WindowOptions{true});
    if (!backend->openWindow("tovaly") || !backend->openScreen()) {
        state.SkipWithError("no window on the dummy driver");
        return;
    }
    while (backend->pollEvent() != PlatformEvent::None) {
    }
    std::vector<uint8_t> pixels(size_t(SCREEN_WIDTH) * SCREEN_HEIGHT);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = uint8_t(i * 7 / 640);
    }
    ScreenPalette palette{};
    for (int i = 0; i < PALETTE_SIZE; ++i) {
        palette[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    }
    uint32_t count = 0;
    for (auto _ : state) {
        // A changed frame each time: the count in the first four pixels.
        ++count;
        std::memcpy(pixels.data(), &count, sizeof count);
        windowShowFrame(pixels.data(), palette.data());
    }
    backend->closeScreen();
    backend->shutdown();
}
BENCHMARK(BM_WindowPresent)->ArgName("sharp")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
