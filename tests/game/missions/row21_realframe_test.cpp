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
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace {

constexpr uint32_t kLongFrameMs = 133;
constexpr uint32_t kWayPointA = 0x40246, kGate = 0x40264;
constexpr uint32_t kGateType = 85;
// Row 22's way-points on level 3, in the order the player passes them, and the gate to level 4.
constexpr uint32_t kEntry = 0x3000004, kPass = 0x3000003, kDeep = 0x3000005, kGate4 = 0x3000020;
constexpr TvV3d kEntryAt{40, 8, 25}, kPassAt{70, 8, 25}, kDeepAt{100, 8, 25}, kGate4At{130, 8, 25};
// The crawlers (type 270, script ids from 0x3120000), the first one's lead actor and its path, and
// the way-point at the path's end.
constexpr uint32_t kCrawlerType = 270, kCrawler1 = 0x3120000, kCrawler2 = 0x3120001;
constexpr uint32_t kLeadActor = 0x3040000, kCrawlerStop = 0x3070003;
// Cut-scene paths run relative to the landscape's upper corner, which on a bare level lies at
// (100, 3.5, 80): the path's ends in the world and as the path stores them.
constexpr TvV3d kLeadFromAt{40, 8, 40}, kLeadToAt{52, 8, 40};
constexpr float kLeadFrom[3] = {kLeadFromAt.x - 100.0f, kLeadFromAt.y - 3.5f, kLeadFromAt.z - 80.0f};
constexpr float kLeadTo[3] = {kLeadToAt.x - 100.0f, kLeadToAt.y - 3.5f, kLeadToAt.z - 80.0f};

// Way-point A at `depth` and the gate to level 3 (its destination and inner radius as the level's
// data gives them), the passage's cut-scenes out of level 0 and into level 3, and a bare level 3.
RealFrameLevel Descent(float depth) {
    RealFrameLevel level;
    level.types.push_back(SampleBallType(kGateType, false, 0.2f));
    LevelItem gate = LevelItemAt(kGate, kGateType, 60, 8, 60, 1);
    PutWord(gate.kindData, 0x03FFFFFF);
    PutFloat(gate.kindData, 4.0f);
    level.records.push_back({0x0004FFFF, 1, {LevelItemAt(kWayPointA, kSamplePostType, 50, depth, 50), gate}});
    level.records.push_back({0x0048FFFE, 1, {LevelItemAt(0x480001, kSamplePostType, 60, 10, 60)}});
    level.cutScenes.push_back(RowCameraFlight(0x48FFFF, 2000, {50, 15, 50}, {60, 10, 60}));
    RealFrameOtherLevel three{3, {{0x0305FFFE, 1, {LevelItemAt(0x3050001, kSamplePostType, 25, 8, 25)}}}, {}};
    three.cutScenes.push_back(RowCameraFlight(0x305FFFF, 2000, {20, 15, 20}, {25, 8, 25}));
    // Row 22's way-points, the gate on to level 4 and the passage's cut-scenes out of level 3 and
    // into level 4.
    LevelRecordDesc ways{0x0300FFFE, 1};
    const std::pair<uint32_t, TvV3d> posts[] = {{kEntry, kEntryAt}, {kPass, kPassAt}, {kDeep, kDeepAt}};
    for (const auto& [id, at] : posts) ways.items.push_back(LevelItemAt(id, kSamplePostType, at.x, at.y, at.z));
    ways.items.push_back(RowGateItem(kGate4, kGate4At, 0x04FFFFFF));
    three.records.push_back(ways);
    // The crawler stage: the crawler's type, the first crawler's lead actor with its path out to
    // the way-point where the second crawler comes, that crawler's start, and the cut-scene that
    // plays once no spider is near it, whose path event brings the second crawler back.
    std::vector<uint8_t> crawler = SampleBallType(kCrawlerType, true, 0.3f);
    SampleTypeSetWord(crawler, 30, 0x1 | 0x8);
    level.types.push_back(crawler);
    CutSceneItemDesc lead{kLeadActor, kSamplePostType, 0};
    lead.path.segments.push_back(LinearSegment(0, 8000, kLeadFrom, kLeadTo));
    three.cutScenes.push_back({kLeadActor | 0xFFFF, 8000, {lead}});
    three.records.push_back({0x0307FFFE, 1,
                             {LevelItemAt(kCrawlerStop, kSamplePostType, kLeadToAt.x, kLeadToAt.y, kLeadToAt.z),
                              LevelItemAt(0x3000011, kSamplePostType, 55, 8, 45)}});
    three.records.push_back({0x0316FFFE, 1,
                             {LevelItemAt(0x3160001, kSamplePostType, 58, 8, 45),
                              LevelItemAt(0x3160002, kSamplePostType, 60, 8, 45)}});
    three.cutScenes.push_back(RowCameraFlight(0x316FFFF, 2000, {50, 15, 35}, {58, 8, 45}, {{44, 500}}));
    three.records.push_back({0x0313FFFE, 1, {LevelItemAt(0x3130001, kSamplePostType, 125, 10, 25)}});
    three.cutScenes.push_back(RowCameraFlight(0x313FFFF, 2000, {120, 15, 25}, {130, 8, 25}));
    level.levels.push_back(three);
    RealFrameOtherLevel four{4, {{0x0405FFFE, 1, {LevelItemAt(0x4050001, kSamplePostType, 30, 12, 20)}}}, {}};
    four.cutScenes.push_back(RowCameraFlight(0x405FFFF, 2000, {20, 15, 20}, {30, 12, 20}));
    level.levels.push_back(four);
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
    const std::pair<TvV3d, uint32_t> steps[] = {{kEntryAt, 1105}, {kPassAt, 0}, {kDeepAt, 1107}};
    for (const auto& [at, message] : steps) {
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
    EXPECT_NEAR(second.x, 58.0f, 1.0f);
    g.Run(3000, kLongFrameMs);
    ASSERT_NE(g.Find(kGate4), nullptr);
    ASSERT_TRUE(RowThroughGate(g, kGate4At, 4)) << "the gate takes the player to level 4";
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("restart", 26); }, 10000)) << "row 26 takes over";
    EXPECT_TRUE(g.Logged("cutscene", 0x313FFFF)) << "the passage out of level 3";
    g.Run(5000, kLongFrameMs);
    for (int32_t timer : {256, 257, 258, 259, 260, 261}) EXPECT_EQ(MV2CountMissionTimers(22, timer), 0) << timer;
}

} // namespace
