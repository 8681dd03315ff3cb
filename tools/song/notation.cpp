/*
 * Turns song text into a header and four tracks of 32-bit step words, and turns those back into
 * text. Reading goes line by line: parseLines splits a line into tokens, SongReader decides from
 * its state whether they are shape numbers, a step or a setting, and Parser decodes single numbers
 * and cells and holds the one error message. Settings come before steps, because the notes of a
 * cell are stored relative to their channel's octave. Checks that need the whole song wait for
 * finish(). Writing shares the name tables and shape generators with reading, so a change to
 * either affects both directions.
 */
#include "tools/song/notation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "tools/common/words.h"

namespace {

// Sharps only, so a flat is accepted when read but written back as its sharp: Bb3 returns as A#3.
const char* const NOTE_NAMES[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                    "F#", "G",  "G#", "A",  "A#", "B"};

// Drum-track bits by name: the full-level slot of each pair and its twin at
// 70 % (a trailing apostrophe); each also has a letter, upper case for the
// full slot and lower case for the twin.
struct DrumName {
    const char* name;
    char letter;
    // The bit's number in the step word, from 0 for the lowest.
    int bit;
};
// Bits below 24 that have no row here can still be written as x and their number, such as x6;
// formatCell falls back to that form.
const DrumName DRUM_NAMES[] = {
    {"bass1", 'B', 0}, {"bass1'", 'b', 1}, {"bass2", 'K', 2},   {"bass2'", 'k', 3},
    {"snare", 'S', 4}, {"snare'", 's', 5}, {"hat1", 'H', 8},    {"hat1'", 'h', 9},
    {"hat2", 'T', 10}, {"hat2'", 't', 11}, {"cymbal", 'C', 12}, {"cymbal'", 'c', 13},
};

// The index is the pan byte of a step word. Byte 0 means no pan change, so its name is empty and
// both directions skip it.
const char* const PAN_NAMES[8] = {"", "L3", "L2", "L1", "C", "R1", "R2", "R3"};

// Accepts text that is a decimal number to its end. Twenty characters are enough for the longest
// 64-bit value with its sign. strtoll clamps what is too large to the nearest limit, so callers
// must still check their own range.
std::optional<int64_t> parseInteger(const std::string& text) {
    if (text.empty() || text.size() > 20) {
        return std::nullopt;
    }
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0' || !(std::isdigit(static_cast<unsigned char>(text.back())))) {
        return std::nullopt;
    }
    return int64_t(value);
}

// Note k of a channel at octave o sounds in octave o + 1 (k < 12) or o + 2.
std::string noteName(int note, int octave) {
    // With octave 3, note 14 is D5: 14 % 12 picks D, and 3 + 1 + 14 / 12 gives 5.
    return std::string(NOTE_NAMES[note % 12]) + std::to_string(octave + 1 + note / 12);
}

// What the line and cell readers share: where they are and what went wrong. Whoever drives it must
// set line before a line is read, since fail() puts it into the message.
struct Parser {
    std::string fileName;
    std::string error;
    int line = 0;

    // Returns false so that a caller can report and give up in one return statement.
    bool fail(int column, const std::string& why) {
        error = fileName + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + why;
        return false;
    }

    // Reads the single number after a keyword, both limits included. out changes only on success,
    // which lets readSongSetting pass trackLengthGiven itself and keep its -1 until a good value
    // comes.
    bool number(const std::vector<Token>& tokens, int64_t low, int64_t high, int64_t& out) {
        const std::string& keyword = tokens[0].text;
        if (tokens.size() < 2) {
            return fail(tokens[0].column, keyword + " needs a number");
        }
        if (tokens.size() > 2) {
            return fail(tokens[2].column, "unexpected \"" + tokens[2].text + "\" after " + keyword);
        }
        const std::optional<int64_t> value = parseInteger(tokens[1].text);
        if (!value || *value < low || *value > high) {
            return fail(tokens[1].column, keyword + " wants a whole number from " +
                                              std::to_string(low) + " to " + std::to_string(high) +
                                              ", not \"" + tokens[1].text + "\"");
        }
        out = *value;
        return true;
    }

