// The tool system: lists, selection, use with cooldowns and charges, the command dispatch and
// its default answers.
#include "tests/game/player/player_fixture.h"

#include "game/frontend/hud.h"
#include "game/missions/lightobject.h"
#include "game/objects/camera.h"
#include "game/objects/objecttypes.h"

#include <cmath>
#include <cstring>
#include <tuple>

namespace {

// A handler that answers an icon and counts the commands it sees.
std::vector<int32_t> gToolCommands;
// Checks the tool system from outside: tools are added to the craft's list, made current, used and
// updated by commands, and their state is read back through icons, gauges and out values. ToolTest
// spawns the craft and keeps its list, and GeigerTest adds radiation sources to that. IconTool can
// be put in a table row to record the commands sent there and to answer the icon query with sprite
// 40 plus the kind. A cooldown blocks use, so tests run it out or set it to 0 first. Row handlers
// are global and are set back to null after use.
int32_t IconTool(MV2Tool* tool, int32_t command, intptr_t p1, intptr_t p2) {
    gToolCommands.push_back(command);
    if (command == 57) {
        reinterpret_cast<MV2ToolIcon*>(p2)->sprite = 40 + tool->kind;
        return 1;
    }
    return MV2DefaultToolHandler(tool, command, p1, p2);
}

class ToolTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        gToolCommands.clear();
        // Rows 10 and 13 answer the defaults until their modules register (other suites do).
        MV2SetToolRowHandler(10, nullptr);
        MV2SetToolRowHandler(13, nullptr);
        craft = SpawnPlayer();
        ASSERT_NE(craft, nullptr);
        craft->type->words[7] |= kMV2TypeNoSpin; // carries tools
        list = &Sub(craft)->tools;
    }
    // Frames of the tool update until `ms` have passed.
    void Run(int32_t ms) {
        // Rounds up to whole steps of 33 ms, so Run(500) sends 16 updates. It leaves the frame
        // clock alone, and tests of timed effects move that forward themselves.
        for (int32_t t = 0; t < ms; t += 33) {
            MV2BroadcastToolCommand(Sub(craft), 2, 0, 0);
        }
    }
    MV2Object* craft = nullptr;
    MV2ToolList* list = nullptr;
};

} // namespace

TEST_F(ToolTest, KindsOutsideTheTableAreRefusedAndReAddingRestoresOnlyTheCharges) {
    EXPECT_EQ(MV2AddTool(list, -1, craft), 0);
    // Kind 14 is accepted below, so 15 is the first kind past the end of the table.
    EXPECT_EQ(MV2AddTool(list, 15, craft), 0);
    EXPECT_EQ(MV2CountTools(list), 0);
    ASSERT_EQ(MV2AddTool(list, 14, craft), 1);
    MV2Tool* dart = MV2FindTool(list, 14);
    ASSERT_NE(dart, nullptr);
    EXPECT_EQ(dart->charges, 50);
    EXPECT_EQ(dart->cooldown, 500);
    // All three fields get values a fresh tool would not have, so the second add shows which of
    // them it touches: charges return to 50, while cooldown and word stay.
    dart->charges = 3;
    dart->cooldown = 120;
    dart->word = 7;
    ASSERT_EQ(MV2AddTool(list, 14, craft), 1);
    EXPECT_EQ(MV2CountTools(list), 1);
    EXPECT_EQ(dart->charges, 50);
    EXPECT_EQ(dart->cooldown, 120);
    EXPECT_EQ(dart->word, 7u);
}

