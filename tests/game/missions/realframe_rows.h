// Small pieces the real-frame row tests share: the mode test, the result banners shown, an
// opening cut-scene as one camera flight, a kill by the player's own weapons' damage rule, and
// the player's current tool and what its magnet holds.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "game/creatures/submarines.h"
#include "game/frontend/interfacestate.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/tools.h"
#include "game/player/weapons.h"
#include "shell/gamestate.h"
#include "engine/core/matrix.h"
#include "tests/game/missions/realframe_game.h"

// The game is in `mode` and no switch is pending.
inline bool RowInMode(int32_t mode) {
    return gMV2GameState.current == mode && gMV2GameState.requested == mode;
}

// In the console with a briefing pending: Down and Return play the briefing; once the console is
// back with the page `page` briefed, Left and Return leave it. False when the briefing never
// brought the console back.
inline bool RowSeeBriefingAndLeave(RealFrameGame& g, int32_t page) {
    constexpr uint8_t kScanReturn = 0x1C, kScanLeft = 0x4B, kScanDown = 0x50;
    constexpr uint32_t kVkReturn = 0x0D, kVkLeft = 0x25, kVkDown = 0x28;
    g.Frames(5);
    g.Press(kScanDown, kVkDown, 3, true);
    g.Frames(10);
    g.Press(kScanReturn, kVkReturn);
    if (!g.RunUntil([page] { return MV2BriefedMission == page && RowInMode(9); }, 30000)) return false;
    g.Frames(10);
    g.Press(kScanLeft, kVkLeft, 3, true);
    g.Frames(10);
    g.Press(kScanReturn, kVkReturn);
    return true;
}

// The result banners shown anew since the start: 76 success, 77 failure.
inline std::vector<intptr_t> RowBanners(const RealFrameGame& g) {
    std::vector<intptr_t> rows;
    for (const RealFrameEvent& e : g.Log("banner"))
        rows.push_back(e.value);
    return rows;
}

// A cut-scene record of one camera flight over `duration` ms with the given path events.
inline CutSceneRecordDesc RowCameraFlight(uint32_t id, uint32_t duration, const float (&from)[3],
                                          const float (&to)[3],
                                          std::vector<std::pair<uint32_t, uint32_t>> events = {}) {
    CutSceneItemDesc camera{id & 0xFFFF0000u, 0, 5};
    camera.path.events = std::move(events);
    camera.path.segments.push_back(LinearSegment(0, duration, from, to));
    return {id, duration, {camera}};
}

// The kind of the player's current tool, -1 when it has none.
inline int32_t RowCurrentTool(const RealFrameGame& g) {
    auto* data = g.Player() ? static_cast<MV2SubData*>(g.Player()->privateData) : nullptr;
    return data ? data->tools.currentKind : -1;
}

// The object the player's magnet (its kind-0 tool) holds, or null.
inline MV2Object* RowMagnetHeld(const RealFrameGame& g) {
    intptr_t held = 0;
    MV2CurrentLevelWorld world;
    MV2SendToolCommand(g.Player(), 0, 34, 0, &held);
    return reinterpret_cast<MV2Object*>(held);
}

// `damage` dealt to `target` by `source` through the damage rule every weapon hit uses.
inline void RowDamage(MV2Object* source, MV2Object* target, float damage) {
    MV2CurrentLevelWorld world;
    MV2DamageObject(source, target, &target->matrix->pos.x, damage, 0);
}

// The player's craft put three units short of the switch `id` (facing along its push, the
// switch's own at axis) and, once the controls' hold-off after the placing frames is over,
// thrusting until `reported` holds or 4 s pass; then backed off clear of it.
inline bool RowRamSwitch(RealFrameGame& g, uint32_t id, const std::function<bool()>& reported) {
    constexpr uint8_t kScanThrust = 0x11;
    constexpr uint32_t kVkThrust = 0x57;
    MV2Object* s = g.Find(id);
    if (!s || !s->matrix) return false;
    const TvV3d at = s->matrix->pos, push = s->matrix->at;
    g.PlacePlayer(TvV3dSub(at, TvV3dScale(push, 3.0f)), push);
    g.Frames(10);
    g.KeyDown(kScanThrust, kVkThrust);
    const bool done = g.RunUntil(reported, 4000);
    g.KeyUp(kScanThrust, kVkThrust);
    if (g.Player()) g.PlacePlayer(TvV3dAdd(TvV3dSub(at, TvV3dScale(push, 6.0f)), TvV3d{0, 4, 0}), push);
    g.Frames(5);
    return done;
}

// Row `row` chosen from the chapter menu, which opens from play: a level-0 row's console left for
// play first, then the row started as the menu starts it (its level loads), and a second of
// play; true with the player's craft there.
inline bool RowChosenFromPlay(RealFrameGame& g, int32_t row) {
    if (!g.StartMissionInPlay(16) || !g.StartMission(row)) return false;
    g.Frames(30);
    return g.Player() != nullptr;
}
