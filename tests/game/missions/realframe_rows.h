// Small pieces the real-frame row tests share: the mode test, the result banners shown, an
// opening cut-scene as one camera flight, a kill by the player's own weapons' damage rule, and
// the player's current tool and what its magnet holds.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "game/creatures/submarines.h"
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

// `damage` dealt to `target` by `source` through the damage rule every weapon hit uses.
inline void RowDamage(MV2Object* source, MV2Object* target, float damage) {
    MV2CurrentLevelWorld world;
    MV2DamageObject(source, target, &target->matrix->pos.x, damage, 0);
}

// The kind of the player's current tool (-1 without a craft's data).
inline int32_t RowCurrentTool(const RealFrameGame& g) {
    auto* data = g.Player() ? static_cast<MV2SubData*>(g.Player()->privateData) : nullptr;
    return data ? data->tools.currentKind : -1;
}

// What the player's magnet (tool kind 0) holds, or null.
inline MV2Object* RowMagnetHeld(const RealFrameGame& g) {
    intptr_t held = 0;
    MV2CurrentLevelWorld world;
    MV2SendToolCommand(g.Player(), 0, 34, 0, &held);
    return reinterpret_cast<MV2Object*>(held);
}
