// tovaly-preview: composes the built pictures the way the game's scenes
// put them together (sprite positions, colour key 9, palette states of the
// fades) and writes each screen as a PNG, so the art can be judged as the
// player will see it.
//
//   tovaly-preview DATA_DIR OUT_DIR
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "display/blit.h"
#include "display/surfaces.h"
#include "platform/bmp.h"
#include "platform/files.h"
#include "text/text.h"
#include "tools/content/render.h"

namespace {

// The screen the scenes compose on, white where nothing is drawn.
struct Screen {
    // Index 255 is just the starting fill. The colour it shows is decided later, by entry 255 of
    // the palette handed to save.
    Image8 image = Image8(SCREEN_WIDTH, SCREEN_HEIGHT, 255);
};

using Palette = ColourTable;

// A built picture: its pixels and its own colours.
struct Picture {
    Image8 image;
    Palette colours{};
};

// Pictures loaded so far, keyed by the name they were asked for. A std::map keeps its elements in
// place as others are added, so the pointers that picture() hands out stay valid until the program
// ends.
std::map<std::string, Picture> cache;

// Looks in the cache first and reads the file only on a miss, through the directory that main sets
// with setDataDirectory, which therefore has to be called before this. A failure is printed to
// stderr and gives null. It is not cached, so the next request tries and reports again. The
// callers treat null as nothing to draw, so a picture that fails to load does not change the exit
// status.
const Picture* picture(const std::string& name) {
    auto found = cache.find(name);
    if (found != cache.end()) {
        return &found->second;
    }
    std::string path = findDataFile(name);
    Bitmap8 bitmap;
    std::string error;
    if (path.empty() || !readBmp8File(path, bitmap, error)) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), path.empty() ? "not found" : error.c_str());
        return nullptr;
    }
    Picture loaded;
    loaded.image.width = bitmap.width;
    loaded.image.height = bitmap.height;
    loaded.image.pixels = std::move(bitmap.pixels);
    // The loop runs over the size of the target table, so bitmap.colours has to hold at least that
    // many entries. The flags of each entry become 0.
    for (size_t i = 0; i < loaded.colours.size(); ++i) {
        const BitmapColour& c = bitmap.colours[i];
        loaded.colours[i] = {c.red, c.green, c.blue, 0};
    }
    return &cache.emplace(name, std::move(loaded)).first->second;
}

// A copy of the source rectangle to (x, y) that skips the colour key, as
// the game's sprites draw.
void blit(Screen& screen, const std::string& name, int left, int top, int right, int bottom, int x,
          int y) {
    // A null source leaves the screen as it was, and the message has already been printed by
    // picture().
    const Picture* source = picture(name);
    if (source != nullptr) {
        blitKeyed(screen.image, x, y, source->image, Rect{left, top, right, bottom},
                  TRANSPARENT_INDEX);
    }
}

// The huge right and bottom stand for "to the edge", so this relies on blitKeyed cutting the
// rectangle down to the picture's real size. The colour key still applies, so key pixels let
// through what was drawn earlier.
void blitWhole(Screen& screen, const std::string& name, int x, int y) {
    blit(screen, name, 0, 0, 1 << 20, 1 << 20, x, y);
}

