// Row 16 by keys as the campaign reaches it: from where row 15's pilot leaves the craft at the
// site, the swarms are shot down, the success banner shows and row 17 follows. And the row lost
// by keys: the swarms shot down, but the player keeps away from the second zone the row then
// sends it to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/support/pilots/pilot_keep_away.h"
#include "tests/support/pilots/pilot_rows21.h"

namespace pilot_row16_test {

namespace {

constexpr uint32_t kZoneB = 0x40291;
constexpr int32_t kPirateType = 56, kJellyType = 59;
// The row counts the second zone reached within 40 units of its mark, looking every half second
// from some seconds after the swarms are down.
constexpr float kZoneReach = 40.0f;

float Length(TvV3d v) {
    return std::sqrt(TvV3dDot(v, v));
}

// The row's pilot shoots the swarms down to the last jellyfish, which is fought from out towards
// the open water, away from the second zone: the craft stands off kStandOff beyond it on that
// side and fires only from kFireFrom off the zone's mark. A jellyfish that has found the craft
// follows it out (the craft moves on as it comes), so that the swarms are down with the craft
// well on its way off the zone and the row's first look at it finds the craft beyond its reach.
// (Shot down in the zone, the last jellyfish would leave the craft within the zone's reach when
// the row first looks: the zone rightly counted reached.)
class SwarmsDownAwayFromTheSecondZone : public Pilot {
public:
    void Fly(uint32_t frame, PilotFrame& next) override {
        const std::vector<MV2Object*> jellies = pilot::LiveOfType(kJellyType);
        MV2Object* zone = pilot::Find(kZoneB);
        if (jellies.size() != 1 || !zone || pilot::Mode() != 0 || !pilot::InControl()) {
            fighter_->Fly(frame, next);
            return;
        }
        const TvV3d z = pilot::PositionOf(zone), j = pilot::PositionOf(jellies[0]);
        const TvV3d out = Flat(TvV3dSub(kOpenWater, z));
        const TvV3d stand{j.x + out.x * kStandOff, j.y, j.z + out.z * kStandOff};
        const TvV3d p = pilot::Position();
        if (Length(TvV3d{p.x - z.x, 0.0f, p.z - z.z}) < kFireFrom || pilot::DistanceTo(j) > kStandOff + 3.0f) {
            if (pilot::FlatDistanceTo(stand) > 3.0f) pilot::FlyTo(next, stand, 2.0f);
            else pilot::TurnTowards(next, j, 2.0f);
            return;
        }
        // Far enough out, with the jellyfish come along: it is fought where it is.
        pilot::TurnTowards(next, j, 2.0f);
        pilot::HoldHeight(next, j.y, 0.3f);
        if (pilot::DistanceTo(j) < 4.0f) next.Hold(kPilotS);
        const TvV3d f = pilot::Facing(), rel = TvV3dSub(j, p);
        const float along = TvV3dDot(rel, f);
        const TvV3d miss = TvV3dSub(rel, TvV3dScale(f, along));
        if (along > 0.0f && along < 14.0f && Length(miss) < jellies[0]->radius * 0.7f) next.Hold(kPilotSpace);
    }

private:
    static TvV3d Flat(TvV3d v) {
        const float n = std::hypot(v.x, v.z);
        return n > 0.0f ? TvV3d{v.x / n, 0.0f, v.z / n} : TvV3d{0.0f, 0.0f, 1.0f};
    }
    static constexpr float kStandOff = 9.0f, kFireFrom = kZoneReach - 4.0f;
    // The middle of the field before the city, out from both zones.
    static constexpr TvV3d kOpenWater{50.0f, 9.0f, 40.0f};
    std::unique_ptr<Pilot> fighter_ = MakeRowPilot(16);
};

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

// The swarms are shot down (the last one away from the second zone); then the player keeps well
// off the second zone (beyond the 40 units within which the row counts it reached, every time the
// row can look). The row's call to the zone goes unanswered: a reminder a minute on, and a minute
// after it the row fails, its message read in the subtitle box; the punishment runs on to where
// keys are answered again. No ambush comes.
TEST(PilotRow16, KeepingAwayFromTheSecondZoneLoses) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(RowChosenFromPlay(g, 16));
    g.ClearLog();
    SwarmsDownAwayFromTheSecondZone fighter;
    ASSERT_TRUE(g.Fly(fighter, [&g] { return g.Logged("shown", 1242); }, 30000)) << "the swarms shot down";
    const uint32_t won = g.Clock();
    pilot::MessageWatch words;
    const std::unique_ptr<Pilot> away = MakeKeepOffPilot(kZoneB, 60.0f);
    // Whenever the HUD points at the zone (the row looks for the craft there), the craft's
    // nearest to it.
    float nearest = 1.0e9f;
    ASSERT_TRUE(g.Fly(*away,
                      [&] {
                          words.Note();
                          MV2Object* zone = g.Find(kZoneB);
                          if (zone && zone->matrix && pilot::Objective() == zone && g.Player())
                              nearest = std::min(nearest, Length(TvV3dSub(g.Player()->matrix->pos, zone->matrix->pos)));
                          return !g.Log("failed").empty();
                      },
                      6000))
        << "the row not failed; the craft came within " << nearest << " of the zone";
    EXPECT_GT(nearest, kZoneReach) << "the craft kept off the zone whenever the row looked";
    EXPECT_LT(nearest, 1.0e9f) << "the HUD pointed at the zone";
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

} // namespace pilot_row16_test
