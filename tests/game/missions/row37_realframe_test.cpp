// Row 37 in the game's own frames: after the briefing the player flies the row's craft out of
// the city, spores come after it, and the gates take it from level 0 to level 3 and on to
// level 6, where row 38 takes over.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/matrix.h"
#include "game/missions/cutscenes.h"
#include "game/missions/mission37.h"
#include "game/missions/missionhelpers.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/playercraft.h"
#include "shell/gamestate.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace {

constexpr uint32_t kLongFrameMs = 133;
constexpr int32_t kLargeSpore = 353, kSmallSpore = 354, kSporePiece = 235;
constexpr int32_t kChaseCraftType = 328;
constexpr TvV3d kGateTo3{80, 8, 20}, kGateTo6{40, 8, 40}, kGateToNowhere{20, 8, 20}, kGateTo4{70, 8, 70};
constexpr uint32_t kPassageTo4 = 0x0313FFFF;

// Level 0: the home point and the spores' spawn point, the gate to level 3 and one to level 5,
// which the folder lacks; level 3: its spawn point and ceiling point, the gate to level 6, and a
// gate to level 4 (which the folder lacks too) with its passage's cut-scene and the point the
// cut-scene leaves the player at; a bare level 6; the spores' types.
RealFrameLevel Chase() {
    RealFrameLevel level;
    level.types.push_back(SampleBallType(kLargeSpore, true, 0.6f));
    level.types.push_back(SampleBallType(kSmallSpore, true, 0.3f));
    level.types.push_back(SampleBallType(kSporePiece, true, 0.2f));
    level.records.push_back({0x0004FFFF, 1,
                             {LevelItemAt(0x00040246, kSamplePostType, 40, 6, 55),
                              LevelItemAt(0x00040264, kSamplePostType, 70, 8, 15)}});
    level.records.push_back({0x0049FFFF, 1,
                             {RowGateItem(0x00490001, kGateTo3, 0x03FFFFFF), RowGateItem(0x00490002, kGateToNowhere, 0x08FFFFFF)}});
    RealFrameOtherLevel three{3, {}, {}};
    three.records.push_back({0x0300FFFF, 1,
                             {LevelItemAt(0x03000010, kSamplePostType, 60, 8, 30), RowGateItem(0x03000020, kGateTo6, 0x06FFFFFF),
                              RowGateItem(0x03000021, kGateTo4, 0x04FFFFFF)}});
    three.records.push_back({0x030DFFFF, 0, {LevelItemAt(0x030D0002, kSamplePostType, 50, 20, 50)}});
    three.records.push_back({0x0313FFFE, 1, {LevelItemAt(0x03130001, kSamplePostType, kGateTo4.x - 12.0f, kGateTo4.y, kGateTo4.z)}});
    three.cutScenes.push_back(RowCameraFlight(kPassageTo4, 2000, {60, 15, 60}, {70, 10, 62}));
    level.levels.push_back(three);
    level.levels.push_back({6, {}, {}});
    level.lacking = {4};
    return level;
}

class Row37RealFrames : public ::testing::Test {
protected:
    // Row 37 chosen: its briefing from the console, then the console left for play.
    void SetUp() override {
        ASSERT_TRUE(g.Start(Chase()));
        g.Frames(30);
        ASSERT_TRUE(g.StartMission(37));
        ASSERT_TRUE(RowLeftUntilPlay(g)) << "the console left for play";
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1346); }, 5000)) << "the chase begins";
    }
    RealFrameGame g;
};

