// Row 21 in the game's own frames: the briefing left for play, the gate to level 3 opened after
// ten seconds, the player gone down past the way-point and through the gate; on level 3 the row
// hands over to row 22 (the win). A player who passes the gate without going down past the
// way-point leaves it behind on level 0: the row goes on waiting on level 3 and never says the
// player went down (it once read the way-point's record after the level change, when it belonged
// to another object).
// Row 22 then runs level 3: the player, guided past its way-points, is told of each; the first
// crawler rides its lead actor's path (the actor keeps pace with it) out to a way-point while the
// player keeps near, the second crawler comes and, with no spider about, the stage's cut-scene
// brings it back; the gate on to level 4 ends the row there: row 26 takes over, and row 22's
// steps stop. Row 22 has no loss.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/core/matrix.h"
#include "game/missions/missiontimers.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace row21_realframe_test {

namespace {

constexpr uint32_t kLongFrameMs = 133;
constexpr uint32_t kWayPointA = 0x40246, kGate = 0x40264;
// Row 22's way-points on level 3, in the order the player passes them, and the gate to level 4.
constexpr uint32_t kEntry = 0x3000004, kPass = 0x3000003, kDeep = 0x3000005, kGate4 = 0x300000D;
// The crawlers (script ids from 0x3120000).
constexpr uint32_t kCrawler1 = 0x3120000, kCrawler2 = 0x3120001;
// Where the stage's cut-scene brings the second crawler back.
constexpr uint32_t kSecondBack = 0x3160001;

// The sample's levels with way-point A at `depth`.
RealFrameLevel Descent(float depth) {
    RealFrameLevel level;
    level.records.push_back({0x0004FFFF, 1, {LevelItemAt(kWayPointA, kSamplePostType, 84, depth, 12)}});
    return level;
}

class Row21RealFrames : public ::testing::Test {
protected:
    void Begin(float depth) {
        ASSERT_TRUE(g.Start(Descent(depth)));
        g.Frames(30);
        ASSERT_TRUE(g.StartMission(21));
        // The row puts the player into the city, whose console offers only the briefing until it
        // has been seen; then the way out.
        ASSERT_TRUE(g.RunUntil([] { return RowInMode(9); }, 5000)) << "the city's console";
        ASSERT_TRUE(RowSeeBriefingAndLeave(g, 31)) << "the briefing seen";
        ASSERT_TRUE(g.RunUntil([] { return RowInMode(0); }, 20000)) << "the console left for play";
        ASSERT_NE(g.Find(kWayPointA), nullptr);
        ASSERT_NE(g.Find(kGate), nullptr);
    }
    // The player placed in the gate once it is open, and the level change it starts run.
    bool ThroughTheGate() {
        if (!g.RunUntil([this] { return g.Logged("shown", 1111); }, 15000, kLongFrameMs)) return false;
        g.Frames(5);
        const TvV3d at = g.Find(kGate)->matrix->pos;
        g.PlacePlayer({at.x + 1.0f, at.y, at.z});
        return g.RunUntil([] { return MV2GetCurrentLevelId() >> 24 == 3; }, 20000);
    }
    RealFrameGame g;
};

// Way-point A high above the seabed: the player is below it as soon as the row polls.
TEST_F(Row21RealFrames, GoneDownAndThroughTheGateHandsOverToRow22) {
    Begin(20.0f);
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1115); }, 25000, kLongFrameMs))
        << "the player is below the way-point";
    ASSERT_TRUE(ThroughTheGate()) << "the gate takes the player to level 3";
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("restart", 22); }, 10000)) << "row 22 goes on";
    EXPECT_FALSE(g.Logged("shown", 1116));
}

