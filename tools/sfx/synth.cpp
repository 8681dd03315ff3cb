/*
 * Renders a Recipe to unsigned 8-bit samples and wraps samples as a WAVE image. renderRecipe has
 * mixLayers add the layers into one buffer of doubles, then removes the offset, fades the ends and
 * scales to the wanted peak. addLayer makes a tone or noise, then applies filters, loudness and
 * drive. Its phases, filter states and envelope readers carry over from sample to sample, so
 * samples must be made in order.
 */
#include "tools/sfx/synth.h"

#include <algorithm>
#include <cmath>

#include "platform/wave_image.h"

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr double EXP_FLOOR = 0.001;  // where an exp envelope takes 0 to be (-60 dB)

// Reads an envelope (or, when it has no points, a constant) at times that
// only go forward.
class EnvelopeReader {
public:
    explicit EnvelopeReader(const Envelope& envelope, double otherwise = 0)
        : envelope_(envelope.empty() ? Envelope::constant(otherwise) : envelope) {}

    // next_ is the first point later than t and never moves back. Between points a.time <= t <
    // b.time, so the division is never by 0, even where points share a time. With linear points
    // 1@0 and 0@100ms, t = 0.05 gives 0.5.
    double at(double t) {
        const std::vector<Envelope::Point>& p = envelope_.points;
        while (next_ < p.size() && p[next_].time <= t) {
            ++next_;
        }
        if (next_ == 0) {
            return p.front().value;
        }
        if (next_ == p.size()) {
            return p.back().value;
        }
        const Envelope::Point& a = p[next_ - 1];
        const Envelope::Point& b = p[next_];
        const double u = (t - a.time) / (b.time - a.time);
        switch (b.curve) {
            case Curve::Step:
                return a.value;
            case Curve::Exponential: {
                // The floor keeps the ratio finite and above 0. Halfway from 1 to 0 the value is
                // about 0.032; the true 0 applies once the point is reached.
                const double from = std::max(a.value, EXP_FLOOR);
                const double to = std::max(b.value, EXP_FLOOR);
                return from * std::pow(to / from, u);
            }
            case Curve::Linear:
                break;
        }
        return a.value + (b.value - a.value) * u;
    }

private:
    const Envelope envelope_;
    size_t next_ = 0;
};

// A small fixed noise source (xorshift), so that every build makes the same
// sounds.
class Noise {
public:
    // Xorshift never leaves the state 0, so that seed is replaced.
    explicit Noise(uint32_t seed) : state_(seed != 0 ? seed : 0x6D2B79F5u) {}
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // 24 bits give 0 to 16777215, so the result runs from -1 to just under 1.
        return double(state_ >> 8) / double(1 << 23) - 1.0;
    }

private:
    uint32_t state_;
};

