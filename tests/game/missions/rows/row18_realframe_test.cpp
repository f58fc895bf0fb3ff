// Row 18 in the game's own frames on the sample level as it is: the beam carrier with its four
// guards goes from stage to stage, sweeping its beam from post to post and burning the targets on
// the way, while friendly craft A takes the player to the meeting post. The carrier and then every guard
// destroyed by damage wins, and the player's return to the city goes on with row 19; the carrier
// left alone through its fifteen stages loses.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/matrix.h"
#include "game/missions/mission18.h"
#include "game/missions/missionflow.h"
#include "game/objects/objects.h"
#include "shell/gamestate.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"

namespace row18_realframe_test {

namespace {

constexpr uint32_t kLongFrameMs = 133;
constexpr int32_t kGuardType = 56, kCarrierType = 70;

class Row18RealFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g.Start());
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
    const uint32_t burnable[] = {0x4C0006, 0x4C0007, 0x510000, 0x510001, 0x510002};
    for (uint32_t id : burnable)
        ASSERT_NE(g.Find(id), nullptr) << std::hex << id;
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("failed").empty(); }, 200000, kLongFrameMs))
        << "the last sweep ends";
    EXPECT_EQ(g.Log("failed")[0].value, 1281);
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{77});
    for (uint32_t id : burnable)
        EXPECT_EQ(g.Find(id), nullptr) << std::hex << id << " burnt by the sweep";
    EXPECT_EQ(gMV2Mission18.stageIndex, 15);
    EXPECT_EQ(RowLossLeadsOn(g), "");
}

} // namespace

} // namespace row18_realframe_test
