/*
 * Carries the AIL calls over to the OpenAL voice helpers. A file image is read into a block,
 * parsed as WAV and uploaded when a sample first takes it; a disc stream instead reads its data
 * piece by piece, and the PCM stream at the end queues what its caller pushes. AIL_startup has to
 * come before AIL_waveOutOpen, which sets the single g_driver that handles, filters and PCM
 * streams depend on. No thread runs here: streams are refilled inside AIL_stream_status, so that
 * call has to be polled for playback to go on. While the millisecond clock is driven, samples and
 * streams report their end from ClockPlay, not from the voice.
 */
#include "platform/sound/mss.h"

#include "platform/crt/crt.h"
#include "platform/sound/al.h"
#include "platform/winmm/winmm.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

// The layout of a PCM WAV file: where its sample data lies and what it holds.
struct WavInfo {
    uint32_t channels = 0;
    uint32_t bits = 0;
    uint32_t rate = 0;
    // Counted from the start of the file or image, not from the start of the chunk.
    uint64_t dataOffset = 0;
    uint64_t dataBytes = 0; // whole frames, bounded by the file
};

// Built byte by byte, so neither the host's byte order nor the alignment of p matters: 44 AC 00 00
// (hex) gives 44100.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Reads bytes at an offset of a file or an image; false when they are not all there.
class Source {
public:
    // The caller provides room for the full count in out; a short read is a failure, not a partial
    // success.
    virtual bool Read(uint64_t offset, void* out, size_t bytes) = 0;
    virtual uint64_t Size() = 0;

protected:
    // Protected and not virtual, so a source cannot be deleted through this base; the two kinds
    // below live on the stack of their users.
    ~Source() = default;
};

class MemorySource final : public Source {
public:
    MemorySource(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}
    bool Read(uint64_t offset, void* out, size_t bytes) override {
        // The offset is tested first, so the subtraction cannot wrap, and no sum of offset and
        // length can overflow. With size 100 and offset 96, a read of 8 fails because 8 > 4.
        if (offset > size_ || bytes > size_ - offset) return false;
        std::memcpy(out, data_ + offset, bytes);
        return true;
    }
    uint64_t Size() override { return size_; }

private:
    const uint8_t* data_;
    uint64_t size_;
};

class FileSource final : public Source {
public:
    // Measures the file once by seeking to its end. If that fails the size stays 0 and reads of
    // data are refused. The FILE stays the caller's to close.
    explicit FileSource(FILE* file) : file_(file) {
        if (std::fseek(file_, 0, SEEK_END) == 0) {
            long end = std::ftell(file_);
            size_ = end < 0 ? 0 : uint64_t(end);
        }
    }
    bool Read(uint64_t offset, void* out, size_t bytes) override {
        if (offset > size_ || bytes > size_ - offset) return false;
        // Seeks on each read because the position is left wherever the constructor or the last
        // read put it. The cast to long loses nothing: offset is within a size that ftell returned
        // as a long.
        if (std::fseek(file_, long(offset), SEEK_SET) != 0) return false;
        return std::fread(out, 1, bytes, file_) == bytes;
    }
    uint64_t Size() override { return size_; }

private:
    FILE* file_;
    uint64_t size_ = 0;
};

// The highest sample rate a file may name: the library's rate calls carry a signed 32-bit
// rate, and no sound is recorded faster.
constexpr uint32_t kMaxWavRate = 192000;

