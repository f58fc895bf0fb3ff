// DirectSound stand-in: levels, pan, rate and looping heard through the loopback device, lock
// wrap-around, cursors, deferred 3-D settings and capture through its test seam.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/dsound/dsound.h"
#include "tests/support/loopback.h"
#include "tools/writers/sound_writer.h"

namespace {

LRESULT Quiet(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Gives each test a DirectSound object set up on a hidden window, with its output rendered through
// the loopback. The loopback is a member, so it exists before SetUp creates the device and
// outlives the release in TearDown.
class DSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatformResetWindows();
        WNDCLASSA wc{};
        wc.lpfnWndProc = Quiet;
        wc.lpszClassName = "SoundClass";
        RegisterClassA(&wc);
        hwnd = CreateWindowExA(0, "SoundClass", "s", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               nullptr, nullptr);
        ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
        ASSERT_EQ(ds->SetCooperativeLevel(hwnd, DSSCL_EXCLUSIVE), DS_OK);
    }
    void TearDown() override {
        // TearDown runs even when an assertion in SetUp failed, so `ds` may still be null. The
        // count of 0 shows that the fixture held the last reference.
        if (ds) {
            EXPECT_EQ(ds->Release(), 0u);
        }
        PlatformResetWindows();
    }

    // A buffer holding a tone (amplitude 0.5 of full scale).
    IDirectSoundBuffer* Tone(uint32_t channels, uint32_t bits, uint32_t frames, DWORD flags,
                             float hz = 1000.0f) {
        WavTone tone;
        tone.channels = channels;
        tone.bits = bits;
        tone.frames = frames;
        tone.frequency = hz;
        std::vector<uint8_t> samples = WavToneSamples(tone);
        WAVEFORMATEX f{WAVE_FORMAT_PCM,
                       uint16_t(channels),
                       22050,
                       0,
                       uint16_t(channels * bits / 8),
                       uint16_t(bits),
                       0};
        // Filled in afterwards because it depends on the block size: 16-bit mono has 2 bytes a
        // frame, giving 44100 bytes a second.
        f.nAvgBytesPerSec = 22050 * f.nBlockAlign;
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), flags, DWORD(samples.size()), 0, &f};
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
        // ASSERT macros cannot be used in a function that returns a value, so a failed creation is
        // reported above and handed to the caller as null.
        if (!b) return nullptr;
        void *p1, *p2;
        DWORD n1, n2;
        // A lock of the whole buffer from offset 0 does not reach past the end, so all the samples
        // go into the first region.
        EXPECT_EQ(b->Lock(0, DWORD(samples.size()), &p1, &n1, &p2, &n2, 0), DS_OK);
        std::memcpy(p1, samples.data(), n1);
        b->Unlock(p1, n1, p2, n2);
        return b;
    }

    LoopbackScope loopback;
    HWND hwnd = nullptr;
    IDirectSound* ds = nullptr;
};

// DirectSound allows volume, pan and frequency changes only on buffers created with the matching
// flags.
constexpr DWORD kCtrl = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;
// RMS of a sine of half full scale.
const double kToneRms = 0.5 / std::sqrt(2.0);

TEST_F(DSoundTest, ToneComesOutAtItsLevelAndRate) {
    IDirectSoundBuffer* b = Tone(1, 16, 22050, kCtrl);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    // Half of the buffer's 22050 frames, so the one-shot tone is still sounding at the end of the
    // measurement.
    StereoFrames out = RenderFrames(11025);
    EXPECT_NEAR(Rms(out.left), kToneRms, 0.01);
    EXPECT_NEAR(Rms(out.right), kToneRms, 0.01);
    EXPECT_NEAR(ZeroCrossingFrequency(out.left), 1000.0, 5.0);
    b->Release();
}

TEST_F(DSoundTest, VolumePanAndFrequencyShapeTheOutput) {
    // Volume and pan are in hundredths of a decibel: -600 is -6 dB, a factor of 10^(-6/20) =
    // 10^-0.3, about 0.5. A positive pan lowers the left side and a negative one the right, so
    // -2000 leaves the right at a tenth. Playing 22050 Hz data at 11025 Hz halves the 1000 Hz tone
    // to 500.
    struct Case {
        LONG volume, pan;
        DWORD frequency;
        double left, right, hz;
    } cases[] = {
        {-600, 0, 0, kToneRms * std::pow(10.0, -0.3), kToneRms * std::pow(10.0, -0.3), 1000},
        {0, 600, 0, kToneRms * std::pow(10.0, -0.3), kToneRms, 1000},
        {0, -2000, 0, kToneRms, kToneRms * 0.1, 1000},
        {0, 0, 11025, kToneRms, kToneRms, 500},
    };
    for (const Case& c : cases) {
        IDirectSoundBuffer* b = Tone(1, 16, 22050, kCtrl);
        ASSERT_NE(b, nullptr);
        b->SetVolume(c.volume);
        b->SetPan(c.pan);
        // A frequency of 0 is DSBFREQUENCY_ORIGINAL, which keeps the rate of the buffer's own
        // format.
        b->SetFrequency(c.frequency);
        b->Play(0, 0, DSBPLAY_LOOPING);
        StereoFrames out = RenderFrames(8820);
        EXPECT_NEAR(Rms(out.left), c.left, 0.01) << c.volume << " " << c.pan;
        EXPECT_NEAR(Rms(out.right), c.right, 0.01) << c.volume << " " << c.pan;
        EXPECT_NEAR(ZeroCrossingFrequency(out.left), c.hz, 5.0);
        b->Release();
    }
}

