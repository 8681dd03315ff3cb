// tovaly-drums: synthesizes the game's drum kit (two bass drums, a snare,
// an open and a closed hi-hat, a cymbal) and writes it as a C++ source of
// wave images, mono 22050 Hz 8-bit in the 58-byte layout, for the build to
// compile into the game.
//
// Usage: tovaly-drums OUTPUT.cpp
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int RATE = 22050;
constexpr double TWO_PI = 6.283185307179586;

// A small fixed noise source, so that every build makes the same kit.
struct Noise {
    uint32_t state;
    double next() {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1 << 23) - 1.0;
    }
};

// A one-pole high-pass filter; higher cutoffs leave only the hiss.
struct HighPass {
    double alpha;
    double lastIn = 0;
    double lastOut = 0;
    explicit HighPass(double cutoff) : alpha(1.0 / (1.0 + TWO_PI * cutoff / RATE)) {}
    double run(double x) {
        lastOut = alpha * (lastOut + x - lastIn);
        lastIn = x;
        return lastOut;
    }
};

// A drum whose pitch falls quickly from start to end Hz while it decays.
std::vector<double> bassDrum(int length, double start, double end, double fall, double decay) {
    std::vector<double> out(static_cast<size_t>(length));
    double phase = 0;
    for (int i = 0; i < length; ++i) {
        const double t = double(i) / RATE;
        out[size_t(i)] = std::sin(phase) * std::exp(-t / decay);
        phase += TWO_PI * (end + (start - end) * std::exp(-t / fall)) / RATE;
    }
    return out;
}

std::vector<double> snare(int length) {
    std::vector<double> out(static_cast<size_t>(length));
    Noise noise{12345};
    HighPass hiss(1200);
    double phase = 0;
    for (int i = 0; i < length; ++i) {
        const double t = double(i) / RATE;
        phase += TWO_PI * (180 + 60 * std::exp(-t / 0.01)) / RATE;
        out[size_t(i)] = 0.6 * std::sin(phase) * std::exp(-t / 0.03) +
                         hiss.run(noise.next()) * std::exp(-t / 0.05);
    }
    return out;
}

// Hiss with a metallic ring of square waves at unrelated pitches, as
// analogue cymbals and hats are made.
std::vector<double> metal(int length, double decay, double cutoff, double ring, uint32_t seed) {
    static const double PITCHES[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    std::vector<double> out(static_cast<size_t>(length));
    Noise noise{seed};
    HighPass filter(cutoff);
    for (int i = 0; i < length; ++i) {
        const double t = double(i) / RATE;
        double squares = 0;
        for (double pitch : PITCHES) {
            squares += std::fmod(t * pitch, 1.0) < 0.5 ? 1.0 : -1.0;
        }
        const double source = ring * squares / 6.0 + (1.0 - ring) * noise.next();
        out[size_t(i)] = filter.run(source) * std::exp(-t / decay);
    }
    return out;
}

// Scales to a peak of 0.9, fades the last few milliseconds to silence and
// quantizes to unsigned 8-bit samples.
std::vector<uint8_t> quantize(std::vector<double> sound) {
    double peak = 1e-9;
    for (double v : sound) {
        peak = std::max(peak, std::abs(v));
    }
    const size_t fade = std::min<size_t>(sound.size(), 110);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < sound.size(); ++i) {
        double v = sound[i] * 0.9 / peak;
        const size_t left = sound.size() - i;
        if (left <= fade) {
            v *= double(left - 1) / double(fade);
        }
        out.push_back(uint8_t(std::clamp(std::lround(128 + v * 127), 0L, 255L)));
    }
    return out;
}

// The wave image: RIFF header, an 18-byte PCM format, a fact chunk, then
// the data chunk from byte 50 with the samples from byte 58.
std::vector<uint8_t> waveImage(const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> out;
    auto text = [&](const char* s) { out.insert(out.end(), s, s + 4); };
    auto u16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const uint32_t size = uint32_t(samples.size());
    text("RIFF");
    u32(50 + size);
    text("WAVE");
    text("fmt ");
    u32(18);
    u16(1);     // PCM
    u16(1);     // mono
    u32(RATE);  // samples per second
    u32(RATE);  // bytes per second
    u16(1);     // block alignment
    u16(8);     // bits per sample
    u16(0);     // extra size
    text("fact");
    u32(4);
    u32(size);
    text("data");
    u32(size);
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

struct Drum {
    const char* name;
    std::vector<uint8_t> image;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tovaly-drums OUTPUT.cpp\n");
        return 2;
    }
    // The byte lengths are the kit's: the song data's drum tracks are timed
    // against them.
    const Drum kit[] = {
        {"BASS1", waveImage(quantize(bassDrum(2016, 160, 50, 0.02, 0.035)))},
        {"BASS2", waveImage(quantize(bassDrum(1897, 200, 65, 0.015, 0.03)))},
        {"SNARE1", waveImage(quantize(snare(3234)))},
        {"HAT1", waveImage(quantize(metal(15076, 0.18, 6000, 0.5, 777)))},
        {"HAT2", waveImage(quantize(metal(738, 0.008, 7000, 0.4, 4242)))},
        {"SYMBAL1", waveImage(quantize(metal(15567, 0.25, 3500, 0.7, 9001)))},
    };

    std::string source =
        "// Generated by tovaly-drums at build time: the drum kit's wave images.\n"
        "#include \"sound/resources.h\"\n\nnamespace {\n";
    for (const Drum& drum : kit) {
        source += std::string("const uint8_t ") + drum.name + "[] = {";
        for (size_t i = 0; i < drum.image.size(); ++i) {
            source += (i % 16 == 0 ? "\n    " : " ") + std::to_string(drum.image[i]) + ",";
        }
        source += "\n};\n";
    }
    source += "}  // namespace\n\nconst WaveResource WAVE_RESOURCES[] = {\n";
    for (const Drum& drum : kit) {
        source += std::string("    {\"") + drum.name + "\", " + drum.name + ", sizeof " +
                  drum.name + "},\n";
    }
    source += "};\nconst int WAVE_RESOURCE_COUNT = " + std::to_string(std::size(kit)) + ";\n";

    FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fputs(source.c_str(), out) >= 0;
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
