// The wave images carried inside the executable (the drum kit), found by
// name. The table is generated at build time from the drum recipes in
// assets/sounds (tools/sfx).
#pragma once

#include <cstdint>

struct WaveResource {
    const char* name;
    const uint8_t* bytes;
    uint32_t size;
};

extern const WaveResource WAVE_RESOURCES[];
extern const int WAVE_RESOURCE_COUNT;

// The resource of that name (without regard to case), or null.
const WaveResource* findWaveResource(const char* name);