TEST_F(DSoundTest, OneShotStopsLoopingKeepsSoundingAndCursorsWrap) {
    IDirectSoundBuffer* once = Tone(1, 8, 2205, kCtrl);
    IDirectSoundBuffer* loop = Tone(1, 8, 2205, kCtrl);
    once->Play(0, 0, 0);
    loop->Play(0, 0, DSBPLAY_LOOPING);
    // Longer than the 2205 frames of either buffer: the one-shot has ended and the loop is in its
    // second pass.
    RenderFrames(3000);
    DWORD status = 0;
    once->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    loop->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    DWORD play = 0, write = 0;
    loop->GetCurrentPosition(&play, &write);
    EXPECT_LT(play, 2205u);
    // In 8-bit mono a byte is a frame, so the byte cursor can be compared with frames: 3000 - 2205
    // = 795, give or take 64.
    EXPECT_NEAR(double(play), 3000.0 - 2205.0, 64.0);
    EXPECT_GT(Rms(RenderFrames(2205).left), 0.2);
    once->Release();
    loop->Release();
}

TEST_F(DSoundTest, DuplicatesShareDataAndPlayTogether) {
    IDirectSoundBuffer* b = Tone(1, 16, 22050, kCtrl);
    std::vector<IDirectSoundBuffer*> copies;
    for (int i = 0; i < 3; ++i) {
        IDirectSoundBuffer* d = nullptr;
        ASSERT_EQ(ds->DuplicateSoundBuffer(b, &d), DS_OK);
        // Only the first copy plays at full volume; the others get -10000, or -100 dB. The mix
        // therefore measures as one tone, which also shows that each duplicate has its own volume.
        d->SetVolume(-10000 + 10000 * (i == 0));
        d->Play(0, 0, 0);
        copies.push_back(d);
    }
    EXPECT_NEAR(Rms(RenderFrames(4410).left), kToneRms, 0.01);
    // Data written later reaches the duplicates too: silence.
    void *p1, *p2;
    DWORD n1, n2;
    // With DSBLOCK_ENTIREBUFFER the byte count is ignored, so 0 still locks everything.
    ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    std::memset(p1, 0, n1);
    b->Unlock(p1, n1, p2, n2);
    // The copies have played 8820 of their 22050 frames by the end of this render, so the silence
    // comes from the cleared data and not from their having stopped.
    EXPECT_LT(Rms(RenderFrames(4410).left), 0.001);
    for (IDirectSoundBuffer* d : copies)
        d->Release();
    b->Release();
}

TEST_F(DSoundTest, LockWrapsAroundTheEnd) {
    IDirectSoundBuffer* b = Tone(2, 16, 1000, kCtrl);
    void *p1, *p2;
    DWORD n1, n2;
    // The buffer is 1000 frames of 4 bytes, 4000 in all. From 3800 there are 200 bytes to the end,
    // and the other 200 come from the start.
    ASSERT_EQ(b->Lock(3800, 400, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 200u);
    EXPECT_EQ(n2, 200u);
    // The second region begins at the buffer's first byte, so the distance between the two is the
    // lock offset.
    EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(p2), 3800);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    // An offset equal to the size is already out of range, and a length over the size is refused
    // rather than wrapped more than once.
    EXPECT_EQ(b->Lock(4000, 4, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(0, 4004, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    // A region that is not the buffer's is refused.
    uint8_t outside[4];
    EXPECT_EQ(b->Unlock(outside, 4, nullptr, 0), DSERR_INVALIDPARAM);
    b->Release();
}

TEST_F(DSoundTest, BadDescriptionsAndWindowsAreRefused) {
    IDirectSoundBuffer* b = nullptr;
    // Block size and byte rate agree with 24 bits, so the sample depth is the one thing to object
    // to.
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 22050, 22050 * 3, 3, 24, 0};
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), 0, 4096, 0, &f};
    EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DSERR_BADFORMAT);
    // `desc` points at `f`, so assigning here changes the format it describes. A stereo buffer
    // cannot have 3-D control.
    f = {WAVE_FORMAT_PCM, 2, 22050, 22050 * 4, 4, 16, 0};
    desc.dwFlags = DSBCAPS_CTRL3D;
    EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DSERR_INVALIDPARAM);
    desc.dwFlags = 0;
    // Two bytes are less than one 4-byte frame.
    desc.dwBufferBytes = 2;
    EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(ds->SetCooperativeLevel(reinterpret_cast<HWND>(&f), DSSCL_NORMAL),
              DSERR_INVALIDPARAM);
    IDirectSound* second = nullptr;
    // The fixture already holds the device, and a second object is refused meanwhile.
    EXPECT_EQ(DirectSoundCreate(nullptr, &second, nullptr), DSERR_ALLOCATED);
}

