// Reading aloud in the window: each text goes to the desktop's speech
// service (speech-dispatcher) as text, so the player's own voice, language
// and rate apply. The connection is made the first time something is said;
// when none can be made, one line says so and play goes on silent.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sdl/parts.h"

#ifdef TOVALY_HAVE_SPEECHD
#include <libspeechd.h>
#endif

namespace sdlWindow {

namespace {

bool speechWanted = false;
bool speechFailed = false;  // said once: no service
#ifdef TOVALY_HAVE_SPEECHD
SPDConnection* connection = nullptr;
#endif

bool connect() {
    if (speechFailed) {
        return false;
    }
#ifdef TOVALY_HAVE_SPEECHD
    if (connection != nullptr) {
        return true;
    }
    char* error = nullptr;
    connection = spd_open2("tovaly", "main", nullptr, SPD_MODE_SINGLE, nullptr, 1, &error);
    if (connection != nullptr) {
        return true;
    }
    std::fprintf(stderr, "tovaly: no speech service: %s; the game is not read aloud\n",
                 error != nullptr ? error : "speech-dispatcher does not answer");
    std::free(error);
#else
    std::fprintf(stderr,
                 "tovaly: no speech service: this build has no speech-dispatcher; the game is "
                 "not read aloud\n");
#endif
    speechFailed = true;
    return false;
}

}  // namespace

void startSpeech(bool on) {
    speechWanted = on;
}

bool speechOn() {
    return speechWanted;
}

void switchSpeechOn(bool on) {
    speechWanted = on;
#ifdef TOVALY_HAVE_SPEECHD
    if (!on && connection != nullptr) {
        spd_cancel(connection);
    }
#endif
}

void sayText(const std::string& text, bool interrupt) {
    if (!speechWanted || text.empty() || !connect()) {
        return;
    }
#ifdef TOVALY_HAVE_SPEECHD
    if (interrupt) {
        spd_cancel(connection);
    }
    if (spd_say(connection, SPD_TEXT, text.c_str()) < 0) {
        std::fprintf(stderr,
                     "tovaly: the speech service stopped answering; the game is not "
                     "read aloud\n");
        spd_close(connection);
        connection = nullptr;
        speechFailed = true;
    }
#else
    (void)interrupt;
#endif
}

void closeSpeech() {
#ifdef TOVALY_HAVE_SPEECHD
    if (connection != nullptr) {
        spd_close(connection);
        connection = nullptr;
    }
#endif
}

}  // namespace sdlWindow
