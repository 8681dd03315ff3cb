#include "platform/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

struct MixerBuffer {
    PcmFormat format;
    uint8_t* data = nullptr;
    uint32_t bytes = 0;
    uint32_t frames = 0;  // whole sample frames in the bytes
    // Position in sample frames, 32.32 fixed point.
    uint64_t position = 0;
    int64_t frequency = 0;
    int32_t volume = 0;
    int32_t pan = 0;
    float leftGain = 1.0f;
    float rightGain = 1.0f;
    bool playing = false;
    bool looping = false;
    // Links of the list of playing buffers.
    MixerBuffer* previous = nullptr;
    MixerBuffer* next = nullptr;
};

namespace {

constexpr int BLOCK_FRAMES = 256;
constexpr uint64_t ONE = uint64_t(1) << 32;
constexpr float FRACTION_SCALE = 1.0f / 4294967296.0f;

MixerBuffer* playingList = nullptr;
int outputRate = 0;
// The block being mixed, interleaved left and right.
float mixBlock[2 * BLOCK_FRAMES];

void link(MixerBuffer* buffer) {
    buffer->previous = nullptr;
    buffer->next = playingList;
    if (playingList != nullptr) {
        playingList->previous = buffer;
    }
    playingList = buffer;
}

void unlink(MixerBuffer* buffer) {
    if (buffer->previous != nullptr) {
        buffer->previous->next = buffer->next;
    } else {
        playingList = buffer->next;
    }
    if (buffer->next != nullptr) {
        buffer->next->previous = buffer->previous;
    }
    buffer->previous = buffer->next = nullptr;
}

float decibelGain(int32_t hundredthsDb) {
    return float(std::pow(10.0, double(hundredthsDb) / 2000.0));
}

void updateGains(MixerBuffer* buffer) {
    const float gain = decibelGain(buffer->volume);
    buffer->leftGain = gain * (buffer->pan > 0 ? decibelGain(-buffer->pan) : 1.0f);
    buffer->rightGain = gain * (buffer->pan < 0 ? decibelGain(buffer->pan) : 1.0f);
}

// One sample frame as full-scale 16-bit values: 8-bit samples are unsigned
// around 128, 16-bit ones signed little-endian.
template <int Bits, int Channels>
inline void readFrame(const uint8_t* data, uint32_t index, float& left, float& right) {
    if constexpr (Bits == 8) {
        const uint8_t* p = data + size_t(index) * Channels;
        left = float(int(p[0]) - 128) * 256.0f;
        right = Channels == 2 ? float(int(p[1]) - 128) * 256.0f : left;
    } else {
        const uint8_t* p = data + size_t(index) * 2 * Channels;
        left = float(int16_t(uint16_t(p[0] | (p[1] << 8))));
        right = Channels == 2 ? float(int16_t(uint16_t(p[2] | (p[3] << 8)))) : left;
    }
}

// Adds frameCount output frames of the buffer into out, stepping its
// position by step and interpolating linearly between sample frames. A
// buffer that plays once stops at its end.
template <int Bits, int Channels>
void mixBuffer(MixerBuffer& buffer, float* out, int frameCount, uint64_t step) {
    const uint64_t end = uint64_t(buffer.frames) * ONE;
    // Below this position the next sample frame is inside the buffer.
    const uint64_t lastFrame = end - ONE;
    const float leftGain = buffer.leftGain;
    const float rightGain = buffer.rightGain;
    const uint8_t* data = buffer.data;
    uint64_t position = buffer.position;
    int done = 0;
    while (done < frameCount) {
        if (position >= end) {
            if (!buffer.looping) {
                buffer.playing = false;
                position = 0;
                break;
            }
            position %= end;
        }
        if (position < lastFrame) {
            const uint64_t room = lastFrame - position;
            const int count =
                int(std::min<uint64_t>(uint64_t(frameCount - done), (room + step - 1) / step));
            float* o = out + 2 * done;
            for (int k = 0; k < count; ++k) {
                const uint32_t index = uint32_t(position >> 32);
                const float fraction = float(uint32_t(position)) * FRACTION_SCALE;
                float l0, r0, l1, r1;
                readFrame<Bits, Channels>(data, index, l0, r0);
                readFrame<Bits, Channels>(data, index + 1, l1, r1);
                o[2 * k] += (l0 + (l1 - l0) * fraction) * leftGain;
                o[2 * k + 1] += (r0 + (r1 - r0) * fraction) * rightGain;
                position += step;
            }
            done += count;
        } else {
            // The last sample frame leads into the first one when looping and
            // is held otherwise.
            float l0, r0, l1, r1;
            readFrame<Bits, Channels>(data, buffer.frames - 1, l0, r0);
            readFrame<Bits, Channels>(data, buffer.looping ? 0 : buffer.frames - 1, l1, r1);
            const float fraction = float(uint32_t(position)) * FRACTION_SCALE;
            out[2 * done] += (l0 + (l1 - l0) * fraction) * leftGain;
            out[2 * done + 1] += (r0 + (r1 - r0) * fraction) * rightGain;
            position += step;
            ++done;
        }
    }
    buffer.position = position;
}

void mixAny(MixerBuffer& buffer, float* out, int frameCount, uint64_t step) {
    const bool wide = buffer.format.bitsPerSample == 16;
    const bool stereo = buffer.format.channels == 2;
    if (wide) {
        stereo ? mixBuffer<16, 2>(buffer, out, frameCount, step)
               : mixBuffer<16, 1>(buffer, out, frameCount, step);
    } else {
        stereo ? mixBuffer<8, 2>(buffer, out, frameCount, step)
               : mixBuffer<8, 1>(buffer, out, frameCount, step);
    }
}

int16_t toSample(float value) {
    return int16_t(std::lrintf(std::clamp(value, -32768.0f, 32767.0f)));
}

}  // namespace

