/*
 * Tests row 29's camera zones, its bobbing mine and its switch puzzle. The first two are plain
 * calculations checked against tables. The puzzle tests load a level of real floor switches and
 * press them by moving their matrix and sending an update, so the report reaches the row through
 * the switch's own handler. A hook on the tool commands counts how often the magnet is told to let
 * go.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/missions/bobbingmine.h"
#include "game/missions/levelobjects.h"
#include "game/missions/mission29.h"
#include "game/missions/missionprops.h"
#include "game/missions/missions.h"
#include "tests/support/mission_harness.h"

namespace {

// The puzzle's parts are the game's floor switches: pushed below their travel, the next update
// reports them home; message 11 lets them spring back, and lifted above their rest they are
// ready again.
MV2SwitchData* SwitchOf(MV2Object* part) {
    return static_cast<MV2SwitchData*>(part->privateData);
}

// The height alone does not press the part; the update message (2) makes the handler notice it and
// report.
void Flip(MissionHarness& h, MV2Object* part) {
    part->matrix->pos.y = SwitchOf(part)->rest.pos.y - 0.5f;
    h.Send(part, 2, 0, 0);
}

// Just 0.01 above the rest height is enough for the update to make the part ready to be pressed
// again.
void ReArm(MissionHarness& h, MV2Object* part) {
    part->matrix->pos.y = SwitchOf(part)->rest.pos.y + 0.01f;
    h.Send(part, 2, 0, 0);
}

int32_t g_drops = 0;
// Stands in for the player's tool. Command 34 is answered with a non-null pointer, so the magnet
// seems to hold something, and command 53 is counted as a drop. The pointer value 1 is no real
// object and must not be dereferenced.
intptr_t CountDrops(MV2Object*, int32_t kind, int32_t command, intptr_t, void* out) {
    if (kind == 0 && command == 34) {
        if (out) *static_cast<MV2Object**>(out) = reinterpret_cast<MV2Object*>(1);
        return 1;
    }
    if (kind == 0 && command == 53) g_drops++;
    return 0;
}

constexpr int32_t kSwitchType = 194;
constexpr int32_t kGroup2[] = {0x2010001, 0x201000A, 0x201000B, 0x2010004, 0x2010005, 0x2010006,
                               0x2010007, 0x2010008, 0x2010009, 0x2010002, 0x2010003};

MissionLevel Wreck() {
    MissionLevel level;
    level.levelId = 0x02FFFFFF;
    level.types = {{55}, {4}, {426}, {229}, {230}, {231}, {56},
                   {kSwitchType, 100.0f, 0, 0, MV2SwitchHandler, uint32_t(sizeof(MV2SwitchData)), true}};
    for (int32_t id : kGroup2)
        level.objects.push_back({uint32_t(id), kSwitchType, 10, 5, 10});
    // The power switch, which the test's loops over kGroup2 leave out, so it does not enter the
    // count of pressed parts.
    level.objects.push_back({0x201000E, kSwitchType, 12, 5, 10});
    level.objects.push_back({0x20D000F, 4, 30, 5, 30}); // the ship of the return visit
    return level;
}

} // namespace

TEST(Mission29Test, CameraZoneHoldsPointsInsideItsPlanesAndHeightBand) {
    const TvV3d corners[4] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
    const TvV3d heights[4] = {{0, 5, 0}, {10, 5, 0}, {10, 5, 10}, {0, 5, 10}};
    // The same corners in the opposite winding: the zone must not depend on the direction in which
    // its corners are listed.
    const TvV3d reversed[4] = {corners[3], corners[2], corners[1], corners[0]};
    MV2CameraZone zones[2];
    MV2BuildCameraZone(&zones[0], corners, heights);
    MV2BuildCameraZone(&zones[1], reversed, heights);
    // The height corners put the ceiling at y 5 and the floor corners put the bottom at y 0, so y
    // 6 and y -1 fail although x and z are inside.
    const struct {
        TvV3d point;
        int32_t inside;
    } kCases[] = {{{5, 2, 5}, 1},  {{5, 6, 5}, 0},    {{5, -1, 5}, 0}, {{11, 2, 5}, 0},
                  {{5, 2, -1}, 0}, {{-0.1f, 2, 5}, 0}, {{9.9f, 4.9f, 9.9f}, 1}, {{5, 2, 10.5f}, 0}};
    for (const MV2CameraZone& zone : zones)
        for (const auto& c : kCases)
            EXPECT_EQ(MV2PointInCameraZone(&zone, c.point), c.inside)
                << c.point.x << "," << c.point.y << "," << c.point.z;
    // A wanted point outside comes back inside.
    const TvV3d clamped = MV2ClampToCameraZone(&zones[0], {5, 2, 5}, {15, 8, 5});
    EXPECT_TRUE(MV2PointInCameraZone(&zones[0], clamped));
}

// The mine follows 0.25 * sin along right and 0.25 * cos along up and at together. A quarter turn
// takes 3000 ms, so at 3000 the offset is 0.25 along right alone, and 12000 and 24000 give the
// starting offset again.
TEST(Mission29Test, BobbingMineCirclesOnceIn12000Ms) {
    const TvV3d right{1, 0, 0}, up{0, 1, 0}, at{0, 0, 1};
    const struct {
        uint32_t ms;
        TvV3d offset;
    } kCases[] = {{0, {0, 0.25f, 0.25f}},    {3000, {0.25f, 0, 0}}, {6000, {0, -0.25f, -0.25f}},
                  {9000, {-0.25f, 0, 0}},    {12000, {0, 0.25f, 0.25f}}, {24000, {0, 0.25f, 0.25f}}};
    for (const auto& c : kCases) {
        const TvV3d o = MV2BobbingMineOffset(right, up, at, c.ms);
        EXPECT_NEAR(o.x, c.offset.x, 1e-3f) << c.ms;
        EXPECT_NEAR(o.y, c.offset.y, 1e-3f) << c.ms;
        EXPECT_NEAR(o.z, c.offset.z, 1e-3f) << c.ms;
    }
}

TEST(Mission29Test, AWrongMemberResetsGroupTwoAndDropsTheMagnetLoad) {
    MissionHarness h;
    ASSERT_TRUE(h.Load(Wreck())) << (h.Boxes().empty() ? "" : h.Boxes()[0]);
    gMV2MissionToolCommandHook = CountDrops;
    g_drops = 0;
    MV2MissionRestart(29);
    // The row judges the set only when five parts are pressed. Four give no verdict, five with
    // 0x201000A among them reset the group and drop the load, and the right five solve it.
    const struct {
        std::vector<int32_t> on;
        int32_t reset, done;
    } kCases[] = {
        {{0x2010001, 0x2010006, 0x2010007, 0x2010002}, 0, 0},             // below the count
        {{0x2010001, 0x2010006, 0x2010007, 0x2010002, 0x201000A}, 1, 0}, // a wrong member
        {{0x2010001, 0x2010006, 0x2010007, 0x2010002, 0x2010003}, 0, 1}, // the right five
    };
    MV2Object* door = h.Find(0x201000E);
    ASSERT_NE(door, nullptr);
    for (const auto& c : kCases) {
        g_drops = 0;
        // Cleared by hand, so that a set flag can only come from this case.
        SwitchOf(door)->returning = 0;
        for (int32_t id : c.on)
            Flip(h, h.Find(uint32_t(id)));
        int32_t on = 0;
        for (int32_t id : kGroup2)
            on += int32_t(SwitchOf(h.Find(uint32_t(id)))->pressed);
        // After a reset no part may stay pressed; otherwise the count is the number flipped, 4 or
        // 5.
        EXPECT_EQ(on, c.reset ? 0 : int32_t(c.on.size()));
        EXPECT_EQ(g_drops, c.reset);
        EXPECT_EQ(SwitchOf(door)->returning, c.done ? 1u : 0u) << "the door is switched off";
        for (int32_t id : kGroup2) {
            // Only the first case needs this release: a reset has let the parts go itself, and no
            // case follows the solved one.
            if (c.reset == 0 && !c.done) h.Send(h.Find(uint32_t(id)), 11, 0, 0);
            ReArm(h, h.Find(uint32_t(id)));
        }
    }
}

// The power switch (group 2's, a switch like the others) keeps its own record: pressed once the
// row has begun, it reports, and the lights it starts are followed three minutes later by the
// reminder (1366).
TEST(Mission29Test, ThePowerSwitchPressedReports) {
    MissionHarness h;
    ASSERT_TRUE(h.Load(Wreck())) << (h.Boxes().empty() ? "" : h.Boxes()[0]);
    MV2MissionRestart(29);
    h.Run(500);
    MV2Object* power = h.Find(0x201000E);
    ASSERT_NE(power, nullptr);
    Flip(h, power);
    // Three minutes are 180000 ms; the extra second leaves room for the reminder to be shown.
    h.Run(181000, 500);
    EXPECT_NE(SwitchOf(power)->pressed, 0u);
    bool reminded = false;
    for (const MissionLogEntry& e : h.Log("shown"))
        reminded = reminded || e.value == 1366;
    EXPECT_TRUE(reminded) << "the power switch's report started the lights' timer";
}
