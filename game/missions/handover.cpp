#include "game/missions/handover.h"

#include "game/frontend/hud.h"
#include "game/frontend/hudmessages.h"
#include "game/missions/amphibious.h"
#include "game/missions/missionflow.h"
#include "game/missions/missionhelpers.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/playercraft.h"
#include "game/player/tools.h"
#include "game/creatures/creaturemath.h"
#include "shell/frametimer.h"
#include "shell/gameinit.h"
#include "shell/gamestate.h"

namespace {

struct HandOverGuide {
    int32_t row;
    int32_t watching;  // a row started and has shown nothing of its own since
    int32_t noteDue;   // the row's note may yet be shown: nothing but the craft's own words so far
    int32_t speaking;  // the guide's own message is being played
    int32_t wheelsDue; // the wheeled craft's words are yet to be said, once its wheels hold
    int32_t foldDue;   // how to fold the wheels is yet to be said, once the HUD is free
    int32_t wheelsTold; // the wheels were handed over (how they drive or fold) since they came down
    uint32_t groundMs; // play the wheels have held the ground
    int32_t lastMode;  // the wheeled craft's mode at the last update; -1 no wheeled craft
    uint32_t quietMs;  // play with nothing on the HUD since the last word
    MV2ObjectRef pointed; // the way in the guide's marker pointed at
    uint32_t task;        // the row's task as last said (its last line, or its note); 0 none
    uint32_t idleMs;      // quiet play since the row last said something or marked a target
    MV2ObjectRef marked;  // the target the HUD marked when last looked at
    int32_t namesSteps;   // the row names its steps: only the step at hand is repeated
    uint32_t step;        // the step at hand; 0 none
    uint32_t placeStep;   // the step whose place the guide marked; 0 none
    MV2ObjectRef place;   // that place
};
HandOverGuide g_guide;

constexpr uint32_t kAltThrustOn = 1072, kAltThrustOff = 1073;
constexpr int32_t kWheeledCraftType = 84;
// Words every row shares, which say nothing of what a row asks: its drive, a passage's warning,
// a target group down, a deployable load set down or not.
constexpr uint32_t kSharedWords[] = {kAltThrustOn, kAltThrustOff, 986, 980, 960, 251};

bool SharedWords(uint32_t messageId) {
    for (uint32_t id : kSharedWords)
        if (id == messageId) return true;
    return false;
}

void Speak(uint32_t textId) {
    g_guide.speaking = 1;
    MV2PlayMissionMessage(textId);
    g_guide.speaking = 0;
}

// What a row's words name that the player does not see from where the row starts: marked when
// those words are said (a row's note, or a line of its own), unless the row marks a target of
// its own by then.
struct NamedPlace {
    int32_t row;
    uint32_t textId;   // kMV2RowNoteBase + row for the row's note
    uint32_t scriptId; // the object named
};
constexpr NamedPlace kNamedPlaces[] = {
    {16, 1239, 0x00040292},                 // the first of the jellyfish zones
    {29, 1362, 0x02010027},                 // the door in the gate's mouth
    {31, kMV2RowNoteBase + 31, 0x07000046}, // the switch that lifts the hall's door
    {32, kMV2RowNoteBase + 32, 0x09000024}, // the first mirror the beams cross
    {33, kMV2RowNoteBase + 33, 0x0A000005}, // the deposit ring
};

void MarkNamedPlace(int32_t row, uint32_t textId) {
    for (const NamedPlace& p : kNamedPlaces) {
        if (p.row != row || p.textId != textId) continue;
        MV2Object* objective = nullptr;
        MV2HudGetObjective(&objective, nullptr);
        if (objective) return;
        if (MV2Object* place = MV2FindObjectByScriptID(int32_t(p.scriptId)))
            MV2HudSetObjective(place);
        return;
    }
}

// The row's note, when the language has its text.
bool SpeakRowNote(int32_t row) {
    MV2TextDescriptor note = {};
    note.id = kMV2RowNoteBase + uint32_t(row);
    if (!MV2GetText(&note)->text) return false;
    Speak(note.id);
    MarkNamedPlace(row, note.id);
    g_guide.task = note.id;
    g_guide.idleMs = 0;
    return true;
}

// The player's craft as the wheeled craft (null for any other).
MV2Object* WheeledCraft() {
    MV2Object* craft = MV2GetPlayerSub();
    if (!craft || MV2TypeOf(craft) != kWheeledCraftType || !craft->type ||
        craft->type->privateDataSize < sizeof(MV2AmphibiousData) || !craft->privateData)
        return nullptr;
    return craft;
}

// The wheeled craft's mode; -1 for any other craft.
int32_t WheelsMode() {
    MV2Object* craft = WheeledCraft();
    return craft ? int32_t(static_cast<const MV2AmphibiousData*>(craft->privateData)->craft.mode)
                 : -1;
}

// On its wheels or putting them down.
bool OnWheels() {
    const int32_t mode = WheelsMode();
    return mode == int32_t(kMV2CraftOnLand) || mode == int32_t(kMV2CraftUnfolding);
}

bool Playing() {
    return gMV2GameState.current == 0 && gMV2GameState.requested == 0 && !gMV2Paused;
}

// How to fold the wheels from the tool current now; nothing when no press of R reaches the
// wheel tool.
void SpeakFolding() {
    MV2Object* craft = WheeledCraft();
    if (!craft) return;
    const int32_t presses = MV2ToolPressesTo(
        &static_cast<MV2AmphibiousData*>(craft->privateData)->sub.tools, kMV2ModeSwitchToolKind);
    if (presses == 0) Speak(kMV2WheelsFoldMessage);
    else if (presses > 0 && presses <= kMV2WheelsMostPresses) Speak(kMV2WheelsFoldAfterR + uint32_t(presses) - 1);
    else return;
    g_guide.wheelsTold = 1;
}

// The wheels' words: how the craft drives once the wheels hold the ground (not while it still
// sinks on them), then how to fold them once that line has been read; a word when they fold;
// the words again when they come down again. Wheels the row folds itself before they were handed
// over (row 30 folds them as it starts) were never the player's: nothing is said of them.
void WheelsWords(HandOverGuide& g) {
    const int32_t mode = WheelsMode();
    if (mode == int32_t(kMV2CraftUnfolding) && g.lastMode != mode) g.wheelsDue = 1, g.groundMs = 0;
    if (mode != int32_t(kMV2CraftOnLand) && mode != int32_t(kMV2CraftUnfolding)) {
        g.wheelsDue = g.foldDue = 0;
        if (mode == int32_t(kMV2CraftSwimming) && g.lastMode == int32_t(kMV2CraftFolding) && g.wheelsTold)
            Speak(kMV2WheelsFoldedMessage);
        if (mode == int32_t(kMV2CraftSwimming)) g.wheelsTold = 0;
    }
    g.lastMode = mode;
    if (!Playing()) return;
    if (g.wheelsDue && !g.noteDue) {
        g.groundMs =
            MV2AmphibiousCraftDrives(WheeledCraft()) ? g.groundMs + MV2GetFrameMilliseconds() : 0;
        if (g.groundMs >= kMV2WheelsSettledMs) {
            g.wheelsDue = 0;
            g.foldDue = 1;
            g.wheelsTold = 1;
            Speak(kMV2WheelsDriveMessage);
        }
    } else if (g.foldDue && MV2HudMessagesFinished()) {
        g.foldDue = 0;
        SpeakFolding();
    }
}

// Play with nothing said and no new target marked: the row's task said again every
// kMV2TaskRepeatMs (with how to fold the wheels while the craft sits on them), the marker (the
// row's own) left as it stands.
void RepeatTask(HandOverGuide& g) {
    MV2Object* objective = nullptr;
    MV2HudGetObjective(&objective, nullptr);
    if (objective != MV2GetObjectRef(&g.marked)) {
        if (objective) MV2SetObjectRef(&g.marked, objective);
        else MV2ClearObjectRef(&g.marked);
        g.idleMs = 0;
        return;
    }
    if (!MV2HudMessagesFinished()) {
        g.idleMs = 0;
        return;
    }
    if (!Playing()) return;
    g.idleMs += MV2GetFrameMilliseconds();
    if (g.idleMs < kMV2TaskRepeatMs) return;
    g.idleMs = 0;
    // Said on the HUD again, not played as the row's own new line; a craft still on its wheels
    // hears again how to fold them, which the row's task waits for.
    MV2AddHudMessage(g.task);
    if (WheelsMode() == int32_t(kMV2CraftOnLand)) SpeakFolding();
}

} // namespace