TEST_F(ToolTest, ToolsKeepKindOrderAndNextSkipsToolsWithoutAnIcon) {
    MV2SetToolRowHandler(10, IconTool); // a row registered by another module
    // Added out of order on purpose, so that the sorted list cannot come from the order of adding.
    for (int32_t kind : {13, 10, 1, 14})
        ASSERT_EQ(MV2AddTool(list, kind, craft), 1) << kind;
    std::vector<int32_t> order;
    for (MV2Tool* t = list->first; t; t = t->next)
        order.push_back(t->kind);
    EXPECT_EQ(order, (std::vector<int32_t>{1, 10, 13, 14}));
    EXPECT_EQ(list->currentKind, 14) << "a tool with an icon becomes current";
    // The walk wraps round: from 14 it starts again at 1, which has no icon, and stops at 10. The
    // next press passes 13 and reaches 14.
    MV2SelectNextTool(list);
    EXPECT_EQ(list->currentKind, 10) << "13 (no handler) and 1 (no icon) are passed over";
    MV2SelectNextTool(list);
    EXPECT_EQ(list->currentKind, 14);
    ASSERT_EQ(MV2RemoveTool(list, 10), 1);
    // IconTool serves row 10, so the last recorded command shows that removal sent 4 to the tool's
    // handler.
    EXPECT_EQ(gToolCommands.back(), 4);
    MV2SelectNextTool(list);
    EXPECT_EQ(list->currentKind, 14) << "the only selectable tool stays current";
    MV2SetToolRowHandler(10, nullptr);
}

// The presses of the next-tool control that reach a kind, from each current tool: also from one
// that shows no icon, which the walk leaves and never comes back to.
TEST_F(ToolTest, PressesToAKindAreCountedFromEveryCurrentToolAndEndWhenItIsOutOfReach) {
    MV2SetToolRowHandler(10, IconTool);
    for (int32_t kind : {13, 10, 1, 14})
        ASSERT_EQ(MV2AddTool(list, kind, craft), 1) << kind;
    // A result of -1 means the kind cannot be reached, either because it shows no icon or, as with
    // 5, because it is not in the list. From 1 to 14 takes two presses, 1 to 10 and 10 to 14. A
    // tool that is already current needs none, even when it shows no icon.
    const struct {
        int32_t current, kind, presses;
    } cases[] = {
        {14, 14, 0}, {14, 10, 1}, {14, 13, -1}, // 13 shows no icon: never picked
        {1, 1, 0},   {1, 10, 1},  {1, 14, 2},   {1, 13, -1}, {1, 5, -1}, // 1 shows no icon
        {13, 14, 1}, {13, 1, -1},
    };
    for (const auto& c : cases) {
        list->currentKind = c.current;
        EXPECT_EQ(MV2ToolPressesTo(list, c.kind), c.presses) << c.current << " to " << c.kind;
        int32_t presses = 0;
        // Repeats the walk with real presses to confirm the predicted count. The limit of 10 ends
        // the loop if the kind is never reached.
        while (c.presses > 0 && list->currentKind != c.kind && presses < 10) {
            MV2SelectNextTool(list);
            ++presses;
        }
        if (c.presses > 0) EXPECT_EQ(presses, c.presses) << "the presses the control takes";
    }
    MV2SetToolRowHandler(10, nullptr);
}

TEST_F(ToolTest, AFreshToolWaitsForItsCooldownAndChargesRunOut) {
    ASSERT_EQ(MV2AddTool(list, 14, craft), 1);
    MV2Tool* dart = MV2FindTool(list, 14);
    MV2UseTool(list, craft, 0);
    EXPECT_EQ(dart->charges, 50) << "the cooldown of a fresh tool runs first";
    Run(500);
    EXPECT_EQ(dart->cooldown, 0);
    for (int32_t use = 0; use < 50; ++use) {
        MV2UseTool(list, craft, 0);
        // Clearing the cooldown after each use lets all 50 uses count without running frames
        // between them.
        dart->cooldown = 0;
    }
    EXPECT_EQ(dart->charges, 0);
    MV2UseTool(list, craft, 0);
    EXPECT_EQ(dart->charges, 0);
    EXPECT_EQ(dart->cooldown, 0) << "an empty tool is not used";

    // The burst drive has no cooldown; unlimited charges stay unlimited.
    ASSERT_EQ(MV2AddTool(list, 13, craft), 1);
    ASSERT_EQ(MV2AddTool(list, 12, craft), 1);
    // Selected by hand, so the uses below go to kind 12 whatever the adds made current.
    list->currentKind = 12;
    MV2Tool* burst = MV2FindTool(list, 12);
    EXPECT_EQ(burst->cooldown, 0);
    for (int32_t use = 0; use < 3; ++use)
        MV2UseTool(list, craft, 0);
    // A count of -1 stands for unlimited and is not lowered by use.
    EXPECT_EQ(burst->charges, -1);
    EXPECT_EQ(MV2GetToolRow(0)->initialCharges, 100000);
}