    bool pan(const std::string& item, int column, uint32_t& word) {
        const std::string name = item.substr(1);
        int byte = 0;
        // Starts at 1 so that a bare "@" does not match the empty name; it then fails as a number
        // too. A name and its number mean the same byte: @R1 is @5.
        for (int p = 1; p < 8; ++p) {
            if (name == PAN_NAMES[p]) {
                byte = p;
            }
        }
        if (byte == 0) {
            const std::optional<int64_t> value = parseInteger(name);
            if (!value || *value < 1 || *value > 255) {
                return fail(
                    column,
                    "pan \"" + item + "\" is not one of @L3 @L2 @L1 @C @R1 @R2 @R3 or @1 to @255");
            }
            byte = int(*value);
        }
        // The byte is merged with OR, so two pans would blend into a third: L3 (1) and L2 (2)
        // would give 3, which is L1.
        if ((word >> 24) != 0) {
            return fail(column, "a cell holds one pan change at most");
        }
        word |= uint32_t(byte) << 24;
        return true;
    }

    // Sets bit k of the word, where k counts semitones up from C of octave + 1, the channel's
    // lowest note. Either case of the letter is accepted, but a flat sign must be a lower-case b.
    bool note(const std::string& item, int column, int channel, int octave, uint32_t& word) {
        static const int SEMITONES[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
        const char letter = char(std::toupper(static_cast<unsigned char>(item[0])));
        size_t at = 1;
        int semitone = 0;
        if (letter >= 'A' && letter <= 'G') {
            semitone = SEMITONES[letter - 'A'];
            if (at < item.size() && (item[at] == '#' || item[at] == 'b')) {
                // May step out of 0 to 11, which the sum for k absorbs: Cb5 at octave 3 is 12 - 1
                // = 11, the same bit as B4.
                semitone += item[at] == '#' ? 1 : -1;
                ++at;
            }
        }
        // The octave number as a plain value: gcc 12 warns falsely that an
        // optional read after its check may be uninitialised (-Os).
        const std::optional<int64_t> parsed =
            at < item.size() ? parseInteger(item.substr(at)) : std::nullopt;
        // INT64_MIN stands for a missing or malformed octave number and fails the range check
        // below.
        const int64_t number = parsed.value_or(INT64_MIN);
        // The bounds of 1000 are far wider than a byte's octave can reach; they keep the
        // multiplication below from overflowing on a huge number.
        if (letter < 'A' || letter > 'G' || number < -1000 || number > 1000) {
            return fail(column, "\"" + item + "\" is not a note such as C4, F#5 or Bb3");
        }
        // F#5 at octave 3 gives (5 - 4) * 12 + 6 = 18. A channel has two octaves, so k must be
        // below 24, which also keeps it clear of the pan byte.
        const int64_t k = (number - (octave + 1)) * 12 + semitone;
        if (k < 0 || k >= 24) {
            return fail(column, "note " + item + " is outside channel " + std::to_string(channel) +
                                    "'s notes " + noteName(0, octave) + " to " +
                                    noteName(23, octave) + " (octave " + std::to_string(octave) +
                                    ")");
        }
        word |= uint32_t(1) << k;
        return true;
    }

    // Tries a full drum name, then x with a bit number, then a run of letters, so BS sets bits 0
    // and 4, the word 0x11.
    bool drum(const std::string& item, int column, uint32_t& word) {
        for (const DrumName& d : DRUM_NAMES) {
            if (item == d.name) {
                word |= uint32_t(1) << d.bit;
                return true;
            }
        }
        // An x item with a bad number goes on to the letters. No drum has the letter x, so it ends
        // in the error there.
        if (item[0] == 'x') {
            const std::optional<int64_t> bit = parseInteger(item.substr(1));
            if (bit && *bit >= 0 && *bit < 24) {
                word |= uint32_t(1) << *bit;
                return true;
            }
        }
        uint32_t bits = 0;
        for (char c : item) {
            const DrumName* found = nullptr;
            for (const DrumName& d : DRUM_NAMES) {
                if (c == d.letter) {
                    found = &d;
                }
            }
            if (found == nullptr) {
                return fail(column,
                            "\"" + item +
                                "\" is not a drum: bass1 bass2 snare hat1 hat2 cymbal "
                                "(' for the soft twin), letters BbKkSsHhTtCc, or x0 to x23");
            }
            bits |= uint32_t(1) << found->bit;
        }
        word |= bits;
        return true;
    }

    // Builds one track's word from items joined by "+". A lone "." is a rest; inside a longer cell
    // it is an ordinary item and is refused.
    bool cell(const Token& token, int channel, int octave, uint32_t& word) {
        word = 0;
        if (token.text == ".") {
            return true;
        }
        size_t start = 0;
        // The comparison includes the size so that a trailing "+", as in "C4+", yields one more,
        // empty item and is reported. After a last item start is size + 1, which ends the loop.
        while (start <= token.text.size()) {
            size_t end = token.text.find('+', start);
            if (end == std::string::npos) {
                end = token.text.size();
            }
            const std::string item = token.text.substr(start, end - start);
            const int column = token.column + int(start);
            if (item.empty()) {
                return fail(column, "empty item in \"" + token.text + "\"");
            }
            // A pan is tested first because it is allowed on every track; otherwise the track
            // number chooses between notes and drums.
            bool ok = item[0] == '@' ? pan(item, column, word)
                      : channel < 3  ? note(item, column, channel, octave, word)
                                     : drum(item, column, word);
            if (!ok) {
                return false;
            }
            start = end + 1;
        }
        return true;
    }
};

// The named shapes: waveforms of 256 samples, envelopes of 64 parts.
bool namedWaveform(const std::string& name, std::array<int8_t, WAVEFORM_SIZE>& out) {
    // An unknown name is refused on the first pass, before anything is stored, so out keeps its
    // old contents.
    const double PI = 3.14159265358979323846;
    // The start value is fixed, so noise gives the same 256 samples each time. formatShape needs
    // that to recognize them, and a change here would alter songs that name noise.
    uint32_t seed = 0x2545F491;
    for (int n = 0; n < WAVEFORM_SIZE; ++n) {
        int v = 0;
        if (name == "square") {
            v = n < 128 ? 127 : -127;
        } else if (name == "pulse25") {
            v = n < 64 ? 127 : -127;
        } else if (name == "pulse12") {
            v = n < 32 ? 127 : -127;
        } else if (name == "saw") {
            v = n - 128;
        } else if (name == "triangle") {
            // Rises from -127 at n = 0 to 127 at 127, holds 127 at 128 and falls back to -127 at
            // 255.
            v = n < 128 ? -127 + 2 * n : 127 - 2 * (n - 128);
        } else if (name == "sine") {
            v = int(std::lround(127.0 * std::sin(2.0 * PI * n / 256.0)));
        } else if (name == "noise") {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            // The top byte is taken as signed, so noise, like saw, can reach -128, while the other
            // shapes stay within -127 to 127.
            v = int(int8_t(uint8_t(seed >> 24)));
        } else {
            return false;
        }
        out[size_t(n)] = int8_t(v);
    }
    return true;
}

bool namedEnvelope(const std::string& name, std::array<int8_t, ENVELOPE_SIZE>& out) {
    const double PI = 3.14159265358979323846;
    for (int j = 0; j < ENVELOPE_SIZE; ++j) {
        int v = 0;
        if (name == "flat") {
            v = 127;
        } else if (name == "organ") {
            // Half level for the first part, full level up to part 59, then a short release: 95,
            // 63, 31 and 0.
            v = j == 0 ? 64 : j < 60 ? 127 : 127 * (63 - j) / 4;
        } else if (name == "decay") {
            // Multiplies before dividing, to keep the integer steps fine: it runs from 127 at part
            // 0 to exactly 0 at part 63.
            v = 127 * (63 - j) / 63;
        } else if (name == "pluck") {
            v = int(std::lround(127.0 * std::pow(0.88, j)));
        } else if (name == "swell") {
            // Half a sine wave. The half-part offset makes it symmetric: the first and last parts
            // are both 3, the two in the middle 127.
            v = int(std::lround(127.0 * std::sin(PI * (j + 0.5) / 64.0)));
        } else {
            return false;
        }
        out[size_t(j)] = int8_t(v);
    }
    return true;
}

// The words that need a channel. readToneSetting takes a word it does not test for as a shape, so
// a new one has to be added in both places.
bool isToneWord(const std::string& keyword) {
    return keyword == "octave" || keyword == "notelength" || keyword == "volume" ||
           keyword == "wave" || keyword == "envelope";
}

// Reads a song's lines one at a time: the song's settings, each channel's
// settings, then the steps. A wave or an envelope may spread its numbers
// over several lines; while it does, the lines that follow go on with it.
struct SongReader {
    // Both are references, so the parser and the song must outlive the reader.
    Parser& p;
    SongText& s;
    bool haveTempo = false;
    bool haveLength = false;
    // -1 until a tracklength line is read. Its line number is kept because only finish() can tell
    // whether the value fits the steps.
    int64_t trackLengthGiven = -1;
    int trackLengthLine = 0;
    // Where the loop step was given, for an error found only when the number of steps is known.
    int loopLine = 0, loopColumn = 0;
    int channel = -1;
    // Set by "steps" and not cleared again: from then on a line is cells, and a setting there is
    // an error.
    bool inSteps = false;
    // The numbers of a wave or envelope being read, over one or more lines.
    int8_t* collecting = nullptr;
    int collectWanted = 0, collectCount = 0, collectLine = 0, collectColumn = 0;
    std::string collectWhat;
    // The four grow together by one word a step, so the size of the first is also the number of
    // the next step.
    std::vector<uint32_t> words[TRACK_COUNT];