PcmFormat readPcmFormat(const uint8_t* b) {
    auto u16 = [&](int at) { return uint16_t(b[at] | (b[at + 1] << 8)); };
    auto u32 = [&](int at) {
        return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
               (uint32_t(b[at + 3]) << 24);
    };
    PcmFormat format;
    format.formatTag = u16(0);
    format.channels = u16(2);
    format.samplesPerSec = u32(4);
    format.avgBytesPerSec = u32(8);
    format.blockAlign = u16(12);
    format.bitsPerSample = u16(14);
    format.extraSize = u16(16);
    return format;
}

const char* mixerBufferProblem(const PcmFormat& format, uint32_t bytes) {
    if (format.formatTag != WAVE_FORMAT_PCM) {
        return "not PCM";
    }
    if (format.channels != 1 && format.channels != 2) {
        return "not 1 or 2 channels";
    }
    if (format.bitsPerSample != 8 && format.bitsPerSample != 16) {
        return "not 8 or 16 bits a sample";
    }
    if (format.blockAlign != format.channels * format.bitsPerSample / 8) {
        return "block alignment does not match channels and bits";
    }
    if (format.samplesPerSec < MIXER_FREQUENCY_MIN || format.samplesPerSec > MIXER_FREQUENCY_MAX) {
        return "rate out of range";
    }
    if (bytes < MIXER_BUFFER_MIN_BYTES || bytes > MIXER_BUFFER_MAX_BYTES) {
        return bytes < MIXER_BUFFER_MIN_BYTES ? "too few bytes of sound" : "too many bytes";
    }
    return nullptr;
}

MixerBuffer* mixerCreateBuffer(const PcmFormat& format, uint32_t bytes) {
    if (mixerBufferProblem(format, bytes) != nullptr) {
        return nullptr;
    }
    auto* buffer = new MixerBuffer;
    buffer->format = format;
    buffer->bytes = bytes;
    buffer->frames = bytes / format.blockAlign;
    buffer->data = new uint8_t[bytes];
    // Silence: 128 for unsigned 8-bit samples, 0 for signed 16-bit ones.
    std::memset(buffer->data, format.bitsPerSample == 8 ? 128 : 0, bytes);
    buffer->frequency = format.samplesPerSec;
    return buffer;
}

void mixerDestroyBuffer(MixerBuffer* buffer) {
    if (buffer == nullptr) {
        return;
    }
    delete[] buffer->data;
    delete buffer;
}

void mixerWriteBuffer(MixerBuffer* buffer, const uint8_t* data, uint32_t bytes) {
    std::memcpy(buffer->data, data, std::min(bytes, buffer->bytes));
}

void mixerPlay(MixerBuffer* buffer, bool looping) {
    buffer->looping = looping;
    if (!buffer->playing) {
        buffer->playing = true;
        link(buffer);
    }
}

void mixerStop(MixerBuffer* buffer) {
    if (buffer->playing) {
        buffer->playing = false;
        unlink(buffer);
    }
}

bool mixerIsPlaying(const MixerBuffer* buffer) {
    return buffer->playing;
}

void mixerSetPosition(MixerBuffer* buffer, uint32_t byteOffset) {
    const uint32_t frame = std::min(byteOffset / buffer->format.blockAlign, buffer->frames);
    buffer->position = uint64_t(frame) * ONE;
}

bool mixerSetVolume(MixerBuffer* buffer, int32_t hundredthsDb) {
    if (hundredthsDb < MIXER_VOLUME_MIN || hundredthsDb > MIXER_VOLUME_MAX) {
        return false;
    }
    buffer->volume = hundredthsDb;
    updateGains(buffer);
    return true;
}

bool mixerSetPan(MixerBuffer* buffer, int32_t hundredthsDb) {
    if (hundredthsDb < MIXER_PAN_MIN || hundredthsDb > MIXER_PAN_MAX) {
        return false;
    }
    buffer->pan = hundredthsDb;
    updateGains(buffer);
    return true;
}

bool mixerSetFrequency(MixerBuffer* buffer, int64_t samplesPerSec) {
    if (samplesPerSec < MIXER_FREQUENCY_MIN || samplesPerSec > MIXER_FREQUENCY_MAX) {
        return false;
    }
    buffer->frequency = samplesPerSec;
    return true;
}

void mixerSetOutputRate(int rate) {
    outputRate = rate;
}

int mixerOutputRate() {
    return outputRate;
}

void mixerRender(int16_t* stereoFrames, int frameCount) {
    while (frameCount > 0) {
        const int count = std::min(frameCount, BLOCK_FRAMES);
        std::fill(mixBlock, mixBlock + 2 * count, 0.0f);
        if (outputRate > 0) {
            MixerBuffer* buffer = playingList;
            while (buffer != nullptr) {
                MixerBuffer* next = buffer->next;
                const uint64_t step = (uint64_t(buffer->frequency) << 32) / uint64_t(outputRate);
                mixAny(*buffer, mixBlock, count, step);
                if (!buffer->playing) {
                    unlink(buffer);  // played to its end
                }
                buffer = next;
            }
        }
        for (int i = 0; i < 2 * count; ++i) {
            stereoFrames[i] = toSample(mixBlock[i]);
        }
        stereoFrames += 2 * count;
        frameCount -= count;
    }
}
