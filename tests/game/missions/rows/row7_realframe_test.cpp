// Row 7 in the game's own frames on the sample level: from the console the player is sent to a
// first goal and then on to the escorts' start; two minutes of reminder and two more without
// progress at either step lose the mission. Met there, the escorts' cut-scene plays, the city's
// tow craft follows its path out to the wreck, the escorts gather at the meeting point, the wreck
// bursts and the closing cut-scene hands the campaign on to row 8: the win.
#include <gtest/gtest.h>

#include "engine/core/matrix.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "shell/gamestate.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace row7_realframe_test {

namespace {

constexpr uint32_t kFirstGoal = 0x40247, kWreck = 0x210001;
constexpr uint32_t kEscortCutScene = 0x1CFFFF, kClosingCutScene = 0x1AFFFF;
constexpr TvV3d kGoalAt{20, 6, 15}, kEscortStartAt{95, 10, 75};
constexpr uint32_t kEscortIds[10] = {0x21000C, 0x210011, 0x210010, 0x210009, 0x210008,
                                     0x21000B, 0x21000D, 0x21000E, 0x21000A, 0x21000F};

// An actor's path record: one item of the post type moving along a straight line.
CutSceneRecordDesc SplineActor(uint32_t id, uint32_t duration, const float (&from)[3], const float (&to)[3]) {
    CutSceneItemDesc actor{id, kSamplePostType, 0};
    actor.path.segments.push_back(LinearSegment(0, duration, from, to));
    return {id | 0xFFFF, duration, {actor}};
}

// The first goal (away from the sample's own pirate craft), the meeting point and the escorts'
// start, the last more than 50 units from both the city's exit and the first goal. The row's own
// record: the wreck beside the first goal and the ten escorts gathered by the meeting point (or,
// `away`, 46 to 55 units from it). The
// escorts' and the closing cut-scenes, the closing's place for the tow craft, and the paths the
// tow craft follows out of the city's fourth bay (47, 4, 60) to the goal and back.
RealFrameLevel Escort(bool away = false) {
    RealFrameLevel level;
    level.records.push_back({0x0004FFFF, 1,
                             {LevelItemAt(kFirstGoal, kSamplePostType, kGoalAt.x, kGoalAt.y, kGoalAt.z),
                              LevelItemAt(0x40268, kSamplePostType, 85, 6, 60),
                              LevelItemAt(0x4026E, kSamplePostType, kEscortStartAt.x, kEscortStartAt.y,
                                          kEscortStartAt.z),
                              LevelItemAt(0x4027F, kSamplePostType, 85, 6, 66),
                              LevelItemAt(0x40280, kSamplePostType, 85, 6, 54)}});
    LevelRecordDesc row{0x0021FFFF, 0, {LevelItemAt(kWreck, kSamplePostType, 23, 6, 17)}};
    for (int i = 0; i < 10; ++i)
        row.items.push_back(LevelItemAt(kEscortIds[i], kSamplePostType, (away ? 131.0f : 80.0f) + float(i), 6,
                                        i < 5 ? 66.0f : 54.0f));
    level.records.push_back(row);
    // The escorts' cut-scene ends with the wreck taken to its rock's post: the rock lies where the
    // wreck does, so the wreck stays by the first goal, where the tow craft's path leads.
    level.records.push_back({0x001CFFFE, 1, {LevelItemAt(0x1C0002, kSamplePostType, 23, 6, 17)}});
    level.records.push_back({0x001AFFFE, 1, {LevelItemAt(0x1A0001, kSamplePostType, 47, 6, 45)}});
    level.cutScenes.push_back(
        RowCameraFlight(kEscortCutScene, 2000, {90, 20, 80}, {85, 10, 60}, {{12, 500}, {13, 1500}}));
    level.cutScenes.push_back(RowCameraFlight(kClosingCutScene, 2000, {30, 20, 30}, {47, 10, 45}));
    level.cutScenes.push_back(SplineActor(0x2D0000, 6000, {47, 6, 54}, {22, 6, 17}));
    level.cutScenes.push_back(SplineActor(0x2E0000, 4000, {47, 6, 45}, {47, 6, 56}));
    return level;
}

class Row7RealFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g.Start(Escort()));
        ASSERT_TRUE(g.StartMissionInPlay(7)) << "the console left for play";
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 344); }, 5000)) << "sent to the goal";
    }
    bool FailsWithin(uint32_t ms) {
        return g.RunUntil([this] { return !g.Log("failed").empty(); }, ms, 133);
    }
    RealFrameGame g;
};