    SongReader(Parser& parser, SongText& song) : p(parser), s(song) {}

    // Moves the parser back to an earlier line first, so that the message points at the cause and
    // not at the line being read.
    bool failAt(int line, int column, const std::string& why) {
        p.line = line;
        return p.fail(column, why);
    }

    // What a song has before its text says otherwise.
    void setDefaults() {
        // Applied before the first line, so a channel the text leaves out still gets a complete
        // tone. 11025 samples are half a second at 22050 a second.
        s.header.drumVolume = 300;
        for (ChannelTone& tone : s.header.tones) {
            tone.octave = 3;
            tone.noteLength = 11025;
            tone.volume = 300;
            namedWaveform("square", tone.waveform);
            namedEnvelope("decay", tone.envelope);
        }
    }

    bool readLine(const std::vector<Token>& tokens) {
        // An open shape comes before the rest: a "steps" line that arrives too early is then
        // reported as a shape cut short.
        if (collecting != nullptr) {
            return continueShape(tokens);
        }
        if (inSteps) {
            return readStep(tokens);
        }
        return readSetting(tokens);
    }

    // The wave or envelope ended before all its numbers came; the error
    // points at its keyword.
    bool unfinished() {
        return failAt(collectLine, collectColumn,
                      collectWhat + " has " + std::to_string(collectCount) + " of its " +
                          std::to_string(collectWanted) + " numbers");
    }

