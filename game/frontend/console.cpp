/*
 * Runs the docked console screen: a swaying view with movers and ripples behind three choices that
 * request the next game state. Entering builds the camera matrix and the movers, and starting sets
 * the first highlight and fits newly unlocked equipment. Each update then works out the enabled
 * options, reads mouse and keys and may carry out a choice, and rendering draws what the update
 * left. The steps share gMV2Console, which keeps the selection, enabled flags and clocks between
 * frames. Entering must come before leaving, because leaving puts back the caustics settings saved
 * on entry and destroys the matrix made there.
 */
#include "game/frontend/console.h"

#include <cmath>

#include "engine/core/frame.h"
#include "engine/core/camera.h"
#include "engine/core/im2d.h"
#include "engine/world/clump.h"
#include "engine/core/vector.h"
#include "engine/world/random.h"
#include "game/creatures/submarines.h"
#include "game/frontend/draw2d.h"
#include "game/frontend/font.h"
#include "game/frontend/hud.h"
#include "game/frontend/interfacestate.h"
#include "game/frontend/menus.h"
#include "game/missions/missionflow.h"
#include "game/missions/scriptevents.h"
#include "game/objects/camera.h"
#include "game/objects/caustics.h"
#include "game/objects/objects.h"
#include "game/objects/objecttypes.h"
#include "game/objects/water.h"
#include "game/player/loadout.h"
#include "game/player/playercraft.h"
#include "game/player/weapons.h"
#include "shell/cdaudio.h"
#include "shell/controls.h"
#include "shell/cursor.h"
#include "shell/frametimer.h"
#include "shell/gamemain.h"
#include "shell/gamestate.h"
#include "shell/sounds.h"