void MV2BeginHandOverGuide(int32_t row) {
    g_guide = {};
    g_guide.row = row;
    g_guide.watching = g_guide.noteDue = row > 0 && row < kMV2CampaignRows;
    g_guide.wheelsDue = g_guide.watching && OnWheels();
    g_guide.lastMode = WheelsMode();
}

void MV2HandOverMessagePlayed(uint32_t messageId, int32_t queued) {
    if (g_guide.speaking) return;
    g_guide.watching = 0;
    // The craft's own words (its alternate thrust on or off) say nothing of the row.
    if (messageId != kAltThrustOn && messageId != kAltThrustOff) g_guide.noteDue = 0;
    if (queued) return;
    MV2HandOverMessageQueued(messageId);
    MarkNamedPlace(g_guide.row, messageId);
}

void MV2HandOverMessageQueued(uint32_t messageId) {
    if (g_guide.row <= 0 || SharedWords(messageId)) return;
    // A row that names its steps asks only them; its other lines are events.
    if (g_guide.namesSteps && messageId != g_guide.step) return;
    g_guide.task = messageId;
    g_guide.idleMs = 0;
}

void MV2UpdateHandOverGuide() {
    HandOverGuide& g = g_guide;
    if (g.row > 0) WheelsWords(g);
    if (g.task && !g.watching && !g.noteDue) {
        RepeatTask(g);
        return;
    }
    if (!g.watching && !g.noteDue) return;
    MV2Object* objective = nullptr;
    MV2HudGetObjective(&objective, nullptr);
    // The row offers its briefing at the console: it has spoken. A target it marks itself ends the
    // call home, but a mark is no word: its note, when it has one, still says what the mark is.
    if (MV2PendingMission != 0) {
        g.watching = g.noteDue = 0;
        return;
    }
    if (objective && objective != MV2GetObjectRef(&g.pointed)) g.watching = 0;
    if (!g.watching && !g.noteDue) return;
    // Only quiet play counts: a message on the HUD, the guide's marker, the console, cut-scenes,
    // openings and a paused game are not.
    if ((objective && g.watching) || !MV2HudMessagesFinished() || gMV2GameState.current != 0 ||
        gMV2GameState.requested != 0 || gMV2Paused) {
        g.quietMs = 0;
        return;
    }
    g.quietMs += MV2GetFrameMilliseconds();
    if (g.noteDue && g.quietMs >= kMV2RowNoteQuietMs) {
        g.noteDue = 0;
        if (SpeakRowNote(g.row)) g.watching = 0;
    }
    if (!g.watching || g.quietMs < kMV2HandOverQuietMs) return;
    g.quietMs = 0;
    // The city and its ways in are on level 0 only.
    if ((MV2GetCurrentLevelId() >> 24) != 0) {
        g.watching = 0;
        return;
    }
    Speak(kMV2HandOverMessage);
    MV2LockNearestTarget();
    MV2HudGetObjective(&objective, nullptr);
    MV2SetObjectRef(&g.pointed, objective);
}

