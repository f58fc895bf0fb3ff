// Row 33 in the game's own frames on a level 10 of its own: the row's craft arrives on its wheels;
// the player folds them with the mode-switch tool, and the exit switch (a push switch) rammed by
// the craft plays the way-out cut-scene and leads into level 11, where row 34 starts. The deposit
// takes two pieces of type 133 gathered with the suck-up, four seconds apart, and then pushes the
// exit switch itself. The row has no loss of its own.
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

constexpr uint32_t kSwitchType = 210, kPieceType = 133, kSensorType = 55;
constexpr uint32_t kExitSwitch = 0x0A00001B, kDeposit = 0x0A000005;
constexpr int32_t kSuckUpTool = 5;
constexpr TvV3d kPieces[2] = {{30, 8, 30}, {34, 8, 30}};
constexpr TvV3d kDepositAt{20, 8, 40};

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

// The way out with the deposit, two pieces of type 133 lying about and the deposit's cut-scene.
RealFrameLevel Deliveries() {
    RealFrameLevel level = WayOut();
    level.types.push_back(RowCollectableType(kPieceType));
    level.types.push_back(SampleBallType(kSensorType, false, 0.5f));
    RealFrameOtherLevel& ten = level.levels[0];
    LevelRecordDesc yard{0x0A03FFFE, 1, {LevelItemAt(kDeposit, kSensorType, kDepositAt.x, kDepositAt.y, kDepositAt.z)}};
    for (const TvV3d& at : kPieces)
        yard.items.push_back(LevelItemAt(0x0A030001 + uint32_t(yard.items.size()), kPieceType, at.x, at.y, at.z));
    ten.records.push_back(yard);
    ten.cutScenes.push_back(RowCameraFlight(0x0A06FFFF, 2000, {15, 12, 35}, {20, 8, 40}));
    return level;
}

// The row chosen from play on level 10, and its craft's wheels folded with the mode-switch tool
// picked by the next-tool key.
void ChosenAndSwimming(RealFrameGame& g) {
    ASSERT_TRUE(RowChosenFromPlay(g, 33));
    ASSERT_EQ(MV2GetCurrentLevelId() >> 24, 10u);
    auto* craft = static_cast<MV2AmphibiousData*>(g.Player()->privateData);
    ASSERT_NE(craft, nullptr);
    EXPECT_EQ(craft->craft.mode, kMV2CraftOnLand);
    ASSERT_TRUE(RowFoldWheels(g));
}

// The exit switch rammed leads into level 11, and the campaign goes on with row 34.
void OutThroughLevel11(RealFrameGame& g) {
    MV2Object* door = g.Find(0x0A000019);
    ASSERT_NE(door, nullptr);
    ASSERT_TRUE(RowRamSwitch(g, kExitSwitch, [door] { return !TpClumpGetWorld(door->clump); }))
        << "the exit switch reports";
    EXPECT_TRUE(g.RunUntil([] { return MV2GetCurrentLevelId() >> 24 == 11; }, 20000)) << "level 11 loads";
    EXPECT_TRUE(g.RunUntil([&g] { return g.Logged("restart", 34); }, 5000)) << "the campaign goes on with row 34";
}

TEST(Row33RealFrames, TheExitSwitchLeadsIntoLevel11) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start(WayOut()));
    ASSERT_NO_FATAL_FAILURE(ChosenAndSwimming(g));
    const size_t boxes = g.Boxes().size();
    ASSERT_NO_FATAL_FAILURE(OutThroughLevel11(g));
    EXPECT_EQ(g.Boxes().size(), boxes);
}

// Two pieces gathered with the suck-up and taken to the deposit: it takes one, the second no
// sooner than four seconds later, and then plays its cut-scene and pushes the exit switch, which
// then leads the way out.
TEST(Row33RealFrames, TwoPiecesDeliveredAndTheWayOut) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start(Deliveries()));
    ASSERT_NO_FATAL_FAILURE(ChosenAndSwimming(g));
    ASSERT_TRUE(RowPickTool(g, kSuckUpTool));
    for (const TvV3d& at : kPieces)
        ASSERT_TRUE(RowSuckUpAt(g, at)) << "the suck-up takes the piece at " << at.x;
    EXPECT_FALSE(g.Logged("cutscene", 0x0A06FFFF));
    // Into the deposit, and held there.
    std::vector<uint32_t> taken;
    g.PlacePlayer(kDepositAt, {0, 0, 1});
    for (uint32_t t = 0; t < 10000 && taken.size() < 2; t += RealFrameGame::kFrameMs) {
        const intptr_t before = RowSuckUpHeld(g);
        g.PlacePlayer(kDepositAt, {0, 0, 1});
        g.Frames(1);
        if (RowSuckUpHeld(g) < before) taken.push_back(g.Clock());
    }
    ASSERT_EQ(taken.size(), 2u) << "the deposit takes both pieces";
    EXPECT_GE(taken[1] - taken[0], 4000u);
    EXPECT_LT(taken[1] - taken[0], 4500u);
    EXPECT_TRUE(g.RunUntil([&g] { return g.Logged("cutscene", 0x0A06FFFF); }, 2000)) << "the deposit's cut-scene";
    ASSERT_NO_FATAL_FAILURE(OutThroughLevel11(g));
}

} // namespace
