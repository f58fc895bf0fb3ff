// Row 18 in the game's own frames on the sample level: the beam carrier with its four guards goes
// from stage to stage, sweeping its beam from post to post and burning the targets on the way,
// while friendly craft A takes the player to the meeting post. The carrier and then every guard
// destroyed by damage wins, and the player's return to the city goes on with row 19; the carrier
// left alone through its fifteen stages loses.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/matrix.h"
#include "game/missions/mission18.h"
#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "shell/gamestate.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/sampledata/sampledata.h"

namespace {

constexpr uint32_t kLongFrameMs = 133;
constexpr int32_t kGuardType = 56, kCarrierType = 70, kBurnTargetType = 169;

// The row's record: the carrier's start, the stages' waypoints a few units apart beside it,
// their beam posts on either side, and the meeting post; the burn targets on the record that a
// level switch brings.
RealFrameLevel Stages() {
    RealFrameLevel level;
    std::vector<std::vector<uint8_t>> craft;
    SampleCreatureTypeRecords(craft);
    level.types.push_back(RowTypeAs(craft, kSamplePirateType, kCarrierType));
    level.types.push_back(SampleBallType(kBurnTargetType, false, 0.5f));
    const uint32_t post = kSamplePostType;
    LevelRecordDesc stages{0x0011FFFF, 0, {LevelItemAt(0x00110000, post, 70, 8, 40)}};
    std::vector<uint32_t> ids;
    for (const MV2Mission18Stage& s : kMV2Mission18Stages)
        for (uint32_t id : {s.waypoint, s.startPost, s.endPost})
            if (id && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    for (size_t i = 0; i < ids.size(); ++i)
        stages.items.push_back(LevelItemAt(ids[i], post, 70.0f + float(i % 3), 8, 40));
    level.records.push_back(stages);
    level.records.push_back({0x0004FFFF, 1, {LevelItemAt(0x40290, post, 40, 8, 30)}});
    level.records.push_back({0x004CFFFF, 0,
                             {LevelItemAt(0x4C0006, kBurnTargetType, 66, 4, 44),
                              LevelItemAt(0x4C0007, kBurnTargetType, 68, 4, 44),
                              LevelItemAt(0x4C0008, kBurnTargetType, 72, 4, 44)}});
    return level;
}

class Row18RealFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g.Start(Stages()));
        sampleGuards = g.OfType(kGuardType);
        ASSERT_TRUE(g.StartMissionInPlay(18)) << "the console left for play";
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1267); }, 10000)) << "the row begins";
        ASSERT_EQ(g.OfType(kCarrierType).size(), 1u);
        ASSERT_EQ(Guards().size(), 4u);
    }
    std::vector<MV2Object*> Guards() const {
        std::vector<MV2Object*> out;
        for (MV2Object* o : g.OfType(kGuardType))
            if (std::find(sampleGuards.begin(), sampleGuards.end(), o) == sampleGuards.end()) out.push_back(o);
        return out;
    }
    RealFrameGame g;
    std::vector<MV2Object*> sampleGuards;
};

TEST_F(Row18RealFrames, CarrierAndThenEveryGuardDestroyedWinAndTheCityGoesOnWithRow19) {
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1270); }, 20000)) << "the carrier arrives";
    RowDamage(g.Player(), g.OfType(kCarrierType)[0], 10000.0f);
    g.Frames(5);
    EXPECT_TRUE(g.Log("banner").empty()) << "the guards are left";
    for (MV2Object* guard : Guards()) {
        RowDamage(g.Player(), guard, 10000.0f);
        g.Frames(5);
    }
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("banner").empty(); }, 5000)) << "the win's banner";
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{76});
    EXPECT_TRUE(g.Logged("shown", 1278) || g.Logged("shown", 1279));
    g.Run(5000);
    EXPECT_TRUE(Guards().empty()) << "no reinforcement after the carrier's death";
    EXPECT_TRUE(RowFlyIntoTheCity(g, [this] { return g.Logged("restart", 19); }))
        << "entering the city goes on with row 19";
}

TEST_F(Row18RealFrames, TheCarrierThroughItsFifteenStagesLoses) {
    ASSERT_NE(g.Find(0x4C0008), nullptr);
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("failed").empty(); }, 200000, kLongFrameMs))
        << "the last sweep ends";
    EXPECT_EQ(g.Log("failed")[0].value, 1281);
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{77});
    for (uint32_t id : {0x4C0006u, 0x4C0007u, 0x4C0008u})
        EXPECT_EQ(g.Find(id), nullptr) << std::hex << id << " burnt by the sweep";
    EXPECT_EQ(gMV2Mission18.stageIndex, 15);
    EXPECT_EQ(RowLossLeadsOn(g), "");
}

} // namespace
