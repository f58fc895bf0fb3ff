// Row 3's pilot in the game's own frames on the plain sample folder: the campaign's recorded
// keys play the opening, row 1 and row 2, and from where row 2's win leaves the craft the pilot
// plays row 3 by keys alone: into the city for the magnet, the cargo taken and towed to the city's
// drone station, and back into the city once the row has told its outcome.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "game/missions/missionflow.h"
#include "game/objects/objects.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/support/campaign_keys.h"
#include "tests/support/pilots/campaign_pilot.h"
#include "tests/support/input_script.h"

namespace pilot_row3_test {

namespace {

constexpr int32_t kCargoType = 45;

class PilotRow3 : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<uint32_t> ends;
        const InputScript script = SampleCampaignScript(&ends);
        ASSERT_GE(ends.size(), 2u) << "rows 1 and 2 have plans";
        ASSERT_TRUE(g.Start());
        ASSERT_TRUE(g.RunUntil([] { return RealFrameInMode(9); }, 60000))
            << "the opening ends in the console";
        g.PlayScript(script, kScriptConsoleFrame, ends[1]);
        ASSERT_EQ(MV2GetCurrentMission(), 3) << "row 2 handed on";
        g.ClearLog();
        pilot = MakeRowPilot(3);
        ASSERT_NE(pilot, nullptr);
    }
    static bool RowFour() { return MV2GetCurrentMission() == 4; }
    RealFrameGame g;
    std::unique_ptr<Pilot> pilot;
};

TEST_F(PilotRow3, WinsFromTheChain) {
    EXPECT_TRUE(g.Fly(*pilot, RowFour, 4000)) << "row 4 current";
    EXPECT_TRUE(g.Logged("banner", 76)) << "row 3 won";
    EXPECT_FALSE(g.Logged("banner", 77));
    EXPECT_TRUE(g.Logged("shown", 608)) << "the cargo delivered";
    EXPECT_TRUE(g.Logged("restart", 4)) << "entering the city went on with row 4";
    EXPECT_TRUE(g.OfType(kCargoType).empty()) << "the station took the cargo in";
    EXPECT_TRUE(g.Boxes().empty());
}

// The cargo destroyed while the magnet holds it (as the pirate's fire may do): the row is lost,
// the magnet's head, holding nothing, reels itself in, and the craft can dock at a city door
// again, where row 4 begins.
TEST_F(PilotRow3, TheCargoLostOnTheTowStillLeadsToRow4) {
    MV2Object* cargo = nullptr;
    ASSERT_TRUE(g.Fly(
        *pilot,
        [&] {
            cargo = pilot::MagnetHeld();
            return cargo && int32_t(cargo->typeWord & kMV2ObjectTypeMask) == kCargoType;
        },
        2500))
        << "the magnet takes the cargo";
    RowDamage(g.Player(), cargo, 1000.0f);
    EXPECT_TRUE(g.Fly(*pilot, RowFour, 3000)) << "row 4 current";
    EXPECT_TRUE(g.Logged("banner", 77)) << "row 3 lost";
    EXPECT_FALSE(g.Logged("banner", 76));
    EXPECT_TRUE(g.Logged("shown", 619));
    EXPECT_TRUE(g.Logged("restart", 4));
}

} // namespace

} // namespace pilot_row3_test