TEST_F(ToolTest, CommandsReachOnlyCraftWithTheToolsFlagAndDefaultsAnswer) {
    ASSERT_EQ(MV2AddTool(list, 13, craft), 1);
    intptr_t out = 0;
    // The return value says whether the craft has a tool of that kind; the handler's own answer
    // comes back through out. The same query sent straight to the tool further down returns the
    // handler's 0.
    EXPECT_EQ(MV2SendToolCommand(craft, 13, 37, 0, &out), 1) << "the kind exists";
    EXPECT_EQ(MV2SendToolCommand(craft, 5, 37, 0, &out), 0);
    // The flag belongs to the craft's type and not to its tool list, so it is set again right
    // after this check for the commands that follow.
    craft->type->words[7] &= ~kMV2TypeNoSpin;
    EXPECT_EQ(MV2SendToolCommand(craft, 13, 37, 0, &out), 0) << "no tools flag";
    craft->type->words[7] |= kMV2TypeNoSpin;

    MV2Tool* tool = MV2FindTool(list, 13);
    // A nonzero word makes it visible that the default answer to message 3 clears it.
    tool->word = 9;
    EXPECT_EQ(MV2SendToolMessage(tool, 3, 0, 0), 1);
    EXPECT_EQ(tool->word, 0u);
    MV2ToolIcon icon{5, 0};
    EXPECT_EQ(MV2SendToolMessage(tool, 57, 0, reinterpret_cast<intptr_t>(&icon)), 1);
    EXPECT_EQ(icon.sprite, kMV2NoToolSprite);
    MV2ToolGauge gauge{};
    // Filled with 7 beforehand, so the zeros below must have been written by the query.
    gauge.value = gauge.level = 7;
    MV2QueryTool(list, 13, &gauge);
    EXPECT_EQ(gauge.found, 1);
    EXPECT_EQ(gauge.value, 0);
    EXPECT_EQ(gauge.level, 0);
    // The craft has no tool 6, and found must drop back to 0 although the last query left it at 1.
    MV2QueryTool(list, 6, &gauge);
    EXPECT_EQ(gauge.found, 0);
    MV2Tool* got = nullptr;
    EXPECT_EQ(MV2SendToolMessage(tool, 88, 0, reinterpret_cast<intptr_t>(&got)), 1);
    EXPECT_EQ(got, tool);
    EXPECT_EQ(MV2SendToolMessage(tool, 37, 0, 0), 0);
    // A null tool is the controlled craft's current one.
    list->currentKind = 13;
    // Cleared so that the pointer has to come from the second call.
    got = nullptr;
    MV2SendToolMessage(nullptr, 88, 0, reinterpret_cast<intptr_t>(&got));
    EXPECT_EQ(got, tool);
}

