/*
 * Turns recipe text into a Recipe, one line at a time, and stops at the first problem with its
 * file, line and column. parseRecipe clears the Recipe and hands it to a Parser, which splits
 * lines into words and writes the settings straight into it. Lines before the first layer set the
 * sound; from then on they set the newest layer. A single value is checked as it is read, settings
 * that depend on each other when their layer closes, and the recipe as a whole at the end. After a
 * failure the Recipe is left partly filled.
 */
#include "tools/sfx/recipe.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "tools/common/words.h"

namespace {

constexpr double NYQUIST = SFX_RATE / 2.0;
constexpr size_t MAX_PARTIALS = 16;

// The number must fill the whole text: strtod stops at the first character it cannot use, so 12abc
// leaves end short and is refused. Signs and exponents such as 1e3 pass; a number too large for a
// double comes back infinite and is refused.
std::optional<double> parseNumber(const std::string& text) {
    if (text.empty() || text.size() > 32) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value) ||
        text.find_first_of("xXnN") != std::string::npos) {  // no hex, inf or nan
        return std::nullopt;
    }
    return value;
}

// A note name such as C4, F#5 or Bb3 (A4 = 440 Hz) as its frequency.
std::optional<double> parseNote(const std::string& text) {
    static const int STEPS[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    if (text.size() < 2 || text[0] < 'A' || text[0] > 'G') {
        return std::nullopt;
    }
    // Counted up from C, where an octave begins. An accidental may step out of the octave and
    // still come out right: Cb4 gives 59, the same as B3.
    int semitone = STEPS[text[0] - 'A'];
    size_t at = 1;
    if (text[at] == '#' || text[at] == 'b') {
        semitone += text[at] == '#' ? 1 : -1;
        ++at;
    }
    // Exactly one digit must be left. The length is tested first, so for C# alone, where at is
    // already past the last character, no digit is looked for.
    if (at + 1 != text.size() || text[at] < '0' || text[at] > '9') {
        return std::nullopt;
    }
    // A4 gives 12 * 5 + 9 = 69, so 440 Hz; Bb3 gives 12 * 4 + 10 = 58, about 233.1 Hz. The top
    // octave crosses the limit in pitchProblem: E9 is about 10548 Hz and passes, F9 about 11175 Hz
    // and is refused there.
    const int midi = 12 * (text[at] - '0' + 1) + semitone;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// What a value of an envelope or setting may be: nullptr when it is fine,
// otherwise what is wrong.
using Check = std::function<const char*(double)>;

// Also the check for filter cutoffs and for vibrato and tremolo rates, so new limits here reach
// those too. The figures in the message are written out and do not follow SFX_RATE.
const char* pitchProblem(double v) {
    return v <= 0        ? "a frequency must be above 0 Hz"
           : v > NYQUIST ? "a frequency must be at most 11025 Hz (half the 22050 sample rate)"
                         : nullptr;
}
const char* ratioProblem(double v) {
    return v <= 0 || v > 64 ? "a ratio is above 0 and at most 64" : nullptr;
}
const char* nonNegativeProblem(double v) {
    return v < 0 ? "this value cannot be negative" : nullptr;
}
const char* unitProblem(double v) {
    return v < 0 || v > 1 ? "this value is from 0 to 1" : nullptr;
}

// The state of one pass over one text. line_, layer_ and given_ carry over between lines and parse
// does not reset them, so a Parser serves a single call. The file name and the Recipe are held by
// reference and must outlive it. When a method returns false, error_ is set and the callers pass
// the false straight up.
class Parser {
public:
    Parser(const std::string& fileName, Recipe& recipe) : fileName_(fileName), recipe_(recipe) {}

    bool parse(const std::string& text) {
        size_t start = 0;
        // With <= an empty text still counts as one line, and a text ending in a newline gets one
        // more, empty line. The messages after the loop name that last line.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                end = text.size();
            }
            ++line_;
            if (!parseLine(splitLine(text.substr(start, end - start)))) {
                return false;
            }
            start = end + 1;
        }
        // No further layer line comes to close the last layer, so its checks run here, ahead of
        // those for the length.
        if (!closeLayer()) {
            return false;
        }
        if (recipe_.length == 0) {
            return fail(line_, 1,
                        "the recipe gives no length (\"length 2016\" or \"length 1.2s\")");
        }
        // renderRecipe takes the line of the first layer for its messages, so it relies on there
        // being one.
        if (recipe_.layers.empty()) {
            return fail(line_, 1, "the recipe has no layer (\"layer NAME\" starts one)");
        }
        return true;
    }

    const std::string& error() const { return error_; }

private:
    bool fail(int line, int column, const std::string& why) {
        error_ = fileName_ + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + why;
        return false;
    }
    bool fail(const Token& token, const std::string& why) { return fail(line_, token.column, why); }

    // Each setting once per layer (and once for the sound).
    bool firstTime(const Token& keyword) {
        // emplace leaves an existing entry alone, so on a repeat where still holds the place of
        // the first use.
        auto [where, fresh] = given_.emplace(keyword.text, Place{line_, keyword.column});
        if (!fresh) {
            return fail(keyword, keyword.text + " is given twice (first on line " +
                                     std::to_string(where->second.line) + ")");
        }
        return true;
    }

    // count leaves out the keyword itself, so t must hold count + 1 words and t[count + 1] is the
    // first one too many. singleNumber and others read t[1] only after this has passed.
    bool wantCount(const std::vector<Token>& t, size_t count, const char* what) {
        if (t.size() < count + 1) {
            return fail(t[0], t[0].text + " needs " + what);
        }
        if (t.size() > count + 1) {
            return fail(t[count + 1], "unexpected \"" + t[count + 1].text + "\" after " +
                                          t[0].text + " (it takes " + what + ")");
        }
        return true;
    }

    // An empty check accepts any finite number, which partials uses for weights. out is written
    // only after the value has passed.
    bool number(const Token& token, const Check& check, double& out) {
        const std::optional<double> value = parseNumber(token.text);
        if (!value) {
            return fail(token, "\"" + token.text + "\" is not a number");
        }
        if (const char* problem = check ? check(*value) : nullptr) {
            return fail(token, problem);
        }
        out = *value;
        return true;
    }

    // A setting of one number: exactly one word after the keyword (what says
    // what it takes), a number that passes check.
    bool singleNumber(const std::vector<Token>& t, const char* what, const Check& check,
                      double& out) {
        return wantCount(t, 1, what) && number(t[1], check, out);
    }

    // A time: 0, or a number with ms or s.
    bool time(const std::string& text, int column, double& out) {
        double scale = 0;
        std::string digits = text;
        // ms is tried before s because 120ms ends in s too and would leave 120m, which is no
        // number. Here it gives 120 * 0.001 = 0.12 s. Without a unit scale stays 0, which only the
        // time 0 may have.
        if (text.size() > 2 && text.compare(text.size() - 2, 2, "ms") == 0) {
            scale = 0.001;
            digits = text.substr(0, text.size() - 2);
        } else if (text.size() > 1 && text.back() == 's') {
            scale = 1;
            digits = text.substr(0, text.size() - 1);
        }
        const std::optional<double> value = parseNumber(digits);
        if (!value) {
            return fail(line_, column, "\"" + text + "\" is not a time such as 0, 120ms or 1.2s");
        }
        if (scale == 0 && *value != 0) {
            return fail(line_, column, "the time \"" + text + "\" needs a unit: ms or s");
        }
        if (*value < 0) {
            return fail(line_, column, "a time cannot be negative");
        }
        // Tested after scaling, so 70000ms is refused just like 70s.
        if (*value * scale > 60) {
            return fail(line_, column, "a time is at most 60 s");
        }
        out = *value * scale;
        return true;
    }

    // VALUE VALUE@TIME ..., with lin, exp or step before a point setting how
    // the envelope moves to it and the points after; pitches may be notes.
    bool envelope(const std::vector<Token>& t, size_t first, bool notes, const Check& check,
                  Envelope& out) {
        // Starting afresh makes the new points replace the old ones, be they copied from another
        // layer or the constant 1 that amp begins with.
        out = Envelope{};
        Curve curve = Curve::Linear;
        for (size_t at = first; at < t.size(); ++at) {
            const Token& token = t[at];
            if (token.text == "lin" || token.text == "exp" || token.text == "step") {
                if (at + 1 == t.size()) {
                    return fail(token, token.text + " comes before the points it shapes");
                }
                // Stays in force until another such word. In 1 exp 0.5@100ms 0@300ms the first
                // point is linear and the other two are exponential.
                curve = token.text == "lin"   ? Curve::Linear
                        : token.text == "exp" ? Curve::Exponential
                                              : Curve::Step;
                continue;
            }
            const size_t sign = token.text.find('@');
            const std::string valueText = token.text.substr(0, sign);
            std::optional<double> value = parseNumber(valueText);
            // A note is tried only once the number has failed, and only for pitches; the check
            // below then sees its frequency.
            if (!value && notes) {
                value = parseNote(valueText);
            }
            if (!value) {
                return fail(token, "\"" + valueText + "\" is not a " +
                                       (notes ? "frequency or note such as 440 or A4" : "number"));
            }
            if (const char* problem = check(*value)) {
                return fail(token, problem);
            }
            Envelope::Point point{0, *value, curve};
            // Only the first point may leave out its time, which is then 0. time gets the column
            // of the text after the @: for 440@1x at column 7 that is 7 + 3 + 1 = 11.
            if (sign == std::string::npos) {
                if (!out.points.empty()) {
                    return fail(token, "\"" + token.text + "\" needs its time, as in " + valueText +
                                           "@100ms");
                }
            } else if (!time(token.text.substr(sign + 1), token.column + int(sign) + 1,
                             point.time)) {
                return false;
            }
            // Equal times are allowed and make a jump: 1@0 1@100ms 0@100ms drops from 1 to 0 at
            // 100 ms. sign is a real position in this branch, since a word without a time gets
            // this far only as the first point.
            if (!out.points.empty() && point.time < out.points.back().time) {
                return fail(line_, token.column + int(sign) + 1,
                            "the points of an envelope go forward in time");
            }
            out.points.push_back(point);
        }
        if (out.points.empty()) {
            return fail(t[0], t[0].text + " needs a value, or points such as 1@0 0@200ms");
        }
        return true;
    }

    bool parseLine(const std::vector<Token>& t) {
        if (t.empty()) {
            return true;
        }
        const std::string& keyword = t[0].text;
        if (keyword == "layer") {
            return startLayer(t);
        }
        // startLayer opens a new layer right after closing the old one, so once a layer has begun
        // no later line counts as a setting of the sound.
        if (layer_ == nullptr) {
            return soundSetting(t);
        }
        return layerSetting(t);
    }

    bool soundSetting(const std::vector<Token>& t) {
        const std::string& keyword = t[0].text;
        if (keyword == "length") {
            if (!firstTime(t[0]) || !wantCount(t, 1, "the number of samples or a time")) {
                return false;
            }
            const std::string& text = t[1].text;
            double samples = 0;
            // Digits alone count samples, so 2016 is 2016 samples, while 1.2s is 1.2 * 22050 =
            // 26460.
            if (text.find_first_not_of("0123456789") == std::string::npos) {
                samples = std::strtod(text.c_str(), nullptr);
            } else {
                double seconds = 0;
                if (!time(text, t[1].column, seconds)) {
                    return false;
                }
                samples = std::round(seconds * SFX_RATE);
            }
            // Tested while still a double, so a very long row of digits is refused before the cast
            // to int64_t.
            if (samples < 1 || samples > double(SFX_MAX_LENGTH)) {
                return fail(t[1], "a sound is from 1 sample to 10 s (220500 samples) long");
            }
            recipe_.length = int64_t(samples);
            recipe_.lengthLine = line_;
            recipe_.lengthColumn = t[1].column;
            return true;
        }
        if (keyword == "peak") {
            // 0 is refused because renderRecipe multiplies by the peak, which would flatten the
            // whole sound to its midpoint.
            const auto peakProblem = [](double v) {
                return v <= 0 || v > 1 ? "peak is above 0, at most 1" : nullptr;
            };
            return firstTime(t[0]) &&
                   singleNumber(t, "a level from 0 to 1", peakProblem, recipe_.peak);
        }
        if (keyword == "seed") {
            return firstTime(t[0]) && wantCount(t, 1, "a whole number") && seed(t[1], recipe_.seed);
        }
        if (keyword == "fade") {
            return firstTime(t[0]) && wantCount(t, 2, "two times, in and out") &&
                   time(t[1].text, t[1].column, recipe_.fadeIn) &&
                   time(t[2].text, t[2].column, recipe_.fadeOut);
        }
        // Tells a misplaced word from an unknown one.
        if (LAYER_KEYWORDS.count(keyword) != 0) {
            return fail(t[0], keyword + " belongs to a layer: start one with \"layer NAME\"");
        }
        return fail(t[0], "unknown keyword \"" + keyword + "\"");
    }

    bool seed(const Token& token, uint32_t& out) {
        const std::string& text = token.text;
        // With at most ten digits strtoull cannot overflow, so the comparison with the 32-bit
        // limit is exact. The digit test also shuts out the signs and leading spaces that strtoull
        // would accept.
        if (text.empty() || text.size() > 10 ||
            text.find_first_not_of("0123456789") != std::string::npos ||
            std::strtoull(text.c_str(), nullptr, 10) > 0xFFFFFFFFull) {
            return fail(token, "a seed is a whole number from 0 to 4294967295");
        }
        out = uint32_t(std::strtoull(text.c_str(), nullptr, 10));
        return true;
    }

    bool startLayer(const std::vector<Token>& t) {
        // Has to come before push_back below: it checks the finished layer through layer_, and
        // push_back may move the layers and leave that pointer dangling.
        if (!closeLayer()) {
            return false;
        }
        if (t.size() != 2 && !(t.size() == 4 && t[2].text == "like")) {
            return fail(t[0], "write \"layer NAME\" or \"layer NAME like OTHER\"");
        }
        for (const Layer& other : recipe_.layers) {
            if (other.name == t[1].text) {
                return fail(t[1], "there is already a layer \"" + t[1].text + "\" (line " +
                                      std::to_string(other.line) + ")");
            }
        }
        Layer layer;
        if (t.size() == 4) {
            // The layers searched have passed closeLayer, so the copy starts out complete. Names
            // are unique, so at most one matches.
            const Layer* model = nullptr;
            for (const Layer& other : recipe_.layers) {
                model = other.name == t[3].text ? &other : model;
            }
            if (model == nullptr) {
                return fail(t[3], "no layer \"" + t[3].text + "\" before this one to be like");
            }
            // Copies every setting, start time and seed included, before push_back can move what
            // model points to. given_ holds nothing for the new layer yet, so each copied setting
            // may be given once to replace it.
            layer = *model;
        }
        layer.name = t[1].text;
        layer.line = line_;
        recipe_.layers.push_back(layer);
        layer_ = &recipe_.layers.back();
        layerColumn_ = t[0].column;
        given_.clear();
        return true;
    }

    // The checks that need the whole layer.
    bool closeLayer() {
        // With no layer open this only forgets the settings of the sound, so that a layer can give
        // a seed even if the sound has one.
        if (layer_ == nullptr) {
            given_.clear();
            return true;
        }
        Layer& layer = *layer_;
        // Where a setting was given in this layer, else the layer's own line.
        const auto placeOf = [&](const char* keyword) {
            auto found = given_.find(keyword);
            return found != given_.end() ? found->second : Place{layer.line, layerColumn_};
        };
        if (layer.wave == Wave::None) {
            return fail(layer.line, layerColumn_,
                        "layer \"" + layer.name +
                            "\" has no wave (sine, square, saw, "
                            "triangle or noise)");
        }
        if (layer.wave != Wave::Noise && layer.pitch.empty()) {
            return fail(layer.line, layerColumn_, "layer \"" + layer.name + "\" has no pitch");
        }
        // Points at the later of the two settings that clash. If like brought in the partials and
        // a line below says wave noise, placeOf gives the layer line for the partials, so the
        // message goes to the wave.
        if (layer.wave == Wave::Noise && (!layer.partials.empty() || !layer.fmIndex.empty())) {
            const char* what = !layer.partials.empty() ? "partials" : "fm";
            const Place setting = placeOf(what), wave = placeOf("wave");
            const Place& later = setting.line > wave.line ? setting : wave;
            return fail(later.line, later.column,
                        std::string("noise has no ") + what + " (they need a tone wave)");
        }
        // A start equal to the length leaves no sample to fill, hence >=. With length 2016, at
        // 100ms is sample 2205 and fails. A length of 0 means that none was given, which parse
        // reports.
        if (recipe_.length > 0 && layer.start * SFX_RATE >= double(recipe_.length)) {
            const Place at = placeOf("at");
            return fail(at.line, at.column,
                        "layer \"" + layer.name + "\" starts after the end of the sound");
        }
        layer_ = nullptr;
        given_.clear();
        return true;
    }

    bool layerSetting(const std::vector<Token>& t) {
        Layer& layer = *layer_;
        const std::string& keyword = t[0].text;
        // seed is in both sets, so it has to be let through here.
        if (SOUND_KEYWORDS.count(keyword) != 0 && keyword != "seed") {
            return fail(t[0], keyword + " belongs to the sound: put it before the first layer");
        }
        if (LAYER_KEYWORDS.count(keyword) == 0) {
            return fail(t[0], "unknown keyword \"" + keyword + "\"");
        }
        if (!firstTime(t[0])) {
            return false;
        }
        if (keyword == "at") {
            return wantCount(t, 1, "a time") && time(t[1].text, t[1].column, layer.start);
        }
        if (keyword == "wave") {
            if (!wantCount(t, 1, "a wave")) {
                return false;
            }
            static const std::map<std::string, Wave> WAVES = {
                {"sine", Wave::Sine},         {"square", Wave::Square}, {"saw", Wave::Saw},
                {"triangle", Wave::Triangle}, {"noise", Wave::Noise},
            };
            auto found = WAVES.find(t[1].text);
            if (found == WAVES.end()) {
                return fail(t[1], "\"" + t[1].text +
                                      "\" is not a wave: sine, square, saw, triangle or noise");
            }
            layer.wave = found->second;
            return true;
        }
        if (keyword == "width") {
            // At 0 or 1 a square would have no edges left, and oscillator, which takes out the
            // mean, would give silence.
            return singleNumber(
                t, "a number",
                [](double v) { return v <= 0 || v >= 1 ? "width is between 0 and 1" : nullptr; },
                layer.width);
        }
        if (keyword == "pitch") {
            return envelope(t, 1, true, pitchProblem, layer.pitch);
        }
        if (keyword == "partials") {
            return partials(t, layer);
        }
        if (keyword == "fm") {
            // Makes sure of t[1], the ratio, and of at least one word for the envelope, which
            // starts at t[2].
            if (t.size() < 3) {
                return fail(t[0], "fm needs a ratio and an index, as in fm 3.5 2");
            }
            return number(t[1], ratioProblem, layer.fmRatio) &&
                   envelope(t, 2, false, nonNegativeProblem, layer.fmIndex);
        }
        if (keyword == "vibrato" || keyword == "tremolo") {
            if (t.size() < 3) {
                return fail(t[0], keyword + " needs a rate in Hz and a depth");
            }
            const bool vibrato = keyword == "vibrato";
            // The vibrato depth is in semitones and has no upper limit. A tremolo depth above 1
            // would turn the gain in addLayer negative, so it gets the 0 to 1 check.
            return number(t[1], pitchProblem, vibrato ? layer.vibratoRate : layer.tremoloRate) &&
                   envelope(t, 2, false, vibrato ? nonNegativeProblem : unitProblem,
                            vibrato ? layer.vibratoDepth : layer.tremoloDepth);
        }
        if (keyword == "amp") {
            return envelope(t, 1, false, nonNegativeProblem, layer.amp);
        }
        if (keyword == "level") {
            return singleNumber(t, "a number", nonNegativeProblem, layer.level);
        }
        if (keyword == "lowpass" || keyword == "highpass" || keyword == "bandpass") {
            Envelope& filter = keyword == "lowpass"    ? layer.lowpass
                               : keyword == "highpass" ? layer.highpass
                                                       : layer.bandpass;
            return envelope(t, 1, false, pitchProblem, filter);
        }
        if (keyword == "poles") {
            double poles = 0;
            // addLayer keeps four states for each of its two filters, so a higher limit needs
            // larger arrays there. The check refuses 2.5, which makes the cast below exact.
            if (!singleNumber(
                    t, "a number from 1 to 4",
                    [](double v) {
                        return v != 1 && v != 2 && v != 3 && v != 4 ? "poles is 1, 2, 3 or 4"
                                                                    : nullptr;
                    },
                    poles)) {
                return false;
            }
            layer.poles = int(poles);
            return true;
        }
        if (keyword == "q") {
            // addLayer divides by this value, so the range must keep 0 out.
            return singleNumber(
                t, "a number",
                [](double v) { return v < 0.5 || v > 50 ? "q is from 0.5 to 50" : nullptr; },
                layer.q);
        }
        if (keyword == "drive") {
            return singleNumber(
                t, "a number",
                [](double v) { return v < 0 || v > 50 ? "drive is from 0 to 50" : nullptr; },
                layer.drive);
        }
        // A word added to LAYER_KEYWORDS without a branch above would end up here and be read as a
        // seed. A seed of 0 is accepted and makes mixLayers work one out.
        return wantCount(t, 1, "a whole number") && seed(t[1], layer.seed);  // "seed"
    }

    // RATIO or RATIO:WEIGHT, one word each.
    bool partials(const std::vector<Token>& t, Layer& layer) {
        // Drops partials copied from another layer, so the line replaces them instead of adding to
        // them.
        layer.partials.clear();
        if (t.size() < 2) {
            return fail(t[0], "partials needs ratios, as in partials 1 2.76:0.5");
        }
        if (t.size() - 1 > MAX_PARTIALS) {
            return fail(t[MAX_PARTIALS + 1], "a layer has at most 16 partials");
        }
        for (size_t i = 1; i < t.size(); ++i) {
            const size_t colon = t[i].text.find(':');
            Partial partial{0, 1};
            // Each part becomes a token of its own so that a message points at the right one: for
            // 2.76:0.5 at column 12 the weight is at 12 + 4 + 1 = 17. Without a colon the weight
            // stays 1. A negative weight is accepted and turns the partial upside down.
            const Token ratio{t[i].text.substr(0, colon), t[i].column};
            if (!number(ratio, ratioProblem, partial.ratio)) {
                return false;
            }
            if (colon != std::string::npos) {
                const Token weight{t[i].text.substr(colon + 1), t[i].column + int(colon) + 1};
                if (!number(weight, nullptr, partial.weight)) {
                    return false;
                }
            }
            layer.partials.push_back(partial);
        }
        return true;
    }

    static inline const std::set<std::string> SOUND_KEYWORDS = {"length", "peak", "seed", "fade"};
    static inline const std::set<std::string> LAYER_KEYWORDS = {
        "at",    "wave",    "width",    "pitch",    "partials", "fm", "vibrato", "tremolo", "amp",
        "level", "lowpass", "highpass", "bandpass", "poles",    "q",  "drive",   "seed"};

    const std::string& fileName_;
    Recipe& recipe_;
    // Points into recipe_.layers, so it holds only until the next push_back; null while no layer
    // is open.
    Layer* layer_ = nullptr;
    int layerColumn_ = 1;
    int line_ = 0;
    struct Place {
        int line;
        int column;
    };
    std::map<std::string, Place> given_;  // the settings of the current layer or of the sound
    std::string error_;
};

}  // namespace

bool parseRecipe(const std::string& text, const std::string& fileName, Recipe& recipe,
                 std::string& error) {
    // The Parser takes a length of 0 and an empty list of layers to mean not given, so values left
    // from an earlier use would hide what is missing, and old layer names would clash with new
    // ones.
    recipe = Recipe{};
    Parser parser(fileName, recipe);
    if (!parser.parse(text)) {
        error = parser.error();
        return false;
    }
    return true;
}