    bool collect(const Token& t) {
        const std::optional<int64_t> v = parseInteger(t.text);
        if (!v || *v < -128 || *v > 127) {
            return p.fail(t.column,
                          collectWhat + " numbers are from -128 to 127, not \"" + t.text + "\"");
        }
        // Reached by surplus numbers on the line that completes the shape, because collectFrom
        // closes it only at the end of a line.
        if (collectCount == collectWanted) {
            return p.fail(t.column, collectWhat + " has " + std::to_string(collectWanted) +
                                        " numbers; \"" + t.text + "\" is one too many");
        }
        collecting[collectCount++] = int8_t(*v);
        return true;
    }

    // Collects the numbers from tokens[first] on; the shape is done once it
    // has all of them.
    bool collectFrom(const std::vector<Token>& tokens, size_t first) {
        for (size_t i = first; i < tokens.size(); ++i) {
            if (!collect(tokens[i])) {
                return false;
            }
        }
        // Surplus numbers on a later line no longer belong to the shape, so readSongSetting
        // refuses them as an unknown word.
        if (collectCount == collectWanted) {
            collecting = nullptr;
        }
        return true;
    }

    // A line of a wave's or envelope's numbers; a line starting with
    // anything else means the numbers stopped short.
    bool continueShape(const std::vector<Token>& tokens) {
        if (!parseInteger(tokens[0].text)) {
            return unfinished();
        }
        return collectFrom(tokens, 0);
    }

