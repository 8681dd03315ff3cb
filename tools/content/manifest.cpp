/*
 * Turns the manifest's text into a Manifest and collects the mistakes as "LINE: reason" lines.
 * Each line is split into words, cut at its comment and handed to ManifestReader, which picks a
 * reader by the first word. The small parse functions judge one word each and return false without
 * a message; the reader's methods turn that into a reason that shows the expected form. What
 * depends on several lines is checked against the pictures kept so far, except the strip's
 * picture, which waits until the last line is read. The text is accepted only if no reason was
 * added.
 */
#include "tools/content/manifest.h"

#include <strings.h>

#include <charconv>
#include <sstream>

namespace {

// Runs of blanks count as one separator, so no word is ever empty and withoutComment may look at a
// word's first character unchecked. A blank line gives no words, which readLine skips.
std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream stream(line);
    std::string word;
    while (stream >> word) {
        words.push_back(word);
    }
    return words;
}

// The whole text must be the number: "12x" stops before the end and is refused, as are an empty
// text, a leading blank or '+', and a value too large for 32 bits. After "12x" value already holds
// 12, so it means something only when the result is true.
bool parseInt(const std::string& text, int32_t& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// Splits at the first 'x': "640x480" gives 640 and 480, while "640x480x2" fails because "480x2" is
// not a whole number.
bool parseSize(const std::string& text, int32_t& width, int32_t& height) {
    size_t x = text.find('x');
    return x != std::string::npos && parseInt(text.substr(0, x), width) &&
           parseInt(text.substr(x + 1), height) && width > 0 && height > 0 && width <= 4096 &&
           height <= 4096;
}

// Reads L,T,R,B with right and bottom exclusive, so 0,0,32,16 covers 32 by 16 pixels. Empty and
// reversed rectangles are refused, but the upper bounds are left to addBand and checkStripPicture,
// which know the picture's size.
bool parseRect(const std::string& text, Rect& rect) {
    int32_t values[4];
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        size_t comma = text.find(',', start);
        // The first three numbers must be followed by a comma and the fourth must not: "1,2,3"
        // fails at the third number and "1,2,3,4,5" at the fourth.
        if ((comma == std::string::npos) != (i == 3)) {
            return false;
        }
        std::string part =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!parseInt(part, values[i])) {
            return false;
        }
        start = comma + 1;
    }
    rect = {values[0], values[1], values[2], values[3]};
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom;
}