namespace {

int32_t gPulls = 0;
// The fourth word is 3, just above the limit of 2 that marks a creature as busy.
int32_t gFarGoneRecord[4] = {0, 0, 0, 3};
// Stands in for a creature. Message 27 asks for its record, which only the far ones supply by
// writing a pointer through p2; message 28 is the pull itself. Both return 1, so whether a
// creature is busy can be told only from the record and not from the return value.
intptr_t PulledCreature(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 27) {
        // Creatures at x beyond 54 answer a record whose fourth word is above 2.
        if (object->matrix->pos.x > 54.0f) *reinterpret_cast<void**>(p2) = gFarGoneRecord;
        return 1;
    }
    if (message == 28) {
        const auto* pull = reinterpret_cast<const MV2AttractorPullRecord*>(p2);
        // Only pulls in mode 2 are counted; a missing record or another mode is accepted without
        // counting.
        if (pull && pull->mode == 2) ++gPulls;
        return 1;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

} // namespace

TEST_F(ToolTest, TheAttractorPullsAtMostTwentyAndSkipsCreaturesBusyElsewhere) {
    ModelType(95, 0.2f);
    MV2SetObjectTypeHandler(95, PulledCreature);
    // 24 within reach and three whose record says they are busy; no creature brain in the way.
    std::vector<MV2Object*> near;
    for (int32_t i = 0; i < 24; ++i) {
        // Lays the creatures out in six rows of four: x offsets from -2 to 1 and y offsets from
        // -10 to -7.5. Number 23 gets 23 % 4 - 2 = 1 and -10 + 5 * 0.5 = -7.5. With 24 of them the
        // limit of 20 has to cut some off.
        near.push_back(Make(95, P(float(i % 4) - 2.0f, -10.0f + float(i / 4) * 0.5f, 2.0f)));
        near.back()->overrideHandler = nullptr;
    }
    for (int32_t i = 0; i < 3; ++i)
        Make(95, P(5.0f + float(i), -10.0f, 0.0f))->overrideHandler = nullptr;
    ASSERT_EQ(MV2AddTool(list, 2, craft), 1);
    list->currentKind = 2;
    MV2Tool* tool = MV2FindTool(list, 2);
    tool->cooldown = 0;
    MV2ToolIcon icon{};
    MV2SendToolMessage(tool, 57, 0, reinterpret_cast<intptr_t>(&icon));
    EXPECT_EQ(icon.sprite, 22);
    EXPECT_EQ(icon.colour, kMV2HudColour & 0xFFFFFFu);
    MV2UseTool(list, craft, 0);
    // Reset after the use, so the count covers the one update that follows.
    gPulls = 0;
    MV2BroadcastToolCommand(Sub(craft), 2, 0, 0);
    EXPECT_EQ(gPulls, 20);
    intptr_t pulled = 0;
    // What a command means depends on the tool: for kind 2, 13 returns the number of creatures
    // pulled and ignores no slot index, as there are no slots to ask for.
    EXPECT_EQ(MV2SendToolCommand(craft, 2, 13, 0, &pulled), 1);
    EXPECT_EQ(pulled, 20);
    MV2ToolGauge gauge{};
    MV2QueryTool(list, 2, &gauge);
    EXPECT_EQ(gauge.on, 1);
    EXPECT_EQ(gauge.level, 255 | 256);
    MV2SendToolMessage(tool, 57, 0, reinterpret_cast<intptr_t>(&icon));
    EXPECT_EQ(icon.colour, 0xFFFF00u);

    // With fewer in reach, only the willing ones come.
    for (MV2Object* o : near)
        MV2ObjectSendMessage(o, 4, 0, 0);
    TvFrameSyncDirty();
    // Only the three busy creatures are left, so a count of 0 shows that they are refused and were
    // not merely crowded out by the limit.
    gPulls = 0;
    MV2BroadcastToolCommand(Sub(craft), 2, 0, 0);
    EXPECT_EQ(gPulls, 0);
    // Switched off it pulls nothing.
    tool->cooldown = 0;
    MV2UseTool(list, craft, 0);
    MV2BroadcastToolCommand(Sub(craft), 2, 0, 0);
    MV2SendToolCommand(craft, 2, 13, 0, &pulled);
    EXPECT_EQ(pulled, 0);
    EXPECT_EQ(tool->charges, -1);
}

TEST_F(ToolTest, TheSwitchToolToggles) {
    ASSERT_EQ(MV2AddTool(list, 3, craft), 1);
    MV2Tool* tool = MV2FindTool(list, 3);
    EXPECT_EQ(list->currentKind, 3);
    // The first use switches the tool on and the second switches it off again, each seen in both
    // gauge and icon.
    for (int32_t expected : {1, 0}) {
        tool->cooldown = 0;
        MV2UseTool(list, craft, 0);
        MV2ToolGauge gauge{};
        MV2QueryTool(list, 3, &gauge);
        EXPECT_EQ(gauge.on, expected);
        MV2ToolIcon icon{};
        MV2SendToolMessage(tool, 57, 0, reinterpret_cast<intptr_t>(&icon));
        EXPECT_EQ(icon.sprite, 20);
        // Yellow while on, otherwise the HUD colour cut to its low 24 bits, as the icon colour has
        // nothing in its top byte.
        EXPECT_EQ(icon.colour, expected ? 0xFFFF00u : kMV2HudColour & 0xFFFFFFu);
    }
}

TEST_F(ToolTest, TheBurstDriveThrustsTwoSecondsThenRechargesFour) {
    ASSERT_EQ(MV2AddTool(list, 12, craft), 1);
    MV2Tool* tool = MV2FindTool(list, 12);
    EXPECT_EQ(tool->cooldown, 0) << "usable at once";
    list->currentKind = 12;
    // Starting from rest, the z speed after one update is the thrust alone.
    craft->body->velocity = {};
    MV2UseTool(list, craft, 0);
    EXPECT_EQ(Heard("BURSTDRIVE"), 1);
    intptr_t busy = 0;
    MV2SendToolCommand(craft, 12, 37, 0, &busy);
    EXPECT_EQ(busy, 1);
    MV2BroadcastToolCommand(Sub(craft), 2, 0, 0);
    EXPECT_NEAR(craft->body->velocity.z, 0.013f, 1e-6f) << "along the at vector, frame step 1";
    MV2ToolGauge gauge{};
    MV2QueryTool(list, 12, &gauge);
    EXPECT_EQ(gauge.level, 255);
    MV2UseTool(list, craft, 0);
    EXPECT_EQ(Heard("BURSTDRIVE"), 1) << "no second burst while thrusting";

    // Out of the water it gives no thrust, but the clock runs.
    craft->matrix->pos.y = 51.0f;
    craft->body->velocity = {};
    // The clock is moved by hand, as the burst is timed by it and not by the number of updates.
    gMV2FrameTimer.frameClock += 1000;
    MV2BroadcastToolCommand(Sub(craft), 2, 0, 0);
    EXPECT_EQ(craft->body->velocity.z, 0.0f);
    MV2QueryTool(list, 12, &gauge);
    // Half of the two seconds is left: 1000 * 0.0005 = 0.5, and 0.5 * 255 = 127.5 is cut to 127.
    EXPECT_EQ(gauge.level, int32_t(1000.0f * 0.0005f * 255.0f));
    // This completes the two seconds, so the next update ends the burst and starts the recharge.
    gMV2FrameTimer.frameClock += 1000;
    MV2BroadcastToolCommand(Sub(craft), 2, 0, 0);
    MV2SendToolCommand(craft, 12, 37, 0, &busy);
    EXPECT_EQ(busy, 0) << "recharging";
    MV2ToolIcon icon{};
    MV2SendToolMessage(tool, 57, 0, reinterpret_cast<intptr_t>(&icon));
    EXPECT_EQ(icon.sprite, 61);
    EXPECT_EQ(icon.colour, 0xFF0000u);
    // Four more seconds finish the recharge. The update has to follow the clock, because the tool
    // changes state there.
    gMV2FrameTimer.frameClock += 4000;
    MV2BroadcastToolCommand(Sub(craft), 2, 0, 0);
    MV2QueryTool(list, 12, &gauge);
    EXPECT_EQ(gauge.level, 255);
    MV2UseTool(list, craft, 0);
    EXPECT_EQ(Heard("BURSTDRIVE"), 2) << "ready again";
}

namespace {

class GeigerTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        ModelType(70, 1.0f);
        MV2SetObjectTypeHandler(70, MV2ObjectDefaultHandler);
        ASSERT_EQ(MV2AddTool(list, 4, craft), 1);
        tool = MV2FindTool(list, 4);
        // The camera mode is global and decides whether the counter ticks, so it is set both
        // before and after each test.
        gMV2GameCamera.mode = 0;
    }
    void TearDown() override {
        gMV2GameCamera.mode = 0;
        ToolTest::TearDown();
    }
    MV2Object* Source(TvV3d at, float strength) {
        MV2Object* o = Make(70, at);
        // The strength is stored as the raw bits of the float. An ordinary assignment to the word
        // would convert 0.5 to a whole number and lose it.
        std::memcpy(&o->typeWord68, &strength, sizeof strength);
        return o;
    }
    MV2ToolGauge Measure() {
        // Command 74 takes the measurement and the query only reads the result, so the order
        // matters: a query alone would show the last measurement.
        MV2BroadcastToolCommand(Sub(craft), 74, 0, 0);
        MV2ToolGauge gauge{};
        MV2QueryTool(list, 4, &gauge);
        return gauge;
    }
    // The distance the sphere query reports for a source at `units` with radius 1.
    static float D(float units) {
        // Scales the distance so that a source whose edge just touches the search sphere, at
        // radius + 1 units, gives exactly the radius. With a radius of 35, a source at 10 units
        // gives 10 / 36 * 35, about 9.72.
        return units / (kMV2GeigerRadius + 1.0f) * kMV2GeigerRadius;
    }
    MV2Tool* tool = nullptr;
};

} // namespace

