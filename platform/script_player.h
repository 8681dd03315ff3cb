// Plays a key script through the seam, frame by frame, as a scripted run
// does: the events that come before each frame (Escape going down, a lost
// activation, a close), the keyboard state each frame reads, and the length
// of each pause. The headless back end plays its --keys with it; the window
// back end plays the session that --continue catches up with.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/keyscript.h"
#include "platform/platform.h"

struct ScriptPlayer {
    std::vector<KeyScriptLine> script;
    size_t nextLine = 0;         // the first line not yet acted on
    uint8_t keyState[256] = {};  // the keys down, as the next read gives them
    uint32_t pauseMs = 0;        // the pause a Deactivated event begins
    bool pauseWaiting = false;

    // Acts on the lines up to frame (the frame about to run) and appends the
    // events they make to events, in the order of the script.
    void eventsBefore(int64_t frame, std::deque<PlatformEvent>& events);
    // The pause that began with the last Deactivated event, once: true with
    // its length, then false until the next one.
    bool takePause(uint64_t& ms);
};
