// Row 16 by keys as the campaign reaches it: from where row 15's pilot leaves the craft at the
// site, the swarms are shot down, the success banner shows and row 17 follows. And the row lost
// by keys: the swarms shot down, but the player keeps away from the second zone the row then
// sends it to.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"
#include "tests/support/pilots/pilot_keep_away.h"
#include "tests/support/pilots/pilot_rows21.h"

namespace {

constexpr uint32_t kZoneB = 0x40291;
constexpr int32_t kPirateType = 56;

// As the campaign reaches it: row 15's pilot wins at the site, and row 16 follows from there. After
// the swarms, the second zone reached brings the ambush: three pirates come out on the craft (the
// row makes no other pirate), and once they are gone the row sends the craft home and row 17
// begins.
TEST(PilotRow16, WinsFromRowFifteensEnd) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(RowChosenFromPlay(g, 15));
    ASSERT_EQ(RowPilotWins(g, 15, 12000), "");
    g.ClearLog();
    const std::vector<MV2Object*> before = g.OfType(kPirateType);
    std::set<MV2Object*> ambush;
    uint32_t firstSeen = 0;
    float firstOff = 0.0f; // from the craft as they are first seen
    const auto watch = [&] {
        for (MV2Object* o : RowMadeSince(g, kPirateType, before))
            if (ambush.insert(o).second && !firstSeen) {
                firstSeen = g.Clock();
                const TvV3d d = TvV3dSub(o->matrix->pos, g.Player()->matrix->pos);
                firstOff = std::sqrt(TvV3dDot(d, d));
            }
    };
    EXPECT_EQ(RowPilotWins(g, 16, 30000, watch), "");
    EXPECT_TRUE(g.Logged("shown", 1242));
    ASSERT_TRUE(g.Logged("shown", 37)) << "the second zone reached";
    EXPECT_EQ(ambush.size(), 3u) << "the pirates of the ambush";
    uint32_t reached = 0;
    for (const RealFrameEvent& e : g.Log("shown"))
        if (e.value == 37 && !reached) reached = e.clock;
    EXPECT_GT(firstSeen, reached) << "the pirates come once the zone is reached";
    EXPECT_NEAR(firstOff, 50.0f, 2.5f) << "they come out some way off along the way on";
    EXPECT_TRUE(g.Logged("shown", 797)) << "the craft sent home";
    EXPECT_TRUE(g.Boxes().empty());
}

// The swarms are shot down by the row's pilot; then the player keeps well off the second zone
// (beyond the 40 units within which the row counts it reached). The row's call to the zone goes
// unanswered: a reminder a minute on, and a minute after it the row fails, its message read in the
// subtitle box; the punishment runs on to where keys are answered again. No ambush comes.
TEST(PilotRow16, KeepingAwayFromTheSecondZoneLoses) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(RowChosenFromPlay(g, 16));
    g.ClearLog();
    const std::unique_ptr<Pilot> fighter = MakeRowPilot(16);
    ASSERT_TRUE(g.Fly(*fighter, [&g] { return g.Logged("shown", 1242); }, 30000)) << "the swarms shot down";
    const uint32_t won = g.Clock();
    pilot::MessageWatch words;
    const std::unique_ptr<Pilot> away = MakeKeepOffPilot(kZoneB, 60.0f);
    ASSERT_TRUE(g.Fly(*away, [&] { words.Note(); return !g.Log("failed").empty(); }, 6000));
    EXPECT_EQ(g.Log("failed")[0].value, 1241);
    EXPECT_GE(g.Log("failed")[0].clock - won, 120000u);
    EXPECT_TRUE(words.Seen(1307)) << "the call to the second zone";
    EXPECT_TRUE(words.Seen(36)) << "the reminder";
    EXPECT_FALSE(g.Logged("shown", 37)) << "the zone reached";
    EXPECT_FALSE(g.Logged("shown", 38)) << "the ambush";
    EXPECT_TRUE(g.RunUntil([&words] { words.Note(); return words.Seen(1241); }, 10000)) << "the failure read";
    EXPECT_EQ(RowLossLeadsOn(g), "");
    EXPECT_TRUE(g.Boxes().empty());
}

} // namespace