    // A step line: an optional "N:" label that must match the step's number,
    // then up to one cell for each track; missing cells are rests.
    bool readStep(const std::vector<Token>& tokens) {
        const std::string& keyword = tokens[0].text;
        // Steps are numbered from 0, so the count read so far is this line's number.
        const int step = int(words[0].size());
        size_t at = 0;
        // A label with no cells after it is a valid step of four rests. A lone ":" is not a label
        // and is read as a cell.
        if (keyword.size() > 1 && keyword.back() == ':') {
            const std::optional<int64_t> label =
                parseInteger(keyword.substr(0, keyword.size() - 1));
            if (!label || *label != step) {
                return p.fail(tokens[0].column, "this line is step " + std::to_string(step) +
                                                    ", not \"" + keyword + "\"");
            }
            at = 1;
        }
        // Cannot wrap round: a line has at least one token, and at is 1 only when the first one
        // was the label.
        if (tokens.size() - at > size_t(TRACK_COUNT)) {
            return p.fail(tokens[at + TRACK_COUNT].column,
                          "a step has four cells: channels 0, 1, 2 and the drums");
        }
        if (step >= MAX_TRACK_LENGTH) {
            return p.fail(tokens[0].column,
                          "a song has at most " + std::to_string(MAX_TRACK_LENGTH) + " steps");
        }
        for (int c = 0; c < TRACK_COUNT; ++c) {
            uint32_t word = 0;
            const size_t i = at + size_t(c);
            // Settings are closed by now, so this octave is final. Drums have none, and their 0
            // goes unread.
            const int octave = c < 3 ? s.header.tones[size_t(c)].octave : 0;
            if (i < tokens.size() && !p.cell(tokens[i], c, octave, word)) {
                return false;
            }
            // If a later cell fails, the tracks are left with unequal lengths. That does no harm,
            // since the first error ends the parse.
            words[c].push_back(word);
        }
        return true;
    }

    // A settings line, before "steps": one for a channel needs a "channel"
    // line first.
    bool readSetting(const std::vector<Token>& tokens) {
        const std::string& keyword = tokens[0].text;
        if (!isToneWord(keyword)) {
            return readSongSetting(tokens);
        }
        if (channel < 0) {
            return p.fail(tokens[0].column, keyword +
                                                " belongs to a channel: write \"channel 0\" "
                                                "(or 1 or 2) before it");
        }
        return readToneSetting(tokens, s.header.tones[size_t(channel)]);
    }

    // A setting given twice keeps its last value. Numbers are checked as 64-bit, so the casts to
    // the header's narrower types lose nothing.
    bool readSongSetting(const std::vector<Token>& tokens) {
        const std::string& keyword = tokens[0].text;
        int64_t n = 0;
        if (keyword == "tempo") {
            if (!p.number(tokens, 0, UINT32_MAX, n)) {
                return false;
            }
            s.header.stepInterval = uint32_t(n);
            haveTempo = true;
        } else if (keyword == "length") {
            if (!p.number(tokens, INT32_MIN, INT32_MAX, n)) {
                return false;
            }
            s.header.songLength = int32_t(n);
            haveLength = true;
        } else if (keyword == "loop") {
            if (!p.number(tokens, 0, MAX_TRACK_LENGTH - 1, n)) {
                return false;
            }
            // Only the general limit is checked so far; finish() compares the loop with the real
            // track length.
            s.header.loopStep = int32_t(n);
            loopLine = p.line;
            loopColumn = tokens[1].column;
        } else if (keyword == "drums") {
            if (!p.number(tokens, INT32_MIN, INT32_MAX, n)) {
                return false;
            }
            s.header.drumVolume = int32_t(n);
        } else if (keyword == "tracklength") {
            if (!p.number(tokens, 1, MAX_TRACK_LENGTH, trackLengthGiven)) {
                return false;
            }
            trackLengthLine = p.line;
        } else if (keyword == "channel") {
            if (!p.number(tokens, 0, 2, n)) {
                return false;
            }
            // Later tone settings go to this channel until another channel line; a channel may be
            // returned to and its settings changed.
            channel = int(n);
        } else if (keyword == "steps") {
            if (tokens.size() > 1) {
                return p.fail(tokens[1].column,
                              "steps stands alone; the steps follow it, one a line");
            }
            inSteps = true;
        } else {
            return p.fail(tokens[0].column, "unknown word \"" + keyword + "\"");
        }
        return true;
    }

    bool readToneSetting(const std::vector<Token>& tokens, ChannelTone& tone) {
        const std::string& keyword = tokens[0].text;
        int64_t n = 0;
        if (keyword == "octave") {
            if (!p.number(tokens, 0, 255, n)) {
                return false;
            }
            tone.octave = uint8_t(n);
        } else if (keyword == "notelength") {
            return readNoteLength(tokens, tone);
        } else if (keyword == "volume") {
            if (!p.number(tokens, INT32_MIN, INT32_MAX, n)) {
                return false;
            }
            tone.volume = int32_t(n);
        } else {
            return readShape(tokens, tone);
        }
        return true;
    }