// Way-point A deep below: the player, never below it, passes the gate; on level 3 the row has no
// way-point to pass and keeps waiting (its reminder comes, its descent message never).
TEST_F(Row21RealFrames, ThroughTheGateWithoutGoingDownKeepsWaiting) {
    Begin(-200.0f);
    ASSERT_TRUE(ThroughTheGate());
    g.Run(300000, kLongFrameMs);
    EXPECT_FALSE(g.Logged("shown", 1115)) << "the way-point left on level 0 is not read";
    EXPECT_FALSE(g.Logged("restart", 22));
    EXPECT_TRUE(g.Logged("shown", 1113)) << "the row still waits for the descent";
}

// Row 22 begins where row 21's win leaves the player.
class Row22RealFrames : public Row21RealFrames {};

// Row 21 won, row 22 runs level 3: its messages as the player passes the way-points, and the gate
// on to level 4, where row 26 starts and row 22's steps end.
TEST_F(Row22RealFrames, PastTheWayPointsAndThroughTheGateToLevel4HandsOverToRow26) {
    Begin(20.0f);
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1115); }, 25000, kLongFrameMs));
    ASSERT_TRUE(ThroughTheGate());
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("restart", 22); }, 10000)) << "row 22 goes on";
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1104); }, 15000, kLongFrameMs)) << "row 22's opening word";
    const std::pair<uint32_t, uint32_t> steps[] = {{kEntry, 1105}, {kPass, 0}, {kDeep, 1107}};
    for (const auto& [id, message] : steps) {
        ASSERT_NE(g.Find(id), nullptr) << id;
        const TvV3d at = g.Find(id)->matrix->pos;
        g.PlacePlayer({at.x - 3.0f, at.y, at.z}, {1, 0, 0});
        g.Run(2500, kLongFrameMs);
        if (message) {
            EXPECT_TRUE(g.Logged("shown", message)) << message;
        }
    }
    EXPECT_FALSE(g.Logged("shown", 1106)) << "the player has passed the way-point";

    // The crawler stage: the first crawler rides its lead actor's path while the player keeps
    // near it; at the way-point the second crawler comes, and with no spider about it the stage's
    // cut-scene plays, whose path event brings the second crawler back beside it.
    MV2Object* first = g.Find(kCrawler1);
    ASSERT_NE(first, nullptr) << "the first crawler made";
    const MV2ObjectHandle firstHandle = first->handle;
    const TvV3d start = first->matrix->pos;
    const bool arrived = g.RunUntil(
        [&, frame = 0]() mutable {
            if (!MV2ObjectHandleAlive(firstHandle)) return true;
            if (frame++ % 30 == 0) g.PlacePlayer(TvV3dAdd(first->matrix->pos, {0, 3, -3}));
            return g.Find(kCrawler2) != nullptr;
        },
        40000);
    ASSERT_TRUE(arrived && MV2ObjectHandleAlive(firstHandle)) << "the first crawler at its way-point";
    EXPECT_GT(first->matrix->pos.x, start.x + 8.0f) << "the crawler went along the path";
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("cutscene", 0x316FFFF); }, 15000, kLongFrameMs))
        << "no spider near the second crawler";
    ASSERT_TRUE(g.RunUntil([this] { return g.Find(kCrawler2) != nullptr; }, 3000)) << "the second crawler back";
    const TvV3d second = g.Find(kCrawler2)->matrix->pos;
    ASSERT_NE(g.Find(kSecondBack), nullptr);
    EXPECT_NEAR(second.x, g.Find(kSecondBack)->matrix->pos.x, 1.0f);
    g.Run(3000, kLongFrameMs);
    ASSERT_NE(g.Find(kGate4), nullptr);
    ASSERT_TRUE(RowThroughGate(g, g.Find(kGate4)->matrix->pos, 4)) << "the gate takes the player to level 4";
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("restart", 26); }, 10000)) << "row 26 takes over";
    EXPECT_TRUE(g.Logged("cutscene", 0x313FFFF)) << "the passage out of level 3";
    g.Run(5000, kLongFrameMs);
    for (int32_t timer : {256, 257, 258, 259, 260, 261}) EXPECT_EQ(MV2CountMissionTimers(22, timer), 0) << timer;
}

} // namespace

} // namespace row21_realframe_test
