// Row 26 in the game's own frames on a level 4 of its own: the final switch of the network (a push
// switch) rammed by the player's craft plays its cut-scene, and the chamber collapses into
// gravel; the player sucks up what lies there and takes it home, through level 3 to level 0 and
// into the city. A store holding gravel wins; one holding only something else loses. Either way
// the city goes on with row 27.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/matrix.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace {

constexpr uint32_t kSwitchType = 210, kGravelType = 343, kPieceType = 133, kGateType = 85;
constexpr uint32_t kFinalSwitch = 0x401002A, kCollapseCentre = 0x408000E;
constexpr uint32_t kFinalScene = 0x40CFFFF;
constexpr uint32_t kGateTo3 = 0x4000030, kGateTo0 = 0x3000030, kPiece = 0x4000031;
constexpr int32_t kSuckUpTool = 5;
constexpr TvV3d kSwitchAt{40, 8, 40}, kCentreAt{60, 8, 40}, kPieceAt{50, 8, 30}, kGateAt{25, 8, 60};

// Level 4's final switch (pushed along +z), the collapse's centre, a piece that is no gravel and
// the gate to level 3; level 3's gate to level 0; the opening and final cut-scenes and the
// passages' cut-scenes out of level 4, into level 3, out of it and into level 0.
RealFrameLevel Network() {
    RealFrameLevel level;
    level.types.push_back(SampleBallType(kSwitchType, true, 0.8f));
    level.types.push_back(RowCollectableType(kGravelType));
    level.types.push_back(RowCollectableType(kPieceType));
    level.types.push_back(SampleBallType(kGateType, false, 0.2f));
    RealFrameOtherLevel four{4, {}, {}};
    four.records.push_back({0x0405FFFE, 1, {LevelItemAt(0x4050001, kSamplePostType, 30, 12, 20)}});
    four.records.push_back({0x0401FFFE, 1,
                            {LevelItemAt(kFinalSwitch, kSwitchType, kSwitchAt.x, kSwitchAt.y, kSwitchAt.z),
                             LevelItemAt(kCollapseCentre, kSamplePostType, kCentreAt.x, kCentreAt.y, kCentreAt.z),
                             LevelItemAt(kPiece, kPieceType, kPieceAt.x, kPieceAt.y, kPieceAt.z),
                             RowGateItem(kGateTo3, kGateAt, 0x03FFFFFF)}});
    four.records.push_back({0x0419FFFE, 1, {LevelItemAt(0x4190001, kSamplePostType, 25, 10, 55)}});
    four.cutScenes.push_back(RowCameraFlight(0x405FFFF, 2000, {20, 15, 20}, {30, 12, 20}));
    four.cutScenes.push_back(RowCameraFlight(kFinalScene, 2000, {40, 15, 30}, {60, 8, 40}));
    four.cutScenes.push_back(RowCameraFlight(0x419FFFF, 2000, {25, 15, 50}, {25, 8, 60}));
    level.levels.push_back(four);
    RealFrameOtherLevel three{3, {}, {}};
    three.records.push_back({0x0300FFFE, 1, {RowGateItem(kGateTo0, kGateAt, 0x00FFFFFF)}});
    three.records.push_back({0x0309FFFE, 1, {LevelItemAt(0x3090001, kSamplePostType, 30, 12, 20)}});
    three.records.push_back({0x0306FFFE, 1, {LevelItemAt(0x3060001, kSamplePostType, 25, 10, 55)}});
    three.cutScenes.push_back(RowCameraFlight(0x309FFFF, 2000, {20, 15, 20}, {30, 12, 20}));
    three.cutScenes.push_back(RowCameraFlight(0x306FFFF, 2000, {25, 15, 50}, {25, 8, 60}));
    level.levels.push_back(three);
    level.records.push_back({0x0047FFFE, 1, {LevelItemAt(0x470001, kSamplePostType, 50, 10, 50)}});
    level.cutScenes.push_back(RowCameraFlight(0x47FFFF, 2000, {50, 15, 45}, {50, 10, 50}));
    return level;
}

class Row26RealFrames : public ::testing::Test {
protected:
    // The row chosen from play on level 4; the final switch rammed: its cut-scene, and the
    // chamber's collapse into gravel.
    void Collapsed() {
        ASSERT_TRUE(g.Start(Network()));
        ASSERT_TRUE(RowChosenFromPlay(g, 26));
        ASSERT_EQ(MV2GetCurrentLevelId() >> 24, 4u);
        EXPECT_TRUE(g.Logged("cutscene", 0x405FFFF)) << "the row's opening";
        g.Run(3000);
        ASSERT_TRUE(RowRamSwitch(g, kFinalSwitch, [this] { return g.Logged("cutscene", kFinalScene); }))
            << "the final switch plays its cut-scene";
        ASSERT_TRUE(g.RunUntil([this] { return g.OfType(kGravelType).size() == 20; }, 5000)) << "the collapse";
        g.Run(3000); // the cut-scene's end opens the store's events
        ASSERT_TRUE(RowPickTool(g, kSuckUpTool));
    }
    // Home: through the gates to level 3 and to level 0, and into the city.
    void Home() {
        ASSERT_TRUE(RowThroughGate(g, kGateAt, 3)) << "the gate to level 3";
        g.Run(3000);
        ASSERT_TRUE(RowThroughGate(g, kGateAt, 0)) << "the gate to level 0";
        g.Run(3000);
        for (uint32_t scene : {0x419FFFFu, 0x309FFFFu, 0x306FFFFu, 0x47FFFFu})
            EXPECT_TRUE(g.Logged("cutscene", scene)) << "the passages' cut-scenes " << std::hex << scene;
        ASSERT_TRUE(RowFlyIntoTheCity(g, [this] { return g.Banner() != 0 || RowInMode(9); })) << "the city";
    }
    RealFrameGame g;
};

TEST_F(Row26RealFrames, GravelBroughtHomeWins) {
    ASSERT_NO_FATAL_FAILURE(Collapsed());
    const TvV3d at = g.OfType(kGravelType).front()->matrix->pos;
    ASSERT_TRUE(RowSuckUpAt(g, at)) << "the gravel taken in";
    ASSERT_NO_FATAL_FAILURE(Home());
    EXPECT_TRUE(g.Logged("shown", 1130)) << "home with gravel";
    ASSERT_TRUE(g.RunUntil([this] { return !RowBanners(g).empty(); }, 5000));
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{76});
    EXPECT_TRUE(g.RunUntil([this] { return g.Logged("restart", 27); }, 10000)) << "row 27 goes on";
}

TEST_F(Row26RealFrames, AStoreWithoutGravelLoses) {
    ASSERT_NO_FATAL_FAILURE(Collapsed());
    ASSERT_TRUE(RowSuckUpAt(g, kPieceAt)) << "the piece taken in";
    ASSERT_NO_FATAL_FAILURE(Home());
    EXPECT_FALSE(g.Logged("shown", 1130));
    ASSERT_TRUE(g.RunUntil([this] { return !RowBanners(g).empty(); }, 5000));
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{77});
    EXPECT_TRUE(g.RunUntil([this] { return g.Logged("restart", 27); }, 10000)) << "row 27 goes on";
}

} // namespace
