// Row 8 in the game's own frames on the sample level: six salvage objects by two sites, each
// taken up with the magnet and set down at the drop point the row names (the win); more than two
// of them destroyed, or no site reached in time, loses the mission.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/matrix.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/creatures/submarines.h"
#include "game/player/tools.h"
#include "game/player/turret.h"
#include "game/player/weapons.h"
#include "shell/gamestate.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace row8_realframe_test {

namespace {

// The salvage: the deployable turret (the sample's type), carried folded on the magnet; it
// answers the delivered query through its parameter once it has been set down.
constexpr int32_t kSalvageType = 96;
constexpr uint32_t kSalvage = 0x3F0000;
constexpr uint8_t kScanW = 0x11, kScanE = 0x12, kScanR = 0x13;
constexpr uint32_t kVkW = 0x57, kVkE = 0x45, kVkR = 0x52;
constexpr int32_t kMagnet = 0;
constexpr uint32_t kLongFrameMs = 133;
constexpr float kSalvageX[6] = {74, 78, 82, 89, 93, 97};

// The sites, the salvage by them and the drop points, the pirates' gathering point, hideout
// and way-point, the escort's posts, and the start area far from the city's exit (so that the
// mission begins as soon as play does).
RealFrameLevel Salvage() {
    RealFrameLevel level;
    auto post = [](uint32_t id, float x, float y, float z) {
        return LevelItemAt(id, kSamplePostType, x, y, z);
    };
    level.records.push_back({0x0004FFFF, 1,
                             {post(0x40291, 70, 6, 20), post(0x40292, 85, 6, 50),
                              post(0x4026D, 98, 25, 2), post(0x40052, 90, 10, 5),
                              post(0x40264, 95, 10, 2), post(0x40226, 80, 10, 5),
                              post(0x40242, 45, 8, 45), post(0x40244, 50, 8, 50),
                              post(0x400FA, 60, 8, 40)}});
    // Three by each site, 4 units apart, and the drop points 10 units off: group A's (by the
    // group's count 1, 2, 3) north of theirs, group B's south.
    LevelRecordDesc salvage{0x003FFFFF, 0, {}};
    for (uint32_t i = 0; i < 6; ++i)
        salvage.items.push_back(LevelItemAt(kSalvage + i, kSalvageType, kSalvageX[i], 4, i < 3 ? 22.0f : 48.0f));
    for (uint32_t i = 6; i < 9; ++i)
        salvage.items.push_back(post(kSalvage + i, kSalvageX[i - 6], 5, 32));
    for (uint32_t i = 9; i < 12; ++i)
        salvage.items.push_back(post(kSalvage + i, kSalvageX[14 - i], 5, 38));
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
    int32_t CurrentTool() const { return RowCurrentTool(g); }
    MV2Object* Held() const { return RowMagnetHeld(g); }
    bool Out() const {
        intptr_t out = 0;
        MV2CurrentLevelWorld world;
        MV2SendToolCommand(g.Player(), kMagnet, 37, 0, &out);
        return out != 0;
    }
    // Takes the salvage with the magnet from beside it, tows it towards `way` over the drop point
    // the row names and lets it go there. The salvage lies on the seabed below the magnet's mount
    // and the cable reaches about a unit: the craft comes in close with its nose down, so that
    // the magnet aims at it, and levels off for the tow.
    void Deliver(uint32_t id, TvV3d way) {
        MV2Object* salvage = g.Find(id);
        ASSERT_NE(salvage, nullptr);
        ASSERT_TRUE(g.RunUntil([&] { return !Out(); }, 20000)) << "the magnet reeled in";
        const TvV3d at = salvage->matrix->pos;
        const TvV3d right = TvV3dCross({0.0f, 1.0f, 0.0f}, way);
        TvV3d nose = TvV3dAdd(way, {0.0f, -0.35f, 0.0f});
        TvV3dNormalize(&nose, &nose);
        g.PlacePlayer(TvV3dAdd(at, TvV3dSub(TvV3dScale(right, 0.7f), TvV3dScale(way, 1.3f))), nose);
        g.Frames(10);
        g.Press(kScanE, kVkE, 4);
        ASSERT_TRUE(g.RunUntil([&] { return Held() == salvage; }, 3000)) << "the magnet takes " << std::hex << id;
        MV2DeployableTurretData* t = MV2GetTurretData(salvage);
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(t->dropSet);
        const float dx = t->dropX, dz = t->dropZ;
        g.PlacePlayer(g.Player()->matrix->pos, way); // levelled off for the tow
        g.KeyDown(kScanW, kVkW);
        const bool there = g.RunUntil(
            [&] {
                const float x = salvage->matrix->pos.x - dx, z = salvage->matrix->pos.z - dz;
                return x * x + z * z < 2.0f;
            },
            30000);
        g.KeyUp(kScanW, kVkW);
        ASSERT_TRUE(there) << "towed over its drop point";
        g.Press(kScanE, kVkE);
        g.Frames(30);
        EXPECT_NE(t->state, kMV2TurretFolded) << "set down at its drop point " << std::hex << id;
    }
    RealFrameGame g;
};

// Each salvage object taken up with the magnet, towed to the drop point the row names for it and
// set down there: the last delivery shows the success banner.
TEST_F(Row8RealFrames, EverySalvageObjectDeliveredWins) {
    // R until the magnet is the current tool: a press, then a look at the HUD (the craft takes a
    // few frames over each change of tool).
    for (int32_t i = 0; i < 8 && CurrentTool() != kMagnet; ++i) {
        g.Press(kScanR, kVkR, 3);
        g.Frames(12);
    }
    ASSERT_EQ(CurrentTool(), kMagnet);
    for (uint32_t i : {2u, 1u, 0u})
        Deliver(kSalvage + i, {0.0f, 0.0f, 1.0f});
    for (uint32_t i : {5u, 4u, 3u})
        Deliver(kSalvage + i, {0.0f, 0.0f, -1.0f});
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("banner").empty(); }, 10000));
    EXPECT_EQ(g.Log("banner")[0].value, 76);
    EXPECT_TRUE(g.Log("failed").empty());
}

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

} // namespace row8_realframe_test
