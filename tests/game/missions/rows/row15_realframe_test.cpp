// Row 15 in the game's own frames on the sample level: the briefing at the console, the player
// sent to the site, where the jelly mother guards her opening; the mother killed by damage when
// the opening lays her open, the opening bursts, which wins; the player at the site then goes on
// with row 16. The row has no loss.
#include <gtest/gtest.h>

#include "engine/core/matrix.h"
#include "game/creatures/jellyfish.h"
#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/objects/objecttypes.h"
#include "shell/gamestate.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace row15_realframe_test {

namespace {

constexpr uint32_t kLongFrameMs = 133;
constexpr int32_t kMotherType = 368, kOpeningType = 369;
constexpr TvV3d kSite{80, 6, 14};

// The row's record: the site and the second site object, the jelly mother and her opening (the
// row's object) beside the site, and the mark a later object is made at.
RealFrameLevel Site() {
    RealFrameLevel level;
    std::vector<uint8_t> mother = SampleBallType(kMotherType, false, 2.0f);
    SampleTypeSetWord(mother, 7, (1u << 0) | kMV2TypeCanDie);
    level.types.push_back(mother);
    level.types.push_back(SampleBallType(kOpeningType, false, 0.8f));
    const uint32_t post = kSamplePostType;
    level.records.push_back({0x0000FFFF, 0,
                             {LevelItemAt(35, post, kSite.x, kSite.y, kSite.z), LevelItemAt(36, post, 88, 6, 30),
                              LevelItemAt(8, kMotherType, 86, 4, 18), LevelItemAt(7, kOpeningType, 86, 8, 18),
                              LevelItemAt(0xD0002, post, 70, 6, 20)}});
    return level;
}

class Row15RealFrames : public ::testing::Test {
protected:
    // Row 15 chosen, its briefing seen at the console, and the console left into play.
    void SetUp() override {
        ASSERT_TRUE(g.Start(Site()));
        ASSERT_TRUE(g.StartMission(15));
        ASSERT_TRUE(g.RunUntil([] { return RowInMode(9); }, 10000)) << "row 15 starts in the console";
        EXPECT_EQ(MV2PendingMission, 22);
        ASSERT_TRUE(RowBriefingThenPlay(g, 22)) << "the briefing seen and the console left";
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1374); }, 10000)) << "sent to the site";
        ASSERT_NE(g.Player(), nullptr);
    }
    RealFrameGame g;
};

TEST_F(Row15RealFrames, TheMotherKilledBurstsHerOpeningWhichWinsAndTheSiteGoesOnWithRow16) {
    MV2Object* mother = g.Find(8);
    ASSERT_NE(mother, nullptr);
    ASSERT_NE(g.Find(7), nullptr);
    g.PlacePlayer({kSite.x - 25.0f, kSite.y, kSite.z});
    ASSERT_TRUE(g.RunUntil([] { return MV2GetJellyMotherState().vulnerable != 0; }, 10000))
        << "the row arms the opening, which lays the mother open";
    RowDamage(g.Player(), g.Find(35), 1000.0f); // not the row's object
    g.Run(2000);
    EXPECT_TRUE(g.Log("banner").empty());
    RowDamage(g.Player(), mother, 1000.0f);
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("banner").empty(); }, 10000)) << "the win's banner";
    EXPECT_EQ(g.Find(7), nullptr) << "the opening burst";
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{76});
    EXPECT_TRUE(g.Logged("shown", 1378));
    g.Run(5000, kLongFrameMs);
    EXPECT_FALSE(g.Logged("restart", 16)) << "away from the site";
    g.PlacePlayer({kSite.x - 5.0f, kSite.y, kSite.z});
    EXPECT_TRUE(g.RunUntil([this] { return g.Logged("restart", 16); }, 5000)) << "at the site: row 16";
}

} // namespace

} // namespace row15_realframe_test
