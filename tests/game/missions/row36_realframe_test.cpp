// Row 36 in the game's own frames on the sample levels: after the briefing and the console the
// player is sent towards level 1; a player who never goes there is reminded after five minutes
// and fails the mission after ten, and one who goes back to level 0 before the end fails at once.
// In level 1 the player crosses the boundary, rams the three lock switches and the gate switch,
// and then has three minutes for the reinforced raider: destroyed, the escape's cut-scene takes
// the player home and the city goes on with row 37; left alone, the countdown ends the game.
#include <gtest/gtest.h>

#include <vector>

#include "game/frontend/gameover.h"
#include "game/missions/mission36.h"
#include "game/missions/missionhelpers.h"
#include "game/missions/missiontimers.h"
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
constexpr TvV3d kGateTo1{80, 8, 20}, kGateTo0{40, 8, 40};
constexpr uint32_t kSwitchType = 210;
constexpr uint32_t kLocks[3] = {0x01070001, 0x01070002, 0x01070004};
constexpr uint32_t kGateSwitchA = 0x01060002;
constexpr uint32_t kRaidCutScene = 0x010CFFFF, kEscapeCutScene = 0x0118FFFF, kLostCutScene = 0x0119FFFF;

// The way into level 1 and back: a gate in level 0 and one in level 1. In level 1 the boundary
// (west of all the rest, and more than 100 units from the arrival and the gate back), the lock
// switches and the gate switch the row brings with its records (push switches facing +z), the
// reinforced raider's post, and the row's cut-scenes as short camera flights; the one of the lost
// countdown ends in path event 38.
RealFrameLevel Gates() {
    RealFrameLevel level;
    level.types.push_back(SampleBallType(kSwitchType, true, 0.8f));
    level.records.push_back({0x0049FFFF, 1, {RowGateItem(0x00490001, kGateTo1, 0x01FFFFFF)}});
    RealFrameOtherLevel one{1, {{0x0100FFFF, 1,
                                 {RowGateItem(0x01000020, kGateTo0, 0x00FFFFFF),
                                  LevelItemAt(0x01000006, kSamplePostType, 20, 8, 150),
                                  LevelItemAt(0x010C0001, kSamplePostType, 70, 10, 30)}}},
                            {}};
    LevelRecordDesc locks{0x0107FFFF, 0}, gates{0x0106FFFF, 0};
    for (int i = 0; i < 3; ++i)
        locks.items.push_back(LevelItemAt(kLocks[i], kSwitchType, 50.0f + 10.0f * float(i), 8, 70));
    gates.items.push_back(LevelItemAt(kGateSwitchA, kSwitchType, 80, 8, 70));
    one.records.push_back(locks);
    one.records.push_back(gates);
    for (uint32_t id : {0x010AFFFFu, 0x010BFFFFu, kRaidCutScene, kEscapeCutScene})
        one.cutScenes.push_back(RowCameraFlight(id, 1500, {40, 20, 40}, {60, 12, 50}));
    one.cutScenes.push_back(RowCameraFlight(kLostCutScene, 3000, {40, 20, 40}, {60, 12, 50}, {{38, 2000}}));
    level.levels.push_back(one);
    return level;
}

class Row36RealFrames : public ::testing::Test {
protected:
    // Row 36 chosen: its briefing, then the console left for play.
    void SetUp() override {
        ASSERT_TRUE(g.Start(Gates()));
        g.Frames(30);
        ASSERT_TRUE(g.StartMission(36));
        ASSERT_TRUE(RowLeftUntilPlay(g)) << "the console left for play";
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1313); }, 5000)) << "sent to level 1";
    }
    void TearDown() override { MV2ResetGameOver(); }
    // No cut-scene runs.
    bool Quiet() { return gMV2CutSceneSequence.current == 0; }
    // Into level 1, over the boundary, the three locks and the gate switch rammed: the raid's
    // cut-scene, and the reinforced raider on its post against the countdown.
    MV2Object* ToTheReinforcedRaider() {
        g.Run(3000);
        if (!RowThroughGate(g, kGateTo1, 1)) return ADD_FAILURE() << "into level 1", nullptr;
        // The passage's arrival flight plays out first.
        g.RunUntil([this] { return Quiet(); }, 10000);
        g.PlacePlayer({40, 8, 60});
        if (!g.RunUntil([this] { return g.Logged("cutscene", 0x010AFFFF); }, 5000))
            return ADD_FAILURE() << "near the boundary", nullptr;
        g.RunUntil([this] { return Quiet(); }, 5000);
        g.Run(2000);
        const uint32_t* thrown[3] = {&gMV2Mission36.lockSwitch1, &gMV2Mission36.lockSwitch2,
                                     &gMV2Mission36.lockSwitch3};
        for (int i = 0; i < 3; ++i)
            if (!RowRamSwitch(g, kLocks[i], [&] { return *thrown[i] != 0; }))
                return ADD_FAILURE() << "lock " << i, nullptr;
        if (!g.RunUntil([this] { return g.Logged("cutscene", 0x010BFFFF); }, 3000)) return ADD_FAILURE(), nullptr;
        g.RunUntil([this] { return Quiet(); }, 5000);
        if (!RowRamSwitch(g, kGateSwitchA, [] { return gMV2Mission36.gateSwitchA != 0; }))
            return ADD_FAILURE() << "the gate switch", nullptr;
        if (!g.RunUntil([this] { return g.Logged("cutscene", kRaidCutScene); }, 5000))
            return ADD_FAILURE() << "the raid's cut-scene", nullptr;
        if (!g.RunUntil([] { return MV2GetMissionCountdown() != nullptr; }, 10000))
            return ADD_FAILURE() << "the countdown", nullptr;
        return MV2GetObjectRef(&gMV2Mission36.raiders[0]);
    }
    RealFrameGame g;
};

