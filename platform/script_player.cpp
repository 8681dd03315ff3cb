/*
 * Plays the script through one cursor, nextLine, that only moves forward, so each line takes
 * effect once. eventsBefore turns due lines into key state, queued events and a running pause
 * total, which takePause then hands over.
 */
#include "platform/script_player.h"

#include <cstring>

void ScriptPlayer::eventsBefore(int64_t frame, std::deque<PlatformEvent>& events) {
    // A line whose frame has already passed still runs here; the first later one ends the loop, so
    // lines must be in frame order.
    while (nextLine < script.size() && script[nextLine].frame <= frame) {
        const KeyScriptLine& line = script[nextLine++];
        switch (line.kind) {
            case KeyScriptLine::Keys: {
                const bool escapeWasDown = keyState[DIK_ESCAPE] != 0;
                // A Keys line gives the whole keyboard: keys it leaves out go up.
                std::memset(keyState, 0, sizeof keyState);
                for (uint8_t code : line.keys) {
                    keyState[code] = 0x80;
                }
                // Escape held across two Keys lines queues one event.
                if (keyState[DIK_ESCAPE] != 0 && !escapeWasDown) {
                    events.push_back(PlatformEvent::EscapeDown);
                }
                break;
            }
            case KeyScriptLine::Pause:
                // Pauses before one frame add up, as the focus losses that
                // the recorder wrote them for did.
                if (!pauseWaiting) {
                    events.push_back(PlatformEvent::Deactivated);
                    pauseMs = 0;
                }
                // Lines of 200 and 300 with no takePause between them give one Deactivated and
                // 500.
                pauseMs += line.pauseMs;
                pauseWaiting = true;
                break;
            case KeyScriptLine::Close:
                events.push_back(PlatformEvent::CloseRequest);
                break;
            case KeyScriptLine::Time:
                break;
        }
    }
}

bool ScriptPlayer::takePause(uint64_t& ms) {
    if (!pauseWaiting) {
        return false;
    }
    pauseWaiting = false;
    ms = pauseMs;
    return true;
}
