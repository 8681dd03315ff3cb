#include "music/voices.h"

#include <vector>

#include "sound/sound.h"

const std::array<int32_t, 12> PITCH_STEPS = {1551, 1652, 1747, 1848, 1955, 2074,
                                             2205, 2324, 2461, 2616, 2770, 2938};

uint32_t octaveFactor(uint8_t octave) {
    return octave < 32 ? uint32_t(1) << octave : 0;
}

uint32_t noteIncrement(int note, uint32_t factor) {
    if (note < 12) {
        return uint32_t(PITCH_STEPS[size_t(note)]) * factor / 16;
    }
    return uint32_t(PITCH_STEPS[size_t(note - 12)]) * factor / 8;
}

void prepareToneTable(const int8_t* waveform, const int8_t* envelope, ToneTable& table) {
    for (int part = 0; part < ENVELOPE_SIZE; ++part) {
        const int e = envelope[part];
        for (int n = 0; n < WAVEFORM_SIZE; ++n) {
            table.level[part][n] = uint8_t((e * waveform[n]) / 128 + 128);
        }
    }
}

void renderVoice(const ToneTable& table, uint32_t increment, uint32_t noteLength, uint8_t* out) {
    uint32_t phase = 0;
    if (noteLength > (uint32_t(1) << 26)) {
        // i x 64 wraps in 32 bits here; keep the literal part index.
        for (uint32_t i = 0; i < noteLength; ++i) {
            out[i] = table.level[(i * 64) / noteLength][(phase >> 8) & 255];
            phase += increment;
        }
        return;
    }
    // Envelope part j covers the samples i with i x 64 / noteLength = j, that
    // is from ceil(j x noteLength / 64) on. Only phase mod 65536 picks the
    // waveform sample, so the loop keeps it in the top 16 bits, where the
    // sample number is simply the top byte.
    uint32_t high = 0;
    const uint32_t step = increment << 16;
    uint32_t start = 0;
    for (uint32_t part = 0; part < ENVELOPE_SIZE; ++part) {
        const uint32_t end = uint32_t((uint64_t(part + 1) * noteLength + 63) / 64);
        const uint8_t* level = table.level[part];
        uint32_t i = start;
        for (; i + 4 <= end; i += 4) {
            out[i] = level[high >> 24];
            out[i + 1] = level[(high + step) >> 24];
            out[i + 2] = level[(high + 2 * step) >> 24];
            out[i + 3] = level[(high + 3 * step) >> 24];
            high += 4 * step;
        }
        for (; i < end; ++i) {
            out[i] = level[high >> 24];
            high += step;
        }
        start = end;
    }
}

namespace {

// Every voice: 8-bit unsigned mono at 22050 samples a second.
const PcmFormat VOICE_FORMAT = {WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};

}  // namespace

bool synthesizeChannel(const int8_t* waveform, const int8_t* envelope, uint32_t factor,
                       uint32_t noteLength, int firstSlot) {
    for (int k = 0; k < NOTES_PER_CHANNEL; ++k) {
        if (!createSoundBuffer(firstSlot + k, VOICE_FORMAT, noteLength)) {
            return false;
        }
    }
    ToneTable table;
    prepareToneTable(waveform, envelope, table);
    std::vector<uint8_t> scratch(noteLength);
    for (int k = 0; k < NOTES_PER_CHANNEL; ++k) {
        renderVoice(table, noteIncrement(k, factor), noteLength, scratch.data());
        if (!writeSoundBuffer(firstSlot + k, scratch.data(), noteLength)) {
            return false;
        }
    }
    return true;
}

void buildNoteVoices() {
    for (int c = 0; c < TONE_CHANNEL_COUNT; ++c) {
        const ChannelTone& tone = songHeader.tones[size_t(c)];
        const int first = VOICE_SLOT_BASE + VOICES_PER_CHANNEL * c;
        for (int k = 0; k < VOICES_PER_CHANNEL; ++k) {
            releaseSoundSlot(first + k);
        }
        synthesizeChannel(tone.waveform.data(), tone.envelope.data(), octaveFactor(tone.octave),
                          tone.noteLength, first);
        for (int k = 0; k < VOICES_PER_CHANNEL; ++k) {
            setSoundVolume(first + k, tone.volume);
            setSoundPan(first + k, PAN_CENTRE);
        }
    }
    const int32_t drumVolume = songHeader.drumVolume;
    for (int k = 0; k < VOICES_PER_CHANNEL; k += 2) {
        setSoundPan(DRUM_SLOT_BASE + k, PAN_CENTRE);
        setSoundPan(DRUM_SLOT_BASE + k + 1, PAN_CENTRE);
        setSoundVolume(DRUM_SLOT_BASE + k, drumVolume);
        // Of the level number, not of the amplitude; the product is taken in
        // 64 bits so that no level overflows.
        setSoundVolume(DRUM_SLOT_BASE + k + 1, int32_t(int64_t(drumVolume) * 70 / 100));
    }
}