TEST_F(Row36RealFrames, NeverGoingToLevelOneLoses) {
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("failed").empty(); }, 620000, kLongFrameMs))
        << "ten minutes fail the mission";
    EXPECT_EQ(g.Log("failed")[0].value, 1316);
    ASSERT_TRUE(g.Logged("shown", 1314)) << "the reminder after five minutes";
    for (const RealFrameEvent& e : g.Log("shown"))
        if (e.value == 1314) {
            EXPECT_GT(e.clock, 290000u);
            EXPECT_GE(g.Log("failed")[0].clock, e.clock + 299000);
        }
    EXPECT_EQ(MV2GetCurrentLevelId() >> 24, 0u);
    EXPECT_FALSE(g.Logged("banner", 76));
}

// The player reaches level 1, where the row sets out its switches, and turns back to level 0.
TEST_F(Row36RealFrames, BackInLevelZeroBeforeTheEndLoses) {
    g.Run(3000);
    ASSERT_TRUE(RowThroughGate(g, kGateTo1, 1));
    g.Run(5000);
    EXPECT_TRUE(g.Log("failed").empty() && g.Log("banner").empty());
    ASSERT_TRUE(RowThroughGate(g, kGateTo0, 0));
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("banner").empty(); }, 5000)) << "the failure banner";
    EXPECT_EQ(g.Log("banner")[0].value, 77);
    EXPECT_TRUE(g.Logged("shown", 1319));
    EXPECT_EQ(RowLossLeadsOn(g), "");
}

TEST_F(Row36RealFrames, TheReinforcedRaiderDestroyedInTimeWinsAndTheCityGoesOnWithRow37) {
    MV2Object* raider = ToTheReinforcedRaider();
    ASSERT_NE(raider, nullptr) << "the reinforced raider";
    for (uint32_t id : {1329u, 1330u, 1331u, 1332u})
        EXPECT_TRUE(g.Logged("shown", id)) << id;
    g.Run(5000);
    RowDamage(g.Player(), raider, 100000.0f);
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1333); }, 5000)) << "the escape";
    EXPECT_EQ(MV2GetMissionCountdown(), nullptr) << "the countdown cancelled";
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("banner").empty(); }, 30000)) << "home in level 0";
    EXPECT_TRUE(g.Logged("cutscene", kEscapeCutScene));
    EXPECT_EQ(MV2GetCurrentLevelId() >> 24, 0u);
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{76});
    EXPECT_TRUE(g.Logged("shown", 1339));
    EXPECT_TRUE(g.Log("failed").empty());
    g.RunUntil([this] { return Quiet(); }, 10000); // the arrival's flight plays out
    EXPECT_TRUE(RowFlyIntoTheCity(g, [this] { return g.Logged("restart", 37); }))
        << "entering the city goes on with row 37";
}

TEST_F(Row36RealFrames, TheCountdownRunningOutEndsTheGame) {
    ASSERT_NE(ToTheReinforcedRaider(), nullptr);
    const uint32_t start = g.Clock();
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("cutscene", kLostCutScene); }, 190000, kLongFrameMs))
        << "three minutes";
    EXPECT_GE(g.Clock() - start, 175000u);
    EXPECT_EQ(MV2GameOverActive(), 0);
    ASSERT_TRUE(g.RunUntil([] { return MV2GameOverActive() != 0; }, 5000)) << "the game is lost";
    EXPECT_FALSE(g.Logged("shown", 1333));
    EXPECT_TRUE(g.Log("banner").empty());
}

} // namespace