// The first goal never reached: a reminder, and two minutes later the failure.
TEST_F(Row7RealFrames, TheFirstGoalNeverReachedLoses) {
    ASSERT_TRUE(FailsWithin(300000));
    EXPECT_EQ(g.Log("failed")[0].value, 985);
    ASSERT_TRUE(g.Logged("shown", 346));
    for (const RealFrameEvent& e : g.Log("shown"))
        if (e.value == 346) {
            EXPECT_GE(g.Log("failed")[0].clock, e.clock + 119000) << "two minutes after";
        }
    EXPECT_FALSE(g.Logged("shown", 347));
}

// The first goal reached (the reach objective reports it), then the escorts' start never: the
// second reminder and its failure.
TEST_F(Row7RealFrames, TheGoalReachedButTheEscortNeverMetLoses) {
    g.Run(3000); // out of the city's exit first
    g.PlacePlayer(kGoalAt);
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 347); }, 3000)) << "the goal reached";
    ASSERT_TRUE(FailsWithin(300000));
    EXPECT_EQ(g.Log("failed")[0].value, 985);
    EXPECT_TRUE(g.Logged("shown", 692));
    EXPECT_FALSE(g.Logged("shown", 346));
}

// The goal reached and the escorts' start met: the escorts' cut-scene, the tow craft out to the
// wreck, the escorts arrived, the wreck's burst and the closing cut-scene; the success banner,
// and the campaign goes on with row 8.
// The goal reached, the escorts' start met and the tow craft out at the wreck.
void ToTheWreck(RealFrameGame& g) {
    g.Run(3000);
    g.PlacePlayer(kGoalAt);
    ASSERT_TRUE(g.RunUntil([&g] { return g.Logged("shown", 347); }, 3000)) << "the goal reached";
    g.PlacePlayer(kEscortStartAt);
    ASSERT_TRUE(g.RunUntil([&g] { return g.Logged("cutscene", kEscortCutScene); }, 3000)) << "the escorts meet";
    EXPECT_NE(g.Find(kWreck), nullptr);
    ASSERT_TRUE(g.RunUntil([&g] { return g.Logged("shown", 690); }, 60000)) << "the tow craft launched";
    ASSERT_NE(MV2GetMissionObjectB(), nullptr);
    EXPECT_NE(g.Find(0x2D0000), nullptr) << "the path's actor leads the tow craft";
    ASSERT_TRUE(g.RunUntil([&g] { return g.Logged("shown", 693); }, 60000)) << "the craft at the wreck";
}

TEST_F(Row7RealFrames, TheEscortsMetAtTheWreckWinAndTheCampaignGoesOnWithRow8) {
    ASSERT_NO_FATAL_FAILURE(ToTheWreck(g));
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("cutscene", kClosingCutScene); }, 30000)) << "the burst";
    EXPECT_TRUE(g.Logged("shown", 696));
    EXPECT_EQ(g.Find(kWreck), nullptr) << "the wreck burst";
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("banner").empty(); }, 30000)) << "the closing cut-scene over";
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{76});
    EXPECT_TRUE(g.Logged("restart", 8));
    EXPECT_TRUE(g.Log("failed").empty());
    for (intptr_t id : {691, 695, 698})
        EXPECT_FALSE(g.Logged("shown", id)) << id;
    EXPECT_TRUE(g.Boxes().empty());
}

// The escorts stay away from the meeting point: a reminder, and a minute later, late, the meeting
// goes on without them by the second route; the wreck bursts and the campaign goes on with row 8.
TEST(Row7AwayRealFrames, EscortsThatStayAwayLeaveTheMeetingToTheSecondRoute) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start(Escort(true)));
    ASSERT_TRUE(g.StartMissionInPlay(7));
    ASSERT_TRUE(g.RunUntil([&g] { return g.Logged("shown", 344); }, 5000));
    ASSERT_NO_FATAL_FAILURE(ToTheWreck(g));
    g.PlacePlayer(kEscortStartAt); // away from the wreck, which does not burst by the player
    ASSERT_TRUE(g.RunUntil([&g] { return !g.Log("banner").empty(); }, 300000, 133)) << "the row ends";
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{76});
    EXPECT_TRUE(g.Logged("restart", 8));
    for (intptr_t id : {694, 691, 697, 698})
        EXPECT_TRUE(g.Logged("shown", id)) << id;
    EXPECT_FALSE(g.Logged("shown", 696));
    EXPECT_TRUE(g.Log("failed").empty());
}

} // namespace

} // namespace row7_realframe_test
