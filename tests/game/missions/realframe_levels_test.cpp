// A mission of another level chosen while level 0 is loaded starts on its own level, as the
// chapter menu starts it (it once found "its" level loaded already and stayed on level 0); the
// level is one the test adds to the sample folder, with its records.
#include <gtest/gtest.h>

#include "game/objects/levels.h"
#include "tests/game/missions/realframe_game.h"
#include "tools/sampledata/objects.h"

TEST(RealFrameLevels, AMissionOfAnotherLevelChosenInPlayLoadsThatLevel) {
    constexpr uint32_t kPost = 0x06400001;
    RealFrameLevel level;
    level.levels.push_back({6, {{0x0640FFFF, 1, {LevelItemAt(kPost, kSamplePostType, 30, 6, 30)}}}, {}});
    RealFrameGame g;
    ASSERT_TRUE(g.Start(level));
    g.Frames(30);
    ASSERT_TRUE(g.StartMission(38));
    EXPECT_EQ(MV2GetCurrentLevelId() >> 24, 6u);
    g.Frames(30);
    EXPECT_NE(g.Find(kPost), nullptr) << "the added level's record is loaded";
    EXPECT_NE(g.Player(), nullptr);
}
