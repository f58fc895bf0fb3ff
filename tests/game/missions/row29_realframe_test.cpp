// Row 29 in the game's own frames on its level: the puzzle's first switch group, floor switches
// that rest above the wreck's floor, left alone while the row runs. The current's drift holds
// each where it was made: none presses itself, so the group neither completes nor resets (a
// switch skipping the drift sank under its weight and pressed itself after about 92 s).
#include <gtest/gtest.h>

#include <vector>

#include "game/missions/missionprops.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace {

constexpr uint32_t kLongFrameMs = 133;
constexpr uint32_t kFloorSwitchType = 194;
constexpr uint32_t kGroup1 = 0x2010016; // eight switches
constexpr uint32_t kGroup1Door = 0x2010015;

// The puzzle's record with group 1's floor switches in a row above the floor and their door.
RealFrameLevel Puzzle() {
    RealFrameLevel level;
    level.types.push_back(SampleBallType(kFloorSwitchType, true, 0.5f));
    LevelRecordDesc puzzle{0x0201FFFF, 0};
    for (uint32_t i = 0; i < 8; ++i)
        puzzle.items.push_back(LevelItemAt(kGroup1 + i, kFloorSwitchType, 15.0f + 2.0f * float(i), 6, 35));
    puzzle.items.push_back(LevelItemAt(kGroup1Door, kSamplePostType, 25, 6, 40));
    level.levels.push_back({2, {puzzle}, {}});
    return level;
}

TEST(Row29RealFrames, TheFloorSwitchesLeftAloneStayUp) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start(Puzzle()));
    g.Frames(30);
    ASSERT_TRUE(g.StartMission(29));
    ASSERT_TRUE(g.RunUntil([&g] { return g.Find(kGroup1) != nullptr; }, 30000)) << "the puzzle is spawned";
    std::vector<float> rest;
    for (uint32_t i = 0; i < 8; ++i) {
        MV2Object* sw = g.Find(kGroup1 + i);
        ASSERT_NE(sw, nullptr) << i;
        ASSERT_NE(sw->body, nullptr) << i;
        rest.push_back(sw->matrix->pos.y);
    }
    g.Run(150000, kLongFrameMs);
    for (uint32_t i = 0; i < 8; ++i) {
        MV2Object* sw = g.Find(kGroup1 + i);
        ASSERT_NE(sw, nullptr) << i;
        EXPECT_EQ(static_cast<MV2SwitchData*>(sw->privateData)->pressed, 0u) << i;
        EXPECT_NEAR(sw->matrix->pos.y, rest[i], 0.05f) << i;
    }
    EXPECT_FALSE(g.Logged("cutscene", 0x206FFFF)) << "group 1 not completed";
}

} // namespace
