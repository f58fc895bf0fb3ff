// The sound library stand-in heard through the loopback device: sample volume, pan and rate,
// loop counts, the low-pass stage, 3-D samples, streams and the absent CD drive.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/sound/mss.h"
#include "platform/winmm/winmm.h"
#include "tests/support/data_folder.h"
#include "tests/support/loopback.h"
#include "tools/writers/sound_writer.h"

namespace {

// Each test gets its own started library and an open 22050 Hz stereo driver. The member objects
// are built before SetUp and destroyed after TearDown, so the data folder and the loopback are in
// place for as long as the driver exists.
class MssTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(AIL_startup(), 1);
        // Format tag 1 is PCM. A frame is 2 channels of 2 bytes, so 4 bytes, which gives 22050 * 4
        // = 88200 bytes a second.
        MssPcmFormat format{1, 2, 22050, 22050 * 4, 4, 16};
        ASSERT_EQ(AIL_waveOutOpen(&driver, nullptr, -1, &format), 0);
    }
    void TearDown() override {
        // File images stay allocated until here, so a test body can release its samples first.
        // They are freed while the library is still up.
        for (void* b : blocks)
            AIL_mem_free_lock(b);
        AIL_shutdown();
    }

    // A sample playing a file written from a tone.
    HSAMPLE Start(const WavTone& tone, int32_t loops, const char* name = "SOUND\\tone.wav") {
        // The file is written under forward slashes but read back under the backslash name, so
        // loading also exercises the path translation.
        std::string relative = name;
        for (char& c : relative)
            if (c == '\\') c = '/';
        folder.Write(relative, WavToneBytes(tone));
        void* image = AIL_file_read(name, nullptr);
        // Fatal ASSERT checks need a function returning void, so this helper can only record a
        // failure and go on.
        EXPECT_NE(image, nullptr);
        blocks.push_back(image);
        HSAMPLE s = AIL_allocate_sample_handle(driver);
        AIL_init_sample(s);
        EXPECT_EQ(AIL_set_sample_file(s, image, -1), 1);
        // A count of 0 repeats without end. The sample is returned loaded but not started, and the
        // caller has to release it.
        AIL_set_sample_loop_count(s, loops);
        return s;
    }

    DataFolder folder;
    LoopbackScope loopback;
    HDIGDRIVER driver = nullptr;
    std::vector<void*> blocks;
};

// RMS of a sine that peaks at 0.5, about 0.354, which is the tone's level at full volume.
const double kHalfRms = 0.5 / std::sqrt(2.0);

TEST_F(MssTest, VolumePanAndRateAreLinear) {
    // Volume scales by volume / 127. Pan turns down only the far side: left is (127 - pan) / 63.5
    // and right is pan / 63.5, both capped at 1. Pan 96 gives left 31 / 63.5 = 0.488 and right 1,
    // while the middle, 64, leaves left at 63 / 63.5. Halving the rate to 11025 halves the 1000 Hz
    // tone to 500 Hz.
    struct Case {
        int32_t volume, pan, rate;
        double left, right, hz;
    } cases[] = {
        {127, 64, 22050, kHalfRms * 63.0 / 63.5, kHalfRms, 1000},
        {64, 64, 22050, kHalfRms * 64.0 / 127.0 * 63.0 / 63.5, kHalfRms * 64.0 / 127.0, 1000},
        {127, 0, 22050, kHalfRms, 0.0, 1000},
        {127, 127, 22050, 0.0, kHalfRms, 1000},
        {127, 96, 11025, kHalfRms * 31.0 / 63.5, kHalfRms, 500},
    };
    WavTone tone;
    for (const Case& c : cases) {
        HSAMPLE s = Start(tone, 0);
        EXPECT_EQ(AIL_sample_playback_rate(s), 22050);
        AIL_set_sample_volume(s, c.volume);
        AIL_set_sample_pan(s, c.pan);
        AIL_set_sample_playback_rate(s, c.rate);
        AIL_start_sample(s);
        StereoFrames out = RenderFrames(8820);
        EXPECT_NEAR(Rms(out.left), c.left, 0.01) << c.volume << " " << c.pan;
        EXPECT_NEAR(Rms(out.right), c.right, 0.01) << c.volume << " " << c.pan;
        // Pan 127 silences the left channel, which leaves no crossings to count there, so the
        // pitch is then taken from the right.
        EXPECT_NEAR(ZeroCrossingFrequency(c.left > 0 ? out.left : out.right), c.hz, 5.0);
        AIL_end_sample(s);
        AIL_release_sample_handle(s);
    }
}