// The step that band-limits a hard edge of a square or saw (poly BLEP).
double blep(double t, double dt) {
    // t becomes the distance from the edge in samples. The correction is -1 right after the edge,
    // nearly 1 right before it and 0 a sample away. dt must stay below 0.5 or the two sides
    // overlap.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}

double wrap(double phase) {
    return phase - std::floor(phase);
}

// One cycle of the wave at phase t (0-1), dt the phase step of a sample.
// Every wave starts at 0 (or its edge) and has no offset.
double oscillator(Wave wave, double width, double t, double dt) {
    switch (wave) {
        case Wave::Sine:
            return std::sin(TWO_PI * t);
        case Wave::Square: {
            // The second blep is shifted to t = width and subtracted, as that edge goes down. The
            // bare square has a mean of 2 * width - 1: at width 0.25 that is -0.5, so the levels
            // become 1.5 and -0.5.
            const double edge =
                (t < width ? 1.0 : -1.0) + blep(t, dt) - blep(wrap(t + 1 - width), dt);
            return edge - (2 * width - 1);
        }
        case Wave::Saw:
            return 2 * t - 1 - blep(t, dt);
        case Wave::Triangle:
            return t < 0.25 ? 4 * t : t < 0.75 ? 2 - 4 * t : 4 * t - 4;
        case Wave::Noise:
        case Wave::None:
            break;
    }
    return 0;
}

double clampCutoff(double hz) {
    // The parser accepts half the sample rate itself, where the tangent in the band-pass would
    // blow up, so the cutoff stops at 10804.5 Hz.
    return std::clamp(hz, 1.0, SFX_RATE * 0.49);
}

void addLayer(const Layer& layer, uint32_t seed, std::vector<double>& mix) {
    const int64_t first = std::llround(layer.start * SFX_RATE);
    const std::vector<Partial> partials =
        layer.partials.empty() ? std::vector<Partial>{{1, 1}} : layer.partials;
    std::vector<double> phases(partials.size(), 0.0);
    double modPhase = 0, vibratoPhase = 0, tremoloPhase = 0;
    Noise noise(seed);
    // This draw comes first for unpitched noise too, so removing it would change how those layers
    // sound.
    double held = noise.next(), holdPhase = 0;
    double lowState[4] = {}, highState[4] = {}, band1 = 0, band2 = 0;

    EnvelopeReader pitch(layer.pitch);
    EnvelopeReader amp(layer.amp);
    EnvelopeReader fmIndex(layer.fmIndex);
    EnvelopeReader vibrato(layer.vibratoDepth);
    EnvelopeReader tremolo(layer.tremoloDepth);
    EnvelopeReader lowpass(layer.lowpass);
    EnvelopeReader highpass(layer.highpass);
    EnvelopeReader bandpass(layer.bandpass);
    const double driveNorm = layer.drive > 0 ? std::tanh(layer.drive) : 1;

    for (int64_t i = std::max<int64_t>(first, 0); i < int64_t(mix.size()); ++i) {
        const double t = double(i - first) / SFX_RATE;
        double hz = pitch.at(t);
        if (layer.vibratoRate > 0) {
            // The depth is in semitones: 12 doubles the frequency at the top of the swing and
            // halves it at the bottom.
            hz *= std::pow(2.0, vibrato.at(t) / 12 * std::sin(TWO_PI * vibratoPhase));
            vibratoPhase = wrap(vibratoPhase + layer.vibratoRate / SFX_RATE);
        }
        double x = 0;
        if (layer.wave == Wave::Noise) {
            if (layer.pitch.empty()) {
                x = noise.next();
            } else {
                // Holds each value until the phase reaches 1: at 2205 Hz the step is 0.1, so a new
                // value comes about every 10 samples.
                holdPhase += hz / SFX_RATE;
                if (holdPhase >= 1) {
                    holdPhase = wrap(holdPhase);
                    held = noise.next();
                }
                x = held;
            }
        } else {
            // The index is in radians and phases are in cycles: an index of 2 shifts by up to
            // 0.318 of a cycle.
            const double shift =
                layer.fmIndex.empty() ? 0 : fmIndex.at(t) * std::sin(TWO_PI * modPhase) / TWO_PI;
            modPhase = wrap(modPhase + hz * layer.fmRatio / SFX_RATE);
            for (size_t k = 0; k < partials.size(); ++k) {
                const double dt = hz * partials[k].ratio / SFX_RATE;
                if (dt < 0.5) {  // above half the rate a partial cannot sound
                    x += partials[k].weight *
                         oscillator(layer.wave, layer.width, wrap(phases[k] + shift), dt);
                }
                // Advances even while the partial is muted, so it returns in step when the pitch
                // falls.
                phases[k] = wrap(phases[k] + dt);
            }
        }
        if (!layer.highpass.empty()) {
            const double a = 1 - std::exp(-TWO_PI * clampCutoff(highpass.at(t)) / SFX_RATE);
            for (int k = 0; k < layer.poles; ++k) {
                highState[k] += a * (x - highState[k]);
                x -= highState[k];
            }
        }
        if (!layer.lowpass.empty()) {
            const double a = 1 - std::exp(-TWO_PI * clampCutoff(lowpass.at(t)) / SFX_RATE);
            for (int k = 0; k < layer.poles; ++k) {
                lowState[k] += a * (x - lowState[k]);
                x = lowState[k];
            }
        }
        if (!layer.bandpass.empty()) {
            // A state-variable filter (trapezoidal), its band output scaled
            // to a gain of 1 at the centre.
            const double g = std::tan(TWO_PI / 2 * clampCutoff(bandpass.at(t)) / SFX_RATE);
            const double k = 1 / layer.q;
            const double a1 = 1 / (1 + g * (g + k));
            const double v3 = x - band2;
            const double v1 = a1 * band1 + g * a1 * v3;
            const double v2 = band2 + g * v1;
            band1 = 2 * v1 - band1;
            band2 = 2 * v2 - band2;
            x = k * v1;
        }
        x *= amp.at(t);
        if (layer.tremoloRate > 0) {
            x *= 1 - tremolo.at(t) * (0.5 - 0.5 * std::cos(TWO_PI * tremoloPhase));
            tremoloPhase = wrap(tremoloPhase + layer.tremoloRate / SFX_RATE);
        }
        if (layer.drive > 0) {
            // An input of 1 stays 1. amp and tremolo come before this and change the distortion;
            // level comes after and changes only the loudness.
            x = std::tanh(layer.drive * x) / driveNorm;
        }
        mix[size_t(i)] += x * layer.level;
    }
}

// The mix before scaling, one value per sample.
std::vector<double> mixLayers(const Recipe& recipe) {
    std::vector<double> mix(size_t(recipe.length), 0.0);
    for (size_t index = 0; index < recipe.layers.size(); ++index) {
        const Layer& layer = recipe.layers[index];
        // The place in the list enters the seed, so moving a layer without its own seed changes
        // its noise.
        const uint32_t seed = layer.seed != 0
                                  ? layer.seed
                                  : recipe.seed * 0x9E3779B1u + uint32_t(index + 1) * 0x85EBCA6Bu;
        addLayer(layer, seed, mix);
    }
    return mix;
}

}  // namespace