    // In samples, or in milliseconds with "ms" after the number.
    bool readNoteLength(const std::vector<Token>& tokens, ChannelTone& tone) {
        int64_t n = 0;
        // With a missing or extra token this stays empty, so p.number below reports the problem.
        const std::string value = tokens.size() == 2 ? tokens[1].text : "";
        if (value.size() > 2 && value.compare(value.size() - 2, 2, "ms") == 0) {
            // Rounded down, so that converting the largest accepted milliseconds back to samples
            // cannot exceed MAX_NOTE_LENGTH.
            const int64_t maxMs = int64_t(MAX_NOTE_LENGTH) * 1000 / 22050;
            const std::optional<int64_t> ms = parseInteger(value.substr(0, value.size() - 2));
            if (!ms || *ms < 0 || *ms > maxMs) {
                return p.fail(tokens[1].column, "notelength in milliseconds is from 0ms to " +
                                                    std::to_string(maxMs) + "ms");
            }
            // 500ms becomes 500 * 22050 / 1000 = 11025 samples; fractions are dropped, so 1ms is
            // 22.
            n = *ms * 22050 / 1000;
        } else if (!p.number(tokens, 0, MAX_NOTE_LENGTH, n)) {
            return false;
        }
        tone.noteLength = uint32_t(n);
        return true;
    }

    // "wave" or "envelope" with a shape's name, or with its numbers on this
    // line and the lines after it.
    bool readShape(const std::vector<Token>& tokens, ChannelTone& tone) {
        const std::string& keyword = tokens[0].text;
        const bool wave = keyword == "wave";
        // A number or nothing after the keyword opens a list; any other word is taken as a shape's
        // name. The numbers go straight into the tone, over its default or earlier shape.
        if (tokens.size() < 2 || parseInteger(tokens[1].text)) {
            collecting = wave ? tone.waveform.data() : tone.envelope.data();
            collectWanted = wave ? WAVEFORM_SIZE : ENVELOPE_SIZE;
            collectCount = 0;
            collectLine = p.line;
            collectColumn = tokens[0].column;
            collectWhat = keyword;
            return collectFrom(tokens, 1);
        }
        const bool known = wave ? namedWaveform(tokens[1].text, tone.waveform)
                                : namedEnvelope(tokens[1].text, tone.envelope);
        if (!known) {
            return p.fail(tokens[1].column,
                          (wave ? "wave is square, pulse25, pulse12, saw, triangle, sine, "
                                  "noise or 256 numbers, not \""
                                : "envelope is decay, pluck, organ, swell, flat or 64 "
                                  "numbers, not \"") +
                              tokens[1].text + "\"");
        }
        if (tokens.size() > 2) {
            return p.fail(tokens[2].column, "unexpected \"" + tokens[2].text + "\"");
        }
        return true;
    }

    // After the last line: what a song must have, and the tracks cut or
    // padded with rests to their length.
    bool finish() {
        // Comes first, because a text that ends inside a shape would otherwise be blamed for
        // having no steps.
        if (collecting != nullptr) {
            return unfinished();
        }
        if (!haveTempo) {
            return failAt(1, 1, "the song has no tempo (tempo MILLISECONDS, the time of one step)");
        }
        const int64_t written = int64_t(words[0].size());
        // A "steps" line with nothing after it is enough when tracklength is given: the song is
        // then all rests. Past this check the length is at least 1.
        if (!inSteps || (written == 0 && trackLengthGiven < 0)) {
            return failAt(std::max(p.line, 1), 1,
                          "the song has no steps (a line \"steps\" and "
                          "one line for each step after it)");
        }
        if (trackLengthGiven >= 0 && trackLengthGiven < written) {
            return failAt(trackLengthLine, 1,
                          "tracklength " + std::to_string(trackLengthGiven) + " is less than the " +
                              std::to_string(written) + " steps written");
        }
        const int64_t length = trackLengthGiven >= 0 ? trackLengthGiven : written;
        s.header.trackLength = int32_t(length);
        // Without a length line the song plays its whole track, padding included.
        if (!haveLength) {
            s.header.songLength = int32_t(length);
        }
        if (s.header.loopStep >= length) {
            return failAt(loopLine, loopColumn,
                          "loop step " + std::to_string(s.header.loopStep) +
                              " is past the last step, " + std::to_string(length - 1));
        }
        for (int c = 0; c < TRACK_COUNT; ++c) {
            s.tracks[size_t(c)] = std::move(words[c]);
            // The length is not below the steps written, as checked above, so this only adds
            // rests: 48 steps with tracklength 64 gain 16.
            s.tracks[size_t(c)].resize(size_t(length), 0);
        }
        return true;
    }
};

bool parseLines(Parser& p, const std::string& text, SongText& s) {
    SongReader reader(p, s);
    reader.setDefaults();
    size_t lineStart = 0;
    // Ends at the text's size, so a final newline does not start another line, and a last line
    // without one is still read.
    while (lineStart < text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos) {
            lineEnd = text.size();
        }
        // Blank lines count too, so that the numbers in errors match those of an editor.
        ++p.line;
        const std::vector<Token> tokens = splitLine(text.substr(lineStart, lineEnd - lineStart));
        lineStart = lineEnd + 1;
        if (!tokens.empty() && !reader.readLine(tokens)) {
            return false;
        }
    }
    return reader.finish();
}

}  // namespace

