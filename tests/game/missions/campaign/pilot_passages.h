// Rows whose end is a passage to another level and no banner of their own (the way to level 1
// and the ambush on it): their pilot flown until the next row is current.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/support/pilots/campaign_pilot.h"

// Row `row`'s pilot flown until row `row + 1` is current, at most `maxFrames` frames: empty when
// it is, on level `level`, with the next row restarted and no failure; else what went wrong.
inline std::string RowPilotPasses(RealFrameGame& g, int32_t row, uint32_t level, uint32_t maxFrames) {
    std::unique_ptr<Pilot> pilot = MakeRowPilot(row);
    if (!pilot) return "no pilot";
    if (!g.Fly(*pilot, [row] { return MV2GetCurrentMission() == row + 1; }, maxFrames)) return "the next row not current";
    if (MV2GetCurrentLevelId() >> 24 != level) return "not on level " + std::to_string(level);
    if (!g.Logged("restart", row + 1)) return "the next row not restarted";
    if (!g.Log("failed").empty()) return "a failure";
    return "";
}