// Text drawn as the game draws it: no smoothing, one palette index.
void text(Screen& screen, const std::string& line, int x, int y, int height, uint8_t index) {
    // Cairo cannot draw palette indices, so the line is drawn on a separate coverage surface as
    // large as the screen, and that surface then serves as a mask for writing the index.
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_A8, SCREEN_WIDTH, SCREEN_HEIGHT);
    cairo_t* context = cairo_create(surface);
    cairo_font_options_t* options = cairo_font_options_create();
    // Without smoothing a pixel is either covered or not, so the mask gives no half-lit edges,
    // which a single palette index could not show.
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_set_font_options(context, options);
    cairo_select_font_face(context, "IPAPGothic", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(context, height * 0.9);
    // Cairo wants the baseline while y is the top of the line. A height of 20 gives a font size of
    // 18 and a baseline 17 pixels below y.
    cairo_move_to(context, x, y + height * 0.85);
    cairo_show_text(context, line.c_str());
    // Cairo may still hold pending drawing, so it has to be flushed before the bytes are read
    // directly.
    cairo_surface_flush(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    // Rows can be padded beyond the screen width, so they are found by the stride and not by
    // SCREEN_WIDTH.
    int stride = cairo_image_surface_get_stride(surface);
    for (int py = 0; py < SCREEN_HEIGHT; ++py) {
        for (int px = 0; px < SCREEN_WIDTH; ++px) {
            if (data[py * stride + px] >= 128) {
                screen.image.row(py)[px] = index;
            }
        }
    }
    cairo_font_options_destroy(options);
    cairo_destroy(context);
    cairo_surface_destroy(surface);
}

// Draws each line twice, first in index 240 two pixels right and down, then in 241 on top. The
// order matters, because the shadow would otherwise cover the letters. Lines are 20 pixels apart,
// so the second has its top at 355 + 20 = 375 and its shadow at 377.
void message(Screen& screen, const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
        int y = 355 + int(i) * 20;
        text(screen, lines[i], 62, y + 2, 21, 240);
        text(screen, lines[i], 60, y, 21, 241);
    }
}

// The colours a picture brings with it, or a wholly black table when the picture cannot be loaded.
Palette paletteOf(const std::string& name) {
    const Picture* source = picture(name);
    Palette palette{};
    if (source != nullptr) {
        palette = source->colours;
    }
    // Entry 255 is forced to black whatever the picture file holds, so pixels still at a new
    // Screen's index come out black under this palette.
    palette[255] = {0, 0, 0, 0};
    return palette;
}

// `steps` fade steps of `amount` on [first, last]: toward black when out,
// from black toward the saved colours when in.
void fadeRange(Palette& palette, const Palette& saved, int first, int last, int amount, int steps,
               bool out) {
    for (int i = first; i <= last; ++i) {
        auto move = [&](uint8_t now, uint8_t target) {
            // Works out the state after all the steps at once. Going out it starts from the
            // present colour and ignores the saved one; coming in it does the reverse, as if from
            // black. With amount 3 and 40 steps the distance is 120: going out 200 becomes 80 and
            // 90 stops at 0, coming in 200 has reached 120 and 90 is already at its target.
            int value = out ? std::max(0, int(now) - amount * steps)
                            : std::min(int(target), amount * steps);
            return uint8_t(value);
        };
        PaletteEntry& c = palette[size_t(i)];
        c = {move(c.red, saved[size_t(i)].red), move(c.green, saved[size_t(i)].green),
             move(c.blue, saved[size_t(i)].blue), c.flags};
    }
}

// Both ends of the range are included, and the flags are cleared along with the colour.
void blackRange(Palette& palette, int first, int last) {
    for (int i = first; i <= last; ++i) {
        palette[size_t(i)] = {0, 0, 0, 0};
    }
}

