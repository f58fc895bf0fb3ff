// Row 3's pilot in the game's own frames on the plain sample folder: the campaign's recorded
// keys play the opening, row 1 and row 2, and from where row 2's win leaves the craft the pilot
// plays row 3 by keys alone: into the city for the magnet, the cargo taken and towed to the city's
// drone station, and back into the city once the row has told its success.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "game/missions/missionflow.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/support/campaign_keys.h"
#include "tests/support/campaign_pilot.h"
#include "tests/support/input_script.h"

namespace {

constexpr int32_t kCargoType = 45;

TEST(PilotRow3, WinsFromTheChain) {
    std::vector<uint32_t> ends;
    const InputScript script = SampleCampaignScript(&ends);
    ASSERT_GE(ends.size(), 2u) << "rows 1 and 2 have plans";
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.RunUntil([] { return RealFrameInMode(9); }, 60000))
        << "the opening ends in the console";
    g.PlayScript(script, kScriptConsoleFrame, ends[1]);
    ASSERT_EQ(MV2GetCurrentMission(), 3) << "row 2 handed on";
    g.ClearLog();
    std::unique_ptr<Pilot> pilot = MakeRowPilot(3);
    ASSERT_NE(pilot, nullptr);
    EXPECT_TRUE(g.Fly(
        *pilot, [] { return MV2GetCurrentMission() == 4; }, 4000))
        << "row 4 current";
    EXPECT_TRUE(g.Logged("banner", 76)) << "row 3 won";
    EXPECT_FALSE(g.Logged("banner", 77));
    EXPECT_TRUE(g.Logged("shown", 608)) << "the cargo delivered";
    EXPECT_TRUE(g.Logged("restart", 4)) << "entering the city went on with row 4";
    EXPECT_TRUE(g.OfType(kCargoType).empty()) << "the station took the cargo in";
    EXPECT_TRUE(g.Boxes().empty());
}

} // namespace