namespace {

// The order is fixed: Carry, Step and MV2ConsoleMove use these indices directly. On screen 0 is at
// the top, 1 at the lower right and 2 at the lower left.
constexpr MV2ConsoleOption kOptions[kMV2ConsoleOptions] = {
    {280, 410, 110, 210, 786, {-1, -1}, 0}, // briefing of the pending mission
    {400, 550, 340, 460, 787, {-1, -1}, 0}, // interface screens
    {140, 300, 360, 470, 788, {-1, -1}, 0}, // back to play
};
constexpr int32_t kEye = 0x70021, kTarget = 0x70022;
constexpr int32_t kMoverType = 411;
constexpr int32_t kPathIds[2][2] = {{0x70003, 0x70004}, {0x70005, 0x70006}};
// A full crossing takes 1 / 0.00007, about 14,300 ms; a 20 ms frame adds 0.0014.
constexpr float kMoverSpeed = 0.00007f; // path fraction per ms
constexpr uint32_t kRippleInterval = 1500;
constexpr int32_t kNoInterfaceType = 84; // a craft that has no load-out screens
constexpr int32_t kEventLeft = 8;
constexpr float kDegrees = 3.14159265f / 180.0f;

// Scales ten random bits to a rest of 0 to about 2000 ms; 512, for example, gives about 1000 ms.
uint32_t RandomRestingLimit() {
    return uint32_t(float(TvRandom() & 0x3FF) * (1.0f / 1023.0f) * 2000.0f);
}

// On false, `out` is left untouched, so callers must test the result before using it.
bool Position(int32_t scriptId, TvV3d* out) {
    MV2Object* o = MV2FindObjectByScriptID(scriptId);
    if (!o || !o->matrix) return false;
    *out = o->matrix->pos;
    return true;
}

// Looks from the eye object towards the target object. When either is missing, or both stand at
// the same point, the matrix keeps its contents.
void BuildCameraMatrix(TvMatrix* m) {
    TvV3d eye, target;
    if (!Position(kEye, &eye) || !Position(kTarget, &target)) return;
    TvV3d at = TvV3dSub(target, eye);
    if (TvV3dNormalize(&at, &at) == 0.0f) return;
    TvV3d up = {0.0f, 1.0f, 0.0f};
    TvV3d right = TvV3dCross(up, at);
    // Up is derived again from the sight line and right, so that the three axes are perpendicular
    // even when the camera looks up or down.
    up = TvV3dCross(at, right);
    TvV3dNormalize(&right, &right);
    TvV3dNormalize(&up, &up);
    m->right = right, m->up = up, m->at = at, m->pos = eye;
}

// Turns a mover to face `direction` with world up as up.
void Face(MV2Object* o, TvV3d direction) {
    TvV3d at;
    if (TvV3dNormalize(&at, &direction) == 0.0f) return;
    TvV3d up = {0.0f, 1.0f, 0.0f};
    o->matrix->at = at;
    o->matrix->up = up;
    o->matrix->right = TvV3dCross(at, up);
}

void PlaceMover(MV2Object* mover, const MV2ConsoleMover& m) {
    // The position is worked out afresh from the start, so rounding does not build up: fraction
    // 0.25 of a path 40 long puts the mover 10 from the start.
    mover->matrix->pos = TvV3dAdd(m.start, TvV3dScale(m.path, m.fraction));
    if (mover->clump && mover->clump->frame) TvFrameUpdateObjects(mover->clump->frame);
}

void StepMover(MV2ConsoleMover& m, uint32_t dt) {
    MV2Object* mover = MV2GetObjectRef(&m.object);
    if (!mover || !mover->matrix) return;
    // This also counts up during a crossing, which does no harm: the limit is tested only at rest,
    // and arrival sets the count back to zero.
    m.resting += dt;
    if (m.direction == 0 && m.resting > m.restingLimit) {
        // The end to leave from is drawn at random, not taken from where the mover rests, so the
        // fraction is set to that end before the crossing begins.
        if ((TvRandom() & 127) >= 64) {
            m.direction = -1, m.fraction = 1.0f;
            Face(mover, TvV3dScale(m.path, -1.0f));
        } else {
            m.direction = 1, m.fraction = 0.0f;
            Face(mover, m.path);
        }
    }
    const bool moving = m.direction != 0;
    if (m.direction > 0) m.fraction += float(dt) * kMoverSpeed;
    if (m.direction < 0) m.fraction -= float(dt) * kMoverSpeed;
    if (moving && (m.fraction >= 1.0f || m.fraction < 0.0f)) {
        // Clamping puts the mover exactly on the end it reached, where it stays until a new limit
        // runs out.
        m.fraction = m.fraction >= 1.0f ? 1.0f : 0.0f;
        m.direction = 0;
        m.restingLimit = RandomRestingLimit();
        m.resting = 0;
    }
    PlaceMover(mover, m);
}

void SwayCamera(uint32_t dt) {
    MV2Console& c = gMV2Console;
    TvFrame* frame = gMV2MainCamera ? gMV2MainCamera->object.frame : nullptr;
    c.swayClock += dt;
    if (!frame || !c.camera) return;
    // The frame is reset to the resting view first; otherwise each frame's rotation would add to
    // the last and the camera would drift away.
    TvMatrix* m = TvFrameGetMatrix(frame);
    *m = *c.camera;
    const float t = float(c.swayClock);
    const TvV3d xAxis = {1.0f, 0.0f, 0.0f}, yAxis = {0.0f, 1.0f, 0.0f};
    // The swing about x repeats every 360 / 0.0072 = 50,000 ms. The one about y has half the size,
    // repeats every 20,000 ms and starts half a period in.
    TvMatrixRotate(m, &xAxis, std::sin(t * 0.0072f * kDegrees), kTvCombinePreConcat);
    TvMatrixRotate(m, &yAxis, 0.5f * std::sin((t + 10000.0f) * 0.018f * kDegrees),
                   kTvCombinePreConcat);
    TvFrameUpdateObjects(frame);
}

// Steps 0 -> 1 -> 2 -> 0 (or back) past disabled options; from "none" the first step lands on
// `first` (by default 0 forward, 2 back). None enabled that way: -1.
int32_t Step(int32_t from, int32_t direction, int32_t first = -1) {
    const MV2ConsoleOption* o = gMV2Console.options;
    int32_t at = from;
    // From an option two tries cover the other two, so the result is never `from` itself; from
    // none all three must be tried.
    const int32_t tries = from == kMV2ConsoleNone ? 3 : 2;
    if (from == kMV2ConsoleNone) {
        if (first < 0) first = direction > 0 ? 0 : 2;
        // The loop moves before it tests, hence the start one step early: forward with first 0
        // starts at 2 and tests 0, 1, 2; back with first 2 starts at 0 and tests 2, 1, 0.
        at = (first + (direction > 0 ? 2 : 1)) % 3; // one step before `first`
    }
    for (int32_t i = 0; i < tries; ++i) {
        at = (at + (direction > 0 ? 1 : 2)) % 3;
        if (o[at].enabled) return at;
    }
    return -1;
}

int32_t ObjectType(MV2Object* o) {
    // Without an object the type is -1, which matches neither of the types the option rules test
    // for.
    return o ? MV2HudObjectType(o) : -1;
}

void Carry(int32_t option) {
    MV2Console& c = gMV2Console;
    // kMV2ConsoleNone is 3 and so fails the range test; a highlighted option that has since been
    // disabled is refused here too.
    if (option < 0 || option >= kMV2ConsoleOptions || !c.options[option].enabled) return;
    MV2SetMouseCursorFrame(2);
    if (option == 0) {
        gMV2GameState.requested = 11;
    } else if (option == 1) {
        gMV2GameState.requested = 10;
        MV2ResetSounds();
        MV2StopAmbientLoop(kMV2AmbientPending);
    } else {
        gMV2GameState.requested = 0;
        // Entering the console sends the sub this same message with 0; going back to play sends it
        // with 1.
        if (MV2Object* sub = MV2GetPlayerSub()) MV2ObjectSendMessage(sub, 11, 1, 0);
        MV2NotifyScripts(nullptr, kEventLeft, 0);
        MV2PendingMission = 0;
        MV2BriefedMission = 0;
    }
}

bool Active(int32_t action) {
    return gMV2Controls.actions[action].active != 0;
}

} // namespace

