// A level gate in the game's own frames on the sample folder: the gate draws nothing, and a
// camera's view updates only what it sees, so the gate keeps itself on the active list and looks
// for the player every frame, in view or not. Level 0's gate to level 1 (row 36's way out of the
// city), radius 3.
#include <gtest/gtest.h>

#include <cstdint>

#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"

namespace levelgate_realframe_test {

namespace {

constexpr int32_t kGateType = 85;
constexpr uint32_t kGateToOne = 0x40222, kPassageToOne = 0x002FFFFF;

// A craft that comes to rest half a unit inside the gate's sphere is taken through within a few
// frames: not when the world's turn next reaches the gate, every few seconds, by when a craft
// sinking or drifting may have left the sphere again.
TEST(LevelGateRealFrames, ACraftAtRestInsideTheSphereIsTakenThroughAtOnce) {
    RealFrameGame g;
    ASSERT_TRUE(RowChosenAfterFrames(g, 0, 36));
    ASSERT_TRUE(RowLeftUntilPlay(g)) << "play";
    g.Run(3000); // the row's start has put the craft in its place
    for (MV2Object* gate : g.OfType(kGateType))
        EXPECT_TRUE(gate->flags & kMV2ObjectActive) << "a gate off the active list, at " << gate->matrix->pos.x
                                                    << " " << gate->matrix->pos.y << " " << gate->matrix->pos.z;
    MV2Object* gate = g.Find(kGateToOne);
    ASSERT_NE(gate, nullptr);
    const TvV3d at = gate->matrix->pos;
    g.PlacePlayer({at.x - 2.5f, at.y, at.z}, {1.0f, 0.0f, 0.0f});
    const uint32_t placed = g.Clock();
    ASSERT_TRUE(g.RunUntil([&g] { return g.Logged("cutscene", kPassageToOne); }, 6000)) << "never taken through";
    uint32_t taken = 0;
    for (const RealFrameEvent& e : g.Log("cutscene"))
        if (e.value == kPassageToOne) {
            taken = e.clock;
            break;
        }
    EXPECT_LE(taken - placed, 200u) << "taken through " << taken - placed << " ms after coming to rest in the gate";
    EXPECT_TRUE(g.RunUntil([] { return MV2GetCurrentLevelId() >> 24 == 1; }, 20000)) << "level 1 never came";
}

} // namespace

} // namespace levelgate_realframe_test