TEST_F(MssTest, LoopCountsAndStatus) {
    WavTone tone;
    // Playback here uses one source frame per rendered frame, so one play ends at 2205 and two at
    // 4410. The renders below stop at 3000 and 5000, just past each end.
    tone.frames = 2205;
    HSAMPLE once = Start(tone, 1, "SOUND\\a.wav");
    HSAMPLE twice = Start(tone, 2, "SOUND\\b.wav");
    HSAMPLE ever = Start(tone, 0, "SOUND\\c.wav");
    // A sample that is loaded but not yet started already reports SMP_DONE.
    EXPECT_EQ(AIL_sample_status(once), SMP_DONE);
    for (HSAMPLE s : {once, twice, ever})
        AIL_start_sample(s);
    EXPECT_EQ(AIL_sample_status(once), SMP_PLAYING);
    RenderFrames(3000);
    EXPECT_EQ(AIL_sample_status(once), SMP_DONE);
    EXPECT_EQ(AIL_sample_status(twice), SMP_PLAYING);
    RenderFrames(2000);
    EXPECT_EQ(AIL_sample_status(twice), SMP_DONE);
    RenderFrames(20000);
    EXPECT_EQ(AIL_sample_status(ever), SMP_PLAYING);
    // An endless sample has no end of its own to reach, so it is stopped explicitly.
    AIL_end_sample(ever);
    EXPECT_EQ(AIL_sample_status(ever), SMP_DONE);
    for (HSAMPLE s : {once, twice, ever})
        AIL_release_sample_handle(s);
}

TEST_F(MssTest, LowPassAttenuatesMoreAtALowerCutoff) {
    // This is the enumeration cursor. The first call moves it past the one filter, so the second
    // call returns 0.
    HPROENUM next = HPROENUM_FIRST;
    HPROVIDER provider = 0;
    const char* name = nullptr;
    ASSERT_EQ(AIL_enumerate_filters(&next, &provider, &name), 1);
    EXPECT_STREQ(name, "HMI LowPass Filter");
    EXPECT_EQ(AIL_enumerate_filters(&next, &provider, &name), 0);
    ASSERT_EQ(AIL_open_filter(provider, driver), 0);
    WavTone tone;
    // The tone sits at 5000 Hz so that the three cutoffs fall above it, on it and below it.
    tone.frequency = 5000.0f;
    double levels[3];
    const float cutoffs[3] = {20000.0f, 5000.0f, 1000.0f};
    for (int i = 0; i < 3; ++i) {
        HSAMPLE s = Start(tone, 0);
        AIL_set_sample_processor(s, 1, provider);
        AIL_set_filter_sample_preference(s, "Lowpass Cutoff", &cutoffs[i]);
        AIL_start_sample(s);
        // The first 2048 frames are thrown away, so the level is measured on the settled sound and
        // not on its start.
        RenderFrames(2048);
        levels[i] = Rms(RenderFrames(8192).left);
        AIL_release_sample_handle(s);
    }
    // The limits are loose and mostly relative, as they check the order of the levels and not an
    // exact filter curve. Together the last two put the 1000 Hz level below 0.85 * 0.6 = 0.51 of
    // the 20000 Hz one.
    EXPECT_GT(levels[0], kHalfRms * 0.8);
    EXPECT_LT(levels[1], levels[0] * 0.85);
    EXPECT_LT(levels[2], levels[1] * 0.6);
    // Processor 0: no filter, the full level.
    HSAMPLE s = Start(tone, 0);
    AIL_set_sample_processor(s, 1, provider);
    // The strongest setting is chosen on purpose: if the filter stayed in the path after processor
    // 0 is set, the level would fall far below the 0.351 expected.
    AIL_set_filter_sample_preference(s, "Lowpass Cutoff", &cutoffs[2]);
    AIL_set_sample_processor(s, 1, 0);
    AIL_start_sample(s);
    RenderFrames(2048);
    double unfiltered = Rms(RenderFrames(8192).left);
    EXPECT_NEAR(unfiltered, kHalfRms * 63.0 / 63.5, 0.01);
    EXPECT_GT(unfiltered, levels[0]);
    AIL_release_sample_handle(s);
    // The filter is closed only after the last sample that used it has been released.
    AIL_close_filter(provider);
}

