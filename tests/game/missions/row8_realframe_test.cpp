// Row 8 in the game's own frames on the sample level: six salvage objects by two sites; more
// than two of them destroyed loses the mission.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/matrix.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/weapons.h"
#include "shell/gamestate.h"
#include "tests/game/missions/realframe_game.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace {

// The salvage: a sinking ball that can be destroyed, on the default handler (no handler of its
// own), which answers the delivered query through its parameter.
constexpr int32_t kSalvageType = 121;
constexpr uint32_t kSalvage = 0x3F0000;
constexpr uint32_t kLongFrameMs = 133;

// The sites, the salvage by them and the drop points, the pirates' gathering point, hideout
// and way-point, the escort's posts, and the start area far from the city's exit (so that the
// mission begins as soon as play does).
RealFrameLevel Salvage() {
    RealFrameLevel level;
    level.types.push_back(SampleBallType(kSalvageType, true, 0.4f));
    auto post = [](uint32_t id, float x, float y, float z) {
        return LevelItemAt(id, kSamplePostType, x, y, z);
    };
    level.records.push_back({0x0004FFFF, 1,
                             {post(0x40291, 70, 6, 20), post(0x40292, 85, 6, 50),
                              post(0x4026D, 98, 25, 2), post(0x40052, 90, 10, 5),
                              post(0x40264, 95, 10, 2), post(0x40226, 80, 10, 5),
                              post(0x40242, 45, 8, 45), post(0x40244, 50, 8, 50),
                              post(0x400FA, 60, 8, 40)}});
    LevelRecordDesc salvage{0x003FFFFF, 0, {}};
    for (uint32_t i = 0; i < 6; ++i)
        salvage.items.push_back(LevelItemAt(kSalvage + i, kSalvageType, i < 3 ? 68.0f + 2.0f * float(i) : 83.0f + 2.0f * float(i - 3),
                                            4, i < 3 ? 22.0f : 48.0f));
    for (uint32_t i = 6; i < 12; ++i)
        salvage.items.push_back(post(kSalvage + i, 30.0f + 4.0f * float(i - 6), 5, 70));
    level.records.push_back(salvage);
    return level;
}

class Row8RealFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g.Start(Salvage()));
        ASSERT_TRUE(g.StartMissionInPlay(8)) << "the console left for play";
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 254); }, 10000)) << "the mission begins";
    }
    RealFrameGame g;
};

TEST_F(Row8RealFrames, ThreeSalvageObjectsDestroyedLose) {
    for (uint32_t i = 0; i < 3; ++i) {
        MV2Object* salvage = g.Find(kSalvage + i);
        ASSERT_NE(salvage, nullptr) << i;
        {
            MV2CurrentLevelWorld world;
            MV2DamageObject(g.Player(), salvage, &salvage->matrix->pos.x, 1000.0f, 0);
        }
        g.Frames(30);
        EXPECT_EQ(g.Find(kSalvage + i), nullptr) << "destroyed " << i;
        EXPECT_EQ(g.Log("failed").empty(), i < 2) << i;
    }
    ASSERT_FALSE(g.Log("failed").empty());
    EXPECT_EQ(g.Log("failed")[0].value, 261);
    EXPECT_TRUE(g.Log("banner").empty() || g.Log("banner")[0].value != 76);
}

// A player who never comes within 40 units of a site is warned (254) after three minutes and
// fails the mission (243) after three more.
TEST_F(Row8RealFrames, NoSiteReachedInTwiceTheLimitLoses) {
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("failed").empty(); }, 400000, kLongFrameMs));
    EXPECT_EQ(g.Log("failed")[0].value, 243);
    EXPECT_GT(g.Log("failed")[0].clock, 360000u);
    int32_t warnings = 0;
    for (const RealFrameEvent& e : g.Log("shown"))
        warnings += e.value == 254;
    EXPECT_EQ(warnings, 2) << "the begin's message and the first warning";
}

} // namespace