// The options are copied from the constant table because their enabled flags change while the
// console runs.
MV2Console gMV2Console = {{kOptions[0], kOptions[1], kOptions[2]}, kMV2ConsoleNone, {},
                          nullptr, 0, 0, {}, 0, 0};

// With mission 5 pending and not yet briefed, only option 0 is enabled; once briefed is 5 too, all
// three are; with nothing pending, 1 and 2 are. The type and row rules then only take options
// away, and can leave none.
void MV2ConsoleEnableOptions(int32_t pending, int32_t briefed, int32_t row, int32_t subType) {
    MV2ConsoleOption* o = gMV2Console.options;
    o[0].enabled = o[1].enabled = o[2].enabled = 0;
    if (pending) {
        o[0].enabled = 1;
        if (briefed == pending) o[1].enabled = o[2].enabled = 1;
    } else {
        o[1].enabled = o[2].enabled = 1;
    }
    if (subType == kNoInterfaceType) o[1].enabled = 0;
    if (row == 19 && subType != 1) o[2].enabled = 0;
}

// The enabled flags are not consulted, so this can be called while they are all still zero, as
// MV2StartConsole does; the choice may turn out to be disabled.
int32_t MV2ConsoleFirstSelection(int32_t cursorShown, int32_t pending, int32_t subType) {
    if (cursorShown) return kMV2ConsoleNone;
    if (pending) return 0;
    return subType == kNoInterfaceType ? 2 : 1;
}

int32_t MV2ConsoleKeyChoice(const MV2ConsoleOption* options, int32_t pending, int32_t subType) {
    // Passing 0 for the cursor rules out kMV2ConsoleNone, so the result is a valid index into
    // `options`.
    const int32_t first = MV2ConsoleFirstSelection(0, pending, subType);
    if (options[first].enabled) return first;
    for (int32_t i = 0; i < kMV2ConsoleOptions; ++i)
        if (options[i].enabled) return i;
    return kMV2ConsoleNone;
}

