// The sound list, its slots and channels, the voice manager and volumes, heard through the
// loopback device where the sound matters.
#include <cmath>
#include <cstring>

#include "engine/core/camera.h"
#include "engine/core/frame.h"
#include "game/objects/camera.h"
#include "shell/gamemain.h"
#include "shell/resfile.h"
#include "tests/game/shell/sound_fixture.h"

namespace {

// RMS of a sine with a peak of 0.5, about 0.354; the loudness checks below scale it by the volume
// and pan steps.
const double kToneRms = 0.5 / std::sqrt(2.0);

using SoundListTest = GameSoundTest;

// Ids belong to a fixed name table, so they resolve here before a list is loaded. The match is
// case-sensitive, and an unknown or null name gives -1. The no-sound id maps to slot 0, which is
// not a playable slot because slots count from 1.
TEST_F(SoundListTest, NamesAndIds) {
    EXPECT_EQ(MV2FindSoundByName("WATERSURFACE"), 0);
    EXPECT_EQ(MV2FindSoundByName("MPTELEPORT"), 214);
    EXPECT_EQ(MV2FindSoundByName("EXPLOSION"), 6);
    EXPECT_EQ(MV2FindSoundByName("explosion"), -1);
    EXPECT_EQ(MV2FindSoundByName(nullptr), -1);
    EXPECT_EQ(MV2GetSoundSlot(kMV2NoSound), 0);
}

// A record takes 64 bytes, so 63 bytes hold no whole one and the count rounds down to zero. That
// is an empty list, not an error: start and load still report success.
TEST_F(SoundListTest, ListOf63BytesLoadsNothing) {
    folder.Write("DATA/sounds.dat", std::vector<uint8_t>(63, 'A'));
    ASSERT_EQ(MV2StartSounds(16, 0), 1);
    EXPECT_EQ(MV2LoadSounds(), 1);
    EXPECT_EQ(MV2GetSoundSlotCount(), 0);
}

// The order of the two boxes counts, since the texts are compared as a list.
TEST_F(SoundListTest, MissingListShowsBothBoxes) {
    EXPECT_EQ(MV2StartSounds(16, 0), 0);
    std::vector<std::string> expected = {"Could not open SOUNDS.DAT file\n",
                                         "Couldn't load Binary Sound File (sounds.dat)\n"};
    EXPECT_EQ(Boxes(), expected);
}

// Slots are numbered from 1 in list order, apart from the ids: EXPLOSION has id 6 and slot 1,
// SPLASH1 id 8 and slot 3. The unknown name still uses up slot 2, so later slots do not shift. The
// 9 channels asked for are cut to 5, and the missing sample is replaced by null.wav without a
// message box.
TEST_F(SoundListTest, MissingSampleFallsBackToNullAndUnknownNamesKeepTheirSlot) {
    Start({{"EXPLOSION", "tone", 3, 0}, {"NOTASOUND", "tone", 1, 0}, {"SPLASH1", "gone", 9, 1}});
    ASSERT_EQ(MV2GetSoundSlotCount(), 3);
    EXPECT_EQ(MV2GetSoundSlot(6), 1);
    EXPECT_EQ(MV2GetSoundSlot(8), 3);
    EXPECT_EQ(MV2GetSoundSlotRecord(1)->channels, 3);
    EXPECT_EQ(MV2GetSoundSlotRecord(2)->channels, 1);
    const MV2SoundSlot* fallback = MV2GetSoundSlotRecord(3);
    EXPECT_EQ(fallback->channels, 5);
    EXPECT_EQ(fallback->channel[4].voice->priority, 1u);
    EXPECT_TRUE(Boxes().empty());
}

// There is room for 300 slots. The 301st record makes the load return 0, while the 300 before it
// stay loaded.
TEST_F(SoundListTest, The301stSampleFailsWithNullWav) {
    std::vector<SoundListRecord> records(301, SoundListRecord{"EXPLOSION", "tone", 1, 0});
    Start(records, 0);
    EXPECT_EQ(MV2GetSoundSlotCount(), 300);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Could not load null.wav\n"});
}

// PlaySound returns a channel number from 1, or 0 when it finds none to use. With both channels
// looping and attached to a source the third request gets 0.
TEST_F(SoundListTest, ChannelsRotateAndAllBusyAndAttachedGiveZero) {
    Start({{"EXPLOSION", "tone", 2, 0}});
    TvV3d a{}, b{};
    EXPECT_EQ(MV2PlaySound(1, 0, 1), 1);
    EXPECT_EQ(MV2PlaySound(1, 0, 1), 2);
    MV2AttachSoundSource(1, 1, &a);
    MV2AttachSoundSource(1, 2, &b);
    EXPECT_TRUE(MV2IsSoundAttachedTo(1, 2, &b));
    EXPECT_FALSE(MV2IsSoundAttachedTo(1, 2, &a));
    EXPECT_FALSE(MV2IsSoundAttachedTo(1, 0, &a));
    EXPECT_EQ(MV2PlaySound(1, 0, 1), 0);
    // A channel that is not attached is taken again, after the last one handed out.
    MV2AttachSoundSource(1, 1, nullptr);
    // The slot record is handed out const, so the cast is needed to clear the flag by hand.
    // Channel 1 is still looping at this point, which shows that a busy channel without an
    // attachment may be taken over.
    MV2SoundChannel* first = const_cast<MV2SoundChannel*>(&MV2GetSoundSlotRecord(1)->channel[0]);
    first->attached = 0;
    EXPECT_EQ(MV2PlaySound(1, 0, 1), 1);
    MV2StopSound(1, 2);
    EXPECT_EQ(MV2PlaySound(1, 0, 0), 2);
}

// Muted (as the layer starts with no sound device), a looping sound holds its channel until it
// is stopped and a one-shot is over as it starts, so its channel is free again at once.
TEST_F(SoundListTest, MutedLoopsHoldTheirChannelAndOneShotsEndAtOnce) {
    // With channel 1 held by the loop, the second one-shot gets channel 2 again, because the first
    // one ended without being stopped. Channel 1 comes free after the explicit stop and an update.
    Start({{"EXPLOSION", "tone", 2, 0}});
    MV2AudioSetMute(1);
    EXPECT_EQ(MV2PlaySound(1, 0, 1), 1);
    EXPECT_EQ(MV2PlaySound(1, 0, 0), 2);
    const MV2SoundSlot* slot = MV2GetSoundSlotRecord(1);
    for (int frame = 0; frame < 2; ++frame)
        MV2UpdateSoundVoices();
    EXPECT_TRUE(MV2IsVoiceBusy(slot->channel[0].voice));
    EXPECT_FALSE(MV2IsVoiceBusy(slot->channel[1].voice));
    EXPECT_EQ(MV2PlaySound(1, 0, 0), 2);
    MV2StopSound(1, 1);
    MV2UpdateSoundVoices();
    EXPECT_FALSE(MV2IsVoiceBusy(slot->channel[0].voice));
    MV2AudioSetMute(0);
}

TEST_F(SoundListTest, BadSlotsAndChannelsAreNoOps) {
    Start({{"EXPLOSION", "tone", 2, 0}});
    TvV3d p{};
    // One slot is loaded, so 2 is just past the end and 301 is past the table's 300; 0 and -1 lie
    // below the first slot.
    for (int32_t slot : {0, -1, 2, 301}) {
        EXPECT_EQ(MV2PlaySound(slot, 0, 0), 0) << slot;
        for (int32_t channel : {0, 1, 3, 6, -1}) {
            MV2StopSound(slot, channel);
            MV2AttachSoundSource(slot, channel, &p);
            EXPECT_FALSE(MV2IsSoundAttachedTo(slot, channel, &p));
            MV2SetSoundParams(slot, channel, 0, 1.0f, 0.0f);
            MV2SetSoundLowPass(slot, channel, 1);
            MV2PlaceSound3D(slot, channel, &p, nullptr, 22050, 0.0f);
        }
    }
    // Now the slot is good and the channels are not: 3 is past the two this sound has, 6 past the
    // five a slot can hold. The last real channel must not pick up the attachment.
    for (int32_t channel : {0, 3, 6})
        MV2AttachSoundSource(1, channel, &p);
    EXPECT_FALSE(MV2GetSoundSlotRecord(1)->channel[1].attached);
}

TEST_F(SoundListTest, ToneThroughTheLayerAtItsLevelAndRate) {
    Start({{"EXPLOSION", "tone", 1, 0}});
    ASSERT_EQ(MV2PlaySound(1, 0, 1), 1);
    // Rate 0 plays the sample at its own 22050 Hz, so the 1000 Hz tone keeps its pitch. Further
    // down, 11025 halves it to 500 Hz.
    MV2SetSoundParams(1, 1, 0, 1.0f, 0.0f);
    MV2UpdateSounds();
    RenderFrames(1024);
    StereoFrames out = RenderFrames(8820);
    // Pan 0 is library pan 63 of 0..127.
    EXPECT_NEAR(Rms(out.left), kToneRms * 63.0 / 63.5 * 126.0 / 127.0, 0.01);
    // Full volume comes out as 126/127 and centre pan as 63/63.5, so both sides are near 0.348.
    // Half volume is 63/127, about 0.175 on the one side left sounding.
    EXPECT_NEAR(Rms(out.right), kToneRms * 126.0 / 127.0 * 63.0 / 63.5, 0.01);
    EXPECT_NEAR(ZeroCrossingFrequency(out.left), 1000.0, 5.0);
    // Panned hard to one side, at half volume.
    MV2SetSoundParams(1, 1, 11025, 0.5f, 1.0f);
    MV2UpdateSounds();
    RenderFrames(1024); // the mixer takes changes at its next period
    out = RenderFrames(8820);
    EXPECT_LT(Rms(out.left), 0.01);
    EXPECT_NEAR(Rms(out.right), kToneRms * 63.0 / 127.0, 0.01);
    EXPECT_NEAR(ZeroCrossingFrequency(out.right), 500.0, 5.0);
    // A one-shot (at half rate: 8820 frames) ends and its voice is stopped.
    MV2StopSound(1, 1);
    MV2UpdateSounds();
    EXPECT_EQ(MV2PlaySound(1, 0, 0), 1);
    MV2UpdateSounds();
    // The update before this starts the voice. 10000 frames run past the end of the one-shot, and
    // the update after it is what notices the end and frees the voice.
    RenderFrames(10000);
    MV2UpdateSounds();
    EXPECT_FALSE(MV2IsVoiceBusy(MV2GetSoundSlotRecord(1)->channel[0].voice));
}

// The cutoff falls in a straight line from 20000.3 Hz at value 0 to 100.3 Hz at value 1: 0.5 gives
// 20000.3 - 0.5 * 19900 = 10050.3. The 5000 Hz tone lies above the last two cutoffs, and the sound
// loops so that there is signal for each measurement.
TEST_F(SoundListTest, MuffleAttenuatesMoreAtALowerCutoff) {
    WavTone high;
    high.frequency = 5000.0f;
    folder.Write("SOUND/high.wav", WavToneBytes(high));
    Start({{"EXPLOSION", "high", 1, 0}});
    MV2PlaySound(1, 0, 1);
    MV2SetSoundLowPass(1, 1, 1);
    MV2UpdateSounds();
    struct Case {
        float value, hz;
    } cases[] = {{0.0f, 20000.3f}, {0.5f, 10050.3f}, {0.9f, 2090.3f}, {1.0f, 100.3f}};
    double previous = 1.0;
    for (const Case& c : cases) {
        ASSERT_EQ(MV2AudioSetCutoff(c.value), 1);
        EXPECT_NEAR(MV2AudioCutoffHz(), c.hz, 0.01f);
        // These frames are thrown away so that the level is measured after the new cutoff has
        // taken hold.
        RenderFrames(2048);
        double level = Rms(RenderFrames(8192).left);
        EXPECT_LT(level, previous) << c.value;
        previous = level;
    }
    // Value 0 takes the filter off: the full level again.
    MV2AudioSetCutoff(0.0f);
    RenderFrames(2048);
    EXPECT_NEAR(Rms(RenderFrames(8192).left), kToneRms * 63.0 / 63.5 * 126.0 / 127.0, 0.02);
}

// Volume is 1 - (distance / far plane) squared, plus the bias over 10000. At x = 25 the distance
// is 15 of 30, giving 1 - 0.25 = 0.75; a bias of -5000 at the camera gives 0.5. A source on the +x
// side pans to -1, and one straight ahead stays at 0.
TEST_F(SoundListTest, PlacingAtTheCamera) {
    Start({{"EXPLOSION", "tone", 1, 0}});
    TvFrame frame{};
    frame.root = &frame;
    frame.ltm.right = {1, 0, 0};
    frame.ltm.up = {0, 1, 0};
    frame.ltm.at = {0, 0, 1};
    frame.ltm.pos = {10, 5, 2};
    TvCamera camera{};
    camera.object.frame = &frame;
    camera.farPlane = 30.0f;
    gMV2MainCamera = &camera;
    MV2SoundVoice* voice = MV2GetSoundSlotRecord(1)->channel[0].voice;
    struct Case {
        TvV3d source;
        TvV3d velocity;
        bool moving;
        float bias, volume, pan;
        uint32_t rate;
    } cases[] = {
        {{10, 5, 2}, {}, false, 0.0f, 1.0f, 0.0f, 11025},
        {{10, 5, 2}, {}, false, -5000.0f, 0.5f, 0.0f, 11025},
        {{25, 5, 2}, {}, false, 0.0f, 0.75f, -1.0f, 11025},
        {{10, 5, 32}, {}, false, 0.0f, 0.0f, 0.0f, 11025},
        {{4, 5, 2}, {-1, 0, 0}, true, 0.0f, 0.96f, 1.0f, 11025 - 8000},
        {{16, 5, 2}, {-1, 0, 0}, true, 0.0f, 0.96f, -1.0f, 11025 + 8000},
    };
    // The moving cases shift the rate by 8000 for a speed of 1. At x = 4 the source moves away
    // from the camera, so 11025 drops to 3025; at x = 16 the same velocity brings it closer,
    // giving 19025.
    for (const Case& c : cases) {
        MV2PlaceSound3D(1, 1, &c.source, c.moving ? &c.velocity : nullptr, 11025, c.bias);
        EXPECT_NEAR(voice->volume, c.volume, 1e-5) << c.source.x;
        EXPECT_NEAR(voice->pan, c.pan, 1e-5) << c.source.x;
        EXPECT_EQ(voice->rate, c.rate) << c.source.x;
    }
    // Base rate 0 takes the sample's own rate.
    MV2PlaySound(1, 0, 0);
    MV2UpdateSounds();
    const TvV3d source{4, 5, 2}, velocity{-1, 0, 0};
    MV2PlaceSound3D(1, 1, &source, &velocity, 0, 0.0f);
    EXPECT_EQ(voice->rate, 22050u - 8000u);
    // The camera is a local, so the global must let go of it before the test returns.
    gMV2MainCamera = nullptr;
}

// Sound is started with 16 mixer voices, so one of the 17 loops has to wait in the start-asked
// state. Equal priority and volume must not leave the same loop silent frame after frame.
TEST_F(SoundListTest, SeventeenEqualLoopsTakeTurns) {
    std::vector<SoundListRecord> records(17, SoundListRecord{"EXPLOSION", "tone", 1, 0});
    Start(records);
    for (int32_t slot = 1; slot <= 17; ++slot)
        ASSERT_EQ(MV2PlaySound(slot, 0, 1), 1);
    std::vector<MV2SoundVoice*> left;
    for (int frame = 0; frame < 4; ++frame) {
        MV2UpdateSounds();
        int32_t held = 0;
        MV2SoundVoice* waiting = nullptr;
        for (MV2SoundVoice* v = MV2FirstActiveVoice(); v; v = MV2NextActiveVoice(v)) {
            if (v->state == kMV2VoicePlaying)
                ++held;
            else if (v->state == kMV2VoiceStartAsked)
                waiting = v;
        }
        EXPECT_EQ(held, 16) << frame;
        // Stops the test here, so the comparisons below never work on a null voice.
        ASSERT_NE(waiting, nullptr);
        left.push_back(waiting);
    }
    // A different voice waits each frame.
    EXPECT_NE(left[0], left[1]);
    EXPECT_NE(left[1], left[2]);
    EXPECT_NE(left[2], left[3]);
}

// Volumes of 0.005 and 0.009 are both too quiet to hold a mixer voice, but the outcome depends on
// looping. The loop stays start-asked, ready to be heard if it gets louder, while the one-shot
// that fades is stopped for good.
TEST_F(SoundListTest, QuietVoicesNeverTakeAMixerVoice) {
    Start({{"EXPLOSION", "tone", 1, 0}, {"SPLASH1", "tone", 1, 0}});
    MV2SoundVoice* quiet = MV2GetSoundSlotRecord(1)->channel[0].voice;
    MV2SoundVoice* fading = MV2GetSoundSlotRecord(2)->channel[0].voice;
    MV2PlaySound(1, 0, 1);
    MV2SetSoundParams(1, 1, 0, 0.005f, 0.0f);
    MV2PlaySound(2, 0, 0);
    MV2UpdateSounds();
    EXPECT_EQ(quiet->state, kMV2VoiceStartAsked);
    EXPECT_EQ(fading->state, kMV2VoicePlaying);
    MV2SetSoundParams(2, 1, 0, 0.009f, 0.0f);
    MV2UpdateSounds();
    EXPECT_EQ(fading->state, kMV2VoiceStopped);
    EXPECT_EQ(quiet->state, kMV2VoiceStartAsked);
}

TEST_F(SoundListTest, PauseRequestIsAppliedAtTheNextUpdate) {
    Start({{"EXPLOSION", "tone", 1, 0}, {"SPLASH1", "tone", 1, 0}});
    MV2SoundVoice* loop = MV2GetSoundSlotRecord(1)->channel[0].voice;
    MV2SoundVoice* once = MV2GetSoundSlotRecord(2)->channel[0].voice;
    MV2PlaySound(1, 0, 1);
    MV2PlaySound(2, 0, 0);
    MV2UpdateSounds();
    // The request only records the wish, so the loop's state is unchanged until the next update.
    // That update parks the loop to be resumed later and stops the one-shot outright.
    EXPECT_EQ(MV2RequestSoundPause(1), 1);
    EXPECT_EQ(loop->state, kMV2VoicePlaying);
    MV2UpdateSounds();
    EXPECT_EQ(loop->state, kMV2VoicePausedFreed);
    EXPECT_EQ(once->state, kMV2VoiceStopped);
    EXPECT_LT(Rms(RenderFrames(2048).left), 0.001);
    MV2RequestSoundPause(0);
    // Two updates are run after the pause is lifted before the loop is expected to play again.
    MV2UpdateSounds();
    MV2UpdateSounds();
    EXPECT_EQ(loop->state, kMV2VoicePlaying);
    EXPECT_GT(Rms(RenderFrames(2048).left), 0.2);
}

// Settings are clamped to 0..100 and must read back exactly. 29 and 57 are awkward in floating
// point: in double arithmetic 0.29 * 100 falls just below 29, so a truncating conversion would
// give 28.
TEST_F(SoundListTest, VolumesClampAndReadBack) {
    struct Case {
        int32_t set, get;
    } cases[] = {{150, 100}, {-5, 0}, {29, 29}, {57, 57}, {100, 100}};
    for (const Case& c : cases) {
        MV2SetSfxVolume(c.set);
        EXPECT_EQ(MV2GetSfxVolume(), c.get) << c.set;
        MV2SetSpeechVolume(c.set);
        EXPECT_EQ(MV2GetSpeechVolume(), c.get) << c.set;
    }
    // The master volume is separate and stays at full while the other two change.
    EXPECT_FLOAT_EQ(MV2GetMasterVolume(), 1.0f);
}

// Below the surface the value starts from 0.95 and adds 0.05 * u. One unit under a surface at 10
// has u = 0.2, giving 0.96; ten units under it u stops at 0.5, giving 0.975.
TEST_F(SoundListTest, DepthFilterValues) {
    struct Case {
        float y, w, b, value;
    } cases[] = {
        {10, 10, 0, 0.0f}, // at the surface
        {12, 10, 0, 0.0f}, // above
        {9, 10, 0, 0.95f + 0.05f * 0.2f},
        {0, 10, 0, 0.975f}, // u capped at 0.5
        {5, 10, 10, 0.0f},  // depth reference at the surface: no division by zero
    };
    for (const Case& c : cases)
        EXPECT_NEAR(MV2DepthFilterValue(c.y, c.w, c.b), c.value, 1e-5) << c.y << " " << c.b;
}

// An update changes the muffle of looping channels when the camera mode differs from the recorded
// one: mode 1 clears it, mode 0 sets it. Setting a channel's muffle to 0 by hand leaves it in that
// list, so slot 2 still follows the change back to mode 0.
TEST_F(SoundListTest, LoopedSoundsFollowTheCameraMode) {
    Start({{"EXPLOSION", "tone", 1, 0}, {"SPLASH1", "tone", 1, 0}});
    MV2SetCameraMode(0);
    // Records mode 0 as the starting point, so that the switch to mode 1 below counts as a change.
    MV2RecordSoundCameraMode();
    MV2PlaySound(1, 0, 1);
    MV2PlaySound(2, 0, 1);
    MV2SetSoundLowPass(2, 1, 0);
    int world = 0;
    // A plain int stands in for the world, so the pointer is good for a null test but must not be
    // read through. It is cleared again at the end because the int is a local.
    MV2World = reinterpret_cast<TpWorld*>(&world);
    MV2SetCameraMode(1);
    MV2UpdateSounds();
    EXPECT_EQ(MV2GetSoundSlotRecord(1)->channel[0].voice->lowPass, 0u);
    MV2SetCameraMode(0);
    MV2UpdateSounds();
    EXPECT_EQ(MV2GetSoundSlotRecord(1)->channel[0].voice->lowPass, 1u);
    EXPECT_EQ(MV2GetSoundSlotRecord(2)->channel[0].voice->lowPass, 1u);
    // Its own muffle takes a channel out of the looped list.
    MV2SetSoundLowPass(2, 1, 1);
    MV2SetCameraMode(1);
    MV2UpdateSounds();
    EXPECT_EQ(MV2GetSoundSlotRecord(1)->channel[0].voice->lowPass, 0u);
    // Slot 2 keeps its muffle in mode 1, where slot 1 has lost it.
    EXPECT_EQ(MV2GetSoundSlotRecord(2)->channel[0].voice->lowPass, 1u);
    MV2World = nullptr;
    MV2SetCameraMode(0);
}

// The two copies of hello differ in pitch, 1000 Hz in the language folder and 500 Hz in the plain
// one, so the frequency heard tells which file was opened. An empty sound list is enough, as
// speech is loaded by file name.
TEST_F(SoundListTest, SpeechTriesTheLanguageFolderFirst) {
    Start({});
    WavTone tone;
    tone.frames = 44100;
    folder.Write("SOUND/GERMAN/hello.wav", WavToneBytes(tone));
    tone.frequency = 500.0f;
    folder.Write("SOUND/hello.wav", WavToneBytes(tone));
    folder.Write("SOUND/bye.wav", WavToneBytes(tone));
    MV2LanguageFolderIndex = 1;
    ASSERT_EQ(MV2PlaySpeech("hello", 0, 1), 1);
    EXPECT_NEAR(ZeroCrossingFrequency(RenderFrames(4410).left), 1000.0, 5.0);
    EXPECT_TRUE(MV2IsSpeechPlaying());
    // A name with no language copy plays the plain one.
    ASSERT_EQ(MV2PlaySpeech("bye", 0, 1), 1);
    EXPECT_NEAR(ZeroCrossingFrequency(RenderFrames(4410).left), 500.0, 5.0);
    MV2LanguageFolderIndex = 0;
    // The previous speech is two seconds long and has barely begun, so a request that finds no
    // file also ends what was playing.
    EXPECT_EQ(MV2PlaySpeech("none", 0, 1), 0);
    EXPECT_FALSE(MV2IsSpeechPlaying());
}

// 44100 stereo frames at 22050 Hz last 2 seconds; counting the samples of both channels would give
// 4. A missing file or a null name gives 0, and sound need not be started first.
TEST_F(SoundListTest, WavDurationCountsFrames) {
    WavTone tone;
    tone.channels = 2;
    tone.frames = 44100;
    folder.Write("Sound/talk.wav", WavToneBytes(tone));
    EXPECT_FLOAT_EQ(MV2GetWavDuration("talk"), 2.0f);
    EXPECT_FLOAT_EQ(MV2GetWavDuration("missing"), 0.0f);
    EXPECT_FLOAT_EQ(MV2GetWavDuration(nullptr), 0.0f);
}

} // namespace