bool parseSongText(const std::string& text, const std::string& fileName, SongText& song,
                   std::string& error) {
    Parser p{fileName, "", 0};
    // Parsed into a local song and moved out only on success, so a failed parse leaves the
    // caller's song untouched.
    SongText s;
    if (!parseLines(p, text, s)) {
        error = p.error;
        return false;
    }
    song = std::move(s);
    return true;
}

namespace {

// The reverse of Parser::cell: the pan first, then the notes from the lowest up, or the drums.
// Bits 0, 4 and 20 with pan byte 4 come out as "@C+BS+x20".
std::string formatCell(uint32_t word, int channel, int octave) {
    std::string out;
    const uint32_t pan = word >> 24;
    if (pan != 0) {
        out = "@";
        out += pan < 8 ? std::string(PAN_NAMES[pan]) : std::to_string(pan);
    }
    // The "+" is left out before the first item, since cell() refuses an empty one.
    auto add = [&](const std::string& item, bool join) {
        if (!out.empty() && join) {
            out += "+";
        }
        out += item;
    };
    if (channel < 3) {
        for (int k = 0; k < 24; ++k) {
            if (word & (uint32_t(1) << k)) {
                add(noteName(k, octave), true);
            }
        }
    } else {
        // Letters run together as one item, while each x number is an item of its own, so the two
        // are gathered apart.
        std::string letters;
        std::string others;
        for (int k = 0; k < 24; ++k) {
            if (!(word & (uint32_t(1) << k))) {
                continue;
            }
            const DrumName* found = nullptr;
            for (const DrumName& d : DRUM_NAMES) {
                if (d.bit == k) {
                    found = &d;
                }
            }
            if (found != nullptr) {
                letters += found->letter;
            } else {
                others += (others.empty() ? "x" : "+x") + std::to_string(k);
            }
        }
        if (!letters.empty()) {
            add(letters, true);
        }
        if (!others.empty()) {
            add(others, true);
        }
    }
    return out.empty() ? "." : out;
}

template <size_t N>
std::string formatShape(const char* keyword, const std::array<int8_t, N>& values,
                        bool (*named)(const std::string&, std::array<int8_t, N>&),
                        std::initializer_list<const char*> names) {
    // Finds a name by making each shape and comparing it whole, so one differing sample means
    // numbers are written. The names must be ones that named knows: its result is ignored, and an
    // unknown name would compare as all zeros.
    for (const char* name : names) {
        std::array<int8_t, N> shape{};
        named(name, shape);
        if (shape == values) {
            return std::string(keyword) + " " + name + "\n";
        }
    }
    // The keyword stands alone on its line, which readShape takes as the start of a list. The last
    // row gets its newline because both sizes, 256 and 64, are multiples of 16.
    std::string out = keyword;
    out += "\n";
    for (size_t i = 0; i < N; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%5d", int(values[i]));
        out += number;
        out += (i % 16 == 15) ? "\n" : "";
    }
    return out;
}

}  // namespace

