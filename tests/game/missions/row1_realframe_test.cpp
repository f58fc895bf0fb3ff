// Row 1 in the game's own frames on the sample level: the opening into the console, the briefing
// and the race's start by the console's keys, then the race flown with the craft's controls and
// its suck-up, and the tally by the race's clock.
#include <gtest/gtest.h>

#include <vector>

#include "game/frontend/hud.h"
#include "game/frontend/interfacestate.h"
#include "game/missions/missionflow.h"
#include "game/missions/missiontimers.h"
#include "engine/core/matrix.h"
#include "game/objects/objects.h"
#include "shell/gamestate.h"
#include "game/objects/levels.h"
#include "game/objects/objecttypes.h"
#include "game/player/tools.h"
#include "game/player/weapons.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tests/game/missions/realframe_game.h"

namespace {

constexpr int32_t kWreckType = 88, kPieceType = 98;

// Keys of the sample controls and the console (set-1 scan codes, virtual keys).
constexpr uint8_t kScanW = 0x11, kScanE = 0x12, kScanReturn = 0x1C, kScanDown = 0x50,
                  kScanLeft = 0x4B;
constexpr uint32_t kVkW = 0x57, kVkE = 0x45, kVkReturn = 0x0D, kVkDown = 0x28, kVkLeft = 0x25;

// The race's closing: 540 s from its start, in frames of the frame timer's longest step.
constexpr uint32_t kLongFrameMs = 133;

// From the campaign's start to the race: the opening ends in the console with the mission
// pending; Down and Return show the briefing, Left and Return go back to play; the race's set-up
// launches the rivals and pilots the player's craft out of the city, and play starts.
void RunToRace(RealFrameGame& g) {
    ASSERT_TRUE(g.RunUntil([] { return RealFrameInMode(9); }, 60000)) << "the opening ends in the console";
    EXPECT_EQ(MV2PendingMission, 1);
    g.Frames(5);
    g.Press(kScanDown, kVkDown, 3, true);
    g.Frames(10);
    g.Press(kScanReturn, kVkReturn);
    ASSERT_TRUE(g.RunUntil([] { return MV2BriefedMission == 1 && RealFrameInMode(9); }, 30000))
        << "the briefing plays and the console comes back";
    g.Frames(10);
    g.Press(kScanLeft, kVkLeft, 3, true);
    g.Frames(10);
    g.Press(kScanReturn, kVkReturn);
    ASSERT_TRUE(g.RunUntil([] { return RealFrameInMode(0) && MV2GetMissionCountdown() != nullptr; }, 30000))
        << "the race starts in play";
    EXPECT_EQ(MV2PendingMission, 0);
    ASSERT_NE(g.Player(), nullptr);
}

std::vector<intptr_t> Banners(const RealFrameGame& g) {
    std::vector<intptr_t> rows;
    for (const RealFrameEvent& e : g.Log("banner"))
        rows.push_back(e.value);
    return rows;
}

// The race's clock runs out: the last half-minute's warning, the tally's banner, the closing
// messages, and the campaign goes on with row 2.
void RunToTally(RealFrameGame& g) {
    ASSERT_TRUE(g.RunUntil([&g] { return g.Banner() != 0; }, 600000, kLongFrameMs))
        << "the race ends by its clock";
    EXPECT_TRUE(g.Logged("shown", 908));
    EXPECT_EQ(MV2GetMissionCountdown(), nullptr);
    EXPECT_TRUE(g.RunUntil([&g] { return g.Logged("restart", 2); }, 60000, kLongFrameMs))
        << "the campaign goes on with row 2";
    EXPECT_TRUE(g.Logged("shown", 305));
}

// Each test from a new campaign's start to the race in play.
class Row1RealFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g.Start());
        RunToRace(g);
    }
    RealFrameGame g;
};