TEST_F(GeigerTest, NothingInRangeReadsNothingAndNeverTicks) {
    Source(P(0, -10, 40), 5.0f); // beyond 35 units
    // The cockpit view allows ticking, so the silence below comes from the empty reading and not
    // from the camera.
    gMV2GameCamera.mode = 1;
    const MV2ToolGauge gauge = Measure();
    EXPECT_EQ(gauge.level, 0);
    EXPECT_EQ(gauge.value, 0);
    EXPECT_EQ(gauge.reading, 0.0f);
    // The last argument carries the number 12 itself in a pointer's place; it is not an address.
    MV2SendToolCommand(craft, 4, 68, 0, reinterpret_cast<void*>(intptr_t(12)));
    EXPECT_EQ(Heard("GEIGER"), 0);
    EXPECT_EQ(MV2ReadGeiger(craft), 0.0f);
}

TEST_F(GeigerTest, ASourceAheadWeighsFullyAndOneToTheSideOnlyInTheTotal) {
    Source(P(0, -10, 10), 0.5f); // straight ahead: c = 1
    MV2ToolGauge gauge = Measure();
    const float d = D(10.0f);
    // The reading falls with the square of this term, and the added 1 keeps it finite at distance
    // 0. For 9.72 it is about 12.63, so a strength of 0.5 reads about 0.0031.
    const float k = d * 1.1962022f + 1.0f;
    EXPECT_NEAR(gauge.reading, 0.5f / (k * k), 1e-4f);
    // The forward level uses the plain distance: 0.5 / 9.72 * 255 is about 13.1, cut to 13, and
    // with bit 256 the gauge gives 269.
    EXPECT_EQ(gauge.level, (int32_t(0.5f / d * 255.0f) & 255) | 256);
    MV2Object* side = Source(P(10, -10, 10), 0.5f); // 45 degrees off the axis
    gauge = Measure();
    const float kSide = D(std::sqrt(200.0f)) * 1.1962022f + 1.0f;
    EXPECT_NEAR(gauge.reading, 0.5f / (k * k) + 0.5f / (kSide * kSide), 1e-4f);
    EXPECT_EQ(gauge.level, (int32_t(0.5f / d * 255.0f) & 255) | 256) << "the side source adds nothing ahead";
    // The mission reading: s / d^2 over both.
    EXPECT_NEAR(MV2ReadGeiger(craft), 0.5f / (d * d) + 0.5f / std::pow(D(std::sqrt(200.0f)), 2.0f),
                1e-4f);
    MV2ObjectSendMessage(side, 4, 0, 0);
}

