// Row 33 in the game's own frames on a level 10 of its own: the row's craft arrives on its wheels;
// the player folds them with the mode-switch tool, and the exit switch (a push switch) rammed by
// the craft plays the way-out cut-scene and leads into level 11, where row 34 starts. The row has
// no loss of its own.
#include <gtest/gtest.h>

#include "engine/core/matrix.h"
#include "engine/world/world.h"
#include "game/missions/amphibious.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/tools.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace {

constexpr uint32_t kSwitchType = 210;
constexpr uint32_t kExitSwitch = 0x0A00001B;

// The exit switch facing +x (the way the row's own push moves it), the way-out cut-scene and
// its actor's post, and level 11 with its arrival cut-scene.
RealFrameLevel WayOut() {
    RealFrameLevel level;
    level.types.push_back(SampleBallType(kSwitchType, true, 0.8f));
    LevelItem exitSwitch = LevelItemAt(kExitSwitch, kSwitchType, 40, 8, 40);
    exitSwitch.at[0] = 1.0f, exitSwitch.at[2] = 0.0f;
    exitSwitch.right[0] = 0.0f, exitSwitch.right[2] = -1.0f;
    LevelRecordDesc hall{0x0A01FFFE, 1, {exitSwitch, LevelItemAt(0x0A000019, kSamplePostType, 45, 8, 40)}};
    level.levels.push_back({10, {hall}, {RowCameraFlight(0x0A01FFFF, 3000, {30, 12, 30}, {45, 10, 40})}});
    level.levels.push_back({11, {}, {RowCameraFlight(0x0B01FFFF, 3000, {20, 12, 20}, {25, 9, 25})}});
    return level;
}

TEST(Row33RealFrames, TheExitSwitchLeadsIntoLevel11) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start(WayOut()));
    ASSERT_TRUE(RowChosenFromPlay(g, 33));
    ASSERT_EQ(MV2GetCurrentLevelId() >> 24, 10u);
    ASSERT_NE(g.Find(kExitSwitch), nullptr);
    const size_t boxes = g.Boxes().size();
    // The row's craft comes on its wheels: the player folds them with the mode-switch tool.
    auto* craft = static_cast<MV2AmphibiousData*>(g.Player()->privateData);
    ASSERT_NE(craft, nullptr);
    EXPECT_EQ(craft->craft.mode, kMV2CraftOnLand);
    ASSERT_TRUE(RowFoldWheels(g));
    MV2Object* door = g.Find(0x0A000019);
    ASSERT_NE(door, nullptr);
    ASSERT_TRUE(RowRamSwitch(g, kExitSwitch, [door] { return !TpClumpGetWorld(door->clump); }))
        << "the exit switch reports";
    EXPECT_TRUE(g.RunUntil([] { return MV2GetCurrentLevelId() >> 24 == 11; }, 20000)) << "level 11 loads";
    EXPECT_TRUE(g.RunUntil([&g] { return g.Logged("restart", 34); }, 5000)) << "the campaign goes on with row 34";
    EXPECT_EQ(g.Boxes().size(), boxes);
}

} // namespace
