/*
 * Keeps the game's clock and carries a session over to the next run. The clock follows SDL's
 * milliseconds until a catch-up or fast-forward makes it count ended frames instead, and each
 * change of source carries on from the time last shown. startSession either begins a plain record
 * or loads the last one and replays it through the catchUp functions, which supply events, keys,
 * pauses and calendar time for the frame about to run. sessionFrameEnded, called after each frame,
 * moves both the virtual clock and the catch-up forward and ends the latter at its last recorded
 * frame.
 */
#include "platform/sdl/session.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/data_digest.h"
#include "platform/files.h"
#include "platform/recorder.h"
#include "platform/script_player.h"
#include "platform/settings.h"
#ifdef _WIN32
#include "platform/win32.h"
#endif

namespace {

// The clock: real milliseconds plus a shift that virtual stretches leave.
uint32_t clockShift = 0;
bool virtualClock = false;
uint32_t virtualStart = 0;
int64_t virtualFrames = 0;
uint32_t virtualPausedMs = 0;

// One of the two reasons for the virtual clock to run; the other is an active catch-up, and the
// clock stops only when neither holds.
bool fastForward = false;

bool clockHeld = false;
uint32_t heldAt = 0;  // the clock while it is held

struct CatchUp {
    bool active = false;
    ScriptPlayer player;
    int64_t lastFrame = 0;
    // The last frame that ended; the replay functions ask for this plus one, so the first frame is
    // 1.
    int64_t framesEnded = 0;
};
CatchUp catchUp;

// The record of this session, and the last session's, in the state folder.
// While a catch-up runs the new record is written beside the old one, which
// it replaces when the catch-up is done.
std::string sessionPath;
// Set when a catch-up begins and emptied once it is done.
std::string newSessionPath;

constexpr char SESSION_FILE[] = "last-session.keys";

uint32_t virtualNow() {
    // Multiplying the total before dividing keeps the rounding from adding up: 1, 2 and 3 frames
    // give 16, 33 and 50 ms, where adding 16 a frame would give 48.
    return virtualStart + uint32_t(virtualFrames * 1000 / 60) + virtualPausedMs;
}

void startVirtualClock() {
    if (!virtualClock) {
        // Read while virtualClock is still false, so that the virtual time starts from the real
        // clock's value, or from the held one.
        virtualStart = gameTicks();
        virtualFrames = 0;
        virtualPausedMs = 0;
        virtualClock = true;
    }
}

void stopVirtualClock() {
    if (virtualClock && !fastForward && !catchUp.active) {
        const uint32_t now = virtualNow();
        virtualClock = false;
        // If the virtual clock says 10000 when SDL says 4000, the shift becomes 6000 and the next
        // reading is still 10000. A virtual clock behind SDL's works too, as unsigned arithmetic
        // wraps round in both the subtraction and the later addition.
        clockShift = now - SDL_GetTicks();
    }
}

// The state folder, made when missing; "" with one line when it cannot be.
std::string stateFolder() {
    const std::string folder = stateDirectory();
    if (folder.empty()) {
#ifdef _WIN32
        std::fprintf(stderr,
                     "tovaly: the session is not kept for --continue: LOCALAPPDATA is not set "
                     "to a folder\n");
#else
        std::fprintf(stderr,
                     "tovaly: the session is not kept for --continue: neither XDG_STATE_HOME "
                     "nor HOME is set\n");
#endif
        return "";
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "tovaly: the session is not kept for --continue: %s: %s\n",
                     folder.c_str(), error.message().c_str());
        return "";
    }
    return folder;
}

// Reads the last session to catch up with; false (with one line) when it
// cannot be used.
bool readLastSession(const std::string& path) {
    if (!isRegularFile(path)) {
        std::fprintf(stderr, "tovaly: no session to continue (%s); starting at the title\n",
                     path.c_str());
        return false;
    }
    RecordedSession session;
    std::string error;
    if (!readRecordedSession(path, dataDigest(), session, error)) {
        std::fprintf(stderr, "tovaly: %s: %s; starting at the title\n", path.c_str(),
                     error.c_str());
        return false;
    }
    catchUp.player.script = std::move(session.script);
    catchUp.lastFrame = session.lastFrame;
    return true;
}

