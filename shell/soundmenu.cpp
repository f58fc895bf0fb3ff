/*
 * Answers the sound options screen's menu messages and plays a sample while its sliders move. A
 * slider step becomes a percent that goes straight to the matching volume setter, then the effects
 * and speech sliders start or adjust a shared looping sound, while the CD slider pauses the music
 * for a test track. What is running is remembered in gMV2SoundMenu until the tests are stopped.
 * Both ways back to the options menu pass through Leave, which ends the tests and writes the three
 * settings.
 */
#include "shell/soundmenu.h"

#include "game/frontend/menus.h"
#include "game/frontend/screens.h"
#include "shell/cdaudio.h"
#include "shell/settings.h"
#include "shell/sounds.h"
#include "shell/voices.h"

#include <initializer_list>

MV2SoundMenuState gMV2SoundMenu = {};

namespace {

// The CD track the music test plays (0-based).
constexpr int32_t kTestTrack = 0;
// Whole-number division: 100 / 20 gives 5, so the top step is exactly 100 percent. A step count
// that does not divide 100 would put full volume out of reach.
constexpr int32_t kPercentPerStep = 100 / kMV2SoundSliderSteps;

int32_t Default(MV2MenuInstance* m, int32_t message, int32_t id, const intptr_t* args) {
    return MV2MenuItemDispatch(m, message, id, args);
}

bool IsSlider(int32_t id) {
    return id == kMV2SoundEffectsItem || id == kMV2SoundSpeechItem || id == kMV2SoundCdItem;
}

int32_t Percent(int32_t id) {
    switch (id) {
    case kMV2SoundEffectsItem: return MV2GetSfxVolume();
    case kMV2SoundSpeechItem: return MV2GetSpeechVolume();
    default: return MV2GetCdVolume();
    }
}

// The test sound loops at the speech volume for the speech slider and at full volume (under
// the effects volume) for the effects slider.
void TestSound(int32_t id) {
    MV2SoundMenuState& s = gMV2SoundMenu;
    // Only the first move starts the loop; later moves just set the volume of the channel already
    // held. If starting failed, both fields stay clear of a channel and the next move tries again.
    if (!s.testChannel) {
        s.testSlot = MV2GetSoundSlot(MV2FindSoundByName("OPTVOICE"));
        s.testChannel = s.testSlot ? MV2PlaySound(s.testSlot, 0, 1) : 0;
    }
    if (!s.testChannel) return;
    const float volume = id == kMV2SoundSpeechItem ? float(MV2GetSpeechVolume()) * 0.01f : 1.0f;
    MV2SetSoundParams(s.testSlot, s.testChannel, 0, volume, 0.0f);
    MV2UpdateSoundVoices();
}

void TestMusic() {
    MV2SoundMenuState& s = gMV2SoundMenu;
    // A slider sends many changes in one drag; without this the track would start over at each
    // step.
    if (s.musicTest) return;
    MV2PauseMusic();
    MV2MusicPlayTrack(kTestTrack, 0.0f, 1, 0);
    s.musicTest = 1;
}

void Leave() {
    MV2StopSoundMenuTests();
    for (int32_t setting :
         {MV2_SETTING_SFX_VOLUME, MV2_SETTING_CD_VOLUME, MV2_SETTING_SPEECH_VOLUME})
        MV2WriteSetting(setting);
}

} // namespace

void MV2StopSoundMenuTests() {
    MV2SoundMenuState& s = gMV2SoundMenu;
    // Clearing the state afterwards makes a second call harmless, as when Leave has run and the
    // destroy message follows.
    if (s.testChannel) MV2StopSound(s.testSlot, s.testChannel);
    s.testSlot = s.testChannel = 0;
    if (s.musicTest) {
        MV2MusicStop();
        MV2ResumeMusic();
    }
    s.musicTest = 0;
}

int32_t MV2SoundMenuCallback(MV2MenuInstance* m, int32_t message, int32_t id,
                             const intptr_t* args) {
    if (message == kMV2MenuKeyDown && args[0] == kMV2KeyEscape) {
        Leave();
        return MV2MenuGoBack(22, MV2OptionsMenuCallback);
    }
    switch (message) {
    case kMV2MenuCreate: {
        const int32_t answer = Default(m, message, id, args);
        if (IsSlider(id)) {
            MV2MenuSendMessage(m, kMV2MenuSetRange, id, 0, kMV2SoundSliderSteps);
            // Rounds down to a step: a volume of 73 percent shows as step 14, the place of 70.
            MV2MenuSendMessage(m, kMV2MenuSetValue, id, Percent(id) / kPercentPerStep);
        }
        return answer;
    }
    case kMV2MenuValueChanged:
        if (IsSlider(id)) {
            const int32_t percent = int32_t(args[0]) * kPercentPerStep;
            if (id == kMV2SoundEffectsItem) MV2SetSfxVolume(percent);
            if (id == kMV2SoundSpeechItem) MV2SetSpeechVolume(percent);
            if (id == kMV2SoundCdItem) MV2SetCdVolume(percent);
            if (id == kMV2SoundCdItem)
                TestMusic();
            else
                TestSound(id);
        }
        break;
    case kMV2MenuFocus:
        // The test stops once the slider is left.
        if (IsSlider(id) && args[0] == 0) MV2StopSoundMenuTests();
        break;
    case kMV2MenuDestroy: MV2StopSoundMenuTests(); break;
    case kMV2MenuActivated:
        if (id == kMV2SoundBackItem) {
            Leave();
            MV2MenuOpen(22, MV2OptionsMenuCallback, 0);
            return 0;
        }
        break;
    default: break;
    }
    return Default(m, message, id, args);
}
