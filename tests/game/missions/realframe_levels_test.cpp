// A mission of another level chosen while level 0 is loaded starts on its own level, as the
// chapter menu starts it (it once found "its" level loaded already and stayed on level 0); the
// level is one the test adds to the sample folder, with its records.
#include <gtest/gtest.h>

#include "game/objects/levels.h"
#include "tests/game/missions/realframe_game.h"
#include "tools/sampledata/mission1.h"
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

// The sample's level 0 keeps its own objects off the record ids that the level switches and the
// missions spawn: row 18, chosen later in the campaign (level switches 3 and 4 set, whose actions
// spawn their records at the level's load), shows no failed creation, and its own record brings
// nothing of the sample's to the carrier's start (once the sample's waterfall, here made with a
// model, stood there, and the switches' records held objects that could not be made).
TEST(RealFrameLevels, TheSampleLevelsOwnObjectsKeepOffTheSwitchesAndRowsRecords) {
    constexpr uint32_t kWaterfallType = 376, kRow18Start = 0x00110000;
    RealFrameLevel level;
    level.types.push_back(SampleBallType(kWaterfallType, false, 0.5f));
    RealFrameGame g;
    ASSERT_TRUE(g.Start(level));
    ASSERT_TRUE(g.StartMissionInPlay(18));
    g.Frames(30);
    EXPECT_EQ(g.Find(kRow18Start), nullptr) << "a sample object at row 18's start";
    EXPECT_TRUE(g.Boxes().empty()) << g.Boxes().front();
}
