// Row 38 in the game's own frames on level 6: the player passes the nine highlighted steps, each
// from its own side, and between them beats the craft released from their holders, the spores of
// the spawn points and the pulsating eggs; the last step passed goes on with row 39.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/matrix.h"
#include "game/missions/mission38.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "shell/gamestate.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace {

constexpr int32_t kHeldCraftType = 330, kLargeSpore = 353, kSmallSpore = 354, kSporePiece = 235;
constexpr int32_t kEggType = 393;
constexpr uint32_t kStepIds[9] = {0x06070000, 0x06070001, 0x06070002, 0x06070003, 0x06070004,
                                  0x06070005, 0x06070006, 0x06070008, 0x06070009};
// The side each step is passed from: 1 from its left (against its right axis), 0 from its right.
constexpr int32_t kPassSide[9] = {1, 0, 1, 0, 1, 0, 1, 0, 1};

std::vector<uint8_t> Craft(int32_t type, float energy) {
    std::vector<uint8_t> r = SampleBallType(uint32_t(type), true, 0.8f);
    SampleTypeSetWord(r, 7, (1u << 0) | (1u << 1) | (1u << 4) | (1u << 20));
    SampleTypeSetWord(r, 33, 1u << 12);
    SampleTypeSetFloat(r, 1, energy);
    SampleTypeSetName(r, 38, "DRONE");
    return r;
}

// Level 6's row record: the steps in a row along z (the level's start point, small, is step 1,
// as its script id says), one spark link, two holders with their
// craft, one spore spawn point (the other five are missing) and two eggs.
RealFrameLevel Steps() {
    RealFrameLevel level;
    level.types.push_back(Craft(kHeldCraftType, 20.0f));
    level.types.push_back(SampleBallType(kLargeSpore, true, 0.6f));
    level.types.push_back(SampleBallType(kSmallSpore, true, 0.3f));
    level.types.push_back(SampleBallType(kSporePiece, true, 0.2f));
    std::vector<uint8_t> egg = SampleBallType(kEggType, false, 0.8f);
    SampleTypeSetWord(egg, 7, (1u << 0) | (1u << 20)); // it can be destroyed
    level.types.push_back(egg);
    auto post = [](uint32_t id, float x, float y, float z) { return LevelItemAt(id, kSamplePostType, x, y, z); };
    LevelRecordDesc row{0x0607FFFF, 0, {}};
    for (int32_t i = 0; i < 9; ++i)
        if (kStepIds[i] != 0x06070001) row.items.push_back(post(kStepIds[i], 30, 10, 10.0f + 8.0f * float(i)));
    row.items.push_back(post(0x06070012, 10, 8, 10));
    row.items.push_back(post(0x06070013, 10, 8, 20));
    row.items.push_back(post(0x06070022, 40, 8, 20));
    row.items.push_back(LevelItemAt(0x06070021, kHeldCraftType, 41, 8, 20));
    row.items.push_back(post(0x06070026, 40, 8, 30));
    row.items.push_back(LevelItemAt(0x06070025, kHeldCraftType, 41, 8, 30));
    row.items.push_back(post(0x06070018, 35, 10, 40));
    row.items.push_back(LevelItemAt(0x06070032, kEggType, 20, 6, 60));
    row.items.push_back(LevelItemAt(0x06070033, kEggType, 22, 6, 62));
    row.items.push_back(post(0x0607000E, 30, 10, 90));
    RealFrameOtherLevel six{6, {row}, {}};
    level.levels.push_back(six);
    return level;
}

std::vector<MV2Object*> Live(const RealFrameGame& g, int32_t type) {
    std::vector<MV2Object*> out = g.OfType(type);
    std::erase_if(out, [](MV2Object* o) { return o->energy <= 0.0f; });
    return out;
}

class Row38RealFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g.Start(Steps()));
        g.Frames(30);
        ASSERT_TRUE(g.StartMission(38));
        ASSERT_EQ(MV2GetCurrentLevelId() >> 24, 6u);
        ASSERT_TRUE(g.RunUntil([] { return RealFrameInMode(0); }, 5000));
    }
    // Waits for step `step` to be presented (each in the phase of its number), then flies the
    // player through its sphere from the step's side and out again: the next phase comes.
    void Pass(int32_t step) {
        ASSERT_TRUE(g.RunUntil([step] { return gMV2Mission38.phase == step && gMV2Mission38.currentStep == step; },
                               60000))
            << "step " << step << " presented";
        g.Frames(20);
        MV2Object* object = g.Find(kStepIds[step]);
        ASSERT_NE(object, nullptr) << step;
        const TvV3d at = object->matrix->pos;
        const float side = kPassSide[step] ? -1.0f : 1.0f;
        g.PlacePlayer({at.x + 0.3f * object->radius * side, at.y, at.z});
        g.Frames(3);
        g.PlacePlayer({at.x + 6.0f * side, at.y, at.z});
        ASSERT_TRUE(g.RunUntil([this, step] { return gMV2Mission38.phase > step || g.Logged("restart", 39); }, 3000))
            << "step " << step << " passed";
    }
    void KillAll(int32_t type) {
        for (MV2Object* o : Live(g, type)) {
            RowDamage(g.Player(), o, 1000.0f);
            g.Frames(5);
        }
    }
    RealFrameGame g;
};

TEST_F(Row38RealFrames, NineStepsAndThreeFightsGoOnWithRow39) {
    EXPECT_NE(g.Find(0x06070012), nullptr);
    EXPECT_EQ(gMV2Mission38.linkCount, 1) << "the spark link runs";
    for (int32_t step = 0; step < 3; ++step)
        Pass(step);
    // Phase 3: the holders let their craft go; both beaten, step 3 comes.
    ASSERT_TRUE(g.RunUntil([] { return gMV2Mission38.phase == 3; }, 5000));
    ASSERT_TRUE(g.RunUntil([] { return gMV2Mission38.releases < 2; }, 10000)) << "a craft is released";
    EXPECT_EQ(gMV2Mission38.live, 2);
    g.Run(3000);
    KillAll(kHeldCraftType);
    Pass(3);
    Pass(4);
    // Phase 5: a spore from the one spawn point; beaten, step 5 comes.
    ASSERT_TRUE(g.RunUntil([this] { return !Live(g, kLargeSpore).empty(); }, 10000)) << "a spore comes";
    g.Run(7000);
    // Its escort pieces shield it; once they are gone it splits into two small spores.
    for (int32_t round = 0; round < 8 && gMV2Mission38.phase == 5 && gMV2Mission38.currentStep != 5; ++round) {
        for (int32_t type : {kSporePiece, kLargeSpore, kSmallSpore})
            KillAll(type);
        g.Frames(30);
    }
    Pass(5);
    Pass(6);
    // Phase 7: the eggs; both destroyed, step 7 comes.
    ASSERT_TRUE(g.RunUntil([] { return gMV2Mission38.phase == 7; }, 5000));
    ASSERT_EQ(Live(g, kEggType).size(), 2u);
    KillAll(kEggType);
    Pass(7);
    Pass(8);
    EXPECT_TRUE(g.RunUntil([this] { return g.Logged("restart", 39); }, 5000)) << "row 39 takes over";
}

} // namespace
