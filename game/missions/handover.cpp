#include "game/missions/handover.h"

#include "game/frontend/hud.h"
#include "game/frontend/hudmessages.h"
#include "game/missions/amphibious.h"
#include "game/missions/missionflow.h"
#include "game/missions/missionhelpers.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/playercraft.h"
#include "game/creatures/creaturemath.h"
#include "shell/frametimer.h"
#include "shell/gameinit.h"
#include "shell/gamestate.h"

namespace {

struct HandOverGuide {
    int32_t row;
    int32_t watching; // a row started and has shown nothing of its own since
    int32_t noteDue;  // the row's note may yet be shown: nothing but the craft's own words so far
    int32_t speaking; // the guide's own message is being played
    int32_t wheelsDue; // the wheeled craft's words are yet to be said, once play runs
    uint32_t quietMs; // play with nothing on the HUD since the last word
    MV2ObjectRef pointed; // the way in the guide's marker pointed at
    uint32_t task;        // the row's task as last said (its last line, or its note); 0 none
    uint32_t idleMs;      // quiet play since the row last said something or marked a target
    MV2ObjectRef marked;  // the target the HUD marked when last looked at
};
HandOverGuide g_guide;

constexpr uint32_t kAltThrustOn = 1072, kAltThrustOff = 1073;
constexpr int32_t kWheeledCraftType = 84;
// Words every row shares, which say nothing of what a row asks: its drive, a passage's warning,
// a target group down.
constexpr uint32_t kSharedWords[] = {kAltThrustOn, kAltThrustOff, 986, 980};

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

// The row's note, when the language has its text.
bool SpeakRowNote(int32_t row) {
    MV2TextDescriptor note = {};
    note.id = kMV2RowNoteBase + uint32_t(row);
    if (!MV2GetText(&note)->text) return false;
    Speak(note.id);
    g_guide.task = note.id;
    g_guide.idleMs = 0;
    return true;
}

// The player's craft is the wheeled craft, on its wheels or putting them down.
bool OnWheels() {
    MV2Object* craft = MV2GetPlayerSub();
    if (!craft || MV2TypeOf(craft) != kWheeledCraftType || !craft->type ||
        craft->type->privateDataSize < sizeof(MV2AmphibiousData) || !craft->privateData)
        return false;
    const uint32_t mode = static_cast<const MV2AmphibiousData*>(craft->privateData)->craft.mode;
    return mode == kMV2CraftOnLand || mode == kMV2CraftUnfolding;
}

// Play with nothing said and no new target marked: the row's task said again every
// kMV2TaskRepeatMs, the marker (the row's own) left as it stands.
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
    if (gMV2GameState.current != 0 || gMV2GameState.requested != 0 || gMV2Paused) return;
    g.idleMs += MV2GetFrameMilliseconds();
    if (g.idleMs < kMV2TaskRepeatMs) return;
    g.idleMs = 0;
    // Said on the HUD again, not played as the row's own new line.
    MV2AddHudMessage(g.task);
}

} // namespace

void MV2BeginHandOverGuide(int32_t row) {
    g_guide = {};
    g_guide.row = row;
    g_guide.watching = g_guide.noteDue = row > 0 && row < kMV2CampaignRows;
    g_guide.wheelsDue = g_guide.watching && OnWheels();
}

void MV2HandOverMessagePlayed(uint32_t messageId) {
    if (g_guide.speaking) return;
    g_guide.watching = 0;
    // The craft's own words (its alternate thrust on or off) say nothing of the row.
    if (messageId != kAltThrustOn && messageId != kAltThrustOff) g_guide.noteDue = 0;
    if (g_guide.row <= 0 || SharedWords(messageId)) return;
    g_guide.task = messageId;
    g_guide.idleMs = 0;
}

void MV2UpdateHandOverGuide() {
    HandOverGuide& g = g_guide;
    // The wheeled craft's words, once the row's opening is over, play runs and the row has said
    // what it asks (its own first words, or its note): said while the HUD shows them, after the
    // row's words, and only while the craft is still on its wheels.
    if (g.wheelsDue && !g.noteDue && gMV2GameState.current == 0 && gMV2GameState.requested == 0 &&
        !gMV2Paused) {
        g.wheelsDue = 0;
        if (OnWheels()) {
            Speak(kMV2WheelsDriveMessage);
            Speak(kMV2WheelsFoldMessage);
        }
    }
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
