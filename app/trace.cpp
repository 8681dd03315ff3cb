/*
 * Gathers the state of the story, sprites, text, music and sound into one JSON line per frame and
 * appends it to the trace file. The first write that fails closes the file and keeps the reason
 * for closeTrace; later frames then go as if no trace were open. The lists of restarted sounds and
 * spoken texts are emptied on each frame, written or not, so neither carries over into the next.
 */
#include "app/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/overlays.h"
#include "app/speech.h"
#include "display/sprites.h"
#include "display/surfaces.h"
#include "input/keyboard.h"
#include "music/sequencer.h"
#include "sound/sound.h"
#include "story/story.h"
#include "text/message.h"

namespace {

FILE* traceFile = nullptr;
std::string traceError;  // why the trace stopped; empty while it is written

}  // namespace

bool openTrace(const std::string& path) {
    traceFile = std::fopen(path.c_str(), "wb");
    traceError.clear();
    return traceFile != nullptr;
}

std::string closeTrace() {
    if (traceFile != nullptr) {
        // Buffered lines may reach the disk only here, so closing can fail too; the reason of an
        // earlier failed write is kept over this one.
        if (std::fclose(traceFile) != 0 && traceError.empty()) {
            traceError = std::strerror(errno);
        }
        traceFile = nullptr;
    }
    std::string error;
    error.swap(traceError);
    return error;
}

void writeTraceFrame(int64_t frame) {
    if (traceFile == nullptr) {
        clearRestartedSounds();
        speechTraceFields();  // what was said is not kept
        return;
    }
    std::string line;
    line.reserve(2048);
    char buffer[256];
    // The buffer holds the longest case: 95 fixed characters, 20 for the frame, 99 for nine signed
    // and 20 for two unsigned 32-bit numbers make 234.
    std::snprintf(buffer, sizeof buffer,
                  "{\"frame\":%lld,\"chapter\":%d,\"scenes\":[%d,%d,%d,%d,%d,%d],"
                  "\"firstAnswer\":%d,\"happyEnding\":%d,\"keysHeld\":%u,\"keysPressed\":%u,",
                  static_cast<long long>(frame), chapterIndex, titleScene, prologueScene,
                  hiyoriScene, herenScene, fuuyaScene, endingScene, firstAnswer, happyEnding,
                  keysHeld, keysPressed);
    line += buffer;
    line += "\"visible\":[";
    bool first = true;
    for (int i = 0; i < SPRITE_COUNT; ++i) {
        if (spriteTable[i].visible == 1) {
            line += first ? "" : ",";
            line += std::to_string(i);
            first = false;
        }
    }
    std::snprintf(buffer, sizeof buffer,
                  "],\"cursorY\":%d,\"message\":{\"cursor\":%d,\"penX\":%d,\"penY\":%d,"
                  "\"labelFound\":%d,\"pageWait\":%d},",
                  spriteTable[SPRITE_CURSOR].dstY, scriptCursor, penX, penY, labelFound, pageWait);
    line += buffer;
    std::snprintf(buffer, sizeof buffer, "\"music\":{\"playing\":%d,\"step\":%d},",
                  musicPlaying ? 1 : 0, currentStep);
    line += buffer;
    line += "\"sounds\":[";
    first = true;
    for (int32_t slot : restartedSounds()) {
        line += first ? "" : ",";
        line += std::to_string(slot);
        first = false;
    }
    clearRestartedSounds();
    line += "],";
    line += "\"palette\":\"";
    static const char HEX[] = "0123456789abcdef";
    for (int i = 0; i < 256; ++i) {
        // Six hex digits per entry, 1536 in all; without a palette they are all zeros, so the
        // field keeps its length.
        const PaletteEntry e = gamePalette ? (*gamePalette)[size_t(i)] : PaletteEntry{0, 0, 0, 0};
        for (uint8_t c : {e.red, e.green, e.blue}) {
            line += HEX[c >> 4];
            line += HEX[c & 15];
        }
    }
    line += "\"";
    // Fields beside the game's, on frames that have them.
    line += overlayTraceFields();
    // Both calls bring their own leading comma or return an empty string, so the object stays
    // valid either way.
    line += speechTraceFields();
    line += "}\n";
    if (std::fputs(line.c_str(), traceFile) == EOF) {
        // The rest of the trace is not written: a trace with a hole is no use.
        traceError = std::strerror(errno);
        // errno is read before this call, which may change it.
        std::fclose(traceFile);
        traceFile = nullptr;
    }
}

std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (uint8_t(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(uint8_t(c)));
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}
