#include "platform/cpu.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
namespace {

// TOVALY_PLAIN_CODE set to anything but empty or 0.
bool plainCodeForced() {
    static const bool forced = [] {
        const char* value = std::getenv("TOVALY_PLAIN_CODE");
        return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
    }();
    return forced;
}

}  // namespace

// Called from the initialization of other files' constants, so the
// processor's features are read here first rather than assumed read.
bool cpuHasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return !plainCodeForced() && __builtin_cpu_supports("avx2");
    }();
    return has;
}

bool cpuHasSse41() {
    static const bool has = [] {
        __builtin_cpu_init();
        return !plainCodeForced() && __builtin_cpu_supports("sse4.1");
    }();
    return has;
}
#else
bool cpuHasAvx2() {
    return false;
}

bool cpuHasSse41() {
    return false;
}
#endif