// RIFF WAVE with a PCM "fmt " chunk of 8- or 16-bit samples in one or two channels, then a
// "data" chunk. Chunks of odd size are followed by a pad byte.
bool ParseWav(Source& source, WavInfo* info) {
    uint8_t head[12];
    if (!source.Read(0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return false;
    // The walk starts after "RIFF", its length field and "WAVE". That length is not consulted; the
    // real size of the source is the bound.
    uint64_t at = 12;
    bool haveFormat = false;
    uint32_t align = 0;
    const uint64_t size = source.Size();
    while (at + 8 <= size) {
        uint8_t chunk[8];
        if (!source.Read(at, chunk, 8)) return false;
        uint64_t body = Le32(chunk + 4);
        at += 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            uint8_t f[16];
            // Only the 16 common bytes are needed; a longer format chunk is accepted and its tail
            // is stepped over with the rest of the body.
            if (body < 16 || !source.Read(at, f, 16)) return false;
            if (Le16(f) != 1) return false;
            info->channels = Le16(f + 2);
            info->rate = Le32(f + 4);
            align = Le16(f + 12);
            info->bits = Le16(f + 14);
            // Besides limiting the formats, this pins align to 1, 2 or 4 (stereo 16-bit: 2 * 16 /
            // 8 = 4), so the divisions by frame size further on cannot divide by zero.
            if ((info->channels != 1 && info->channels != 2) ||
                (info->bits != 8 && info->bits != 16) || info->rate == 0 ||
                info->rate > kMaxWavRate ||
                align != info->channels * info->bits / 8)
                return false;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Without a format chunk before it, align would still be 0 in the modulo below.
            if (!haveFormat) return false;
            // A data chunk may claim more than the file holds, so it is cut to what is there and
            // then to whole frames: 403 bytes left with align 4 gives 400.
            uint64_t bytes = body < size - at ? body : size - at;
            info->dataOffset = at;
            info->dataBytes = bytes - bytes % align;
            return true;
        }
        // A length that runs past the end takes at beyond size, which ends the loop and rejects
        // the file.
        at += body + (body & 1);
    }
    return false;
}

// Library blocks from AIL_file_read: their sizes, and the samples uploaded from them.
struct Block {
    uint64_t size;
    // Set before the first attempt, so an image that fails to parse or upload is not tried again.
    bool parsed;
    bool playable;
    WavInfo info;
    AlSamples samples;
};

// Keyed by the address AIL_file_read returned. Elements of an unordered_map stay in place when
// others are added, so pointers to a block's samples hold until that block is erased.
std::unordered_map<const void*, Block>& Blocks() {
    static std::unordered_map<const void*, Block> blocks;
    return blocks;
}

// The samples of a file image, uploaded on first use; null for an image that cannot play.
const AlSamples* SamplesOf(const void* image, uint32_t* rate) {
    // The image has to be the exact start of a registered block; the map supplies the size that
    // the bare pointer lacks.
    auto found = Blocks().find(image);
    if (found == Blocks().end()) return nullptr;
    Block& b = found->second;
    if (!b.parsed) {
        b.parsed = true;
        MemorySource source(static_cast<const uint8_t*>(image), b.size);
        if (ParseWav(source, &b.info)) {
            // 8000 bytes of 16-bit stereo make 2000 frames. The count fits 32 bits because
            // AIL_file_read refuses files of 2 GiB and more.
            uint32_t frames = uint32_t(b.info.dataBytes / (b.info.channels * b.info.bits / 8));
            b.playable =
                AlSamplesUpload(&b.samples, static_cast<const uint8_t*>(image) + b.info.dataOffset,
                                frames, b.info.channels, b.info.bits, b.info.rate);
        }
    }
    if (!b.playable) return nullptr;
    *rate = b.info.rate;
    // Points into the map entry, so it is valid until AIL_mem_free_lock is called for the image.
    return &b.samples;
}

float Clamp01(float v) {
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

// 5 kHz is the reference of the EFX high-frequency gain.
float LowPassGain(float cutoff) {
    // Written as a negation so that NaN is caught along with zero and negative cutoffs.
    if (!(cutoff > 0.0f)) return 0.0f;
    float r = 5000.0f / cutoff;
    // The response of a first-order low-pass at 5 kHz: a cutoff of 5000 gives about 0.71, one of
    // 20000 about 0.97.
    return 1.0f / std::sqrt(1.0f + r * r);
}

// Set by AIL_startup and cleared by AIL_shutdown; AIL_waveOutOpen refuses to open without it.
bool g_started = false;

// While the millisecond clock is driven (an input recording or replay runs, or a test drives
// it), whether a sound still plays follows that clock instead of the device's mixing thread:
// the game acts on a sound's end, so a replay must see each end at the same clock reading
// however fast the device ran. Progress is kept in frames x 1000 against milliseconds, so the
// sums are exact.
struct ClockPlay {
    bool playing = false;
    uint32_t since = 0;  // clock reading of the last advance
    uint64_t played = 0; // frames x 1000 played
    uint64_t length = 0; // frames x 1000 to play; 0 for ever

    // Zero frames count as finished from the outset. For 22050 frames played twice the length is
    // 44100000, which at 22050 frames a second is reached after 2000 ms.
    void Start(uint64_t frames, int32_t loops) {
        playing = frames > 0;
        since = timeGetTime();
        played = 0;
        length = loops <= 0 ? 0 : frames * uint64_t(loops) * 1000;
    }
    // Moves the position on to now at `rate` frames a second (the rate up to now).
    void Advance(uint32_t rate) {
        const uint32_t now = timeGetTime();
        if (playing) {
            // The unsigned difference stays right when the 32-bit clock wraps between two calls.
            // 500 ms at 22050 adds 11025000, with no rounding.
            played += uint64_t(now - since) * rate;
            if (length && played >= length) playing = false;
        }
        since = now;
    }
};

bool ClockDriven() {
    return PlatformManualClockOn();
}

} // namespace

struct MssDriver {
    // Released handles whose voices are still open; NewSample takes from here before it opens
    // another voice.
    std::vector<MssSample*> spare;
    // Read when AIL_set_sample_processor is called, not while sounds play.
    bool filterOpen = false;
};

struct MssSample {
    // Compared with g_driver on release, to tell whether the handle can go back to the spare list.
    MssDriver* driver = nullptr;
    AlVoice voice{};
    bool open = false;
    // Borrowed from the image's Block, not owned.
    const AlSamples* samples = nullptr;
    // The rate the samples were recorded at; rate is the one wanted, and their quotient is the
    // pitch.
    uint32_t ownRate = 22050;
    uint32_t rate = 22050;
    // 0 plays for ever; the setter turns negative counts into 1.
    int32_t loops = 1;
    int32_t volume = 127;
    int32_t pan = 64;
    // Whether the filter is wanted. The filter object itself is made on first need and kept until
    // the handle is freed.
    bool filtered = false;
    ALuint filter = 0;
    float cutoff = 20000.0f;
    bool started = false;
    bool positional = false;
    ClockPlay clock;

    void Apply() {
        // Panning lowers the far side and leaves the near one at full level: pan 0 gives left 1
        // and right 0, and pan 64 gives about 0.99 and 1.
        float left = Clamp01(float(127 - pan) / 63.5f);
        float right = Clamp01(float(pan) / 63.5f);
        // A positional voice gets full levels on both sides, since its place in space decides the
        // balance, not pan.
        AlVoiceSetGain(&voice, Clamp01(float(volume) / 127.0f), positional ? 1.0f : left,
                       positional ? 1.0f : right);
        // Asking for 44100 from samples recorded at 22050 gives pitch 2.
        AlVoiceSetPitch(&voice, ownRate ? float(rate) / float(ownRate) : 1.0f);
    }
    void ApplyFilter() {
        // If no filter can be made, the voice plays unfiltered and creation is tried again on the
        // next call.
        if (filtered && !filter) filter = AlCreateLowPass();
        if (filtered && filter) {
            AlSetLowPass(filter, LowPassGain(cutoff));
            AlVoiceSetFilter(&voice, filter);
        } else {
            AlVoiceSetFilter(&voice, 0);
        }
    }
    uint32_t Status() {
        // The clock moves only when asked, so it is brought up to now before the answer. The state
        // of the voice plays no part here.
        if (ClockDriven()) {
            clock.Advance(rate);
            return clock.playing ? SMP_PLAYING : SMP_DONE;
        }
        if (AlVoicePlaying(&voice)) return SMP_PLAYING;
        if (AlVoicePaused(&voice)) return SMP_STOPPED;
        return SMP_DONE;
    }
};

// A positional sample with a handle type of its own; it wraps the plain sample so that both kinds
// share the same setters and start code.
struct Mss3DSample {
    MssSample sample;
};

namespace {

// The one open driver, or null. Besides marking the device as taken, it is how calls without a
// driver argument find it.
MssDriver* g_driver = nullptr;

// A spare handle was already reset when it was released, and a new one has its member defaults, so
// both leave here in the same state.
MssSample* NewSample(MssDriver* driver) {
    if (!driver) return nullptr;
    MssSample* s = nullptr;
    if (!driver->spare.empty()) {
        s = driver->spare.back();
        driver->spare.pop_back();
    } else {
        s = new (std::nothrow) MssSample;
        if (!s) return nullptr;
        if (!AlVoiceOpen(&s->voice)) {
            delete s;
            return nullptr;
        }
        s->open = true;
    }
    s->driver = driver;
    AlVoiceDetach(&s->voice);
    return s;
}

// Restores the fields but keeps the driver, the open voice and the filter object for reuse.
// Volume, pan and rate are not sent to the voice here; the next start or setter does that through
// Apply.
void ResetSample(MssSample* s) {
    AlVoiceDetach(&s->voice);
    AlVoiceSetFilter(&s->voice, 0);
    AlVoiceSetPositional(&s->voice, false);
    s->samples = nullptr;
    s->ownRate = s->rate = 22050;
    s->loops = 1;
    s->volume = 127;
    s->pan = 64;
    s->filtered = false;
    s->cutoff = 20000.0f;
    s->started = false;
    s->positional = false;
    s->clock = ClockPlay{};
}

// For spare handles when the driver closes, and for handles released when their driver is no
// longer the open one.
void FreeSample(MssSample* s) {
    if (s->filter) AlDeleteFilter(s->filter);
    if (s->open) AlVoiceClose(&s->voice);
    delete s;
}

void StartSample(MssSample* s) {
    if (!s->samples) return;
    // Endless play attaches the samples once and relies on the looping flag, as a queue has to be
    // finite; a count of 3 queues them three times.
    uint32_t repeats = s->loops <= 0 ? 1u : uint32_t(s->loops);
    AlVoiceAttach(&s->voice, s->samples, repeats);
    AlVoiceSetLooping(&s->voice, s->loops <= 0);
    // Sent again at each start because ResetSample and AIL_set_sample_file change fields without
    // touching the voice's gain or pitch.
    s->Apply();
    s->ApplyFilter();
    AlVoicePlay(&s->voice);
    s->started = true;
    // Started even when the clock is not driven, so the position is there if driving begins while
    // the sound plays.
    s->clock.Start(s->samples->frames, s->loops);
}

} // namespace

int32_t AIL_startup() {
    g_started = true;
    return 1;
}

void AIL_shutdown() {
    if (g_driver) AIL_waveOutClose(g_driver);
    g_started = false;
}

// Preferences are not stored; the value is simply handed back.
int32_t AIL_set_preference(uint32_t, int32_t value) {
    return value;
}

int32_t AIL_waveOutOpen(HDIGDRIVER* driver, void*, int32_t, const MssPcmFormat* format) {
    if (!driver) return -1;
    *driver = nullptr;
    // Of the format only the tag is tested, 1 being PCM; its other fields are not read. The handle
    // has been nulled by now, so a caller sees null after this and the later failures.
    if (!g_started || !format || format->formatTag != 1) return -1;
    if (g_driver) return -1;
    if (!AlAcquire()) return -1;
    g_driver = new (std::nothrow) MssDriver;
    if (!g_driver) {
        // Gives back the device taken just above, since no driver will exist to release it.
        AlRelease();
        return -1;
    }
    *driver = g_driver;
    return 0;
}

void AIL_waveOutClose(HDIGDRIVER driver) {
    if (!driver || driver != g_driver) return;
    // The voices of spare handles are closed while the device is still held; AlRelease comes last.
    // Handles the caller still has are not freed here.
    for (MssSample* s : driver->spare)
        FreeSample(s);
    delete driver;
    g_driver = nullptr;
    AlRelease();
}

int32_t AIL_enumerate_filters(HPROENUM* next, HPROVIDER* provider, const char** name) {
    // A list of one entry: HPROENUM_FIRST yields provider 1, the number the other filter calls
    // test for, and other positions end the list.
    if (!next || !provider || !name || *next != HPROENUM_FIRST) return 0;
    *next = 1;
    *provider = 1;
    *name = kMssLowPassFilterName;
    return 1;
}

int32_t AIL_open_filter(HPROVIDER provider, HDIGDRIVER driver) {
    if (provider != 1 || !driver) return -1;
    driver->filterOpen = true;
    return 0;
}

void AIL_close_filter(HPROVIDER provider) {
    // Samples already filtered stay so until their processor is set again.
    if (provider == 1 && g_driver) g_driver->filterOpen = false;
}

// Loads the whole file into a malloc block that AIL_mem_free_lock frees. Parsing waits until a
// sample uses the image, so files that are not WAV load too.
void* AIL_file_read(const char* name, void*) {
    if (!name) return nullptr;
    FILE* f = PlatformOpenFile(name, "rb");
    if (!f) return nullptr;
    FileSource source(f);
    uint64_t size = source.Size();
    // An empty file still gets one byte, so that success is a non-null pointer.
    void* block = size < (uint64_t(1) << 31) ? std::malloc(size ? size_t(size) : 1) : nullptr;
    if (block && size && !source.Read(0, block, size_t(size))) {
        std::free(block);
        block = nullptr;
    }
    std::fclose(f);
    if (block) Blocks()[block] = Block{size, false, false, WavInfo{}, AlSamples{}};
    return block;
}

int32_t AIL_file_size(const char* name) {
    if (!name) return -1;
    FILE* f = PlatformOpenFile(name, "rb");
    if (!f) return -1;
    FileSource source(f);
    uint64_t size = source.Size();
    std::fclose(f);
    // Larger files are reported as INT32_MAX, which keeps -1 for a file that does not open.
    return size > INT32_MAX ? INT32_MAX : int32_t(size);
}

// Pointers not from AIL_file_read are ignored. Sample handles set to this image borrow its
// uploaded samples, so they need another image or a reset before they are started again.
void AIL_mem_free_lock(void* block) {
    auto found = Blocks().find(block);
    if (found == Blocks().end()) return;
    AlSamplesFree(&found->second.samples);
    Blocks().erase(found);
    std::free(block);
}

uint32_t AIL_ms_count() {
    return timeGetTime();
}

HSAMPLE AIL_allocate_sample_handle(HDIGDRIVER driver) {
    return NewSample(driver);
}

void AIL_release_sample_handle(HSAMPLE sample) {
    if (!sample) return;
    // Resetting first detaches the voice, so a spare handle holds no one's samples.
    ResetSample(sample);
    if (sample->driver == g_driver && g_driver)
        g_driver->spare.push_back(sample);
    else
        FreeSample(sample);
}

void AIL_init_sample(HSAMPLE sample) {
    if (sample) ResetSample(sample);
}

int32_t AIL_set_sample_file(HSAMPLE sample, const void* image, int32_t) {
    if (!sample || !image) return 0;
    uint32_t rate = 0;
    const AlSamples* samples = SamplesOf(image, &rate);
    // On failure the handle keeps the samples it had.
    if (!samples) return 0;
    sample->samples = samples;
    // Taking a file resets the playback rate to the file's own, so a different rate has to be set
    // after this call. The voice itself changes at the next start.
    sample->ownRate = sample->rate = rate;
    return 1;
}

int32_t AIL_sample_playback_rate(HSAMPLE sample) {
    return sample ? int32_t(sample->rate) : 0;
}

void AIL_set_sample_playback_rate(HSAMPLE sample, int32_t rate) {
    if (!sample || rate <= 0) return;
    // The time since the last advance was played at the old rate, so it is counted before the rate
    // changes.
    sample->clock.Advance(sample->rate);
    sample->rate = uint32_t(rate);
    sample->Apply();
}

void AIL_set_sample_loop_count(HSAMPLE sample, int32_t count) {
    // Read by StartSample, so a new count applies from the next start.
    if (sample) sample->loops = count < 0 ? 1 : count;
}

void AIL_set_sample_volume(HSAMPLE sample, int32_t volume) {
    if (!sample) return;
    sample->volume = volume < 0 ? 0 : volume > 127 ? 127 : volume;
    sample->Apply();
}

void AIL_set_sample_pan(HSAMPLE sample, int32_t pan) {
    if (!sample) return;
    sample->pan = pan < 0 ? 0 : pan > 127 ? 127 : pan;
    sample->Apply();
}

void AIL_set_sample_processor(HSAMPLE sample, uint32_t stage, HPROVIDER provider) {
    if (!sample || stage != 1) return;
    // Any provider but 1, or a filter that is not open, turns filtering off.
    sample->filtered = provider == 1 && g_driver && g_driver->filterOpen;
    sample->ApplyFilter();
}

void AIL_set_filter_sample_preference(HSAMPLE sample, const char* name, const void* value) {
    if (!sample || !name || !value || std::strcmp(name, kMssLowPassCutoff) != 0) return;
    // The value arrives untyped and is copied as a float whatever its alignment. It is kept even
    // while the filter is off, ready for when it is turned on.
    std::memcpy(&sample->cutoff, value, sizeof(float));
    sample->ApplyFilter();
}

void AIL_start_sample(HSAMPLE sample) {
    if (sample) StartSample(sample);
}

void AIL_end_sample(HSAMPLE sample) {
    if (!sample) return;
    AlVoiceStop(&sample->voice);
    // Makes the driven clock report the end at once too. The samples stay set, so the handle can
    // be started again.
    sample->clock.playing = false;
}

uint32_t AIL_sample_status(HSAMPLE sample) {
    return sample ? sample->Status() : SMP_FREE;
}

// Positional handles bypass the spare list: their voice is opened here and closed on release.
H3DSAMPLE AIL_allocate_3D_sample_handle(HDIGDRIVER driver) {
    if (!driver) return nullptr;
    Mss3DSample* s = new (std::nothrow) Mss3DSample;
    if (!s) return nullptr;
    if (!AlVoiceOpen(&s->sample.voice)) {
        delete s;
        return nullptr;
    }
    s->sample.open = true;
    s->sample.driver = driver;
    // Kept in the sample for Apply and in the voice for its source layout; the two have to agree.
    s->sample.positional = true;
    AlVoiceSetPositional(&s->sample.voice, true);
    return s;
}

void AIL_release_3D_sample_handle(H3DSAMPLE sample) {
    if (!sample) return;
    // Done by hand and not with FreeSample, because the inner sample is a member and cannot be
    // deleted on its own.
    if (sample->sample.filter) AlDeleteFilter(sample->sample.filter);
    AlVoiceClose(&sample->sample.voice);
    delete sample;
}

int32_t AIL_set_3D_sample_file(H3DSAMPLE sample, const void* image) {
    if (!sample) return 0;
    int32_t ok = AIL_set_sample_file(&sample->sample, image, -1);
    return ok;
}

void AIL_set_3D_sample_loop_count(H3DSAMPLE sample, int32_t count) {
    if (sample) AIL_set_sample_loop_count(&sample->sample, count);
}

void AIL_set_3D_sample_float_distances(H3DSAMPLE sample, float maxDistance, float minDistance) {
    // The larger distance comes first in the arguments. The negated tests turn away NaN as well as
    // ranges that are not positive or run backwards.
    if (!sample || !(minDistance > 0.0f) || !(maxDistance >= minDistance)) return;
    AlVoiceSetf(&sample->sample.voice, AL_REFERENCE_DISTANCE, minDistance);
    AlVoiceSetf(&sample->sample.voice, AL_MAX_DISTANCE, maxDistance);
}

void AIL_set_3D_sample_playback_rate(H3DSAMPLE sample, int32_t rate) {
    if (sample) AIL_set_sample_playback_rate(&sample->sample, rate);
}

int32_t AIL_3D_sample_playback_rate(H3DSAMPLE sample) {
    return sample ? int32_t(sample->sample.rate) : 0;
}

void AIL_set_3D_sample_volume(H3DSAMPLE sample, int32_t volume) {
    if (sample) AIL_set_sample_volume(&sample->sample, volume);
}

// The library's space is left-handed like DirectSound's: z is negated for OpenAL.
void AIL_set_3D_position(H3DSAMPLE sample, float x, float y, float z) {
    if (sample) AlVoiceSet3f(&sample->sample.voice, AL_POSITION, x, y, -z);
}

void AIL_start_3D_sample(H3DSAMPLE sample) {
    if (sample) StartSample(&sample->sample);
}

void AIL_end_3D_sample(H3DSAMPLE sample) {
    AIL_end_sample(sample ? &sample->sample : nullptr);
}

uint32_t AIL_3D_sample_status(H3DSAMPLE sample) {
    return sample ? sample->sample.Status() : SMP_FREE;
}

// Streams ---------------------------------------------------------------------------------

namespace {

constexpr int kStreamPieces = 4;
// Four pieces hold 32768 frames, about 0.74 s at 44100 and normal pitch. That is the longest gap
// between polls before the queue runs dry.
constexpr uint32_t kStreamPieceFrames = 8192;

} // namespace

struct MssStream {
    FILE* file = nullptr;
    WavInfo info;
    AlVoice voice{};
    // A ring filled in queue order. Buffers finish in that order too, so when fewer than
    // kStreamPieces are queued, the piece at next is free to refill.
    AlSamples pieces[kStreamPieces]{};
    int next = 0;      // piece to fill next
    int queued = 0;    // pieces queued on the voice
    uint64_t read = 0; // data bytes read in this play
    int32_t loops = 1; // plays wanted; 0 for ever
    // Passes through the data that have been read to the end, which runs ahead of what is heard.
    int32_t played = 0;
    // No more data will be queued, though pieces already queued may still be playing.
    bool exhausted = false;
    bool started = false;
    bool paused = false;
    uint32_t rate = 22050;
    ClockPlay clock;
    int32_t volume = 127;
    std::vector<uint8_t> scratch;

    // Decodes the next piece of data into a free piece of the queue; false at the end.
    bool FillOne() {
        const uint32_t align = info.channels * info.bits / 8;
        for (;;) {
            if (exhausted) return false;
            uint64_t left = info.dataBytes - read;
            // The end of a pass. With loops 2 the first end makes played 1 and rewinds, and the
            // second makes it 2 and stops.
            if (left == 0) {
                ++played;
                if (loops != 0 && played >= loops) {
                    exhausted = true;
                    return false;
                }
                read = 0;
                // With no data at all, endless looping would go round here without stopping.
                if (info.dataBytes == 0) {
                    exhausted = true;
                    return false;
                }
                continue;
            }
            uint64_t bytes = uint64_t(kStreamPieceFrames) * align;
            // The last piece of a pass is shorter and does not run over into the next pass: 20000
            // frames become 8192, 8192 and 3616.
            if (bytes > left) bytes = left;
            FileSource source(file);
            // A read or upload that fails ends the stream as its data's end would, so its status
            // still comes to SMP_DONE off the driven clock.
            if (!source.Read(info.dataOffset + read, scratch.data(), size_t(bytes))) {
                exhausted = true;
                return false;
            }
            read += bytes;
            AlSamples& piece = pieces[next];
            if (!AlSamplesUpload(&piece, scratch.data(), uint32_t(bytes / align), info.channels,
                                 info.bits, info.rate)) {
                exhausted = true;
                return false;
            }
            AlVoiceQueue(&voice, &piece);
            next = (next + 1) % kStreamPieces;
            ++queued;
            return true;
        }
    }
    void Pump() {
        // Finished pieces are taken off first; that is what makes room for the loop below.
        queued -= int(AlVoiceUnqueue(&voice));
        while (queued < kStreamPieces && FillOne()) {
        }
        // A source that ran dry before more data came is started again.
        if (started && !paused && queued > 0 && !AlVoicePlaying(&voice)) AlVoicePlay(&voice);
    }
};

// Reads just the headers and queues nothing until AIL_start_stream. The file stays open for the
// life of the stream.
HSTREAM AIL_open_stream(HDIGDRIVER driver, const char* name, int32_t) {
    if (!driver || !name) return nullptr;
    FILE* f = PlatformOpenFile(name, "rb");
    if (!f) return nullptr;
    MssStream* s = new (std::nothrow) MssStream;
    if (!s) {
        std::fclose(f);
        return nullptr;
    }
    s->file = f;
    FileSource source(f);
    if (!ParseWav(source, &s->info) || !AlVoiceOpen(&s->voice)) {
        std::fclose(f);
        delete s;
        return nullptr;
    }
    s->rate = s->info.rate;
    // Room for one full piece, the most FillOne reads at once: 32768 bytes for 16-bit stereo.
    s->scratch.resize(size_t(kStreamPieceFrames) * s->info.channels * s->info.bits / 8);
    return s;
}

void AIL_close_stream(HSTREAM stream) {
    if (!stream) return;
    // The voice goes first, because OpenAL does not delete a buffer that a source still holds.
    AlVoiceClose(&stream->voice);
    for (AlSamples& piece : stream->pieces)
        AlSamplesFree(&piece);
    std::fclose(stream->file);
    delete stream;
}

int32_t AIL_stream_playback_rate(HSTREAM stream) {
    return stream ? int32_t(stream->rate) : 0;
}

void AIL_set_stream_playback_rate(HSTREAM stream, int32_t rate) {
    if (!stream || rate <= 0) return;
    // While paused, the time gone by must not be counted; the resume sets the clock forward
    // instead.
    if (!stream->paused) stream->clock.Advance(stream->rate);
    stream->rate = uint32_t(rate);
    AlVoiceSetPitch(&stream->voice, float(rate) / float(stream->info.rate));
}

void AIL_set_stream_loop_count(HSTREAM stream, int32_t count) {
    if (stream) stream->loops = count < 0 ? 1 : count;
}

void AIL_set_stream_volume(HSTREAM stream, int32_t volume) {
    if (!stream) return;
    stream->volume = volume < 0 ? 0 : volume > 127 ? 127 : volume;
    AlVoiceSetGain(&stream->voice, float(stream->volume) / 127.0f, 1.0f, 1.0f);
}

void AIL_start_stream(HSTREAM stream) {
    if (!stream) return;
    // Restarts from the beginning even in mid-play. Detaching frees the whole ring, so next can
    // stay where it is: filling may begin at any piece.
    AlVoiceDetach(&stream->voice);
    stream->queued = 0;
    stream->read = 0;
    stream->played = 0;
    stream->exhausted = false;
    stream->paused = false;
    stream->started = true;
    AIL_set_stream_volume(stream, stream->volume);
    stream->Pump();
    AlVoicePlay(&stream->voice);
    const uint32_t align = stream->info.channels * stream->info.bits / 8;
    // Takes the frames of one pass; Start multiplies them by the loop count.
    stream->clock.Start(stream->info.dataBytes / align, stream->loops);
}

void AIL_pause_stream(HSTREAM stream, int32_t on) {
    if (!stream || !stream->started) return;
    // The time paused does not count as played.
    if (!stream->paused) stream->clock.Advance(stream->rate);
    // On a resume this drops the gap: paused at 1000 ms and resumed at 4000, counting goes on from
    // 4000.
    stream->clock.since = timeGetTime();
    stream->paused = on != 0;
    if (stream->paused)
        AlVoicePause(&stream->voice);
    else
        AlVoicePlay(&stream->voice);
}

int32_t AIL_stream_status(HSTREAM stream) {
    if (!stream) return int32_t(SMP_FREE);
    if (!stream->started) return int32_t(SMP_DONE);
    if (stream->paused) return int32_t(SMP_STOPPED);
    // Polling is what keeps the queue full. A paused stream has returned above, so it is not
    // refilled until it resumes.
    stream->Pump();
    if (ClockDriven()) {
        stream->clock.Advance(stream->rate);
        return int32_t(stream->clock.playing ? SMP_PLAYING : SMP_DONE);
    }
    // Both are needed: the last pieces still sound after the data has run out, and an empty queue
    // alone may just have run dry.
    if (stream->queued == 0 && stream->exhausted) return int32_t(SMP_DONE);
    return int32_t(SMP_PLAYING);
}

// Red Book: no drive --------------------------------------------------------------------

HREDBOOK AIL_redbook_open(uint32_t) {
    return nullptr;
}

void AIL_redbook_close(HREDBOOK) {}

uint32_t AIL_redbook_tracks(HREDBOOK) {
    return 0;
}

void AIL_redbook_track_info(HREDBOOK, uint32_t, uint32_t* start, uint32_t* end) {
    // Zeros both ends, so a caller does not read values left unset.
    if (start) *start = 0;
    if (end) *end = 0;
}

uint32_t AIL_redbook_play(HREDBOOK, uint32_t, uint32_t) {
    return 0;
}

uint32_t AIL_redbook_stop(HREDBOOK) {
    return 0;
}

uint32_t AIL_redbook_pause(HREDBOOK) {
    return 0;
}

uint32_t AIL_redbook_resume(HREDBOOK) {
    return 0;
}

uint32_t AIL_redbook_status(HREDBOOK) {
    return REDBOOK_ERROR;
}

int32_t AIL_redbook_set_volume(HREDBOOK, int32_t) {
    return 0;
}

// PCM source for the video stand-in -----------------------------------------------------

struct MssPcmStream {
    AlVoice voice{};
    uint32_t rate = 0;
    uint32_t channels = 0;
    // Pieces that are not queued, kept so their buffers can be refilled and not made anew.
    std::vector<AlSamples> free;
    std::deque<AlSamples> busy; // in queue order
    // Runs in step with busy, one count for each queued piece; the two have to be pushed and
    // popped together.
    std::deque<uint32_t> busyFrames;
    // Whether play is wanted, which stays true when the queue runs dry, so the next push can start
    // the voice again.
    bool playing = false;

    void Reclaim() {
        uint32_t done = AlVoiceUnqueue(&voice);
        // Buffers finish in queue order, so the finished ones are at the front.
        for (uint32_t i = 0; i < done && !busy.empty(); ++i) {
            free.push_back(busy.front());
            busy.pop_front();
            busyFrames.pop_front();
        }
    }
};

MssPcmStream* MssOpenPcmStream(HDIGDRIVER driver, uint32_t rate, uint32_t channels) {
    if (!driver || driver != g_driver || rate == 0 || (channels != 1 && channels != 2))
        return nullptr;
    MssPcmStream* s = new (std::nothrow) MssPcmStream;
    if (!s) return nullptr;
    if (!AlVoiceOpen(&s->voice)) {
        delete s;
        return nullptr;
    }
    s->rate = rate;
    s->channels = channels;
    return s;
}

bool MssPushPcm(MssPcmStream* stream, const int16_t* frames, uint32_t count) {
    if (!stream || !frames || count == 0) return false;
    stream->Reclaim();
    // A zeroed piece gets its buffers on its first upload; a recycled one already has them.
    AlSamples piece{};
    if (!stream->free.empty()) {
        piece = stream->free.back();
        stream->free.pop_back();
    }
    if (!AlSamplesUpload(&piece, frames, count, stream->channels, 16, stream->rate)) {
        // The piece is on neither list at this point, so it has to be freed here.
        AlSamplesFree(&piece);
        return false;
    }
    AlVoiceQueue(&stream->voice, &piece);
    stream->busy.push_back(piece);
    stream->busyFrames.push_back(count);
    if (stream->playing && !AlVoicePlaying(&stream->voice)) AlVoicePlay(&stream->voice);
    return true;
}

uint32_t MssPcmQueuedFrames(MssPcmStream* stream) {
    if (!stream) return 0;
    // Finished pieces go before the sum, since the offset counts from the start of what is still
    // queued. After three pushes of 1000 frames with 1500 played, 2000 remain listed, the offset
    // is 500 and 1500 are left.
    stream->Reclaim();
    uint64_t total = 0;
    for (uint32_t f : stream->busyFrames)
        total += f;
    uint32_t played = AlVoiceOffset(&stream->voice);
    return total > played ? uint32_t(total - played) : 0;
}

void MssPlayPcm(MssPcmStream* stream) {
    if (!stream) return;
    // Play may be asked for before there is data; the first push then starts the voice.
    stream->playing = true;
    AlVoicePlay(&stream->voice);
}

void MssPausePcm(MssPcmStream* stream) {
    if (!stream) return;
    // With this cleared, pushes go on queueing but do not start the voice.
    stream->playing = false;
    AlVoicePause(&stream->voice);
}

void MssStopPcm(MssPcmStream* stream) {
    if (!stream) return;
    stream->playing = false;
    // Detached before the pieces move to the free list, because a buffer still on the queue cannot
    // be refilled. The stream can be pushed to and played again.
    AlVoiceDetach(&stream->voice);
    for (AlSamples& s : stream->busy)
        stream->free.push_back(s);
    stream->busy.clear();
    stream->busyFrames.clear();
}

void MssSetPcmVolume(MssPcmStream* stream, float volume) {
    // The volume here runs from 0 to 1, unlike the 0 to 127 of the sample and stream calls.
    if (stream) AlVoiceSetGain(&stream->voice, Clamp01(volume), 1.0f, 1.0f);
}

void MssClosePcm(MssPcmStream* stream) {
    if (!stream) return;
    // Closed before the buffers it holds are freed; the two lists together cover the stream's
    // pieces.
    AlVoiceClose(&stream->voice);
    for (AlSamples& s : stream->free)
        AlSamplesFree(&s);
    for (AlSamples& s : stream->busy)
        AlSamplesFree(&s);
    delete stream;
}
