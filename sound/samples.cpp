#include "sound/samples.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/bytes.h"
#include "platform/files.h"
#include "sound/resources.h"
#include "sound/sound.h"

// The index is the slot number that scenes play: endings.cpp plays 0, opening.cpp 2 and 3.
// Reordering the names changes what those scenes sound like.
const char* const EFFECT_FILES[EFFECT_COUNT] = {
    "End.wav", "Crash.wav", "Houtyo.wav", "Han.wav",
    "mag.wav", "messg.wav", "hako3.wav",  "punch3.wav",
};

namespace {

// The common layout has its "data" chunk at 36, where the game's layout
// holds the end of its 18-byte format and then a fact chunk.
bool inCommonLayout(const uint8_t* image, size_t size) {
    return size >= 44 && std::memcmp(image + 36, "data", 4) == 0;
}

// Creates and fills the slot from a wave image of size bytes, taken from a
// file of fileSize bytes (the image ends where the RIFF size says). Nothing
// is read outside the image. source names the image in messages.
bool loadWaveImage(const uint8_t* image, size_t size, size_t fileSize, int32_t slot,
                   const char* source) {
    WaveSound sound;
    if (!readWaveSound(image, size, sound)) {
        // Only a file can come here with size below fileSize, when its RIFF size cut the image; a
        // drum resource passes its size for both.
        if (size < fileSize) {
            std::fprintf(stderr,
                         "tovaly: %s: the RIFF size at byte 4 gives %zu bytes, but the file has "
                         "%zu; the game reads only those %zu, too few for the %u-byte wave "
                         "header\n",
                         source, size, fileSize, size, WAVE_DATA_OFFSET);
        } else {
            std::fprintf(stderr, "tovaly: %s: %zu bytes, too short for the %u-byte wave header\n",
                         source, size, WAVE_DATA_OFFSET);
        }
        return false;
    }
    const PcmFormat& format = sound.format;
    const char* problem = mixerBufferProblem(format, sound.bytes);
    // Read the game's way, a common-layout image has its data size taken from bytes 10-13 of its
    // samples, and play starts 14 bytes into them (58 - 44).
    if (inCommonLayout(image, size)) {
        // The format is at 20 in both layouts; the size and the samples are not.
        const std::string taken = problem != nullptr
                                      ? std::string("it is not a playable sound (") + problem + ")"
                                      : std::to_string(sound.bytes) + " bytes from 58 play";
        std::fprintf(stderr,
                     "tovaly: %s: the common 44-byte wave layout (data size at 40, samples from "
                     "44), not the game's 58-byte one (data size at 54, samples from 58); read "
                     "the game's way, %s\n",
                     source, taken.c_str());
        if (problem != nullptr) {
            return false;
        }
    } else if (sound.bytes < sound.dataSize && size < fileSize) {
        std::fprintf(stderr,
                     "tovaly: %s: data size %u runs past the %zu bytes that the RIFF size at byte "
                     "4 gives (the file has %zu); the %u bytes there are used\n",
                     source, sound.dataSize, size, fileSize, sound.bytes);
    } else if (sound.bytes < sound.dataSize) {
        std::fprintf(stderr,
                     "tovaly: %s: data size %u runs past the end; the %u bytes there are used\n",
                     source, sound.dataSize, sound.bytes);
    }
    // Common-layout images with a problem have returned above, their message already carrying it;
    // the messages about a cut data size do not carry it, so it is told here.
    if (problem != nullptr) {
        std::fprintf(stderr,
                     "tovaly: %s: not a playable sound (%s: format %u, %u channels, %u bits, "
                     "%u samples/s, %u bytes)\n",
                     source, problem, format.formatTag, format.channels, format.bitsPerSample,
                     format.samplesPerSec, sound.bytes);
        return false;
    }
    // Fails without a word when the device is off (already said at start-up)
    // or the slot is taken.
    return createSoundBuffer(slot, format, sound.bytes) &&
           writeSoundBuffer(slot, sound.samples, sound.bytes);
}

}  // namespace

const WaveResource* findWaveResource(const char* name) {
    for (int i = 0; i < WAVE_RESOURCE_COUNT; ++i) {
        if (strcasecmp(WAVE_RESOURCES[i].name, name) == 0) {
            return &WAVE_RESOURCES[i];
        }
    }
    return nullptr;
}

bool loadWaveResource(const char* name, int32_t slot) {
    const WaveResource* resource = findWaveResource(name);
    if (resource == nullptr) {
        std::fprintf(stderr, "tovaly: drum sample %s: not in the executable\n", name);
        return false;
    }
    const std::string source = std::string("drum sample ") + name;
    return loadWaveImage(resource->bytes, resource->size, resource->size, slot, source.c_str());
}