TEST_F(MssTest, ThreeDSampleFallsOffWithDistance) {
    folder.Write("t.wav", WavToneBytes(WavTone{}));
    // The name differs from the written one in case, so this load also needs a lookup that ignores
    // case.
    void* image = AIL_file_read("T.WAV", nullptr);
    ASSERT_NE(image, nullptr);
    blocks.push_back(image);
    H3DSAMPLE s = AIL_allocate_3D_sample_handle(driver);
    ASSERT_EQ(AIL_set_3D_sample_file(s, image), 1);
    AIL_set_3D_sample_loop_count(s, 0);
    // The maximum distance is 100 and the minimum 1. The gain is minimum / distance, so a source 4
    // units away plays at 1 / 4.
    AIL_set_3D_sample_float_distances(s, 100.0f, 1.0f);
    AIL_set_3D_position(s, 0, 0, 4);
    AIL_start_3D_sample(s);
    EXPECT_EQ(AIL_3D_sample_status(s), SMP_PLAYING);
    StereoFrames out = RenderFrames(4410);
    // Adding the power of both channels gives a level that does not depend on how the sound is
    // spread between them. About 0.354 / 4 = 0.088 is expected.
    double total = std::sqrt(Rms(out.left) * Rms(out.left) + Rms(out.right) * Rms(out.right));
    EXPECT_NEAR(total, kHalfRms / 4.0, 0.02);
    AIL_release_3D_sample_handle(s);
}

