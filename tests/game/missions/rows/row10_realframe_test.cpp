// Row 10 in the game's own frames on the sample level: the briefing at the console, the opening
// cut-scene with the city switched off, the craft sent out of the city, and the rescue's set-up
// with its three stranded craft and their wreckage; the mission lost by the player's own fire and
// by keeping away from every craft; and won with all three home, two freed from their wreckage
// and the third towed with the magnet to the city's drone station.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/creatures/repairdrone.h"
#include "game/missions/mission10.h"
#include "engine/core/matrix.h"
#include "game/frontend/interfacestate.h"
#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/loadout.h"
#include "game/player/playercraft.h"
#include "game/player/weapons.h"
#include "shell/gamestate.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/player.h"
#include "shell/bytes.h"

namespace row10_realframe_test {

namespace {

constexpr uint32_t kLongFrameMs = 133;
// The city's drone station: the level has other stations, the race's.
constexpr uint32_t kCityStation = 0xF10000;
constexpr int32_t kMagnet = 0;
constexpr int32_t kPirateType = 56;
constexpr uint8_t kScanR = 0x13;
constexpr uint32_t kVkR = 0x52;

class Row10RealFrames : public ::testing::Test {
protected:
    // From the campaign's start to the rescue under way: row 10 chosen, its briefing seen at the
    // console, the console left, the opening run, the craft out of the city and the set-up done.
    void SetUp() override {
        ASSERT_TRUE(g.Start());
        ASSERT_TRUE(g.StartMission(10));
        ASSERT_TRUE(g.RunUntil([] { return RowInMode(9); }, 10000)) << "row 10 starts in the console";
        EXPECT_EQ(MV2PendingMission, 4);
        ASSERT_TRUE(RowSeeBriefingAndLeave(g, 4)) << "the briefing plays and the console comes back";
        ASSERT_TRUE(g.RunUntil([] { return gMV2Rescue.targets[0].state != 0; }, 60000))
            << "the opening ends, the craft leaves the city and the rescue is set up";
        ASSERT_TRUE(g.RunUntil([] { return RowInMode(0); }, 10000));
        ASSERT_NE(g.Player(), nullptr);
        MV2GetAwardCounter(0, 1, &award);
    }
    // The award bits (counter 1 of slot 0) the mission has set since the set-up.
    int32_t AwardGiven() const {
        int32_t now = 0;
        MV2GetAwardCounter(0, 1, &now);
        return now & ~award;
    }
    // Targets 0 and 2 freed by breaking the wreckage that pins them (each then makes its own way
    // home), and the player's craft let go by the city at its door.
    void FreeTargetsZeroAndTwo() {
        for (uint32_t id : {0x60010u, 0x60007u, 0x6000Cu, 0x60009u}) {
            MV2Object* rock = g.Find(id);
            ASSERT_NE(rock, nullptr) << std::hex << id;
            RowDamage(g.Player(), rock, 1000.0f);
            g.Frames(3);
            EXPECT_EQ(g.Find(id), nullptr) << "broken " << std::hex << id;
        }
        ASSERT_TRUE(g.RunUntil([] { return gMV2Rescue.targets[0].state == 2 && gMV2Rescue.targets[2].state == 2; }, 5000))
            << "targets 0 and 2 freed";
        ASSERT_TRUE(g.RunUntil([this] { return g.Player()->overrideHandler == MV2PlayerHandler; }, 20000))
            << "the city lets the player's craft go at its door";
    }
    RealFrameGame g;
    int32_t award = 0;
};

TEST_F(Row10RealFrames, LostWhenThePlayerKillsAStrandedCraft) {
    EXPECT_TRUE(g.Logged("shown", 1015));
    MV2Object* target = g.Find(0x60000);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->typeHandler, MV2RescueObjectHandler);
    g.Frames(30);
    RowDamage(g.Player(), target, 1000.0f);
    ASSERT_TRUE(g.RunUntil([&g = g] { return !g.Log("failed").empty(); }, 10000));
    EXPECT_TRUE(g.Logged("failed", 1036));
    EXPECT_FALSE(g.Logged("banner", 76));
    EXPECT_EQ(RowLossLeadsOn(g), "");
}

TEST_F(Row10RealFrames, LostWhenThePlayerKeepsAwayFromEveryCraft) {
    // The craft leaves the city and the player goes to none of the three: the warning at two
    // minutes of the watch, the failure at three.
    ASSERT_TRUE(g.RunUntil([&g = g] { return !g.Log("failed").empty(); }, 240000, kLongFrameMs));
    EXPECT_TRUE(g.Logged("failed", 1021));
    const std::vector<RealFrameEvent> warned = g.Log("shown");
    EXPECT_TRUE(std::any_of(warned.begin(), warned.end(), [](const RealFrameEvent& e) { return e.value == 1020; }));
    EXPECT_FALSE(g.Logged("banner", 76));
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(gMV2Rescue.targets[i].state, 1u) << "target " << i << " still waits";
    EXPECT_EQ(RowLossLeadsOn(g), "");
}

// Targets 0 and 2 freed by breaking the wreckage that pins them: each makes its own way home
// along the city route and is rescued as it enters the city. The player, once the city has let
// the craft go, waits beside target 1, which is lost when its time runs out; one loss with two
// rescued closes the mission with 1043 and the success banner, and row 11 follows.
TEST_F(Row10RealFrames, TwoCraftFreedAndHomeWinWithOneLost) {
    ASSERT_NO_FATAL_FAILURE(FreeTargetsZeroAndTwo());
    MV2Object* waiting = g.Find(0x60001);
    ASSERT_NE(waiting, nullptr);
    g.PlacePlayer(TvV3dAdd(waiting->matrix->pos, {0, 4, 6}));
    ASSERT_TRUE(g.RunUntil([&g = g] { return g.Logged("shown", 1033) && g.Logged("shown", 1035); }, 240000, kLongFrameMs))
        << "both freed craft reach the city";
    ASSERT_TRUE(g.RunUntil([&g = g] { return !g.Log("banner").empty(); }, 500000, kLongFrameMs));
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{76});
    EXPECT_TRUE(g.Logged("shown", 1023)) << "target 1 announced with the player beside it";
    EXPECT_TRUE(g.Logged("shown", 1043));
    EXPECT_EQ(AwardGiven(), 0) << "no award with a loss";
    EXPECT_TRUE(g.Logged("queued", 1029)) << "target 1 lost when its time ran out";
    EXPECT_EQ(gMV2Rescue.targets[1].state, 8u);
    EXPECT_TRUE(g.Log("failed").empty());
    ASSERT_TRUE(g.RunUntil([&g = g] { return g.Logged("restart", 11); }, 60000, kLongFrameMs)) << "row 11 follows";
}