bool readWaveSound(const uint8_t* image, size_t size, WaveSound& sound) {
    // Without this test, size - WAVE_DATA_OFFSET below would wrap round to a huge count for a
    // short image.
    if (size < WAVE_DATA_OFFSET) {
        return false;
    }
    sound.format = readPcmFormat(image + WAVE_FORMAT_OFFSET);
    sound.dataSize = readLe32(image + WAVE_DATA_SIZE_OFFSET);
    // With 1058 bytes of image, 1000 lie past the header: a stored size of 5000 gives 1000, one of
    // 600 gives 600. The minimum is never above dataSize, so it fits 32 bits.
    sound.bytes = uint32_t(std::min<size_t>(sound.dataSize, size - WAVE_DATA_OFFSET));
    // Points into the image, so the image must outlive the WaveSound.
    sound.samples = image + WAVE_DATA_OFFSET;
    return true;
}

std::string readWaveFile(const std::string& path, std::vector<uint8_t>& image, size_t& fileSize) {
    std::vector<uint8_t> head;
    if (!readFileStart(path, WAVE_DATA_OFFSET, head, fileSize)) {
        return "cannot be read (" + readFailure() + ")";
    }
    if (head.size() < 4 || head[0] != 'R' || head[1] != 'I' || head[2] != 'F' || head[3] != 'F') {
        return "not a RIFF file";
    }
    // The image is the RIFF size + 8 bytes, as far as the file holds them.
    size_t imageSize = fileSize;
    if (head.size() >= 8) {
        imageSize = size_t(std::min<uint64_t>(fileSize, uint64_t(readLe32(head.data() + 4)) + 8));
    }
    // A sound larger than a buffer holds is refused from its header and the
    // file's size, before the file is read.
    if (head.size() >= WAVE_DATA_OFFSET && imageSize >= WAVE_DATA_OFFSET) {
        const uint64_t bytes = std::min<uint64_t>(readLe32(head.data() + WAVE_DATA_SIZE_OFFSET),
                                                  imageSize - WAVE_DATA_OFFSET);
        if (bytes > MIXER_BUFFER_MAX_BYTES) {
            return "data size " + std::to_string(readLe32(head.data() + WAVE_DATA_SIZE_OFFSET)) +
                   " (byte 54) and a file of " + std::to_string(fileSize) + " bytes give " +
                   std::to_string(bytes) + " bytes of sound, more than the " +
                   std::to_string(MIXER_BUFFER_MAX_BYTES) + " a sound may hold; not read";
        }
    }
    if (!readFileStart(path, imageSize, image, fileSize)) {
        return "cannot be read (" + readFailure() + ")";
    }
    return "";
}

bool loadWaveFile(const char* path, int32_t slot) {
    const DataFileLookup found = lookUpDataFile(path);
    if (found.path.empty()) {
        std::fprintf(stderr, "tovaly: %s: sound not found in %s\n", path, dataDirectory().c_str());
        return false;
    }
    if (!found.problem.empty()) {
        std::fprintf(stderr, "tovaly: %s: %s\n", found.path.c_str(), found.problem.c_str());
        return false;
    }
    std::vector<uint8_t> image;
    size_t fileSize = 0;
    const std::string problem = readWaveFile(found.path, image, fileSize);
    if (!problem.empty()) {
        std::fprintf(stderr, "tovaly: %s: %s\n", found.path.c_str(), problem.c_str());
        return false;
    }
    return loadWaveImage(image.data(), image.size(), fileSize, slot, found.path.c_str());
}

void (*drumsLoading)() = nullptr;

void loadDrumSamples() {
    if (drumsLoading != nullptr) {
        drumsLoading();
    }
    struct DrumSlot {
        int32_t offset;
        const char* name;
    };
    // Slots 478 and 479 stay empty: their drum-track bits never sound.
    static const DrumSlot KIT[] = {
        {0, "BASS1"}, {1, "BASS1"}, {2, "BASS2"}, {3, "BASS2"}, {4, "SNARE1"},   {5, "SNARE1"},
        {8, "HAT1"},  {9, "HAT1"},  {10, "HAT2"}, {11, "HAT2"}, {12, "SYMBAL1"}, {13, "SYMBAL1"},
    };
    // Results are ignored so that one failure does not cost the rest. A slot still filled from an
    // earlier call is kept, as createSoundBuffer refuses it.
    for (const DrumSlot& drum : KIT) {
        loadWaveResource(drum.name, DRUM_SLOT_BASE + drum.offset);
    }
    for (int32_t offset = 14; offset < 24; ++offset) {
        loadWaveResource("HAT2", DRUM_SLOT_BASE + offset);
    }
}
