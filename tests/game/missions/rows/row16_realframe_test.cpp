// Row 16 in the game's own frames on the sample level: the two jellyfish swarms chasing their
// lures, the swarms destroyed by damage for the win; and the six minutes run out with no zone
// reached for the loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/matrix.h"
#include "game/frontend/hud.h"
#include "game/frontend/interfacestate.h"
#include "game/missions/missionflow.h"
#include "game/objects/camera.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/weapons.h"
#include "shell/gamestate.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tools/sampledata/objects.h"

namespace row16_realframe_test {

namespace {

constexpr uint8_t kScanReturn = 0x1C, kScanLeft = 0x4B;
constexpr uint32_t kVkReturn = 0x0D, kVkLeft = 0x25;
constexpr uint32_t kLongFrameMs = 133;
constexpr int32_t kJellyType = 59, kLureType = 42;
constexpr uint8_t kScanThrust = 0x11;
constexpr uint32_t kVkThrust = 0x57;
constexpr int32_t kRowCraftType = 67;

// Zone A by the first mining site and zone B at the far end of the sea bed, both beyond 30 units
// of the city's start point, each with its spawn mark.
RealFrameLevel Swarms() {
    RealFrameLevel level;
    LevelRecordDesc marks{0x0028FFFE, 1};
    const uint32_t post = kSamplePostType;
    marks.items.push_back(LevelItemAt(0x40292, post, 80, 4, 12));
    marks.items.push_back(LevelItemAt(0x4028D, post, 82, 5, 14));
    marks.items.push_back(LevelItemAt(0x40291, post, 90, 4, 70));
    marks.items.push_back(LevelItemAt(0x4028E, post, 88, 5, 68));
    level.records.push_back(marks);
    return level;
}

class Row16RealFrames : public ::testing::Test {
protected:
    // Row 16 chosen; the console left by its keys into play, with the swarms out.
    void SetUp() override {
        ASSERT_TRUE(g.Start(Swarms()));
        sampleJellies = g.OfType(kJellyType);
        sampleLures = g.OfType(kLureType).size();
        ASSERT_TRUE(g.StartMission(16));
        ASSERT_TRUE(g.RunUntil([] { return RowInMode(9); }, 10000)) << "row 16 starts in the console";
        g.Frames(10);
        g.Press(kScanLeft, kVkLeft, 3, true);
        g.Frames(10);
        g.Press(kScanReturn, kVkReturn);
        ASSERT_TRUE(g.RunUntil([] { return RowInMode(0); }, 10000));
        ASSERT_NE(g.Player(), nullptr);
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1239); }, 20000)) << "the mission begins";
    }
    // The swarm's jellyfish (the sample level has jellyfish of its own).
    std::vector<MV2Object*> Swarm() const {
        std::vector<MV2Object*> out;
        for (MV2Object* o : g.OfType(kJellyType))
            if (std::find(sampleJellies.begin(), sampleJellies.end(), o) == sampleJellies.end()) out.push_back(o);
        return out;
    }
    RealFrameGame g;
    std::vector<MV2Object*> sampleJellies;
    size_t sampleLures = 0;
};

TEST_F(Row16RealFrames, SwarmsDestroyedWin) {
    g.Run(8000);
    ASSERT_EQ(Swarm().size(), 12u);
    EXPECT_EQ(g.OfType(kLureType).size(), sampleLures + 12);
    // The player reaches zone A, and the swarm is destroyed.
    MV2Object* zone = g.Find(0x40292);
    ASSERT_NE(zone, nullptr);
    g.PlacePlayer({zone->matrix->pos.x - 10.0f, 8.0f, zone->matrix->pos.z});
    g.Run(3000);
    for (MV2Object* jelly : Swarm()) {
        RowDamage(g.Player(), jelly, 1000.0f);
        g.Frames(2);
    }
    ASSERT_TRUE(g.RunUntil([&g = g] { return !g.Log("banner").empty(); }, 10000)) << "the win's banner";
    EXPECT_EQ(g.Log("banner")[0].value, 76);
    EXPECT_TRUE(g.Logged("shown", 1242));
    EXPECT_TRUE(Swarm().empty());
    EXPECT_EQ(g.OfType(kLureType).size(), sampleLures) << "each lure goes with its creature";
    g.Run(60000, kLongFrameMs);
    EXPECT_FALSE(g.Logged("failed", 1241)) << "the zone was reached in time";
}

// The zones lie out of view of the city: the row's first words, which ask for them cleared and
// say one is marked, put the HUD's marker on zone A, and it stays there while the swarms
// fly (the row marks nothing else before its win).
TEST_F(Row16RealFrames, ItsFirstWordsMarkTheFirstZone) {
    ASSERT_TRUE(g.RunUntil([&g = g] { return g.Logged("drawn", 1239); }, 20000)) << "the first words never drawn whole";
    MV2Object* zone = g.Find(0x40292);
    ASSERT_NE(zone, nullptr);
    MV2Object* marked = nullptr;
    MV2HudGetObjective(&marked, nullptr);
    EXPECT_EQ(marked, zone) << "the first zone is not marked";
    g.Run(20000);
    MV2HudGetObjective(&marked, nullptr);
    EXPECT_EQ(marked, zone) << "the mark left the first zone";
}

TEST_F(Row16RealFrames, LostWhenNoZoneIsReachedInSixMinutes) {
    // The player stays by the city, beyond 30 units of both zones.
    ASSERT_TRUE(g.RunUntil([&g = g] { return g.Logged("failed", 1241); }, 400000, kLongFrameMs))
        << "the time limit fails the mission";
    int32_t reminders = 0;
    for (const RealFrameEvent& e : g.Log("shown"))
        reminders += e.value == 1239;
    EXPECT_EQ(reminders, 2) << "the opening and the reminder at three minutes";
    EXPECT_FALSE(g.Logged("banner", 76));
}

// The row gives the second craft, made in place of the level start's between frames: once the
// city lets it go, the player flies it in the cockpit view with the thrust key.
TEST_F(Row16RealFrames, TheRowsOwnCraftFliesUnderThrust) {
    MV2Object* craft = g.Player();
    EXPECT_EQ(int32_t(craft->typeWord & kMV2ObjectTypeMask), kRowCraftType);
    ASSERT_TRUE(g.RunUntil([craft] { return !(craft->flags & kMV2ObjectActive) && MV2GetCameraMode() == 1; },
                           20000))
        << "the city lets the craft go";
    g.Frames(30);
    const TvV3d before = craft->matrix->pos;
    g.KeyDown(kScanThrust, kVkThrust);
    g.Frames(60);
    g.KeyUp(kScanThrust, kVkThrust);
    const TvV3d after = craft->matrix->pos;
    EXPECT_GT(std::hypot(after.x - before.x, after.y - before.y, after.z - before.z), 2.0f)
        << "two seconds of thrust move the craft";
}

} // namespace

} // namespace row16_realframe_test