std::string formatSongText(const SongText& song) {
    const SongHeader& h = song.header;
    std::string out = "# tovaly song\n";
    out += "tempo " + std::to_string(h.stepInterval) + "        # milliseconds per step\n";
    out += "length " + std::to_string(h.songLength) + "\n";
    out += "loop " + std::to_string(h.loopStep) + "\n";
    out += "drums " + std::to_string(h.drumVolume) + "\n";

    const int64_t trackLength = h.trackLength > 0 ? h.trackLength : 0;
    // The steps to write: the song's length within the track, stretched to the last step past it
    // that is not empty. With length 48, track length 64 and a note at step 50, lines becomes 51
    // and a tracklength line restores the 64.
    int64_t lines = std::min<int64_t>(std::max<int64_t>(h.songLength, 1), trackLength);
    for (int c = 0; c < TRACK_COUNT; ++c) {
        const std::vector<uint32_t>& track = song.tracks[size_t(c)];
        for (int64_t s = std::min<int64_t>(int64_t(track.size()), trackLength) - 1; s >= lines;
             --s) {
            if (track[size_t(s)] != 0) {
                lines = s + 1;
                break;
            }
        }
    }
    // At least one step, because the labels and the note on empty steps use lines - 1.
    lines = std::max<int64_t>(lines, 1);
    // Without this line the parser would take the number of written steps as the track length.
    if (lines != trackLength) {
        out += "tracklength " + std::to_string(trackLength) + "   # the steps past " +
               std::to_string(lines - 1) + " are empty\n";
    }
    for (int c = 0; c < TONE_CHANNEL_COUNT; ++c) {
        const ChannelTone& t = h.tones[size_t(c)];
        out += "\nchannel " + std::to_string(c) + "\n";
        out += "octave " + std::to_string(t.octave) + "        # notes " + noteName(0, t.octave) +
               " to " + noteName(23, t.octave) + "\n";
        out += "notelength " + std::to_string(t.noteLength) + "\n";
        out += "volume " + std::to_string(t.volume) + "\n";
        out += formatShape("wave", t.waveform, namedWaveform,
                           {"square", "pulse25", "pulse12", "saw", "triangle", "sine", "noise"});
        out += formatShape("envelope", t.envelope, namedEnvelope,
                           {"decay", "pluck", "organ", "swell", "flat"});
    }

    // The cells are all formatted before any is written, because a column's width depends on its
    // widest cell.
    std::vector<std::array<std::string, TRACK_COUNT>> cells(static_cast<size_t>(lines));
    std::array<size_t, TRACK_COUNT> width{};
    const char* const TITLES[TRACK_COUNT] = {"channel0", "channel1", "channel2", "drums"};
    for (int c = 0; c < TRACK_COUNT; ++c) {
        width[size_t(c)] = std::strlen(TITLES[c]);
        const std::vector<uint32_t>& track = song.tracks[size_t(c)];
        const int octave = c < 3 ? h.tones[size_t(c)].octave : 0;
        for (int64_t s = 0; s < lines; ++s) {
            // A track shorter than the others reads as rests past its end.
            const uint32_t word = size_t(s) < track.size() ? track[size_t(s)] : 0;
            std::string& cell = cells[size_t(s)][size_t(c)];
            cell = formatCell(word, c, octave);
            width[size_t(c)] = std::max(width[size_t(c)], cell.size());
        }
    }
    // Room for the highest label's digits and its colon: 3 for 64 steps, whose last label is
    // "63:".
    const size_t labelWidth = std::to_string(lines - 1).size() + 1;
    auto pad = [](std::string text, size_t to) {
        // Takes the larger size, so text that is already too long is not cut.
        text.resize(std::max(text.size(), to), ' ');
        return text;
    };
    // The "#" and its spaces are as wide as a padded label, labelWidth + 1, so the titles stand
    // over their columns.
    out += "\nsteps\n#" + std::string(labelWidth, ' ');
    for (int c = 0; c < TRACK_COUNT; ++c) {
        out += ' ';
        out += pad(TITLES[c], width[size_t(c)]);
    }
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    out += "\n";
    for (int64_t s = 0; s < lines; ++s) {
        // Right-aligns the number: with 64 steps, step 5 becomes " 5:" and then gets one space of
        // padding.
        std::string line = pad(
            std::string(labelWidth - std::to_string(s).size() - 1, ' ') + std::to_string(s) + ":",
            labelWidth + 1);
        for (int c = 0; c < TRACK_COUNT; ++c) {
            line += ' ';
            line += pad(cells[size_t(s)][size_t(c)], width[size_t(c)]);
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        out += line + "\n";
    }
    return out;
}