namespace {
// Clears the marker the guide set for a step, when the HUD still shows it.
void ClearStepPlace(HandOverGuide& g) {
    if (!g.placeStep) return;
    MV2Object* objective = nullptr;
    MV2HudGetObjective(&objective, nullptr);
    MV2Object* place = MV2GetObjectRef(&g.place);
    if (place && objective == place) MV2HudSetObjective(nullptr);
    MV2ClearObjectRef(&g.place);
    g.placeStep = 0;
}
} // namespace

void MV2HandOverStep(uint32_t textId, MV2Object* place) {
    HandOverGuide& g = g_guide;
    if (g.row <= 0 || textId == 0) {
        MV2PlayMissionMessage(textId);
        return;
    }
    g.namesSteps = 1;
    ClearStepPlace(g);
    g.step = textId;
    MV2PlayMissionMessageFirst(textId);
    g.task = textId;
    g.idleMs = 0;
    if (place && MV2SetObjectRef(&g.place, place)) {
        MV2HudSetObjective(place);
        g.placeStep = textId;
    }
}

void MV2HandOverStepDone(uint32_t textId) {
    HandOverGuide& g = g_guide;
    if (textId == 0) return;
    MV2TakeHudMessageOff(textId);
    if (g.placeStep == textId) ClearStepPlace(g);
    if (g.step == textId) g.step = 0;
    if (g.task == textId) g.task = 0;
    g.idleMs = 0;
}