// Looks every index up in the palette and writes the result fully opaque. The screen itself holds
// no colours, so main can save one Screen several times with different palettes to show the stages
// of a fade. A failed write is printed and returned as false.
bool save(const Screen& screen, const Palette& palette, const std::string& path) {
    RgbaImage image;
    image.width = SCREEN_WIDTH;
    image.height = SCREEN_HEIGHT;
    image.pixels.resize(size_t(SCREEN_WIDTH) * SCREEN_HEIGHT * 4);
    for (size_t i = 0; i < screen.image.pixels.size(); ++i) {
        const PaletteEntry& c = palette[screen.image.pixels[i]];
        image.pixels[i * 4] = c.red;
        image.pixels[i * 4 + 1] = c.green;
        image.pixels[i * 4 + 2] = c.blue;
        image.pixels[i * 4 + 3] = 255;
    }
    std::string error;
    if (!writePng(path, image, error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

// Pieces are laid down in drawing order, background first. The last one is a strip 32 pixels high
// from system.BMP that starts at bannerTop and lands at (179, 240), so the arguments choose which
// banner the screen shows.
Screen titleScreen(int bannerTop, int bannerWidth) {
    Screen screen;
    blitWhole(screen, "game_w.BMP", 0, 0);
    blit(screen, "system.BMP", 134, 117, 227, 193, 0, 17);
    blit(screen, "system.BMP", 233, 108, 424, 154, 40, 20);
    blit(screen, "system.BMP", 229, 156, 504, 199, 50, 60);
    blit(screen, "system.BMP", 0, 202, 500, 260, 80, 190);
    blit(screen, "system.BMP", 0, 108, 120, 195, 30, 380);
    blit(screen, "system.BMP", 0, bannerTop, bannerWidth, bannerTop + 32, 179, 240);
    return screen;
}

// Builds the picture that the dialogue and menu screens share; callers draw their text and small
// pieces on the result. The character goes on after the stage and four pixels lower, and an empty
// name leaves it out.
Screen gameScreen(const std::string& stage, const std::string& character) {
    Screen screen;
    blitWhole(screen, "game_w2.BMP", 0, 0);
    blit(screen, "system.BMP", 0, 0, 542, 106, 48, 342);  // clearMessageArea
    // The box is drawn onto the window picture; sprites come on top.
    blit(screen, stage, 0, 0, 512, 272, 60, 41);
    if (!character.empty()) {
        blit(screen, character, 0, 0, 512, 272, 60, 45);
    }
    return screen;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tovaly-preview DATA_DIR OUT_DIR\n");
        return 2;
    }
    setDataDirectory(argv[1]);
    std::string out = argv[2];
    bool ok = true;
    const Palette system = paletteOf("system.BMP");

    // The title: pieces popping in over the lit frame, then the fade-in of
    // the scene art, then the cross-fade to the banner.
    Palette palette = system;
    // Entries 240 to 255 keep their colours, so only pixels with those indices are lit in the
    // first title screen.
    blackRange(palette, 0, 239);
    Screen title = titleScreen(352, 32);
    // The &= evaluates save even when ok is already false, so one failed screen does not stop the
    // others from being written.
    ok &= save(title, palette, out + "/title-1-pieces.png");
    // 91 steps of 3 make 273, more than 255, so every entry from 0 to 206 has reached its full
    // colour while 207 to 239 stay black.
    fadeRange(palette, system, 0, 206, 3, 91, false);
    ok &= save(title, palette, out + "/title-2-faded-in.png");
    Palette leaving = palette;
    // Works on a copy, since the later stage starts again from the faded-in palette. The three
    // ranges leave out entry 240, which keeps its colour throughout.
    fadeRange(leaving, system, 0, 206, 3, 40, true);
    fadeRange(leaving, system, 241, 255, 3, 40, true);
    fadeRange(leaving, system, 207, 239, 3, 40, false);
    ok &= save(titleScreen(288, 263), leaving, out + "/title-3-leaving.png");
    Palette left = palette;
    // 87 steps of 3 make 261, so the fade is complete: the outgoing ranges are black and 207 to
    // 239 show their full colours.
    fadeRange(left, system, 0, 206, 3, 87, true);
    fadeRange(left, system, 241, 255, 3, 87, true);
    fadeRange(left, system, 207, 239, 3, 87, false);
    ok &= save(titleScreen(256, 263), left, out + "/title-4-banner.png");
    Palette allLit = system;
    ok &= save(titleScreen(320, 263), allLit, out + "/title-5-all-lit.png");

    // The prologue: black picture, banner, the first message.
    Screen prologue;
    blitWhole(prologue, "black.BMP", 0, 0);
    blit(prologue, "system2.BMP", 0, 256, 263, 288, 179, 240);
    message(prologue, {"It was the first day of my last year at Tovaly High.",
                       "This year, I swore, I would be on time for once..."});
    blit(prologue, "system2.BMP", 576, 0, 608, 32, 550, 412);
    ok &= save(prologue, system, out + "/prologue-0.png");
    Screen afterPage;
    blitWhole(afterPage, "black.BMP", 0, 0);
    blit(afterPage, "system2.BMP", 0, 0, 542, 106, 48, 342);
    ok &= save(afterPage, system, out + "/prologue-0-cleared.png");

    for (const char* name : {"ochi.BMP", "happy.BMP", "ijyou.BMP"}) {
        Screen screen;
        blitWhole(screen, name, 0, 0);
        ok &= save(screen, system, out + "/full-" + name + ".png");
    }

    Screen game = gameScreen("stage1.BMP", "sensei.BMP");
    message(game, {"Career survey. What do you want to become?",
                   "Write it down and hand it in by Friday."});
    blit(game, "system.BMP", 544, 0, 576, 32, 550, 412);
    ok &= save(game, system, out + "/game-sensei.png");
    Palette routeFade = system;
    // 27 steps of 10 make 270, which blackens entries 0 to 239 completely. The message uses 240
    // and 241, so it stays readable on the dark screen.
    fadeRange(routeFade, system, 0, 239, 10, 27, true);
    ok &= save(game, routeFade, out + "/game-faded-out.png");

    Screen menu = gameScreen("stage1.BMP", "sensei.BMP");
    const char* answers[] = {"I'm not sure yet", "Take over the world", "Become a hero"};
    for (int i = 0; i < 3; ++i) {
        text(menu, answers[i], 130, 362 + 24 * i, 24, 241);
    }
    blit(menu, "system.BMP", 576, 32, 608, 64, 90, 383);
    ok &= save(menu, system, out + "/game-menu.png");

    const char* characters[][2] = {
        {"stage3.BMP", ""},          {"stage2.BMP", "hiyori.BMP"}, {"stage2.BMP", "hiyori2.BMP"},
        {"stage2.BMP", "heren.BMP"}, {"stage2.BMP", "heren2.BMP"}, {"stage2.BMP", "fuuya1.BMP"},
        {"stage2.BMP", "fuuya2.BMP"}};
    for (auto& [stage, character] : characters) {
        Screen screen = gameScreen(stage, character);
        // The file is named after the character, or after the stage when the character name is
        // empty. The .BMP ending stays inside the name, as in game-heren.BMP.png.
        std::string name = std::string(*character ? character : stage);
        ok &= save(screen, system, out + "/game-" + name + ".png");
    }

    // The staff roll: sakura, the strip filled with 220, the portrait.
    for (const char* portrait : {"hiyorin.BMP", "Heren3.BMP", "fuuya.BMP", ""}) {
        Screen roll;
        blitWhole(roll, "sakura.BMP", 0, 0);
        fillRect(roll.image, Rect{350, 0, SCREEN_WIDTH, SCREEN_HEIGHT}, 220);
        std::string paletteName = *portrait ? portrait : "sakura.BMP";
        if (*portrait) {
            blit(roll, portrait, 0, 0, 300, 300, 50, 80);
        }
        // One palette serves the whole screen, so the sakura background is also shown through the
        // portrait's colours.
        Palette rollPalette = paletteOf(paletteName);
        // Portraits bring their own palettes, so no fixed index can be counted on to be white and
        // the closest entry is looked up each time.
        uint8_t white = nearestColourIndex(rollPalette, textColour(255, 255, 255));
        text(roll, "         -Design-", 350, 200, 20, white);
        text(roll, "        Tovaly Team", 350, 220, 20, white);
        ok &= save(roll, rollPalette,
                   out + "/roll-" + (*portrait ? portrait : "no-portrait") + ".png");
    }
    return ok ? 0 : 1;
}