TEST_F(DSoundTest, PrimaryKeepsItsFormatAndListenerSettingsWaitForCommit) {
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, 0, nullptr};
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    // The byte rate is left at 0 on purpose: the format read back must hold the computed 44100 * 4
    // = 176400.
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 44100, 0, 4, 16, 0};
    ASSERT_EQ(primary->SetFormat(&f), DS_OK);
    WAVEFORMATEX back{};
    DWORD written = 0;
    ASSERT_EQ(primary->GetFormat(&back, sizeof back, &written), DS_OK);
    EXPECT_EQ(back.nSamplesPerSec, 44100u);
    EXPECT_EQ(back.nAvgBytesPerSec, 44100u * 4);
    EXPECT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    DWORD status = 0;
    primary->GetStatus(&status);
    EXPECT_TRUE(status & DSBSTATUS_PLAYING);

    IDirectSound3DListener* listener = nullptr;
    ASSERT_EQ(
        primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener)),
        DS_OK);
    // A 3-D tone two units in front (DirectSound's +z), minimum distance 1: half the level
    // once committed, full level before.
    IDirectSoundBuffer* b = Tone(1, 16, 22050, kCtrl | DSBCAPS_CTRL3D);
    IDirectSound3DBuffer* b3 = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3)), DS_OK);
    b3->SetPosition(0, 0, 2, DS3D_DEFERRED);
    b->Play(0, 0, DSBPLAY_LOOPING);
    double before = Rms(RenderFrames(4410).left);
    listener->CommitDeferredSettings();
    // Discarded, so that the frames right after the commit do not count in the second measurement.
    RenderFrames(1024);
    double after = Rms(RenderFrames(4410).left);
    // Halving the level gives a ratio of about 2; 1.6 leaves some slack.
    EXPECT_GT(before, after * 1.6);
    b3->Release();
    b->Release();
    listener->Release();
    primary->Release();
}

// Each sample is its own running index, counted from `first` frames, so a recorded value tells
// when it was taken. The mask keeps it within the positive range of 16 bits.
void Ramp(int16_t* out, uint32_t frames, uint32_t channels, uint32_t, uint64_t first) {
    for (uint32_t i = 0; i < frames * channels; ++i)
        out[i] = static_cast<int16_t>((first * channels + i) & 0x7FFF);
}

TEST_F(DSoundTest, CaptureRecordsTheGeneratorIntoItsRing) {
    DSoundSetCaptureGenerator(Ramp);
    IDirectSoundCapture* capture = nullptr;
    ASSERT_EQ(DirectSoundCaptureCreate(nullptr, &capture, nullptr), DS_OK);
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    DSCBUFFERDESC desc{sizeof(DSCBUFFERDESC), 0, 200, 0, &f};
    IDirectSoundCaptureBuffer* b = nullptr;
    ASSERT_EQ(capture->CreateCaptureBuffer(&desc, &b, nullptr), DS_OK);
    DSoundAdvanceCapture(10); // not capturing yet
    b->Start(DSCBSTART_LOOPING);
    DSoundAdvanceCapture(120);
    DWORD at = 0;
    b->GetCurrentPosition(&at, nullptr);
    // The position is in bytes: 120 - 100 = 20 frames into the second pass, at 2 bytes each.
    EXPECT_EQ(at, 40u); // 120 frames in a ring of 100
    void *p1, *p2;
    DWORD n1, n2;
    ASSERT_EQ(b->Lock(0, 200, &p1, &n1, &p2, &n2, 0), DS_OK);
    const int16_t* s = static_cast<const int16_t*>(p1);
    // Frames 100 to 119 have overwritten the first 20 slots, and slot 20 still holds frame 20 from
    // the first pass. The 10 frames advanced before Start left no trace in the numbering.
    EXPECT_EQ(s[0], 100);
    EXPECT_EQ(s[19], 119);
    EXPECT_EQ(s[20], 20);
    b->Unlock(p1, n1, p2, n2);
    b->Release();
    capture->Release();
    // The generator outlives the test unless cleared; without one there is no capture device to
    // create.
    DSoundSetCaptureGenerator(nullptr);
    EXPECT_EQ(DirectSoundCaptureCreate(nullptr, &capture, nullptr), DSERR_NODRIVER);
}

} // namespace
