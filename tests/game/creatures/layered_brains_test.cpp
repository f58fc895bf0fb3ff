/*
 * Installs brains over craft and runs the drone station by message number, then checks the
 * replies, the stored state and the handlers. Message 29 lays a brain over a craft, and its data
 * is then read through MV2GetLayeredData, whereas the station keeps its data in privateData.
 * Several replies come back through a pointer cast into the last parameter. To reach a late step
 * quickly, some tests write a state or the frame time directly and send one update, message 2. The
 * panel test at the end needs no objects, only the shared frame clock.
 */
#include "tests/game/creatures/creature_fixture.h"

#include "game/creatures/carrier.h"
#include "game/creatures/drones.h"
#include "game/creatures/repairdrone.h"
#include "game/missions/scriptevents.h"

namespace {

// A craft whose SubAI brain has another brain laid over it (message 29).
MV2Object* WithBrain(MV2Object* craft, MV2ObjectHandler brain) {
    MV2ObjectSendMessage(craft, 29, 0, reinterpret_cast<intptr_t>(brain));
    return craft;
}

} // namespace

TEST_F(CreatureTest, CarrierHoldsTenCargoTypes) {
    MV2ObjectType* type = TaggedType(0, sizeof(MV2SubData), {7, 8, 400});
    type->subDefinition = MV2FindSubDefinition("SCOUT");
    MV2Object* carrier = MV2CreateObject(0, nullptr, nullptr);
    ASSERT_NE(carrier, nullptr);
    WithBrain(carrier, MV2CarrierBrain);
    auto* d = static_cast<MV2CarrierData*>(MV2GetLayeredData(carrier));
    ASSERT_NE(d, nullptr);
    for (int32_t i = 0; i < kMV2CarrierSlots; ++i) {
        // Reset to -1 in each round, so a slot number left from the previous one cannot pass.
        // Message 38 takes the cargo type in p1 and writes the slot through p2: type 100 lands in
        // slot 0, type 109 in slot 9.
        intptr_t slot = -1;
        EXPECT_EQ(MV2ObjectSendMessage(carrier, 38, 100 + i, reinterpret_cast<intptr_t>(&slot)), 1);
        EXPECT_EQ(slot, i);
    }
    intptr_t slot = -1;
    // With the slots full, an eleventh type is refused with 0 and the output stays as it was,
    // hence the -1 below.
    EXPECT_EQ(MV2ObjectSendMessage(carrier, 38, 200, reinterpret_cast<intptr_t>(&slot)), 0);
    EXPECT_EQ(slot, -1);
    intptr_t count = 0;
    MV2ObjectSendMessage(carrier, 13, 0, reinterpret_cast<intptr_t>(&count));
    EXPECT_EQ(count, 10);
    // Message 54 finds a stored type again: 104 was the fifth one loaded, so it sits in slot 4.
    MV2ObjectSendMessage(carrier, 54, 104, reinterpret_cast<intptr_t>(&slot));
    EXPECT_EQ(slot, 4);

    // A carrier model without its door and release frames gets no carrier data.
    MV2Object* plain = MakeSub(1);
    MV2ObjectSendMessage(plain, 29, 0, reinterpret_cast<intptr_t>(MV2CarrierBrain));
    EXPECT_EQ(MV2GetLayeredData(plain), nullptr);
}

TEST_F(CreatureTest, DroneStationCargoCounts) {
    BodyType(65, sizeof(MV2Drone));
    MV2Object* station = MV2CreateObject(65, nullptr, nullptr);
    ASSERT_NE(station, nullptr);
    intptr_t state = 0;
    MV2ObjectSendMessage(station, 37, 0, reinterpret_cast<intptr_t>(&state));
    EXPECT_EQ(state, kMV2DroneWaiting);
    // Mode 0 counts one type and removes just those entries, leaving the two of type 301. Mode 1
    // gives the same count but empties the whole hold, mode 2 answers 0 and empties it, and modes
    // 3 and 4 answer the total of five and empty it.
    struct Case {
        int32_t mode;
        intptr_t type;
        intptr_t count;
        int32_t left; // entries left
    };
    // Cargo: three of type 300, two of type 301.
    const Case cases[] = {{0, 300, 3, 2}, {1, 300, 3, 0}, {2, 300, 0, 0}, {3, 0, 5, 0}, {4, 0, 5, 0}};
    auto* d = static_cast<MV2Drone*>(station->privateData);
    for (const Case& c : cases) {
        // Refilled for each case because the modes remove entries; 461 marks an empty place, and
        // cargoCount has to agree with the five filled ones.
        for (int32_t i = 0; i < kMV2DroneCargo; ++i)
            d->cargo[i] = i < 3 ? 300 : i < 5 ? 301 : 461;
        d->cargoCount = 5;
        // One variable serves both ways: the wanted type goes in and the count comes back over it.
        intptr_t io = c.type;
        MV2ObjectSendMessage(station, 34, c.mode, reinterpret_cast<intptr_t>(&io));
        EXPECT_EQ(io, c.count) << "mode " << c.mode;
        int32_t left = 0;
        for (uint16_t entry : d->cargo)
            left += entry != 461;
        EXPECT_EQ(left, c.left) << "mode " << c.mode;
    }
    // A pick-up needs a station waiting in state 7.
    MV2Object* craft = MakeSub(1);
    d->state = kMV2DroneHolding;
    EXPECT_EQ(MV2DronePickUp(station, craft), 0);
    d->state = kMV2DroneWaiting;
    EXPECT_EQ(MV2DronePickUp(station, craft), 1);
    EXPECT_EQ(craft->overrideHandler, MV2DroneCarryHandler);
    // Destroying the station during the pick-up gives the craft its brain back.
    MV2ObjectSendMessage(station, 4, 1, 0);
    // The craft outlives the station, so a carry handler left on it would keep running for a
    // station that is gone.
    EXPECT_NE(craft->overrideHandler, MV2DroneCarryHandler);
}