bool renderRecipe(const Recipe& recipe, const std::string& fileName, std::vector<uint8_t>& samples,
                  std::string& error) {
    std::vector<double> mix = mixLayers(recipe);
    const size_t count = mix.size();
    const size_t fadeIn = std::min(count, size_t(std::llround(recipe.fadeIn * SFX_RATE)));
    const size_t fadeOut = std::min(count, size_t(std::llround(recipe.fadeOut * SFX_RATE)));
    // A gentle high-pass at 10 Hz takes out any constant offset; the fades
    // bring both ends to silence.
    const double keep = 1 - TWO_PI * 10 / SFX_RATE;
    double lastIn = 0, lastOut = 0;
    double peak = 0;
    for (size_t i = 0; i < count; ++i) {
        // The fades act on v alone, so the filter keeps running on the unfaded signal.
        lastOut = mix[i] - lastIn + keep * lastOut;
        lastIn = mix[i];
        double v = lastOut;
        if (i < fadeIn) {
            v *= double(i) / double(fadeIn);
        }
        // left is 1 at the last sample, which makes its gain 0. A fade of 0 samples never enters
        // its branch, so nothing is divided by 0.
        const size_t left = count - i;
        if (left <= fadeOut) {
            v *= double(left - 1) / double(fadeOut);
        }
        mix[i] = v;
        // Caught here because std::max would pass over a NaN.
        if (!std::isfinite(v)) {
            error = fileName + ":" + std::to_string(recipe.layers.front().line) +
                    ":1: the mix grows too loud to render (look at the levels and weights)";
            return false;
        }
        peak = std::max(peak, std::abs(v));
    }
    if (peak < 1e-6) {
        error = fileName + ":" + std::to_string(recipe.layers.front().line) +
                ":1: the recipe renders only silence";
        return false;
    }
    const double scale = recipe.peak / peak;
    samples.assign(count, 128);
    for (size_t i = 0; i < count; ++i) {
        // Silence is 128. A peak of 0.9 swings by 0.9 * 127 = 114.3, so up to 242 or down to 14.
        samples[i] = uint8_t(std::clamp<long>(std::lround(128 + mix[i] * scale * 127), 0, 255));
    }
    return true;
}

std::vector<uint8_t> waveImage(const std::vector<uint8_t>& samples) {
    PcmFormat mono8;
    mono8.formatTag = WAVE_FORMAT_PCM;
    mono8.channels = 1;
    mono8.samplesPerSec = SFX_RATE;
    // One channel of one byte makes the byte rate equal to the sample rate; more channels or bits
    // would change this and blockAlign.
    mono8.avgBytesPerSec = SFX_RATE;
    mono8.blockAlign = 1;
    mono8.bitsPerSample = 8;
    return makeWave58(mono8, samples);
}
