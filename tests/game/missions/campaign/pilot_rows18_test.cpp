// The pilots of rows 18 to 20 on the sample level, each row chosen from play: row 18's craft
// leaves the city's console, catches the beam carrier on its way and sinks it and then its guards
// with its gun; row 19's goes through the passage into level 1, up the leap ramp to the pond,
// shoots off the creature's sacks and then its body, and comes home, which starts row 20; row
// 20's takes the borrowed craft by mining site 2 while rocks rain down on it and holds it until
// the time is up by shooting the large rocks before they land on its parts. Rows 18 and 20 then
// fly home into the city by keys alone; each row's end starts the next.
#include <gtest/gtest.h>

#include "game/creatures/submarines.h"
#include "game/objects/objecttypes.h"
#include "game/player/playercraft.h"
#include "game/player/weapons.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"

namespace pilot_rows18_test {

namespace {

struct PilotCase {
    int32_t row;
    uint32_t maxFrames;
    bool banner = true; // row 19 ends on the return home, with no result banner
};

class PilotRows18 : public ::testing::TestWithParam<PilotCase> {};

TEST_P(PilotRows18, WinsFromAChosenStart) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(RowChosenFromPlay(g, GetParam().row));
    g.ClearLog();
    const int32_t row = GetParam().row;
    if (GetParam().banner) {
        EXPECT_EQ(RowPilotWins(g, row, GetParam().maxFrames), "");
    } else {
        std::unique_ptr<Pilot> pilot = MakeRowPilot(row);
        ASSERT_TRUE(pilot);
        EXPECT_TRUE(g.Fly(*pilot, [row] { return MV2GetCurrentMission() == row + 1; }, GetParam().maxFrames));
        EXPECT_TRUE(g.Logged("restart", row + 1));
        EXPECT_TRUE(g.Log("failed").empty());
        EXPECT_FALSE(g.Logged("banner", 77));
    }
    EXPECT_TRUE(g.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, PilotRows18, ::testing::Values(PilotCase{18, 4000}, PilotCase{19, 12000, false}, PilotCase{20, 9000}),
                         [](const ::testing::TestParamInfo<PilotCase>& info) {
                             return "Row" + std::to_string(info.param.row);
                         });

// Passes of play before the row is chosen, each drawing the rocks differently: the site holds
// each time (the chosen start with no wait is Rows/PilotRows18.WinsFromAChosenStart/Row20).
TEST(PilotRow20, HoldsTheSiteWhateverTheDraw) {
    for (int32_t before : {101, 160}) {
        SCOPED_TRACE(before);
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, before, 20));
        EXPECT_EQ(RowPilotWins(g, 20, 9000), "");
    }
}

// The borrowed craft comes unarmed: once the row hands it over, row 20's player flies it over the
// gun and the ammunition lying beside it, and it carries the gun with more than its first rounds.
TEST(PilotRow20, ArmsTheBorrowedCraft) {
    constexpr int32_t kPinGunSlot = 27, kFirstRounds = 30;
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(RowChosenFromPlay(g, 20));
    std::unique_ptr<Pilot> pilot = MakeRowPilot(20);
    const auto rounds = [] {
        MV2Object* craft = MV2GetPlayerObject();
        if (!craft || craft == MV2GetPlayerSub() || !craft->type || craft->type->privateDataSize < sizeof(MV2SubData))
            return -1;
        for (const MV2WeaponRecord* w = static_cast<MV2SubData*>(craft->privateData)->weapons.first; w; w = w->next)
            if (w->slot == kPinGunSlot) return int(w->ammunition);
        return -1;
    };
    EXPECT_TRUE(g.Fly(*pilot, [&] { return rounds() > kFirstRounds; }, 3000)) << "rounds held: " << rounds();
}

} // namespace

} // namespace pilot_rows18_test