// A delivery marks the mission's wait slot that holds the delivered object before the object is
// removed, and the slot still reads done once the object is gone, until the script removes it.
TEST_F(CreatureTest, DroneStationDeliveryMarksTheObjectsWaitSlot) {
    BodyType(65, sizeof(MV2Drone));
    MV2Object* station = MV2CreateObject(65, nullptr, nullptr);
    ASSERT_NE(station, nullptr);
    ModelType(300, 0.5f);
    // Static because the handler below must convert to a plain function pointer and so cannot
    // capture a local. It is set separately to -1, as a static initialiser would run only once if
    // the test were repeated.
    static int32_t doneAtRemoval;
    doneAtRemoval = -1;
    // Message 4 removes the object. Asking for the wait slot before passing it on records what the
    // slot said while the cargo still existed.
    MV2SetObjectTypeHandler(300, [](MV2Object* o, int32_t m, intptr_t p1, intptr_t p2) -> intptr_t {
        if (m == 4)
            doneAtRemoval = MV2MissionWaitSlotOp(reinterpret_cast<intptr_t>(o), kMV2WaitQuery);
        return MV2ObjectDefaultHandler(o, m, p1, p2);
    });
    const float at[3] = {0.0f, 1.0f, 0.0f};
    MV2Object* cargo = MV2CreateObject(300, at, nullptr);
    ASSERT_NE(cargo, nullptr);
    cargo->scriptId = 7;
    // Copied while the cargo exists, since its fields must not be read after the removal.
    const MV2ObjectHandle cargoHandle = cargo->handle;
    MV2ClearWaitSlots();
    ASSERT_EQ(MV2MissionWaitSlotOp(reinterpret_cast<intptr_t>(cargo), kMV2WaitAdd), 1);
    auto* d = static_cast<MV2Drone*>(station->privateData);
    // Puts the station at the end of a delivery, with the claw at angle 0 and the cargo still
    // held, so the single update below finishes it.
    d->state = kMV2DroneOpening;
    d->clawAngle = 0.0f;
    MV2SetObjectRef(&d->held, cargo);
    MV2ObjectSendMessage(station, 2, 0, 0);
    EXPECT_EQ(d->state, kMV2DroneWaiting);
    EXPECT_EQ(doneAtRemoval, 1);
    EXPECT_FALSE(MV2ObjectHandleAlive(cargoHandle));
    // The pointer is passed only as an integer key here; the object behind it is already gone.
    EXPECT_EQ(MV2MissionWaitSlotOp(reinterpret_cast<intptr_t>(cargo), kMV2WaitQuery), 1);
    EXPECT_EQ(MV2MissionWaitSlotOp(reinterpret_cast<intptr_t>(cargo), kMV2WaitRemove), 1);
    MV2ClearWaitSlots();
}

TEST_F(CreatureTest, DroneBrainCollisionsStayWithIt) {
    MV2Object* craft = WithBrain(MakeSub(1), MV2DroneBrain);
    MV2Object* cargo = MakeSub(1, {0.0f, -12.0f, 0.0f});
    ASSERT_NE(MV2GetLayeredData(craft), nullptr);
    EXPECT_EQ(MV2ObjectSendMessage(craft, 14, 0, reinterpret_cast<intptr_t>(cargo)), 1);
    // For this brain message 38 takes the object itself in p2, unlike the carrier's, which takes a
    // type in p1. Once the cargo is held, the same collision that answered 1 answers 0.
    EXPECT_EQ(MV2ObjectSendMessage(craft, 38, 0, reinterpret_cast<intptr_t>(cargo)), 1);
    EXPECT_EQ(MV2ObjectSendMessage(craft, 14, 0, reinterpret_cast<intptr_t>(cargo)), 0);
    MV2Object* released = nullptr;
    EXPECT_EQ(MV2ObjectSendMessage(craft, 39, 0, reinterpret_cast<intptr_t>(&released)), 1);
    EXPECT_EQ(released, cargo);
    EXPECT_EQ(MV2ObjectSendMessage(craft, 39, 0, reinterpret_cast<intptr_t>(&released)), 0);
}