void startRecord(const std::string& path) {
    std::string error;
    if (!startSessionRecord(path, error)) {
        std::fprintf(stderr, "tovaly: the session is not kept for --continue: %s: %s\n",
                     path.c_str(), error.c_str());
    }
}

}  // namespace

uint32_t gameTicks() {
    if (clockHeld) {
        return heldAt;
    }
    return virtualClock ? virtualNow() : SDL_GetTicks() + clockShift;
}

void holdGameClock(bool held) {
    if (held == clockHeld) {
        return;
    }
    if (held) {
        // Must come before clockHeld is set, or gameTicks would return the old heldAt.
        heldAt = gameTicks();
        clockHeld = true;
        return;
    }
    clockHeld = false;
    // A virtual clock counted no frames while held; the real one is shifted.
    if (!virtualClock) {
        clockShift = heldAt - SDL_GetTicks();
    }
}

void startSession(bool continueSession) {
    const std::string folder = stateFolder();
    if (folder.empty()) {
        return;
    }
    sessionPath = folder + "/" + SESSION_FILE;
    // A record without a single frame leaves nothing to replay, so it is simply started afresh.
    if (continueSession && readLastSession(sessionPath) && catchUp.lastFrame > 0) {
        catchUp.active = true;
        startVirtualClock();
        newSessionPath = sessionPath + ".new";
        startRecord(newSessionPath);
        return;
    }
    startRecord(sessionPath);
}

void endSession() {
    // Quitting in the middle of a catch-up drops the partial new record; the old one stays in
    // place for the next --continue.
    if (catchUp.active && !newSessionPath.empty()) {
        std::remove(newSessionPath.c_str());
    }
}

bool catchingUp() {
    return catchUp.active;
}

void catchUpEvents(std::deque<PlatformEvent>& events) {
    catchUp.player.eventsBefore(catchUp.framesEnded + 1, events);
}

bool passCatchUpPause() {
    uint64_t ms = 0;
    if (!catchUp.player.takePause(ms)) {
        return false;
    }
    // The recorded pause is not waited out: its length is added to the virtual clock in one go.
    virtualPausedMs += uint32_t(ms);
    return true;
}

const uint8_t* catchUpKeys() {
    return catchUp.player.keyState;
}

int64_t catchUpCalendarTime() {
    return scriptCalendarTime(catchUp.player.script, catchUp.framesEnded + 1);
}

void holdFastForward(bool held) {
    if (held == fastForward) {
        return;
    }
    fastForward = held;
    if (held) {
        startVirtualClock();
    } else {
        stopVirtualClock();
    }
}

bool fastForwarding() {
    return fastForward;
}

bool sessionFrameEnded(int64_t frame) {
    if (virtualClock && !clockHeld) {
        ++virtualFrames;
    }
    if (!catchUp.active) {
        return false;
    }
    catchUp.framesEnded = frame;
    if (frame < catchUp.lastFrame) {
        return false;
    }
    // Cleared first, because stopVirtualClock does nothing while a catch-up is active. If
    // fast-forward is held, the virtual clock runs on until it is released.
    catchUp.active = false;
    stopVirtualClock();
#ifdef _WIN32
    // Windows' rename does not replace a file; this move does, in one step.
    if (!newSessionPath.empty() && !replaceFile(newSessionPath, sessionPath)) {
        std::fprintf(stderr, "tovaly: %s: cannot replace %s (%s)\n", newSessionPath.c_str(),
                     sessionPath.c_str(), lastErrorText().c_str());
    }
#else
    if (!newSessionPath.empty() && std::rename(newSessionPath.c_str(), sessionPath.c_str()) != 0) {
        std::fprintf(stderr, "tovaly: %s: cannot replace %s (%s)\n", newSessionPath.c_str(),
                     sessionPath.c_str(), std::strerror(errno));
    }
#endif
    newSessionPath.clear();
    return true;
}

bool soundHeldBack() {
    return fastForward || catchUp.active;
}