TEST_F(Row1RealFrames, CollectedAndDeliveredWins) {
    // Out over the line of collectables with the suck-up on, then from the line's far end back
    // into the city through its exit door: the city takes the craft and its load, and the
    // console opens.
    g.KeyDown(kScanE, kVkE);
    g.KeyDown(kScanW, kVkW);
    g.Frames(200);
    g.KeyUp(kScanW, kVkW);
    g.Frames(5);
    MV2Object* door = g.Find(0x2001E);
    ASSERT_NE(door, nullptr);
    const TvV3d at = door->matrix->pos;
    g.PlacePlayer({at.x, at.y, at.z - 12.0f}, {0.0f, 0.0f, 1.0f});
    g.KeyDown(kScanW, kVkW);
    const bool delivered = g.RunUntil([] { return RealFrameInMode(9); }, 30000);
    g.KeyUp(kScanW, kVkW);
    g.KeyUp(kScanE, kVkE);
    ASSERT_TRUE(delivered) << "the city takes the craft in";
    g.Frames(60);
    g.Press(kScanLeft, kVkLeft, 3, true);
    g.Frames(10);
    g.Press(kScanReturn, kVkReturn);
    ASSERT_TRUE(g.RunUntil([] { return RealFrameInMode(0); }, 10000));
    EXPECT_EQ(gMV2Hud.rows[0].textId, 739);
    EXPECT_EQ(gMV2Hud.rows[0].score, 50) << "the player's row: five collectables delivered";
    RunToTally(g);
    EXPECT_EQ(Banners(g), std::vector<intptr_t>{76}) << "success: the player delivered";
    EXPECT_FALSE(g.Logged("shown", 621));
}

TEST_F(Row1RealFrames, NothingDeliveredLosesByTheClock) {
    RunToTally(g);
    EXPECT_EQ(Banners(g), std::vector<intptr_t>{77}) << "failure: the player delivered nothing";
    EXPECT_TRUE(g.Logged("shown", 621));
}

// The race's wrecks near the rivals' fetch targets, burning, as the level gives them; the player
// shoots each once at the race's start, and the pieces they throw are there for the rivals.
RealFrameLevel Wrecks() {
    RealFrameLevel level;
    std::vector<uint8_t> wreck = SampleBallType(kWreckType, false, 0.8f);
    SampleTypeSetFloat(wreck, 1, 3.0f);
    SampleTypeSetWord(wreck, 7, (1u << 0) | kMV2TypeCanDie);
    SampleTypeSetWord(wreck, 33, 1u << 12);
    level.types.push_back(wreck);
    std::vector<uint8_t> piece = SampleBallType(kPieceType, false, 0.2f);
    SampleTypeSetWord(piece, 33, 1u << 12);
    SampleTypeSetFloat(piece, 13, 0.01f);
    level.types.push_back(piece);
    level.records.push_back({0x0001FFFF, 0,
                             {LevelItemAt(0x00010020, kWreckType, 22, 4, 31),
                              LevelItemAt(0x00010021, kWreckType, 68, 4, 31)}});
    return level;
}

// The rival out of the player's sight (slot 4, fetching at the far wreck) takes the pieces at
// once: its hold fills and its row of the score table counts them as carried.
TEST(Row1RivalsRealFrames, TheRivalOutOfSightCollectsPiecesAndItsHoldFills) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start(Wrecks()));
    RunToRace(g);
    ASSERT_EQ(g.OfType(kWreckType).size(), 2u);
    for (MV2Object* w : g.OfType(kWreckType)) {
        MV2CurrentLevelWorld world;
        MV2DamageObject(g.Player(), w, &w->matrix->pos.x, 1.0f, 0);
    }
    EXPECT_TRUE(g.RunUntil([&g] { return g.OfType(kPieceType).size() == 6u; }, 10000))
        << "each wreck throws a piece for each 0.3 of energy lost";
    MV2Object* rival = MV2GetMissionObjectA();
    ASSERT_NE(rival, nullptr);
    intptr_t hold = 0;
    g.RunUntil(
        [&] {
            MV2CurrentLevelWorld world;
            MV2SendToolCommand(rival, 5, 37, 0, &hold);
            return hold >= 3;
        },
        40000);
    EXPECT_EQ(hold, 3) << "the three pieces of its wreck";
    int32_t carried = 0;
    for (int32_t r = 0; r < gMV2Hud.rowCount; ++r)
        if (gMV2Hud.rows[r].textId == 732) carried = gMV2Hud.rows[r].value;
    EXPECT_EQ(carried, 30) << "slot 4's row: three pieces of 10 carried";
}

} // namespace