// On a driven clock (a recording or a replay), whether a sample or a stream still plays follows
// that clock, whatever the device has mixed: here the device mixes nothing at all. The length
// counts the playback rate in force over each stretch, the loops, and not the time paused.
TEST_F(MssTest, OnADrivenClockTheEndFollowsTheClock) {
    PlatformUseManualClock(true, 5000);
    WavTone tone;
    tone.frames = 2205; // 100 ms at 22050 Hz
    HSAMPLE once = Start(tone, 1, "SOUND\\a.wav");
    HSAMPLE twice = Start(tone, 2, "SOUND\\b.wav");
    HSAMPLE ever = Start(tone, 0, "SOUND\\c.wav");
    HSAMPLE fast = Start(tone, 1, "SOUND\\d.wav");
    for (HSAMPLE s : {once, twice, ever, fast})
        AIL_start_sample(s);
    PlatformAdvanceClock(40);
    AIL_set_sample_playback_rate(fast, 44100); // 40 ms played, 30 ms left at twice the rate
    struct Step {
        uint32_t to; // ms since the start
        uint32_t once, twice, ever, fast;
    } steps[] = {
        {69, SMP_PLAYING, SMP_PLAYING, SMP_PLAYING, SMP_PLAYING},
        {70, SMP_PLAYING, SMP_PLAYING, SMP_PLAYING, SMP_DONE},
        {99, SMP_PLAYING, SMP_PLAYING, SMP_PLAYING, SMP_DONE},
        {100, SMP_DONE, SMP_PLAYING, SMP_PLAYING, SMP_DONE},
        {199, SMP_DONE, SMP_PLAYING, SMP_PLAYING, SMP_DONE},
        {200, SMP_DONE, SMP_DONE, SMP_PLAYING, SMP_DONE},
        {100000, SMP_DONE, SMP_DONE, SMP_PLAYING, SMP_DONE},
    };
    for (const Step& step : steps) {
        // The clock is set to an absolute time and not advanced, so each row stands alone. The
        // pairs 69/70, 99/100 and 199/200 pin each end to the millisecond.
        PlatformUseManualClock(true, 5000 + step.to);
        EXPECT_EQ(AIL_sample_status(once), step.once) << step.to;
        EXPECT_EQ(AIL_sample_status(twice), step.twice) << step.to;
        EXPECT_EQ(AIL_sample_status(ever), step.ever) << step.to;
        EXPECT_EQ(AIL_sample_status(fast), step.fast) << step.to;
    }
    AIL_end_sample(ever);
    EXPECT_EQ(AIL_sample_status(ever), SMP_DONE);
    for (HSAMPLE s : {once, twice, ever, fast})
        AIL_release_sample_handle(s);

    tone.frames = 4410; // 200 ms
    folder.Write("SOUND/speech.wav", WavToneBytes(tone));
    HSTREAM stream = AIL_open_stream(driver, "SOUND\\speech.wav", 0);
    ASSERT_NE(stream, nullptr);
    // The clock steps back here from 105000 to 9000. No sound is playing, and the stream's time
    // counts from its own start.
    PlatformUseManualClock(true, 9000);
    AIL_start_stream(stream);
    PlatformAdvanceClock(150);
    EXPECT_EQ(AIL_stream_status(stream), int32_t(SMP_PLAYING));
    AIL_pause_stream(stream, 1);
    // The pause lasts far longer than the 200 ms stream, so counting it would end the stream. With
    // 150 ms played, 49 more make 199 and the last one reaches 200.
    PlatformAdvanceClock(5000);
    EXPECT_EQ(AIL_stream_status(stream), int32_t(SMP_STOPPED));
    AIL_pause_stream(stream, 0);
    PlatformAdvanceClock(49);
    EXPECT_EQ(AIL_stream_status(stream), int32_t(SMP_PLAYING));
    PlatformAdvanceClock(1);
    EXPECT_EQ(AIL_stream_status(stream), int32_t(SMP_DONE));
    AIL_close_stream(stream);
    // The manual clock is not part of the fixture, so it is turned off here for the tests that
    // follow.
    PlatformUseManualClock(false);
}