// Takes six hex digits with or without a leading '#'. With the length fixed, the value fits in 24
// bits and splits into bytes: ff8000 becomes red 255, green 128, blue 0.
bool parseRgb(const std::string& text, Rgb& colour) {
    std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (hex.size() != 6) {
        return false;
    }
    uint32_t value = 0;
    const char* end = hex.data() + hex.size();
    auto [ptr, ec] = std::from_chars(hex.data(), end, value, 16);
    if (ec != std::errc() || ptr != end) {
        return false;
    }
    colour = {uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    return true;
}

// The length is compared first, because otherwise the pointer to the tail would lie before the
// start of a shorter text.
bool endsWithNoCase(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           strcasecmp(text.c_str() + text.size() - suffix.size(), suffix.c_str()) == 0;
}

// '#' starts a comment at the start of a word, unless the word is a colour
// written #rrggbb.
std::vector<std::string> withoutComment(std::vector<std::string> words) {
    for (size_t i = 0; i < words.size(); ++i) {
        Rgb unused;
        // "#ff8000" is kept as a colour, while "#note" is dropped along with all the words after
        // it. A '#' further inside a word is not looked at.
        if (words[i][0] == '#' && !(words[i].size() == 7 && parseRgb(words[i], unused))) {
            words.resize(i);
            break;
        }
    }
    return words;
}

// The words must match in case, and group keeps its earlier value when the word is unknown.
bool parseGroup(const std::string& word, PaletteGroup& group) {
    if (word == "system") {
        group = PaletteGroup::System;
    } else if (word == "ending") {
        group = PaletteGroup::Ending;
    } else if (word == "icon") {
        group = PaletteGroup::Icon;
    } else {
        return false;
    }
    return true;
}

// Reads the manifest line by line into out. A refused line adds its reasons
// to error and the reading goes on, so that one run names every mistake.
struct ManifestReader {
    // Both are references to the caller's objects, so accepted lines and reasons land there at
    // once and the objects must outlive the reader.
    Manifest& out;
    std::string& error;
    int number = 0;  // the line being read

    ManifestReader(Manifest& manifest, std::string& errors) : out(manifest), error(errors) {}

    // Each reason ends its own line, because loadManifest splits the text at line ends and puts
    // the manifest's path before each piece.
    void fail(const std::string& reason) { error += std::to_string(number) + ": " + reason + "\n"; }

    void readLine(const std::vector<std::string>& words) {
        if (words.empty()) {
            return;
        }
        if (words[0] == "colour") {
            readColour(words);
        } else if (words[0] == "strip") {
            readStrip(words);
        } else {
            // Any other first word is taken as a picture's output name, so a misspelt keyword is
            // reported as a faulty picture line.
            readPicture(words);
        }
    }

    void readColour(const std::vector<std::string>& words) {
        int32_t index = 0;
        Rgb colour;
        // The word count is tested first so that words[1] and words[2] exist. Words after the
        // third are a free note and are ignored.
        if (words.size() < 3 || !parseInt(words[1], index) || !parseRgb(words[2], colour)) {
            fail("expected: colour INDEX RRGGBB [note]");
        } else if (index < UI_FIRST || index > UI_LAST) {
            fail("fixed UI colours are entries 240-254, not " + words[1]);
        } else if (out.uiColours[size_t(index)]) {
            fail("entry " + words[1] + " is given twice");
        } else {
            out.uiColours[size_t(index)] = colour;
        }
    }

    // The picture it names is checked once all pictures are known.
    void readStrip(const std::vector<std::string>& words) {
        StripRule rule;
        int32_t index = 0;
        if (words.size() != 5 || !parseInt(words[1], index) || !parseRect(words[3], rule.area) ||
            !parseRgb(words[4], rule.fallback)) {
            fail("expected: strip INDEX PICTURE L,T,R,B RRGGBB");
        } else if (index < 0 || index > 254 || index == 9) {
            // Entry 9 is the transparent key, which blits skip, so a strip in that colour would
            // not be drawn.
            fail("strip entry must be 0-254 and not 9");
        } else if (out.strip) {
            fail("only one strip rule is allowed");
        } else {
            rule.index = index;
            rule.picture = words[2];
            // Kept because checkStripPicture reports against this line after the reading has moved
            // on.
            rule.line = number;
            out.strip = rule;
        }
    }

    // A picture line is kept only when every part of it is right. Size, group
    // and file name are all checked, so a line names each of its mistakes.
    void readPicture(const std::vector<std::string>& words) {
        PictureEntry entry;
        entry.line = number;
        if (words.size() < 4) {
            fail("expected: NAME SOURCE WIDTHxHEIGHT GROUP [ui] [band=L,T,R,B]...");
            return;
        }
        entry.output = words[0];
        entry.source = words[1];
        bool ok = readSizeAndGroup(words, entry);
        // The extension can be judged only once the group is known, so it is skipped after a
        // failure. The name check below stands before "&& ok" so that it runs either way. The
        // options come later because a band is measured against a valid size and group.
        ok = ok && checkExtension(entry);
        ok = checkPlainName(entry) && ok;
        ok = ok && readOptions(words, entry);
        ok = ok && isNewName(entry);
        if (ok) {
            out.pictures.push_back(entry);
        }
    }

    bool readSizeAndGroup(const std::vector<std::string>& words, PictureEntry& entry) {
        bool ok = true;
        if (!parseSize(words[2], entry.width, entry.height)) {
            fail("bad size '" + words[2] + "' (expected WIDTHxHEIGHT, at most 4096x4096)");
            ok = false;
        }
        if (!parseGroup(words[3], entry.group)) {
            fail("unknown palette group '" + words[3] + "' (system, ending or icon)");
            ok = false;
        }
        return ok;
    }

    // Icons are written as PNG, the palette pictures as bitmaps.
    bool checkExtension(const PictureEntry& entry) {
        const bool png = endsWithNoCase(entry.output, ".png");
        // Refuses a .png outside the icon group and an icon that is not .png. Past this test, an
        // output that is not .png belongs to a palette group and must end in .bmp.
        if (png != (entry.group == PaletteGroup::Icon)) {
            fail("icon pictures are .png files, the others .BMP");
            return false;
        }
        if (!png && !endsWithNoCase(entry.output, ".bmp")) {
            fail("output '" + entry.output + "' is neither .BMP nor .png");
            return false;
        }
        return true;
    }

    // The output goes straight into the data directory.
    bool checkPlainName(const PictureEntry& entry) {
        if (entry.output.find('/') != std::string::npos ||
            entry.output.find('\\') != std::string::npos) {
            fail("output '" + entry.output + "' must be a plain file name");
            return false;
        }
        return true;
    }

    // The words after the group: "ui" and banner bands, up to the first
    // wrong one.
    bool readOptions(const std::vector<std::string>& words, PictureEntry& entry) {
        // The first four words are name, source, size and group, so the options start at index 4.
        for (size_t i = 4; i < words.size(); ++i) {
            Rect band;
            if (words[i] == "ui") {
                entry.ui = true;
            } else if (words[i].rfind("band=", 0) == 0 && parseRect(words[i].substr(5), band)) {
                if (!addBand(words[i].substr(5), band, entry)) {
                    return false;
                }
            } else {
                fail("unknown option '" + words[i] + "'");
                return false;
            }
        }
        return true;
    }

    bool addBand(const std::string& text, const Rect& band, PictureEntry& entry) {
        // Right and bottom are exclusive, so they may equal the size: in a picture 640 wide a band
        // may end at 640 but not at 641. parseRect has already refused negative edges.
        if (band.right > entry.width || band.bottom > entry.height) {
            fail("band " + text + " lies outside the picture");
            return false;
        }
        if (entry.group != PaletteGroup::System) {
            fail("banner bands belong to system-palette pictures");
            return false;
        }
        entry.bands.push_back(band);
        return true;
    }

    // The game asks for files without regard to case, so two outputs may not
    // differ in case only.
    bool isNewName(const PictureEntry& entry) {
        // Only kept pictures are compared, so a name on a refused line does not block a later line
        // from using it.
        for (const PictureEntry& other : out.pictures) {
            if (strcasecmp(other.output.c_str(), entry.output.c_str()) == 0) {
                fail("'" + entry.output + "' is already made on line " +
                     std::to_string(other.line) + " (names are matched without regard to case)");
                return false;
            }
        }
        return true;
    }

    // The strip's picture must be an ending picture made here that holds its
    // rectangle; the last line making that name counts.
    void checkStripPicture() {
        bool found = false;
        for (const PictureEntry& entry : out.pictures) {
            if (strcasecmp(entry.output.c_str(), out.strip->picture.c_str()) == 0) {
                found = entry.group == PaletteGroup::Ending;
                if (out.strip->area.right > entry.width || out.strip->area.bottom > entry.height) {
                    found = false;
                }
            }
        }
        if (!found) {
            // By now number stands at the last line of the text, so it is set back for the reason
            // to name the strip's own line.
            number = out.strip->line;
            fail("strip picture '" + out.strip->picture +
                 "' is not an ending picture that holds the rectangle");
        }
    }
};

}  // namespace

// The caller must pass an empty error: it is added to, not cleared, and any text in it makes the
// result false. out is reset first, and after a failure it still holds the lines that were
// accepted.
bool parseManifest(const std::string& text, Manifest& out, std::string& error) {
    out = Manifest{};
    ManifestReader reader(out, error);
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        // Counted before reading, and for blank and comment lines too, so the numbers are 1-based
        // and match the text.
        ++reader.number;
        reader.readLine(withoutComment(splitWords(line)));
    }
    // Checked only when all lines were accepted; otherwise a strip whose picture line was refused
    // would get a second, misleading reason.
    if (error.empty() && out.strip) {
        reader.checkStripPicture();
    }
    return error.empty();
}