// All three home without a loss: targets 0 and 2 freed as above and on their way, the player
// takes target 1 with the magnet (a pirate comes out on it as it tows), tows it to the drone
// station by drop point 0 and lets it go;
// the station takes it in (a drone reached it) and it counts as rescued. With every craft
// rescued the mission closes with 1044, the award and the success banner, and row 11 follows.
TEST_F(Row10RealFrames, AllThreeRescuedWin) {
    ASSERT_NO_FATAL_FAILURE(FreeTargetsZeroAndTwo());
    g.Frames(10);
    for (int32_t i = 0; i < 8 && RowCurrentTool(g) != kMagnet; ++i)
        g.Press(kScanR, kVkR);
    ASSERT_EQ(RowCurrentTool(g), kMagnet);
    MV2Object* towed = g.Find(0x60001);
    MV2Object* station = g.Find(kCityStation);
    ASSERT_NE(towed, nullptr);
    ASSERT_NE(station, nullptr);
    const std::vector<MV2Object*> pirates = g.OfType(kPirateType);
    ASSERT_TRUE(RowTow(g, towed, station->matrix->pos, 1.5f)) << "target 1 towed over the station";
    EXPECT_TRUE(g.Logged("drawn", 1041)) << "the tow's step told once the magnet held the craft";
    // Some seconds after the magnet first took target 1, the ambush: a pirate comes out on the
    // player from the way ahead (one only: the second place the row looks on lies too near).
    EXPECT_TRUE(g.RunUntil([&] { return !RowMadeSince(g, kPirateType, pirates).empty(); }, 15000)) << "the ambush";
    EXPECT_EQ(RowMadeSince(g, kPirateType, pirates).size(), 1u);
    EXPECT_EQ(gMV2RepairDronePanel.shown, 1) << "the HUD shows the three craft";
    ASSERT_TRUE(g.RunUntil([&g = g] { return g.Logged("shown", 1034); }, 60000)) << "target 1 taken in";
    EXPECT_EQ(gMV2RepairDronePanel.entries[1].status, 4);
    ASSERT_TRUE(g.RunUntil([&g = g] { return !g.Log("banner").empty(); }, 300000, kLongFrameMs));
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{76});
    EXPECT_TRUE(g.Logged("shown", 1033));
    EXPECT_TRUE(g.Logged("shown", 1035));
    EXPECT_TRUE(g.Logged("shown", 1044)) << "closed without a loss";
    EXPECT_FALSE(g.Logged("shown", 1043));
    EXPECT_EQ(AwardGiven(), 1 << 5) << "the award for no loss";
    EXPECT_EQ(gMV2Rescue.rescued, 3);
    EXPECT_EQ(gMV2Rescue.lost, 0);
    EXPECT_TRUE(g.Log("failed").empty());
    ASSERT_TRUE(g.RunUntil([&g = g] { return g.Logged("restart", 11); }, 60000, kLongFrameMs)) << "row 11 follows";
    EXPECT_EQ(gMV2RepairDronePanel.shown, 0);
}

} // namespace

} // namespace row10_realframe_test