TEST_F(CreatureTest, RepairRateByInitialEnergy) {
    ModelType(30, 0.5f);
    struct Case {
        float initial;
        float rate;
    };
    for (const Case& c : {Case{50.0f, 1.5f}, Case{200.0f, 3.0f}, Case{1000.0f, 6.0f}}) {
        // Float 1 of the type is the initial energy, which selects the rate; it is set before the
        // target is created.
        MV2SetTypeFloat(MV2GetObjectType(30), 1, c.initial);
        const float at[3] = {0.0f, -10.0f, 3.0f};
        MV2Object* target = MV2CreateObject(30, at, nullptr);
        MV2Object* drone = WithBrain(MakeSub(1), MV2RepairDroneBrain);
        ASSERT_TRUE(target && drone);
        MV2SubAIOrderGoTo(drone, target, 1.0f);
        target->energy = 10.0f;
        // Reports contact with the target directly, so the drone need not travel there first.
        MV2ObjectSendMessage(drone, 19, 0, reinterpret_cast<intptr_t>(target));
        // With 30 ticks in one update the gain equals the rate per second: an initial energy of 50
        // takes the target from 10 to 11.5.
        gMV2FrameTimer.ticks = 30.0f; // one second
        MV2ObjectSendMessage(drone, 2, 0, 0);
        gMV2FrameTimer.ticks = 1.0f;
        EXPECT_FLOAT_EQ(target->energy, 10.0f + c.rate) << c.initial;
        // Repair stops exactly at the initial energy.
        target->energy = c.initial;
        MV2ObjectSendMessage(drone, 2, 0, 0);
        EXPECT_FLOAT_EQ(target->energy, c.initial);
        MV2DestroyAllObjects();
    }
}

TEST(RepairPanel, EntryState) {
    constexpr uint32_t panel = 0xFF61BDFFu;
    // The cases give times relative to this clock, so even the one that ended 500 ms ago has a
    // positive end time, 99,500.
    gMV2FrameTimer.frameClock = 100000;
    struct Case {
        int32_t status, endIn, divisor, alarmAgo;
        int32_t number;
        uint32_t colour;
    };
    // The fade mixes toward white by (remaining & 1023) / 1023: 20,000 & 1023 = 544.
    const auto fade = [](int32_t remaining) {
        // For 544 the factor is about 0.532, which lifts the panel's byte 0x61 from 97 to 181. The
        // loop stops before bit 24, so alpha stays 255.
        const float f = float(remaining & 1023) / 1023.0f;
        uint32_t c = 0xFF000000u;
        for (int32_t s = 0; s < 24; s += 8)
            c |= uint32_t(int32_t(float((panel >> s) & 255u) * (1.0f - f) + 255.0f * f)) << s;
        return c;
    };
    // The number is the remaining time divided by the divisor, cut to a whole: 30,001 / 1,000
    // gives 30. That row would show a mixed colour if it faded, as 30,001 & 1023 is 305.
    const Case cases[] = {
        {4, 60000, 1000, 5000, 0, panel},      // rescued: no number
        {1, 60000, 1000, 5000, 60, panel},     // waiting, far from its end
        {2, 60000, 0, 5000, 0, panel},         // a divisor of 0 shows 0
        {1, 60000, 1000, 10, 60, 0xFFFF0000u}, // alarm blink on
        {1, 60000, 1000, 200, 60, panel},      // alarm blink off
        {1, 60000, 1000, 1100, 60, panel},     // alarm over
        {1, 20000, 1000, 5000, 20, fade(20000)},
        {1, 30001, 1000, 5000, 30, panel},
        {1, -500, 1000, 5000, 0, panel}, // past its end: 0, no fade
    };
    for (const Case& c : cases) {
        MV2RepairDroneEntry e{};
        e.status = c.status;
        e.endTime = 100000 + c.endIn;
        e.divisor = c.divisor;
        e.alarmTime = 100000 - c.alarmAgo;
        // Neither preset is an expected result, so a value the function failed to write shows up.
        int32_t number = -1;
        uint32_t colour = 0;
        MV2GetRepairDroneEntryState(&e, &number, &colour);
        EXPECT_EQ(number, c.number) << c.status << " " << c.endIn << " " << c.alarmAgo;
        EXPECT_EQ(colour, c.colour) << c.status << " " << c.endIn << " " << c.alarmAgo;
    }
    gMV2FrameTimer.frameClock = 0;
}