// Step supplies the next enabled option in ring order, and `refuse` drops it when it does not lie
// the way the key points. `from` and `selection` can differ, since the mouse may have changed the
// candidate earlier in the same frame.
int32_t MV2ConsoleMove(int32_t action, int32_t from, int32_t selection) {
    const bool none = selection == kMV2ConsoleNone;
    int32_t to = -1;
    auto refuse = [&](int32_t a, int32_t b = -2) {
        // With nothing highlighted any enabled option is accepted. The default -2 matches no
        // result, so one argument refuses one option.
        if (!none && (to == a || to == b)) to = -1;
    };
    switch (action) {
    case 33:
        // Down leads from 0 to 1, or to 2 when 1 is disabled; from 1 and 2 there is nothing lower,
        // so they stay.
        if (from == 0 || from == kMV2ConsoleNone) to = Step(from, 1), refuse(0);
        break;
    case 32:
        // Up from nothing lit lights the top choice first (the briefing), then steps back.
        if (from == 2) to = Step(from, 1);
        else if (from == 1 || from == kMV2ConsoleNone) to = Step(from, -1, 0);
        // While something is highlighted, up can only reach 0. If 0 is disabled, Step from 1 gives
        // 2 at best, which is refused, and the candidate stays at 1.
        refuse(1, 2);
        break;
    case 34:
        // Left leads from 0 or 1 to 2 and nowhere else: with 2 disabled, Step would wrap to the
        // other option, which is refused.
        if (from == 0 || from == kMV2ConsoleNone) to = Step(from, -1), refuse(1);
        else if (from == 1) to = Step(from, 1), refuse(0);
        break;
    case 35:
        // Right from 2 gives 1, or 0 when 1 is disabled, since both lie to the right of it.
        if (from == 2) to = Step(from, -1);
        else to = Step(from, 1), refuse(2, 0);
        break;
    default: break;
    }
    return to < 0 ? from : to;
}

// Each entry holds its required level in the top byte and the item in the low 24 bits: 0x03000012
// is item 0x12 at level 3, fitted when going from level 2 to 4 but not from 3 to 4. Entries at
// level 0 are never new.
void MV2ConsoleFitEquipment(MV2Object* sub, const MV2SubRecord* r, uint32_t previous,
                            uint32_t current) {
    if (!sub || !r || previous == current) return;
    auto isNew = [&](uint32_t entry) {
        const uint32_t level = entry >> 24;
        return level > previous && level <= current;
    };
    // The private data is read as MV2SubData only if the type declares room for it. Otherwise
    // weapons are skipped, while tools, which go by message, are still fitted.
    MV2SubData* data = sub->type && sub->type->privateDataSize >= sizeof(MV2SubData)
                           ? static_cast<MV2SubData*>(sub->privateData)
                           : nullptr;
    const MV2SubDefinition* def = MV2GetSubDefinition(sub);
    auto addWeapon = [&](uint32_t entry, int32_t mount) {
        const int32_t slot = MV2WeaponSlotOfItem(entry & 0xFFFFFF);
        if (data && slot >= 0) MV2AddWeapon(&data->weapons, data, def, slot, mount, sub);
    };
    for (int32_t i = 0; i < 4; ++i)
        if (isNew(r->weapons[i])) addWeapon(r->weapons[i], r->weaponMounts[i]);
    for (int32_t k = 0; k < 4; ++k)
        if (isNew(r->alternatives[k][0])) addWeapon(r->alternatives[k][0], k);
    for (uint32_t entry : r->tools) {
        if (!isNew(entry)) continue;
        const int32_t kind = MV2ToolKindOfItem(entry & 0xFFFFFF);
        if (kind >= 0) MV2ObjectSendMessage(sub, 48, kind, 0);
    }
}

void MV2EnterConsoleMode() {
    MV2Console& c = gMV2Console;
    MV2ResetSounds();
    MV2ResetMusic();
    // A mission's result banner does not wait over the console for its time to run out.
    MV2HudHideResultBanner();
    if (MV2Object* sub = MV2GetPlayerSub()) {
        MV2SetObjectVisible(sub, 1);
        MV2SetTag69PartVisible(sub, 0);
        MV2ObjectSendMessage(sub, 11, 0, 0);
    }
    // Both settings must be read before they are switched off, or leaving would restore the zeros.
    c.savedWorldCaustics = MV2GetWorldCaustics();
    c.savedAtomicCaustics = MV2GetAtomicCaustics();
    MV2SetWorldCaustics(0);
    MV2SetAtomicCaustics(0);
    if (!c.camera) c.camera = TvMatrixCreate();
    if (c.camera) BuildCameraMatrix(c.camera);
    c.swayClock = c.rippleClock = 0;
    for (int32_t k = 0; k < 2; ++k) {
        MV2ConsoleMover& m = c.movers[k];
        m = {};
        TvV3d end = {};
        // Both ends must be found; otherwise no mover is created and this entry's reference stays
        // empty.
        const bool path = Position(kPathIds[k][0], &m.start) && Position(kPathIds[k][1], &end);
        if (path) m.path = TvV3dSub(end, m.start);
        const float at[3] = {m.start.x, m.start.y, m.start.z};
        if (MV2Object* mover = path ? MV2CreateObject(kMoverType, at, nullptr) : nullptr)
            MV2SetObjectRef(&m.object, mover);
        m.restingLimit = RandomRestingLimit();
    }
    MV2ClearInterfaceRasters();
}

