// Small pieces the real-frame row tests share: the mode test, the result banners shown, an
// opening cut-scene as one camera flight, and a kill by the player's own weapons' damage rule.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "game/objects/levels.h"
#include "game/objects/objects.h"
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

// A level gate: a type-85 item of kind 1, whose kind data carries its destination level id and
// its radius.
inline LevelItem RowGate(uint32_t id, TvV3d at, uint32_t destination, float radius = 4.0f) {
    LevelItem gate = LevelItemAt(id, 85, at.x, at.y, at.z, 1);
    PutWord(gate.kindData, destination);
    PutFloat(gate.kindData, radius);
    return gate;
}

// From the console a row with a briefing opens: the player looks at the briefing first (the
// first choice the Left key reaches), and then leaves the console for play. True in play.
inline bool RowBriefingThenPlay(RealFrameGame& g) {
    constexpr uint8_t kScanReturn = 0x1C, kScanLeft = 0x4B;
    constexpr uint32_t kVkReturn = 0x0D, kVkLeft = 0x25;
    if (!g.RunUntil([] { return RealFrameInMode(9); }, 5000)) return false;
    for (int32_t tries = 0; tries < 4 && !RealFrameInMode(0); ++tries) {
        g.Frames(10);
        g.Press(kScanLeft, kVkLeft, 3, true);
        g.Frames(10);
        g.Press(kScanReturn, kVkReturn);
        g.RunUntil([] { return RealFrameInMode(0) || RealFrameInMode(9); }, 20000);
    }
    return RealFrameInMode(0);
}

// The player's craft put just short of a gate's centre: true once the level of `level` is loaded.
inline bool RowThroughGate(RealFrameGame& g, TvV3d gate, uint32_t level) {
    g.PlacePlayer({gate.x - 1.0f, gate.y, gate.z});
    return g.RunUntil([level] { return MV2GetCurrentLevelId() >> 24 == level; }, 20000);
}