TEST_F(Row37RealFrames, SporesChaseThePlayerToLevelSixAndRow38) {
    ASSERT_NE(g.Player(), nullptr);
    EXPECT_EQ(int32_t(g.Player()->typeWord & kMV2ObjectTypeMask), kChaseCraftType) << "the row's craft";
    // A minute on, the chase starts a minute later, and spores come after the player.
    ASSERT_TRUE(g.RunUntil([] { return gMV2Mission37.chaseStarted != 0; }, 150000, kLongFrameMs));
    ASSERT_TRUE(g.RunUntil([] { return gMV2Mission37.sporeWeight > 0; }, 10000)) << "spores join the row";
    EXPECT_LE(gMV2Mission37.sporeWeight, 12);
    g.Run(3000);
    ASSERT_TRUE(RowThroughGate(g, kGateTo3, 3));
    ASSERT_TRUE(g.RunUntil([] { return gMV2Mission37.inLevel3 != 0; }, 5000));
    EXPECT_NE(g.Find(0x030D0002), nullptr) << "the row's level-3 record";
    g.Run(3000);
    ASSERT_TRUE(RowThroughGate(g, kGateTo6, 6));
    EXPECT_TRUE(g.RunUntil([this] { return g.Logged("restart", 38); }, 5000)) << "row 38 takes over";
    EXPECT_NE(gMV2Mission37.chaseOver, 0u);
}

int32_t Count(const RealFrameGame& g, const char* what, intptr_t value) {
    int32_t n = 0;
    for (const RealFrameEvent& e : g.Log(what))
        n += e.value == value;
    return n;
}

// A gate to a level the data folder lacks takes the player nowhere: the level and its objects
// stay (the change once emptied the level and told the scripts of a level that never came). The
// gate tries once while the player stays in it and again when the player comes back to it (it
// once stayed shut for good). A passage with a cut-scene ends its cut-scene and leaves the
// player in play, and the next passage plays it again (the sequence once waited for the level
// for ever, faded out, and no cut-scene could play again).
TEST_F(Row37RealFrames, AGateToALevelTheDataLacksLeavesTheLevelAsItWas) {
    g.Run(3000);
    EXPECT_FALSE(RowThroughGate(g, kGateToNowhere, 8));
    EXPECT_EQ(MV2GetCurrentLevelId() >> 24, 0u);
    EXPECT_NE(g.Find(0x00040246), nullptr) << "the level's objects stay";
    EXPECT_NE(g.Find(0x00490001), nullptr);
    ASSERT_NE(g.Player(), nullptr);
    EXPECT_TRUE(RealFrameInMode(0));
    EXPECT_EQ(Count(g, "level", 0x08FFFFFF), 1) << "one try while the player stays in the gate";
    g.PlacePlayer({kGateToNowhere.x + 12.0f, kGateToNowhere.y, kGateToNowhere.z});
    g.Frames(10);
    EXPECT_FALSE(RowThroughGate(g, kGateToNowhere, 8));
    EXPECT_EQ(Count(g, "level", 0x08FFFFFF), 2) << "the gate passes again";
    EXPECT_EQ(MV2GetCurrentLevelId() >> 24, 0u);

    g.PlacePlayer({kGateToNowhere.x + 12.0f, kGateToNowhere.y, kGateToNowhere.z});
    g.Frames(10);
    ASSERT_TRUE(RowThroughGate(g, kGateTo3, 3));
    g.Run(3000);
    ASSERT_NE(g.Find(0x03130001), nullptr);
    const TvV3d point = g.Find(0x03130001)->matrix->pos;
    for (int32_t passage = 1; passage <= 2; ++passage) {
        g.PlacePlayer({kGateTo4.x - 1.0f, kGateTo4.y, kGateTo4.z});
        ASSERT_TRUE(g.RunUntil([&g = g, passage] { return Count(g, "cutscene", kPassageTo4) == passage; }, 5000))
            << "passage " << passage << " plays its cut-scene";
        ASSERT_TRUE(g.RunUntil([] { return RowInMode(0) && gMV2CutSceneSequence.current == 0; }, 10000))
            << "passage " << passage << " ends in play";
        EXPECT_EQ(MV2GetCurrentLevelId() >> 24, 3u);
        EXPECT_EQ(gMV2ScreenFade.mode, 0) << "the screen is not left faded out";
        ASSERT_NE(g.Player(), nullptr);
        TvV3d off = TvV3dSub(g.Player()->matrix->pos, point);
        if (passage == 1) {
            EXPECT_LT(TvV3dLength(&off), 2.0f) << "the cut-scene leaves the player at its point";
        }
        g.Frames(10);
    }
}

} // namespace