void MV2StartConsole() {
    MV2Console& c = gMV2Console;
    MV2StartAmbientLoop("DOCKINGAMBIENT");
    // Nothing can be drawn or chosen until the first update has worked out the flags.
    for (MV2ConsoleOption& o : c.options) o.enabled = 0;
    c.selection = MV2ConsoleFirstSelection(MV2IsMouseCursorShown(), MV2PendingMission,
                                           ObjectType(MV2GetPlayerSub()));
    const uint32_t level = uint32_t(MV2GetEquipmentLevel());
    // The fitting compares against the level of the last visit, so that level may be overwritten
    // only afterwards; a second start at the same level fits nothing.
    MV2ConsoleFitEquipment(MV2GetPlayerSub(), MV2GetCurrentSubRecord(), MV2LastEquipmentLevel,
                           level);
    MV2LastEquipmentLevel = level;
    MV2ShownAwardSlot = 0;
}

void MV2UpdateConsole() {
    MV2Console& c = gMV2Console;
    const uint32_t dt = MV2GetFrameMilliseconds();
    if (gMV2InterfaceShared.ambientChannel == kMV2AmbientPending)
        MV2StartAmbientLoop("DOCKINGAMBIENT");
    MV2RefreshAmbientLoop();
    SwayCamera(dt);
    for (MV2ConsoleMover& m : c.movers) StepMover(m, dt);
    c.rippleClock += dt;
    // At most one ripple is added per frame and the excess time is dropped: at 20 ms a frame the
    // clock stands at 1500 after 75 frames, and the 76th adds the ripple.
    if (c.rippleClock > kRippleInterval) {
        const TvV3d origin = {}, direction = {0.0f, 1.0f, 0.0f};
        MV2AddRipple(&origin, &direction);
        c.rippleClock = 0;
    }
    MV2SetRippleSurfaceMode(1);
    MV2UpdateRipples();
    MV2SetRippleSurfaceMode(0);
    MV2Object* sub = MV2GetPlayerSub();
    // The flags are refreshed before any input is read, so the hit test, Carry and the key moves
    // below all work with this frame's missions.
    MV2ConsoleEnableOptions(MV2PendingMission, MV2BriefedMission, MV2GetCurrentMission(),
                            ObjectType(sub));
    MV2PlacePlayerSubAtAnchor(0, 0);
    if (MV2IsHiddenMouseButtonDown()) MV2ShowMouseCursor();

    int32_t candidate = c.selection;
    bool over = false;
    if (MV2IsMouseCursorShown()) {
        int32_t x = 0, y = 0;
        MV2GetMousePosition(&x, &y);
        for (int32_t i = 0; i < kMV2ConsoleOptions && !over; ++i) {
            const MV2ConsoleOption& o = c.options[i];
            // The edges themselves do not count: x = 280 misses the first option and 281 hits it.
            if (o.enabled && o.left < x && x < o.right && o.top < y && y < o.bottom)
                candidate = i, over = true;
        }
        // A shown cursor that is over no enabled option clears the highlight; with the cursor
        // hidden the last selection stands.
        if (!over) candidate = kMV2ConsoleNone;
        MV2SetMouseCursorFrame(over ? 1 : 0);
    } else {
        MV2SetMouseCursorFrame(0);
    }
    const MV2Action& select = gMV2Controls.actions[28];
    // A key pressed with nothing lit (the cursor was shown on entry, away from the choices) takes
    // the choice the console lights for the keys, so Return never falls on nothing.
    if (select.active && select.value > 0.0f && candidate == kMV2ConsoleNone) {
        candidate = MV2ConsoleKeyChoice(c.options, MV2PendingMission, ObjectType(sub));
        if (candidate != kMV2ConsoleNone) MV2HideMouseCursor();
    }
    // A negative value counts only while the cursor is over an option, a positive one wherever it
    // is. This comes before the move keys, so a move in the same frame does not change what is
    // carried out.
    if (select.active && (select.value > 0.0f || (select.value < 0.0f && over))) Carry(candidate);
    // One move per frame: the first active action in this order wins, so down together with left
    // moves down.
    for (int32_t action : {33, 32, 34, 35}) {
        if (!Active(action)) continue;
        MV2HideMouseCursor();
        candidate = MV2ConsoleMove(action, candidate, c.selection);
        break;
    }
    // The candidate is compared with the last frame's selection, so the sound plays once per
    // change and not while a highlight is held.
    if (candidate != c.selection) {
        MV2PlayNamedSound("MENU");
        c.selection = candidate;
    }
}

