#include "display/changes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/sprites.h"
#include "display/surfaces.h"

namespace {

// How many compositions back a page may have been composed and still be
// brought up to date by what changed in between.
constexpr uint64_t HISTORY = 4;

// One picture copy of a frame: which sprite (-1: the window picture), which
// picture, with which key, from where to where. serial 0: nothing is drawn.
struct Layer {
    int32_t index = -1;
    ImageSurface* surface = nullptr;
    uint64_t serial = 0;
    const uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    int32_t key = -1;
    int32_t dstX = 0, dstY = 0;
    Rect src{0, 0, 0, 0};
    bool operator==(const Layer&) const = default;
};

// The copies of a frame: the window picture at viewRect, then the shown
// sprites in index order.
struct Layers {
    Layer base;
    int count = 0;
    Layer sprites[SPRITE_COUNT];
};

// What a page holds: the frame of composition stamp (0: not known), and
// whether the window picture covered the whole screen without its key then,
// so that every pixel followed from the pictures alone.
struct PageRecord {
    const Image8* page = nullptr;
    uint64_t stamp = 0;
    bool opaque = false;
};

// Which rows of the window picture hold its key, kept up to date from the
// rows written.
struct BaseKeys {
    uint64_t serial = 0;
    const uint8_t* pixels = nullptr;
    int32_t key = -1;
    std::vector<uint8_t> keyed;  // one per screen row
    int keyedRows = 0;
};

bool wholeFrames = false;
uint64_t composed = 0;           // compositions so far
ScreenChanges history[HISTORY];  // [k % HISTORY]: where composition k differs from k - 1
Layers layerStore[3];
Layers* lastLayers = &layerStore[0];  // those of the last composition
bool lastLayersKnown = false;
Layers* current = &layerStore[1];  // those of the composition under way
Layers* checked = &layerStore[2];  // the sprites again, when they are drawn
PageRecord records[2];
PageRecord shown;            // the page last presented, as it was then
Image8* planPage = nullptr;  // the page whose background was drawn, sprites not yet
ScreenChanges planRegion;    // and where
bool planOpaque = false;
BaseKeys baseKeys;

Layer layerOf(const SurfaceRef& surface, int32_t dstX, int32_t dstY, const Rect& src) {
    Layer layer;
    if (!surface || !displayExists()) {
        return layer;
    }
    layer.surface = surface.get();
    layer.serial = surface->serial;
    layer.pixels = surface->image.pixels.data();
    layer.width = surface->image.width;
    layer.height = surface->image.height;
    layer.key = surface->hasColourKey ? TRANSPARENT_INDEX : -1;
    layer.dstX = dstX;
    layer.dstY = dstY;
    layer.src = src;
    return layer;
}

void buildSpriteLayers(Layers& layers) {
    layers.count = 0;
    for (int i = 0; i < SPRITE_COUNT; ++i) {
        const Sprite& sprite = spriteTable[i];
        if (sprite.visible != 1 || !sprite.surface) {
            continue;
        }
        Layer& layer = layers.sprites[layers.count] =
            layerOf(sprite.surface, sprite.dstX, sprite.dstY,
                    {sprite.srcLeft, sprite.srcTop, sprite.srcRight, sprite.srcBottom});
        layer.index = i;
        layers.count += layer.serial != 0;
    }
}

bool sameSprites(const Layers& a, const Layers& b) {
    return a.count == b.count && std::equal(a.sprites, a.sprites + a.count, b.sprites);
}

// The screen offset of a layer's source pixels.
int64_t offsetX(const Layer& layer) {
    return int64_t(layer.dstX) - layer.src.left;
}
int64_t offsetY(const Layer& layer) {
    return int64_t(layer.dstY) - layer.src.top;
}

// Everything a layer can draw: its destination (the copy cut to its
// picture lies inside it).
void addArea(ScreenChanges& changes, const Layer& layer) {
    if (layer.serial != 0) {
        changes.add(layer.dstX, layer.dstY, offsetX(layer) + layer.src.right,
                    offsetY(layer) + layer.src.bottom);
    }
}

// The part of a picture's rectangle that a layer shows, on the screen.
void addShown(ScreenChanges& changes, const Layer& layer, const Rect& written) {
    const int64_t left = std::max(written.left, layer.src.left);
    const int64_t top = std::max(written.top, layer.src.top);
    const int64_t right = std::min(written.right, layer.src.right);
    const int64_t bottom = std::min(written.bottom, layer.src.bottom);
    if (left < right && top < bottom) {
        changes.add(left + offsetX(layer), top + offsetY(layer), right + offsetX(layer),
                    bottom + offsetY(layer));
    }
}

// Where the pictures of two compositions differ.
void addDifferences(ScreenChanges& changes, const Layers& before, const Layers& now) {
    if (!(before.base == now.base)) {
        changes.setWhole();
        return;
    }
    // Both lists go by sprite index: a sprite in one only was shown or
    // hidden; one in both with another copy moved or changed picture.
    int i = 0;
    int j = 0;
    while (i < before.count || j < now.count) {
        if (j == now.count ||
            (i < before.count && before.sprites[i].index < now.sprites[j].index)) {
            addArea(changes, before.sprites[i++]);
        } else if (i == before.count || now.sprites[j].index < before.sprites[i].index) {
            addArea(changes, now.sprites[j++]);
        } else {
            if (!(before.sprites[i] == now.sprites[j])) {
                addArea(changes, before.sprites[i]);
                addArea(changes, now.sprites[j]);
            }
            ++i;
            ++j;
        }
    }
}

// Adds what was written into the pictures shown since they were last taken,
// where each layer shows it, and empties their written rectangles.
void takeWritten(ScreenChanges& changes, const Layers& layers) {
    auto add = [&](const Layer& layer) {
        if (layer.serial != 0 && !layer.surface->image.written.empty()) {
            addShown(changes, layer, layer.surface->image.written);
        }
    };
    add(layers.base);
    for (int i = 0; i < layers.count; ++i) {
        add(layers.sprites[i]);
    }
    auto empty = [](const Layer& layer) {
        if (layer.serial != 0) {
            layer.surface->image.written = {0, 0, 0, 0};
        }
    };
    empty(layers.base);
    for (int i = 0; i < layers.count; ++i) {
        empty(layers.sprites[i]);
    }
}

// Whether the window picture covers every pixel of the screen without its
// key, so that no pixel of a page keeps what an older frame left there.
// Searches the rows written since the last time (all of a new picture).
bool baseIsOpaque(const Layer& base) {
    if (base.serial == 0 || base.dstX != 0 || base.dstY != 0 ||
        !(base.src == Rect{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT}) || base.width < SCREEN_WIDTH ||
        base.height < SCREEN_HEIGHT) {
        return false;
    }
    if (base.key < 0) {
        return true;
    }
    int32_t top = 0;
    int32_t bottom = SCREEN_HEIGHT;
    if (baseKeys.serial == base.serial && baseKeys.pixels == base.pixels &&
        baseKeys.key == base.key) {
        const Rect& written = base.surface->image.written;
        top = std::clamp(written.top, 0, SCREEN_HEIGHT);
        bottom = std::clamp(written.bottom, top, SCREEN_HEIGHT);
    } else {
        baseKeys.serial = base.serial;
        baseKeys.pixels = base.pixels;
        baseKeys.key = base.key;
        baseKeys.keyed.assign(size_t(SCREEN_HEIGHT), 0);
        baseKeys.keyedRows = 0;
    }
    for (int32_t y = top; y < bottom; ++y) {
        const uint8_t* row = base.pixels + size_t(y) * size_t(base.width);
        const uint8_t keyed = std::memchr(row, base.key, size_t(SCREEN_WIDTH)) != nullptr;
        baseKeys.keyedRows += int(keyed) - int(baseKeys.keyed[size_t(y)]);
        baseKeys.keyed[size_t(y)] = keyed;
    }
    return baseKeys.keyedRows == 0;
}

PageRecord& recordOf(const Image8& page) {
    for (PageRecord& record : records) {
        if (record.page == &page) {
            return record;
        }
    }
    for (PageRecord& record : records) {
        if (record.page == nullptr) {
            record.page = &page;
            return record;
        }
    }
    // A third page: what the other two hold is no longer followed.
    records[0] = {&page, 0, false};
    records[1] = {};
    return records[0];
}

// Where the frames of compositions a and b differ; whole when either is not
// known or lies too far back.
ScreenChanges changesBetween(uint64_t a, uint64_t b) {
    const uint64_t low = std::min(a, b);
    const uint64_t high = std::max(a, b);
    if (low == 0 || composed - low >= HISTORY) {
        return ScreenChanges::all();
    }
    ScreenChanges changes;
    for (uint64_t k = low + 1; k <= high; ++k) {
        changes.add(history[k % HISTORY]);
    }
    return changes;
}

// Draws a layer onto page inside the region: the whole copy, or the copy
// cut to each rectangle, which puts the very same pixels there.
void drawLayer(Image8& page, const Layer& layer, const ScreenChanges& region) {
    if (layer.serial == 0) {
        return;
    }
    const Image8& image = layer.surface->image;
    if (region.whole()) {
        blitKeyed(page, layer.dstX, layer.dstY, image, layer.src, layer.key);
        return;
    }
    const int64_t dx = offsetX(layer);
    const int64_t dy = offsetY(layer);
    for (int i = 0; i < region.count(); ++i) {
        const Rect r = region.rect(i);
        const int64_t left = std::max<int64_t>(layer.src.left, r.left - dx);
        const int64_t top = std::max<int64_t>(layer.src.top, r.top - dy);
        const int64_t right = std::min<int64_t>(layer.src.right, r.right - dx);
        const int64_t bottom = std::min<int64_t>(layer.src.bottom, r.bottom - dy);
        if (left < right && top < bottom) {
            blitKeyed(page, int32_t(left + dx), int32_t(top + dy), image,
                      {int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)}, layer.key);
        }
    }
}

}  // namespace

