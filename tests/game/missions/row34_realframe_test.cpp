// Row 34 in the game's own frames on a level 11 of its own: the scarab of the sample's animated
// model stamps out three stone balls; each ball the player breaks lets out an arena fly; once the
// last fly is shot the scarab turns its back and opens its head, and three hits at the head
// bring it down; it drops a prize, and the player's craft flying into the prize plays the way-out
// cut-scene and leads back to level 2. The row has no loss of its own.
#include <gtest/gtest.h>

#include "game/creatures/scarab.h"
#include "game/missions/mission34.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"
#include "tools/sampledata/animated.h"
#include "tools/sampledata/objects.h"

namespace {

constexpr uint32_t kBoss = 0x0B000009;

uint32_t LoggedAt(const RealFrameGame& g, const std::string& what, intptr_t value) {
    for (const RealFrameEvent& e : g.Log(what))
        if (e.value == value) return e.clock;
    return 0;
}

TEST(Row34RealFrames, TheScarabFallsAndItsPrizeLeadsBackToLevel2) {
    RealFrameGame g;
    RealFrameLevel arena;
    RowScarabArena(arena);
    ASSERT_TRUE(g.Start(arena));
    ASSERT_TRUE(RowChosenFromPlay(g, 34));
    ASSERT_EQ(MV2GetCurrentLevelId() >> 24, 11u);
    const MV2ScarabData* scarab = RowScarab(g);
    ASSERT_NE(scarab, nullptr) << "the scarab is made on its animated model";
    const size_t boxes = g.Boxes().size();

    // Once the opening is over the scarab rests and stamps: each stamp makes a stone ball at the
    // site nearest the player, and the player breaks every ball it sends; each lets out a fly.
    ASSERT_TRUE(g.RunUntil([] { return gMV2Mission34.hatchersMade > 0; }, 20000)) << "the scarab stamps";
    for (int32_t i = 0; i < 600 && g.OfType(kSampleArenaFlyType).size() < 3; ++i) {
        for (MV2Object* ball : RowLiveOfTypes(g, {int32_t(kSampleStoneBallType)}))
            RowDamage(g.Player(), ball, 20.0f);
        g.Frames(1);
    }
    ASSERT_EQ(RowLiveOfTypes(g, {int32_t(kSampleArenaFlyType)}).size(), 3u) << "three balls, three flies";
    EXPECT_EQ(gMV2Mission34.hatchersMade, 3);
    ASSERT_TRUE(g.RunUntil([scarab] { return scarab->state == kMV2ScarabGuard; }, 10000))
        << "after the third ball the scarab stands guard";

    // The flies shot one by one: only the last one's fall turns the scarab away with its laser on.
    std::vector<MV2Object*> flies = RowLiveOfTypes(g, {int32_t(kSampleArenaFlyType)});
    for (size_t i = 0; i < flies.size(); ++i) {
        RowDamage(g.Player(), flies[i], 5.0f);
        g.Frames(3);
        EXPECT_EQ(scarab->laserEnabled, i + 1 == flies.size() ? 1 : 0) << "after fly " << i;
    }
    EXPECT_TRUE(RowLiveOfTypes(g, {int32_t(kSampleArenaFlyType)}).empty());

    // Its head opens in the attack; three hits there bring it down, and it drops the prize.
    MV2Object* boss = g.Find(kBoss);
    ASSERT_TRUE(g.RunUntil([scarab] { return scarab->state == kMV2ScarabAttack && MV2GetScarabLaserWindow(); }, 12000))
        << "the scarab attacks with its head open";
    for (int32_t hit = 0; hit < 3; ++hit) {
        RowDamage(g.Player(), boss, 1.0f);
        g.Frames(1);
    }
    EXPECT_EQ(scarab->state, kMV2ScarabDying);
    ASSERT_EQ(g.OfType(kSampleArenaPrizeType).size(), 1u) << "the prize drops";

    // The player flies into the prize: the way-out cut-scene plays and level 2 loads.
    MV2Object* prize = g.OfType(kSampleArenaPrizeType)[0];
    g.Frames(15);
    g.PlacePlayer(prize->matrix->pos);
    ASSERT_TRUE(g.RunUntil([] { return MV2GetCurrentLevelId() >> 24 == 2; }, 20000)) << "level 2 loads";
    // The prize reports on every touch; the way out still plays its cut-scene to the end before
    // the level changes, and the cut-scene it leads to follows on level 2.
    ASSERT_TRUE(g.Logged("cutscene", 0x0B03FFFF) && g.Logged("level", 0x02FFFFFF));
    EXPECT_GE(LoggedAt(g, "level", 0x02FFFFFF) - LoggedAt(g, "cutscene", 0x0B03FFFF), 2000u);
    EXPECT_TRUE(g.RunUntil([&g] { return g.Logged("cutscene", 0x0212FFFF); }, 5000))
        << "level 2 opens with the cut-scene the way out leads to";
    EXPECT_EQ(g.Boxes().size(), boxes);
}

} // namespace