void MV2RenderConsole() {
    MV2Console& c = gMV2Console;
    int32_t source = 0, destination = 0;
    TvRenderStateGet(kTvRenderStateSrcBlend, &source);
    TvRenderStateGet(kTvRenderStateDestBlend, &destination);
    MV2SetRippleSurfaceMode(0);
    TvRenderStateSet(kTvRenderStateSrcBlend, 2);
    TvRenderStateSet(kTvRenderStateDestBlend, 2);
    TvRenderStateSet(kTvRenderStateZTestEnable, 1);
    if (gMV2MainCamera) MV2DrawRipples(gMV2MainCamera);
    // The blend factors set for the ripples are put back before the menu test, so the early return
    // does not leave them changed.
    TvRenderStateSet(kTvRenderStateSrcBlend, source);
    TvRenderStateSet(kTvRenderStateDestBlend, destination);
    if (MV2MenuGetCurrentInstance()) return;
    float sx = 1.0f, sy = 1.0f;
    MV2GetScreenScale(&sx, &sy);
    for (int32_t i = 0; i < kMV2ConsoleOptions; ++i) {
        const MV2ConsoleOption& o = c.options[i];
        if (!o.enabled) continue;
        // Looked up each time: the words live in the resource file, which a new game may load
        // again, and three choices share one descriptor.
        c.text.id = o.textId;
        MV2GetText(&c.text);
        if (!MV2HudBeginDraw(0)) continue;
        MV2DrawHudOverlay();
        MV2Set2DColourARGB(i == c.selection ? 0xFFFFFFFFu : 0xFF8DCFF4u);
        // The text is centred on the rectangle and starts 22 pixels below its scaled top: at a
        // scale of 2 the first option gives x = 690 and y = 242.
        const float x = float((o.left + o.right) / 2) * sx;
        const float y = float(o.top) * sy + 22.0f;
        MV2DrawText({x, y}, {float(c.text.width), 22.0f}, &c.text, 0, 8);
        MV2HudEndDraw();
    }
}

void MV2FreeConsoleView() {
    MV2Console& c = gMV2Console;
    if (c.camera) TvMatrixDestroy(c.camera);
    // Clearing the pointer makes a second call harmless and lets the next entry create a new
    // matrix.
    c.camera = nullptr;
    for (MV2ConsoleMover& m : c.movers) MV2ClearObjectRef(&m.object);
}

void MV2LeaveConsoleMode() {
    MV2Console& c = gMV2Console;
    if (MV2Object* o = MV2GetPlayerObject()) MV2SetObjectVisible(o, 0);
    MV2ResetMouseCursor();
    // The movers must be messaged before MV2FreeConsoleView clears the references through which
    // they are found.
    for (MV2ConsoleMover& m : c.movers)
        if (MV2Object* mover = MV2GetObjectRef(&m.object)) MV2ObjectSendMessage(mover, 4, 0, 0);
    MV2FreeConsoleView();
    MV2SetWorldCaustics(c.savedWorldCaustics);
    MV2SetAtomicCaustics(c.savedAtomicCaustics);
    MV2ResetSounds();
    MV2StopAmbientLoop(kMV2AmbientNone);
}
