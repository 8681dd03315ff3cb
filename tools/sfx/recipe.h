// Sound recipes: a short text that says how to synthesize one sound from
// layers of oscillators and noise, each with its pitch and loudness over
// time and its filters. docs/sound-recipes.md is the reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int SFX_RATE = 22050;
// The longest sound a recipe may ask for: ten seconds.
constexpr int64_t SFX_MAX_LENGTH = 10 * SFX_RATE;

// How an envelope moves from one point to the next.
enum class Curve { Linear, Exponential, Step };

// A value over time: points in time order, held before the first and after
// the last. Times are in seconds from the start of the layer; each point
// says how the envelope gets to it from the point before.
struct Envelope {
    struct Point {
        double time;
        double value;
        Curve curve;
    };
    std::vector<Point> points;

    static Envelope constant(double value) { return Envelope{{{0, value, Curve::Linear}}}; }
    bool empty() const { return points.empty(); }
};

enum class Wave { None, Sine, Square, Saw, Triangle, Noise };

// One of a layer's oscillators, at ratio x the pitch.
struct Partial {
    double ratio;
    double weight;
};

struct Layer {
    std::string name;
    int line = 0;  // where the layer starts, for messages
    double start = 0;
    Wave wave = Wave::None;
    double width = 0.5;
    Envelope pitch;
    std::vector<Partial> partials;  // empty: one oscillator at the pitch
    double fmRatio = 0;
    Envelope fmIndex;
    double vibratoRate = 0;
    Envelope vibratoDepth;
    double tremoloRate = 0;
    Envelope tremoloDepth;
    Envelope amp = Envelope::constant(1);
    double level = 1;
    Envelope lowpass;
    Envelope highpass;
    Envelope bandpass;
    int poles = 1;  // one-pole stages of the low- and high-pass
    double q = 2;
    double drive = 0;
    uint32_t seed = 0;  // 0: taken from the sound's seed and the layer's place
};

struct Recipe {
    int64_t length = 0;  // in samples, one byte each
    int lengthLine = 0;
    int lengthColumn = 0;
    double peak = 0.9;
    uint32_t seed = 1;
    double fadeIn = 0.001;
    double fadeOut = 0.008;
    std::vector<Layer> layers;
};

// Parses a recipe. False with "FILE:LINE:COLUMN: problem" in error.
bool parseRecipe(const std::string& text, const std::string& fileName, Recipe& recipe,
                 std::string& error);
