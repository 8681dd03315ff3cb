// tovaly-song: compiles songs from their text notation into the game's song
// format, writes them back as text, renders them through the game's own
// synthesis, sequencer and mixer, and writes out the synthesized voices.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "music/song.h"
#include "music/voices.h"
#include "platform/files.h"
#include "platform/streams.h"
#include "tools/song/notation.h"
#include "tools/song/render.h"

namespace {

// Turns the command line into one of four song jobs and reports the outcome as an exit status: 0
// for success, 1 when a job fails, 2 for a wrong command line. Compiling goes from text through a
// local SongText to encoded bytes, while dump and voices first load a song file into the shared
// songHeader and tracks and read their data from there. Rendering is handed over whole to
// renderSong. Results go to files or standard output and complaints to standard error, so dumped
// text can be redirected.
const char USAGE[] =
    "Usage: tovaly-song COMMAND ...\n"
    "  compile SONG.txt OUT.pmd          the text notation into a song file\n"
    "  dump IN.pmd                       a song file as text on standard output\n"
    "  render IN.pmd OUT.wav [--seconds S]\n"
    "                                    the song as the game plays it, 16-bit stereo;\n"
    "                                    without --seconds once through and its ring-out\n"
    "  voices IN.pmd DIR                 the 72 note voices as DIR/voice-C-K.raw\n"
    "                                    (8-bit unsigned, 22050 a second)\n"
    "  --help                            show this help\n"
    "  --version                         print the version\n";

int usage() {
    std::fputs(USAGE, stderr);
    return 2;
}

// The output is written only after the whole text has parsed, so a mistake in the notation leaves
// an existing song file untouched.
int compile(const std::string& in, const std::string& out) {
    std::string text;
    if (!readText(in, text)) {
        // errno still has to hold the reason from readText here, so no other library call may come
        // between the two.
        std::fprintf(stderr, "tovaly-song: %s: cannot be read (%s)\n", in.c_str(),
                     std::strerror(errno));
        return 1;
    }
    SongText song;
    std::string error;
    if (!parseSongText(text, in, song, error)) {
        std::fprintf(stderr, "tovaly-song: %s\n", error.c_str());
        return 1;
    }
    if (!writeBytes(out, encodeSong(song.header, song.tracks))) {
        std::fprintf(stderr, "tovaly-song: %s: cannot be written\n", out.c_str());
        return 1;
    }
    return 0;
}

int dump(const std::string& in) {
    if (!loadSongFile(in)) {
        return 1;
    }
    SongText song{songHeader, tracks};
    // The text keeps everything the game reads; say so when the file holds more.
    std::vector<uint8_t> bytes;
    // Encodes the loaded song again and compares it with the raw file byte for byte. A difference
    // only warns: the text is still printed and the status stays 0. If the second read fails, the
    // comparison is skipped.
    if (readWholeFile(in, bytes, songFileBytes(size_t(MAX_TRACK_LENGTH)) + 1) &&
        bytes != encodeSong(song.header, song.tracks)) {
        std::fprintf(stderr,
                     "tovaly-song: %s: the file's reserved bytes or its size differ from what "
                     "the song needs; the text does not keep them\n",
                     in.c_str());
    }
    const std::string text = formatSongText(song);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

int voices(const std::string& in, const std::string& dir) {
    if (!loadSongFile(in)) {
        return 1;
    }
    std::error_code made;
    // An error left in made is not reported here; a directory that could not be created shows up
    // as the first voice file failing to be written.
    std::filesystem::create_directories(dir, made);
    ToneTable table;
    for (int c = 0; c < TONE_CHANNEL_COUNT; ++c) {
        const ChannelTone& tone = songHeader.tones[size_t(c)];
        // The table depends on the channel's waveform and envelope only, so it is built once per
        // channel and serves all its notes, which differ just in their increment.
        prepareToneTable(tone.waveform.data(), tone.envelope.data(), table);
        // One buffer of the channel's note length is reused for each note and written out before
        // the next is rendered.
        std::vector<uint8_t> voice(tone.noteLength);
        for (int k = 0; k < NOTES_PER_CHANNEL; ++k) {
            renderVoice(table, noteIncrement(k, octaveFactor(tone.octave)), tone.noteLength,
                        voice.data());
            const std::string path =
                dir + "/voice-" + std::to_string(c) + "-" + std::to_string(k) + ".raw";
            if (!writeBytes(path, voice)) {
                std::fprintf(stderr, "tovaly-song: %s: cannot be written\n", path.c_str());
                return 1;
            }
        }
    }
    return 0;
}

int render(int argc, char** argv) {
    if (argc != 4 && argc != 6) {
        return usage();
    }
    // A negative length tells renderSong to play once through and let the notes ring out.
    double seconds = -1;
    if (argc == 6) {
        char* end = nullptr;
        seconds = std::strtod(argv[5], &end);
        // Text after the number, as in "10s", leaves end on the "s" and is refused. Writing
        // !(seconds > 0) rather than seconds <= 0 also refuses NaN, for which both comparisons are
        // false.
        if (std::strcmp(argv[4], "--seconds") != 0 || *end != '\0' || !(seconds > 0) ||
            seconds > 3600) {
            std::fprintf(stderr, "tovaly-song: --seconds wants a number above 0 and up to 3600\n");
            return 2;
        }
    }
    const std::string in = argv[2];
    return renderSong(in, argv[3], seconds) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    prepareStandardStreams();
    if (argc < 2) {
        return usage();
    }
    const std::string command = argv[1];
    if (command == "compile" && argc == 4) {
        return compile(argv[2], argv[3]);
    }
    if (command == "dump" && argc == 3) {
        return dump(argv[2]);
    }
    if (command == "voices" && argc == 4) {
        return voices(argv[2], argv[3]);
    }
    // No argument count is tested here because render checks it itself, with 4 or 6 entries
    // counting the program name.
    if (command == "render") {
        return render(argc, argv);
    }
    if (command == "--help" || command == "-h") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (command == "--version" && argc == 2) {
        std::printf("tovaly-song %s\n", TOVALY_VERSION);
        return 0;
    }
    return usage();
}