TEST_F(GeigerTest, StrongSourcesClampAndTickOnlyInTheCockpitView) {
    Source(P(0, -10, 3), 1000.0f);
    const MV2ToolGauge gauge = Measure();
    // Unclamped, the reading would be far above 1, as the strength is 1000 at only 3 units.
    EXPECT_EQ(gauge.reading, 1.0f);
    EXPECT_EQ(gauge.value, 255);
    EXPECT_EQ(gauge.level, 255 | 256);
    for (int32_t i = 0; i < 20; ++i)
        MV2SendToolCommand(craft, 4, 68, 0, reinterpret_cast<void*>(intptr_t(12)));
    EXPECT_EQ(Heard("GEIGER"), 0) << "camera mode 0";
    gMV2GameCamera.mode = 1;
    for (int32_t i = 0; i < 20; ++i)
        MV2SendToolCommand(craft, 4, 68, 0, reinterpret_cast<void*>(intptr_t(12)));
    // A lower bound, since even a full reading need not tick on all of the 20 calls.
    EXPECT_GE(Heard("GEIGER"), 18) << "a full forward reading ticks nearly every frame";
    // Using the tool switches the ticking off.
    tool->cooldown = 0;
    list->currentKind = 4;
    MV2UseTool(list, craft, 0);
    // Sounds add up over the test, so the count is taken after switching off and must then stand
    // still.
    const int32_t before = Heard("GEIGER");
    for (int32_t i = 0; i < 5; ++i)
        MV2SendToolCommand(craft, 4, 68, 0, reinterpret_cast<void*>(intptr_t(12)));
    EXPECT_EQ(Heard("GEIGER"), before);
}

