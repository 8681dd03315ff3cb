// The step player: plays the song in memory one step at a time, called by
// the main loop once per frame, and the playback commands through which the
// rest of the game controls the music.
#pragma once

#include <array>
#include <cstdint>

// Playback commands of musicCommand; any other value does nothing.
constexpr int MUSIC_REWIND = 0;   // the next step played is step 0
constexpr int MUSIC_PLAY = 1;     // start (a loaded song only), from where it stands
constexpr int MUSIC_REBUILD = 2;  // render the voices again and rewind
constexpr int MUSIC_STOP = 3;     // stop; sounding notes ring out, the position stays
constexpr int MUSIC_LOAD = 4;     // load the song file, render its voices, rewind

extern bool musicPlaying;      // steps are played only while set
extern int32_t currentStep;    // the step last played; -1: step 0 is next
extern uint32_t lastStepTime;  // clock when the last step was played or play began

// Pan positions that a step word's pan byte 1-7 selects (entry 0 unused).
extern const std::array<int32_t, 8> PAN_POSITIONS;

// True when more than the song's step interval has passed since
// lastStepTime, so that sequencerTick plays a step now.
bool stepDue();
// True when step lies past the song's length or its tracks, so that the
// sequencer plays the loop step in its place.
bool stepWrapsToLoop(int64_t step);

// Plays one step when more than the song's step interval has passed since
// lastStepTime: for each channel, a pan change of its 24 voices, then the
// restart of the voices whose bits are set. At most one step a call.
void sequencerTick();
// Carries out one playback command; path names the song for MUSIC_LOAD.
void musicCommand(int command, const char* path = nullptr);
