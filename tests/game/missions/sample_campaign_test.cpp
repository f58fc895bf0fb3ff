// The sample campaign in the game's own frames on the plain sample folder: row 1 won from its
// console by the recorded key plan, and each later row the plans reach won by a person's keys
// only (no craft placed, no damage dealt by hand), each ending in its success banner with the
// next row current. The plans are the ones the campaign's recording plays in the real program.
#include <gtest/gtest.h>

#include <vector>

#include "game/missions/missionflow.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/support/campaign_keys.h"
#include "tests/support/input_script.h"

namespace {

TEST(SampleCampaign, RowsWonWithKeysOnlyAsFarAsThePlansReach) {
    std::vector<uint32_t> ends;
    const InputScript script = SampleCampaignScript(&ends);
    ASSERT_GE(ends.size(), 2u) << "rows 1 and 2 at least";
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.RunUntil([] { return RealFrameInMode(9); }, 60000)) << "the opening ends in the console";
    uint32_t frame = kScriptConsoleFrame;
    for (size_t i = 0; i < ends.size(); ++i) {
        const int32_t row = int32_t(i) + 1;
        g.ClearLog();
        g.PlayScript(script, frame, ends[i]);
        frame = ends[i];
        EXPECT_TRUE(g.Logged("banner", 76)) << "row " << row << " won";
        EXPECT_FALSE(g.Logged("banner", 77)) << "row " << row;
        ASSERT_EQ(MV2GetCurrentMission(), row + 1) << "row " << row << " handed on";
    }
}

} // namespace
