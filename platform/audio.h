// Sound output. The game's own mixer renders interleaved stereo 16-bit
// frames; the back end pulls them (SDL on its audio thread, headless in
// virtual time as frames pass). The mixer's state is shared with the game
// thread under platformLockAudio / platformUnlockAudio.
#pragma once

#include <cstdint>

using AudioRender = void (*)(int16_t* stereoFrames, int frameCount);

// Opens the output and starts pulling from render. False (one line on
// standard error) when there is no device; *sampleRate is the output rate.
bool platformOpenAudio(AudioRender render, int* sampleRate);
void platformCloseAudio();
void platformLockAudio();
void platformUnlockAudio();