TEST_F(GeigerTest, ASourceAtTheCentreCountsAsOneHundredthOfAUnit) {
    MV2Object* at = Source(P(30, -10, 30), 0.25f);
    // The reading is taken at the source itself, where the distance is 0. Counting it as 0.01
    // avoids dividing by zero and gives 0.25 / 0.0001 = 2500.
    EXPECT_NEAR(MV2ReadGeiger(at), 0.25f / (0.01f * 0.01f), 1.0f);
}

TEST_F(ToolTest, TheLightsToolTogglesTheCraftsLightsAndShowsTheirState) {
    ASSERT_EQ(MV2AddTool(list, 11, craft), 1);
    MV2Tool* tool = MV2FindTool(list, 11);
    MV2ToolIcon icon{kMV2NoToolSprite, 0};
    MV2SendToolMessage(tool, 57, 0, reinterpret_cast<intptr_t>(&icon));
    EXPECT_EQ(icon.sprite, kMV2NoToolSprite) << "a craft without lights";
    EXPECT_EQ(icon.colour, kMV2HudColour & 0xFFFFFFu);
    // A query by kind finds the tool: its answer leaves the found field to the list and fills
    // the three fields after it.
    MV2ToolGauge gauge{};
    MV2QueryTool(list, 11, &gauge);
    EXPECT_EQ(gauge.found, 1) << "a query by kind reports the lights tool missing";
    EXPECT_EQ(gauge.on, 0);
    EXPECT_EQ(gauge.coloured, 1);
    EXPECT_EQ(gauge.value, -22528);
    // The handler returns 0 even though it fills the gauge, so its return value cannot be used as
    // the found field.
    EXPECT_EQ(MV2SendToolMessage(tool, 59, 0, reinterpret_cast<intptr_t>(&gauge)), 0);
}

namespace {

// A light that starts switched off, as a light object's creation leaves it (an object's private
// data comes from its type's free list as the last owner left it).
intptr_t FakeLight(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    // Clears the private data when the object is created and then goes on to the default handler,
    // which still has to see message 3.
    if (message == 3) *static_cast<MV2LightObjectData*>(object->privateData) = MV2LightObjectData{};
    if (message == 11) {
        auto* d = static_cast<MV2LightObjectData*>(object->privateData);
        // Replaces only the lowest bit, the on state, with that of p1 and keeps the other flags.
        d->flags = (d->flags & ~1u) | uint32_t(p1 & 1);
        return 1;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

} // namespace

TEST_F(ToolTest, TheLightsToolSwitchesTheCraftsLights) {
    // The type's private data has to be as large as MV2LightObjectData, because FakeLight writes a
    // whole one into it.
    BodyType(71, sizeof(MV2LightObjectData), 0.2f);
    MV2SetObjectTypeHandler(71, FakeLight);
    MV2Object* light = Make(71, P(0, -10, 1));
    ASSERT_NE(light, nullptr);
    // The tool reaches the light through the craft's attachments, so the reference has to be in
    // place before it is used.
    MV2SetObjectRef(&Sub(craft)->attachments[0].object, light);
    ASSERT_EQ(MV2AddTool(list, 11, craft), 1);
    MV2Tool* tool = MV2FindTool(list, 11);
    EXPECT_EQ(list->currentKind, 11);
    // The first pass expects the light on, the second off. The flag in the light is checked as
    // well as the icon, so a tool that changed only its own picture would fail.
    for (const auto& [on, sprite, colour] :
         {std::tuple{1u, 203, 0xFFFF00u}, std::tuple{0u, 202, kMV2HudColour & 0xFFFFFFu}}) {
        tool->cooldown = 0;
        MV2UseTool(list, craft, 0);
        EXPECT_EQ(static_cast<MV2LightObjectData*>(light->privateData)->flags & 1u, on);
        MV2ToolIcon icon{};
        MV2SendToolMessage(tool, 57, 0, reinterpret_cast<intptr_t>(&icon));
        EXPECT_EQ(icon.sprite, sprite);
        EXPECT_EQ(icon.colour, colour);
    }
    // Drops the reference so that the craft does not go into teardown still attached to the light.
    MV2ClearObjectRef(&Sub(craft)->attachments[0].object);
}