void composeBackground(Image8& page) {
    planPage = nullptr;
    current->base =
        layerOf(WindowSurface, viewRect.left, viewRect.top, {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT});
    buildSpriteLayers(*current);
    const uint64_t stamp = ++composed;
    ScreenChanges& changes = history[stamp % HISTORY];
    changes.clear();
    planOpaque = baseIsOpaque(current->base);
    if (wholeFrames || !lastLayersKnown) {
        changes.setWhole();
    } else {
        addDifferences(changes, *lastLayers, *current);
    }
    takeWritten(changes, *current);
    std::swap(lastLayers, current);
    lastLayersKnown = true;

    PageRecord& record = recordOf(page);
    planRegion = wholeFrames ? ScreenChanges::all() : changesBetween(record.stamp, stamp);
    planRegion.add(page.written);
    record.stamp = 0;  // until its sprites are drawn
    drawLayer(page, lastLayers->base, planRegion);
    planPage = &page;
}

bool composeSprites(Image8& page) {
    if (planPage != &page) {
        return false;
    }
    planPage = nullptr;
    Layers& planned = *lastLayers;
    buildSpriteLayers(*checked);
    bool same = sameSprites(*checked, planned);
    for (int i = 0; i < checked->count && same; ++i) {
        same = checked->sprites[i].surface->image.written.empty();
    }
    if (!same) {
        // The sprites changed after the background was drawn: this frame
        // whole, as drawn without knowing what changed.
        drawLayer(page, planned.base, ScreenChanges::all());
        planned.count = checked->count;
        std::copy(checked->sprites, checked->sprites + checked->count, planned.sprites);
        history[composed % HISTORY].setWhole();
        planRegion = ScreenChanges::all();
    }
    for (int i = 0; i < planned.count; ++i) {
        drawLayer(page, planned.sprites[i], planRegion);
    }
    page.written = {0, 0, 0, 0};
    PageRecord& record = recordOf(page);
    record.stamp = composed;
    record.opaque = planOpaque;
    return true;
}

ScreenChanges changesToShow(Image8& page) {
    if (planPage == &page) {
        // Shown with its background only: the rest of the window picture
        // too, as a background drawn whole would have put it there.
        drawLayer(page, lastLayers->base, ScreenChanges::all());
        planPage = nullptr;
    }
    const PageRecord record = recordOf(page);
    ScreenChanges changes = ScreenChanges::all();
    if (!wholeFrames && record.opaque && shown.opaque && page.written.empty()) {
        changes = changesBetween(record.stamp, shown.stamp);
    }
    // A page drawn on outside the composition holds what no record says.
    shown = page.written.empty() ? record : PageRecord{};
    return changes;
}

void setWholeFrames(bool whole) {
    wholeFrames = whole;
}

void forgetComposedPages() {
    composed = 0;
    lastLayersKnown = false;
    for (PageRecord& record : records) {
        record = {};
    }
    shown = {};
    planPage = nullptr;
    baseKeys = {};
}
