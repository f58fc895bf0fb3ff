/*
 * Turns a row's change of step into calls to the HUD objective and the hand-over guide, comparing
 * the new text id with the stored one to tell a moved marker from a new step.
 */
#include "game/missions/rowsteps.h"

#include "game/frontend/hud.h"
#include "game/missions/handover.h"
#include "shell/gameinit.h"
#include "shell/gamestate.h"

void MV2RowStepTo(MV2RowStep& step, uint32_t textId, MV2Object* place) {
    MV2Object* marked = nullptr;
    MV2HudGetObjective(&marked, nullptr);
    MV2Object* had = MV2GetObjectRef(&step.place);
    if (textId == step.textId) {
        if (!textId || place == had) return;
        if (place) MV2HudSetObjective(place);
        else if (marked && marked == had) MV2HudSetObjective(nullptr);
        if (place) MV2SetObjectRef(&step.place, place);
        else MV2ClearObjectRef(&step.place);
        return;
    }
    if (step.textId) {
        MV2HandOverStepDone(step.textId);
        // The marker the row moved within the step goes with it.
        MV2HudGetObjective(&marked, nullptr);
        if (marked && marked == had) MV2HudSetObjective(nullptr);
    }
    step.textId = textId;
    if (place) MV2SetObjectRef(&step.place, place);
    else MV2ClearObjectRef(&step.place);
    if (textId) MV2HandOverStep(textId, place);
}

bool MV2RowInPlay() {
    return gMV2GameState.current == 0 && gMV2GameState.requested == 0 && !gMV2Paused;
}
