// The hand-over from row 1 to row 2 in the game's own frames on the sample level, as a person
// meets it who left the craft out in the race's field when the race ran out: row 2's own first
// words wait for the craft to leave the ring about its site, so until then something else must
// say where to go.
#include <gtest/gtest.h>

#include "game/missions/handover.h"
#include "game/missions/missiontimers.h"
#include "tests/game/missions/realframe_rows.h"

namespace {

constexpr uint8_t kScanW = 0x11;
constexpr uint32_t kVkW = 0x57;
// The frame timer's longest step, for the race's nine minutes of waiting.
constexpr uint32_t kLongFrameMs = 133;

// Flies at a place and holds there.
class FlyAt : public Pilot {
public:
    explicit FlyAt(TvV3d at) : at_(at) {}
    void Fly(uint32_t, PilotFrame& next) override { pilot::FlyTo(next, at_, 0.5f); }

private:
    TvV3d at_;
};

TEST(HandOverRealFrames, RowTwoAfterARaceLeftInTheFieldSendsThePlayerHomeAndThenTellsTheHunt) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.RunUntil([] { return RowInMode(9) && MV2PendingMission == 1; }, 60000)) << "no console";
    ASSERT_TRUE(RowBriefingThenPlay(g, 1, [] { return RowInMode(0) && MV2GetMissionCountdown() != nullptr; }))
        << "the race did not start";
    // Out over the race's field, then the person lets go and waits for the race's clock.
    g.KeyDown(kScanW, kVkW);
    g.Frames(200);
    g.KeyUp(kScanW, kVkW);
    ASSERT_TRUE(g.RunUntil([&g] { return g.Logged("restart", 2); }, 620000, kLongFrameMs)) << "row 2 never came";
    ASSERT_EQ(MV2GetCurrentMission(), 2);
    MV2Object* site = g.Find(0xA0003);
    ASSERT_NE(site, nullptr) << "row 2's site is not in the level";
    ASSERT_LT(pilot::DistanceTo(pilot::PositionOf(site)), 30.0f) << "the craft was not left within the site's ring";
    g.ClearLog();
    const uint32_t start = g.Clock();
    // The person waits, reading the HUD: within half a minute of play a message says where to go
    // and the marker points at the city's nearest way in.
    ASSERT_TRUE(g.RunUntil([&g] { return !g.Log("shown").empty(); }, 30000))
        << "nothing said at row 2's start for 30 s of play";
    EXPECT_EQ(g.Log("shown").front().value, intptr_t(kMV2HandOverMessage));
    EXPECT_LE(g.Clock() - start, kMV2HandOverQuietMs + 1000);
    ASSERT_TRUE(pilot::PointedHome()) << "the marker does not point at a way into the city";
    // The person flies at the marked door until the city takes the craft in, and launches again.
    FlyAt home(pilot::PositionOf(pilot::Objective()));
    ASSERT_TRUE(g.Fly(home, [] { return RowInMode(9); }, 3000)) << "the marked door never took the craft in";
    ASSERT_TRUE(RowLeftUntilPlay(g)) << "the console was not left";
    // Out of the city, the hunt's own first words, and the marker on its site.
    ASSERT_TRUE(g.RunUntil([&g] { return g.Logged("shown", 96); }, 40000)) << "the hunt never spoke";
    EXPECT_EQ(pilot::Objective(), g.Find(0xA0003)) << "the marker does not point at the hunt's site";
    EXPECT_FALSE(MV2HandOverGuideWatching());
}

} // namespace
