// Row 30 in the game's own frames on a level 5 of its own: the three lock switches and the final
// switch are push switches that the player's craft rams under thrust; the lock switches set the
// hall's bubble vents, the final gate opens once all three are thrown, and the final switch sets
// the stone ball rolling. The row has no loss of its own.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/matrix.h"
#include "game/missions/bubblevent.h"
#include "game/missions/industrial.h"
#include "game/missions/missionflow.h"
#include "game/objects/camera.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/stoneball.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace {

constexpr uint32_t kSwitchType = 210, kGateType = 346, kVentType = 293, kBallType = 286;
constexpr uint32_t kLockA = 0x05000031, kLockB = 0x05000032, kLockC = 0x05000033,
                   kFinalSwitch = 0x05000034, kFinalGate = 0x05000036, kBall = 0x05000035;
// One vent of each group the lock switches set.
constexpr uint32_t kVentA = 0x05000069, kVentB = 0x05000066, kVentC = 0x0500000D;

// The lock hall: four push switches in a row facing +z (pushed along +z), the final gate beyond
// them, a vent of each group, the stone ball with its four way-points, and the final switch's
// camera post and the machinery it shows.
RealFrameLevel LockHall() {
    RealFrameLevel level;
    level.types.push_back(SampleBallType(kSwitchType, true, 0.8f));
    level.types.push_back(SampleBallType(kGateType, false, 1.0f));
    level.types.push_back(SampleBallType(kVentType, false, 0.5f));
    level.types.push_back(SampleBallType(kBallType, true, 1.0f));
    LevelRecordDesc hall{0x0501FFFF, 1};
    const uint32_t switches[4] = {kLockA, kLockB, kLockC, kFinalSwitch};
    for (int i = 0; i < 4; ++i)
        hall.items.push_back(LevelItemAt(switches[i], kSwitchType, 20.0f + 10.0f * float(i), 8, 40));
    hall.items.push_back(LevelItemAt(kFinalGate, kGateType, 45, 8, 60));
    hall.items.push_back(LevelItemAt(kVentA, kVentType, 20, 5, 50));
    hall.items.push_back(LevelItemAt(kVentB, kVentType, 30, 5, 50));
    hall.items.push_back(LevelItemAt(kVentC, kVentType, 40, 5, 50));
    hall.items.push_back(LevelItemAt(kBall, kBallType, 60, 8, 60));
    for (uint32_t i = 0; i < 4; ++i)
        hall.items.push_back(LevelItemAt(0x05000037 + i, kSamplePostType, 60, 8, 65.0f + 5.0f * float(i)));
    hall.items.push_back(LevelItemAt(0x050000A8, kSamplePostType, 45, 14, 30));
    hall.items.push_back(LevelItemAt(0x05000081, kSamplePostType, 50, 6, 70));
    level.levels.push_back({5, {hall}, {}});
    return level;
}

// 1 held on, 0 held off, -1 anything else.
int32_t VentOn(const RealFrameGame& g, uint32_t id) {
    MV2Object* vent = g.Find(id);
    const auto* v = vent ? static_cast<const MV2BubbleVentData*>(vent->privateData) : nullptr;
    if (!v) return -1;
    return v->onTime == 99999 && v->offTime == 0 ? 1 : v->onTime == 0 && v->offTime == 99999 ? 0 : -1;
}

class Row30RealFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g.Start(LockHall()));
        ASSERT_TRUE(RowChosenFromPlay(g, 30));
        ASSERT_EQ(MV2GetCurrentLevelId() >> 24, 5u);
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1365) || g.Logged("queued", 1365); }, 10000))
            << "the row begins with its message";
        boxes = g.Boxes().size();
    }
    RealFrameGame g;
    size_t boxes = 0;
};

TEST_F(Row30RealFrames, ThreeLocksOpenTheFinalGateAndTheFinalSwitchSetsTheBallRolling) {
    MV2Object* gate = g.Find(kFinalGate);
    ASSERT_NE(gate, nullptr);
    MV2GateData* door = MV2GateRecord(gate);
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->state, 3u) << "closed at the start";
    // Lock C first, then A, then B: each sets its own vents.
    ASSERT_TRUE(RowRamSwitch(g, kLockC, [this] { return VentOn(g, kVentC) == 0 && VentOn(g, kVentA) == 1; }))
        << "lock C thrown by the craft";
    EXPECT_EQ(door->state, 3u) << "one lock is not enough";
    ASSERT_TRUE(RowRamSwitch(g, kLockA, [this] { return VentOn(g, kVentA) == 0 && VentOn(g, kVentB) == 1; }));
    EXPECT_EQ(door->state, 3u);
    ASSERT_TRUE(RowRamSwitch(g, kLockB, [this] { return VentOn(g, kVentB) == 0 && VentOn(g, kVentC) == 1; }));
    EXPECT_TRUE(g.RunUntil([door] { return door->state == 1; }, 10000)) << "the final gate opens";

    MV2StoneBallData* ball = MV2GetStoneBallData();
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->running, 0);
    ASSERT_TRUE(RowRamSwitch(g, kFinalSwitch, [ball] { return ball->running != 0 && MV2GetCameraMode() == 2; }))
        << "the final switch sets the ball rolling and shows it from the hall's camera post";
    EXPECT_EQ(g.Boxes().size(), boxes) << "the row's level shows no error";
}

} // namespace
