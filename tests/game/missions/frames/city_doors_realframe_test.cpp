// The city's doors in the game's own frames on the sample level: a craft sent out of the city at
// one door, whose approach to that door holds while it stays within 15 units of it, turns and
// goes in at the next door along (8 units off), as a person does who left by the wrong door. The
// door it comes to takes it in; the console comes up with the craft at that door, not refused
// there for the approach begun at the first.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/matrix.h"
#include "game/creatures/subai.h"
#include "game/objects/objects.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"

namespace city_doors_realframe_test {

namespace {

// The door a craft launched from the city leaves by (bay 2) and the next one along (bay 1).
constexpr uint32_t kLaunchDoor = 0x2001E, kNextDoor = 0x2001F;
constexpr float kApproachReach = 7.0f, kTakenWithin = 2.75f;

// Once the city lets the craft go: to the next door's mouth, 4 units out in front of it, and
// from there straight in, through the door to the point 3 units behind it.
class InAtTheNextDoor : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        if (pilot::Mode() != 0 || !pilot::Craft() || !pilot::InControl()) return;
        MV2Object* door = pilot::Find(kNextDoor);
        if (!door || !door->matrix) return;
        if (!released_) released_ = true, releasedAt_ = pilot::Position();
        lastAt_ = pilot::Position();
        const TvV3d at = pilot::PositionOf(door), out = door->matrix->at;
        if (!atMouth_) {
            atMouth_ = pilot::FlyTo(next, TvV3dAdd(at, TvV3dScale(out, 4.0f)), 1.0f);
            return;
        }
        pilot::FlyTo(next, TvV3dSub(at, TvV3dScale(out, 3.0f)), 0.5f);
    }
    bool released_ = false, atMouth_ = false;
    TvV3d releasedAt_{}, lastAt_{}; // where the city let it go, where it was last in play
};

float Between(TvV3d a, TvV3d b) {
    const TvV3d d = TvV3dSub(a, b);
    return std::sqrt(TvV3dDot(d, d));
}

TEST(CityDoorsRealFrames, ACraftLetGoAtOneDoorIsTakenInAtTheNextOneAlong) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.StartMissionInPlay(19));
    InAtTheNextDoor pilot;
    ASSERT_TRUE(g.Fly(pilot, [] { return RowInMode(9) || gMV2GameState.requested == 9; }, 3000))
        << "not taken in; at the next door's mouth " << pilot.atMouth_;
    MV2Object* launch = g.Find(kLaunchDoor);
    MV2Object* next = g.Find(kNextDoor);
    ASSERT_TRUE(launch && next && launch->matrix && next->matrix);
    EXPECT_LT(Between(pilot.releasedAt_, launch->matrix->pos), kApproachReach)
        << "let go within reach of the door it was sent out by";
    EXPECT_NEAR(Between(launch->matrix->pos, next->matrix->pos), 8.0f, 0.1f);
    EXPECT_TRUE(pilot.atMouth_);
    const TvV3d dockPoint = TvV3dSub(next->matrix->pos, TvV3dScale(next->matrix->at, 3.0f));
    EXPECT_LT(Between(pilot.lastAt_, dockPoint), kTakenWithin + 0.5f)
        << "taken in at the door it came to";
    EXPECT_TRUE(g.Boxes().empty());
}

// Every Launch from the console puts the craft under the city's autopilot until the door lets
// it go, and the player's handler takes it back there. Taken in again and launched again, four
// times: the autopilot's records in use stay as they were after the first.
TEST(CityDoorsRealFrames, LaunchAfterLaunchKeepsTheAutopilotsRecordsInUseFlat) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.StartMissionInPlay(19));
    std::vector<int32_t> inUse;
    for (int32_t launch = 1; launch <= 4; ++launch) {
        InAtTheNextDoor pilot;
        ASSERT_TRUE(g.Fly(pilot, [] { return RowInMode(9) || gMV2GameState.requested == 9; }, 3000))
            << "not taken in after launch " << launch;
        ASSERT_TRUE(pilot.released_) << "launch " << launch << " never let the craft go";
        ASSERT_TRUE(g.RunUntil([] { return RowInMode(9); }, 5000));
        inUse.push_back(MV2CountSubAIRecords());
        ASSERT_TRUE(RowLeftUntilPlay(g)) << "launch " << launch + 1 << " did not come to play";
    }
    for (size_t i = 1; i < inUse.size(); ++i)
        EXPECT_EQ(inUse[i], inUse[0]) << "records in use after launch " << i + 1;
    EXPECT_TRUE(g.Boxes().empty());
}

} // namespace

} // namespace city_doors_realframe_test
