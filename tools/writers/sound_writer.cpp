/*
 * Builds WAV tones, sound-list records and base-volume text in memory, then writes the finished
 * bytes to disk in one go. The builders never touch the disk; the tone, list and volume writers
 * call them and hand the result to WriteFileBytes. Binary output is made by helpers that append to
 * the end of a vector, so the order of the calls is the file layout.
 */
#include "tools/writers/sound_writer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Appends the low `bytes` bytes of `value`, lowest first: 0x1234 with 2 bytes gives 34 12. Higher
// bytes are dropped, and `bytes` must not exceed 4, the width of the value.
void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// `text` must have at least four characters; its terminator is not written.
void PutText(std::vector<uint8_t>& out, const char* text) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(text[i]));
}

// Cuts the text to size - 1 bytes so that at least one zero ends the field: in 40 bytes, a
// 50-character name keeps 39. `size` must not be 0, or size - 1 wraps round.
void PutField(std::vector<uint8_t>& out, const std::string& text, size_t size) {
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    out.insert(out.end(), text.begin(), text.begin() + static_cast<long>(n));
    out.insert(out.end(), size - n, 0);
}

} // namespace

std::vector<uint8_t> WavFileBytes(uint32_t channels, uint32_t bits, uint32_t rate,
                                  const std::vector<uint8_t>& samples) {
    // Bytes per frame over all channels: 2 channels of 16 bits give 4, so 22050 Hz makes a byte
    // rate of 88200.
    uint32_t align = channels * bits / 8;
    std::vector<uint8_t> out;
    PutText(out, "RIFF");
    // The RIFF size leaves out its own tag and size word: 44 header bytes - 8 = 36, plus the
    // samples.
    Put(out, static_cast<uint32_t>(samples.size()) + 36, 4);
    PutText(out, "WAVE");
    PutText(out, "fmt ");
    Put(out, 16, 4);
    // Format tag 1 is uncompressed PCM.
    Put(out, 1, 2);
    Put(out, channels, 2);
    Put(out, rate, 4);
    Put(out, rate * align, 4);
    Put(out, align, 2);
    Put(out, bits, 2);
    PutText(out, "data");
    Put(out, static_cast<uint32_t>(samples.size()), 4);
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

std::vector<uint8_t> WavToneSamples(const WavTone& tone) {
    std::vector<uint8_t> out;
    out.reserve(size_t(tone.frames) * tone.channels * (tone.bits / 8));
    // Phase step per frame in radians: 1000 Hz at 22050 Hz is about 0.285.
    const double step = 2.0 * 3.14159265358979323846 * tone.frequency / tone.rate;
    for (uint32_t f = 0; f < tone.frames; ++f) {
        double v = tone.amplitude * std::sin(step * f);
        for (uint32_t c = 0; c < tone.channels; ++c) {
            // 8-bit samples are unsigned around 128, 16-bit ones signed around 0. An amplitude of
            // 1 spans 1..255 or -32767..32767; a larger one would no longer fit the casts.
            if (tone.bits == 8)
                out.push_back(static_cast<uint8_t>(std::lround(128.0 + v * 127.0)));
            else
                Put(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767.0))), 2);
        }
    }
    return out;
}

std::vector<uint8_t> WavToneBytes(const WavTone& tone) {
    return WavFileBytes(tone.channels, tone.bits, tone.rate, WavToneSamples(tone));
}

bool WriteFileBytes(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    // Closing comes first in the expression so that the file is closed even after a short write. A
    // failed close counts as failure too, since buffered bytes may only reach the disk then.
    return std::fclose(f) == 0 && ok;
}

bool WriteWavTone(const std::string& path, const WavTone& tone) {
    std::vector<uint8_t> bytes = WavToneBytes(tone);
    return WriteFileBytes(path, bytes.data(), bytes.size());
}

std::vector<uint8_t> SoundListBytes(const std::vector<SoundListRecord>& records) {
    std::vector<uint8_t> out;
    for (const SoundListRecord& r : records) {
        PutField(out, r.name, 40);
        PutField(out, r.file, 16);
        Put(out, r.channels, 4);
        Put(out, r.priority, 4);
    }
    return out;
}

bool WriteSoundList(const std::string& path, const std::vector<SoundListRecord>& records) {
    std::vector<uint8_t> bytes = SoundListBytes(records);
    return WriteFileBytes(path, bytes.data(), bytes.size());
}

std::string BaseVolumeText(const std::vector<BaseVolume>& entries) {
    std::string text = "# base volume of each sample\n";
    char line[64];
    for (const BaseVolume& e : entries) {
        // The 15-character cap on the name keeps the line inside the buffer: even the largest
        // float, with 39 digits before the point, makes 62 bytes with sign, newline and
        // terminator.
        std::snprintf(line, sizeof line, "%.15s %.3f\n", e.name.c_str(), double(e.volume));
        text += line;
    }
    return text;
}

bool WriteBaseVolumes(const std::string& path, const std::vector<BaseVolume>& entries) {
    std::string text = BaseVolumeText(entries);
    return WriteFileBytes(path, text.data(), text.size());
}