TEST_F(MssTest, StreamPlaysCountsAndEnds) {
    WavTone tone;
    tone.frames = 20000;
    tone.channels = 2;
    folder.Write("SOUND/speech.wav", WavToneBytes(tone));
    // A 44-byte header, then 20000 frames of 2 channels at 2 bytes each.
    EXPECT_EQ(AIL_file_size("sound\\SPEECH.wav"), 44 + 80000);
    EXPECT_EQ(AIL_file_size("sound\\none.wav"), -1);
    EXPECT_EQ(AIL_open_stream(driver, "sound\\none.wav", 0), nullptr);
    HSTREAM s = AIL_open_stream(driver, "SOUND\\speech.wav", 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(AIL_stream_playback_rate(s), 22050);
    AIL_set_stream_loop_count(s, 2);
    AIL_set_stream_volume(s, 127);
    AIL_start_stream(s);
    // Two plays of 20000 frames, fed as the status is polled.
    for (int i = 0; i < 38; ++i) {
        // The status call also feeds the stream, so it has to come before each render. The 38
        // passes take 38912 of the 40000 frames, and pass 19 crosses the join at frame 20000,
        // where a gap would lower the level.
        ASSERT_EQ(AIL_stream_status(s), int32_t(SMP_PLAYING)) << i;
        StereoFrames out = RenderFrames(1024);
        ASSERT_NEAR(Rms(out.left), kHalfRms, 0.02) << i;
    }
    AIL_pause_stream(s, 1);
    EXPECT_EQ(AIL_stream_status(s), int32_t(SMP_STOPPED));
    AIL_pause_stream(s, 0);
    for (int i = 0; i < 4; ++i) {
        // Only 1088 frames are left, so the sound ends somewhere inside these four passes. The
        // status is polled for its feeding and its value is ignored.
        AIL_stream_status(s);
        RenderFrames(1024);
    }
    EXPECT_EQ(AIL_stream_status(s), int32_t(SMP_DONE));
    AIL_close_stream(s);
}

TEST_F(MssTest, BadImagesAndNoCdDrive) {
    // A RIFF header followed by a bare data tag with no size or format. The explicit length of 16
    // keeps the embedded zeros, at which the string would otherwise stop.
    folder.Write("bad.wav", std::string("RIFF\x04\0\0\0WAVEdata", 16));
    void* image = AIL_file_read("bad.wav", nullptr);
    ASSERT_NE(image, nullptr);
    blocks.push_back(image);
    HSAMPLE s = AIL_allocate_sample_handle(driver);
    EXPECT_EQ(AIL_set_sample_file(s, image, -1), 0);
    // A pointer that did not come from AIL_file_read has to be refused as well.
    int foreign = 0;
    EXPECT_EQ(AIL_set_sample_file(s, &foreign, -1), 0);
    // A rate no sound has (past what the rate calls carry as a signed value) is refused by the
    // sample and the stream paths alike; the highest real rate plays.
    for (uint32_t rate : {192001u, 0xFFFE5622u, 192000u}) {
        WavTone tone;
        tone.rate = rate;
        tone.frames = 64;
        folder.Write("odd.wav", WavToneBytes(tone));
        void* odd = AIL_file_read("odd.wav", nullptr);
        ASSERT_NE(odd, nullptr);
        blocks.push_back(odd);
        EXPECT_EQ(AIL_set_sample_file(s, odd, -1), rate == 192000u ? 1 : 0) << rate;
        HSTREAM stream = AIL_open_stream(driver, "odd.wav", 0);
        EXPECT_EQ(stream != nullptr, rate == 192000u) << rate;
        if (stream) {
            EXPECT_EQ(AIL_stream_playback_rate(stream), 192000);
        }
        // For the refused rates the stream is null, so this call has to accept null.
        AIL_close_stream(stream);
    }
    AIL_release_sample_handle(s);
    EXPECT_EQ(AIL_file_read("missing.wav", nullptr), nullptr);
    // Opening the drive gives a null handle, and the other calls must answer that handle with an
    // error or 0.
    EXPECT_EQ(AIL_redbook_open(0), nullptr);
    EXPECT_EQ(AIL_redbook_status(nullptr), REDBOOK_ERROR);
    EXPECT_EQ(AIL_redbook_play(nullptr, 0, 100), 0u);
}

TEST_F(MssTest, PcmSourceForVideo) {
    MssPcmStream* pcm = MssOpenPcmStream(driver, 22050, 2);
    ASSERT_NE(pcm, nullptr);
    std::vector<uint8_t> bytes = WavToneSamples(WavTone{2, 16, 22050, 4410});
    const int16_t* frames = reinterpret_cast<const int16_t*>(bytes.data());
    ASSERT_TRUE(MssPushPcm(pcm, frames, 4410));
    // The same buffer can follow itself without a click, as 4410 frames hold exactly 200 cycles of
    // the 1000 Hz tone.
    ASSERT_TRUE(MssPushPcm(pcm, frames, 4410));
    EXPECT_EQ(MssPcmQueuedFrames(pcm), 8820u);
    MssSetPcmVolume(pcm, 0.5f);
    MssPlayPcm(pcm);
    EXPECT_NEAR(Rms(RenderFrames(4410).left), kHalfRms * 0.5, 0.01);
    // Half of the queue has been played. The margin of 64 frames allows for a count that does not
    // move frame by frame.
    EXPECT_NEAR(double(MssPcmQueuedFrames(pcm)), 4410.0, 64.0);
    // Stopping also drops the frames still queued, unlike a pause.
    MssStopPcm(pcm);
    EXPECT_EQ(MssPcmQueuedFrames(pcm), 0u);
    MssClosePcm(pcm);
}

} // namespace
