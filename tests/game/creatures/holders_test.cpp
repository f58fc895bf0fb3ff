// Objects that hold another object from one frame to the next: when the held object dies and a
// new object takes its record, the holder's next updates touch neither the dead object nor the
// new one, and the holder lets go (or takes its not-found path).
#include "tests/game/creatures/creature_fixture.h"

#include <functional>
#include <string>

#include "game/creatures/ambient.h"
#include "game/creatures/drones.h"
#include "game/creatures/leapramp.h"
#include "game/creatures/smallmother.h"
#include "game/effects/primitives.h"
#include "game/frontend/console.h"
#include "game/missions/missions.h"
#include "game/missions/creatureprops.h"
#include "game/missions/generator.h"
#include "game/missions/lightobject.h"
#include "game/objects/levelswitch.h"
#include "game/objects/water.h"
#include "tests/game/missions/mission_objects.h"
#include "tests/support/mission_harness.h"

namespace {

// The new object that takes the dead one's record; it records every message it is sent.
constexpr int32_t kWitnessType = 450;
// A plain object a holder can hold (a dock, a parent with a tagged part).
constexpr int32_t kHeldType = 451;

std::vector<int32_t> g_witnessed;

intptr_t Witness(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    // Creation, and the script-id query every object answers, are no holder's doing.
    if (message != 3 && message != 35) g_witnessed.push_back(message);
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

class HoldersTest;
struct HolderRow;
void PrintTo(const HolderRow& row, std::ostream* os);

struct Holding {
    MV2Object* holder;
    MV2Object* held;
};

struct HolderRow {
    std::string name;
    std::function<Holding(HoldersTest&)> make;
    // One frame of the holder's own work.
    std::function<void(HoldersTest&, MV2Object* holder)> update;
    // After the updates: the holder has let go.
    std::function<void(HoldersTest&, MV2Object* holder)> check;
    // The type of the object that takes the dead one's record (and its private data when the
    // type is the dead one's own).
    int32_t replacement = kWitnessType;
};

void PrintTo(const HolderRow& row, std::ostream* os) {
    *os << row.name;
}

class HoldersTest : public CreatureTest, public ::testing::WithParamInterface<HolderRow> {
protected:
    void SetUp() override {
        CreatureTest::SetUp();
        MV2InitialiseEffectHooks();
        g_witnessed.clear();
        ModelType(kWitnessType);
        MV2SetObjectTypeHandler(kWitnessType, Witness);
        TaggedType(kHeldType, 16, {100});
    }
    void TearDown() override {
        MV2FreeConsoleView();
        MV2ResetLeapRamps();
        MV2DestroyAllObjects();
        MV2ResetSmallMother();
        MV2ShutdownEffectHooks();
        CreatureTest::TearDown();
    }

public:
    MV2Object* Make(int32_t type, TvV3d at) {
        const float p[3] = {at.x, at.y, at.z};
        return MV2CreateObject(type, p, nullptr);
    }
    using CreatureTest::BodyType;
    using CreatureTest::MakeSub;
    using CreatureTest::ModelType;
    using CreatureTest::TaggedType;
};

template <class T> T* Data(MV2Object* o) {
    return static_cast<T*>(o->privateData);
}

HolderRow LightOnAParent() {
    return {"LightObjectOnAParentsFrame",
            [](HoldersTest& t) {
                t.BodyType(69, sizeof(MV2LightObjectData));
                MV2Object* parent = t.Make(kHeldType, {0.0f, 0.0f, 0.0f});
                MV2Object* light = t.Make(69, {0.0f, 0.0f, 0.0f});
                Data<MV2LightObjectData>(light)->frameOffset = 0.5f;
                MV2SetLightParent(light, parent, MV2FindFrameByTag(parent->clump, 100));
                MV2ObjectSendMessage(light, 11, 1, 0);
                EXPECT_TRUE(Data<MV2LightObjectData>(light)->flags & kMV2LightAttached);
                return Holding{light, parent};
            },
            [](HoldersTest&, MV2Object* light) {
                MV2ObjectSendMessage(light, 2, 0, 0);
                MV2ObjectSendMessage(light, 11, 1, 0); // switched again: hangs nothing anew
            },
            [](HoldersTest&, MV2Object* light) {
                auto* d = Data<MV2LightObjectData>(light);
                EXPECT_EQ(d->parent, nullptr);
                EXPECT_FALSE(d->flags & kMV2LightAttached);
                // Its own frames are still its own: the light goes on and is destroyed whole.
                ASSERT_NE(d->light, nullptr);
                EXPECT_NE(TpLightGetWorld(d->light), nullptr);
                MV2ObjectSendMessage(light, 4, 1, 0);
            }};
}

HolderRow SmallMotherParts() {
    return {"SmallMotherParts",
            [](HoldersTest& t) {
                MV2RegisterSmallMotherHandlers();
                t.BodyType(434, sizeof(MV2SmallMother));
                for (int32_t type = 435; type <= 437; ++type)
                    t.ModelType(type);
                MV2Object* mother = t.Make(434, {0.0f, 0.0f, 0.0f});
                MV2SmallMotherCommand(49);
                return Holding{mother, MV2GetObjectRef(&Data<MV2SmallMother>(mother)->parts[2])};
            },
            [](HoldersTest&, MV2Object*) { MV2SmallMotherUpdate(nullptr); },
            [](HoldersTest&, MV2Object* mother) {
                EXPECT_EQ(MV2GetObjectRef(&Data<MV2SmallMother>(mother)->parts[2]), nullptr);
                EXPECT_NE(MV2GetObjectRef(&Data<MV2SmallMother>(mother)->parts[0]), nullptr);
            }};
}

HolderRow DroneDock() {
    return {"DroneDock",
            [](HoldersTest& t) {
                MV2Object* drone = t.MakeSub(1);
                MV2ObjectSendMessage(drone, 29, 0, reinterpret_cast<intptr_t>(MV2DroneBrain));
                MV2Object* dock = t.Make(kHeldType, {5.0f, -10.0f, 0.0f});
                // Sent back to its dock: the next updates lower it under the dock.
                MV2ObjectSendMessage(drone, 40, 0, reinterpret_cast<intptr_t>(dock));
                return Holding{drone, dock};
            },
            [](HoldersTest&, MV2Object* drone) { MV2ObjectSendMessage(drone, 2, 0, 0); },
            [](HoldersTest&, MV2Object* drone) {
                auto* d = static_cast<MV2DroneBrainData*>(MV2GetLayeredData(drone));
                ASSERT_NE(d, nullptr);
                EXPECT_EQ(MV2GetObjectRef(&d->dock), nullptr);
                // Not placed under the new object (made at 40, -20, 40).
                const TvV3d off = TvV3dSub(drone->matrix->pos, {40.0f, -22.0f, 40.0f});
                EXPECT_GT(TvV3dLength(&off), 1.0f);
            }};
}

HolderRow FishPulledByALure() {
    return {"FishPulledByALure",
            [](HoldersTest& t) {
                MV2RegisterCreaturePropHandlers();
                MV2RegisterAmbientHandlers();
                t.BodyType(22, sizeof(MV2LureData));
                t.BodyType(75, sizeof(MV2AmbientCreature));
                MV2Object* lure = t.Make(22, {0.0f, -10.0f, 0.0f});
                MV2Object* fish = t.Make(75, {2.0f, -10.0f, 0.0f});
                // The lure's pull as its update hands it out: a point in its own data.
                auto* l = Data<MV2LureData>(lure);
                l->target = {0.0f, -6.0f, 0.0f};
                MV2ObjectSendMessage(fish, 28, reinterpret_cast<intptr_t>(lure),
                                     reinterpret_cast<intptr_t>(&l->target));
                EXPECT_EQ(Data<MV2AmbientCreature>(fish)->extension, &l->target);
                return Holding{fish, lure};
            },
            [](HoldersTest&, MV2Object* fish) { MV2ObjectSendMessage(fish, 2, 0, 0); },
            [](HoldersTest&, MV2Object* fish) {
                EXPECT_EQ(Data<MV2AmbientCreature>(fish)->extension, nullptr);
            },
            22};
}

// A craft brain that hands every message to the craft's type handler.
intptr_t PassOn(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    return object->typeHandler(object, message, p1, p2);
}

HolderRow LeapFlightCraft() {
    return {"LeapFlightCraft",
            [](HoldersTest& t) {
                MV2SetWaterHeight(0.0f);
                MV2ResetLeapRamps();
                MV2RegisterLeapRampHandlers();
                t.TaggedType(324, sizeof(MV2LeapRamp), {3, 4});
                MV2Object* ramp = t.Make(324, {0.0f, -3.0f, 0.0f});
                // A type-1 craft facing along the ramp, launched by touching it.
                MV2Object* craft = t.MakeSub(1, {0.0f, 0.5f, 0.0f});
                craft->matrix->right = {-1.0f, 0.0f, 0.0f};
                craft->matrix->up = {0.0f, 1.0f, 0.0f};
                craft->matrix->at = {0.0f, 0.0f, -1.0f};
                craft->overrideHandler = PassOn;
                MV2ObjectSendMessage(ramp, 19, 0, reinterpret_cast<intptr_t>(craft));
                EXPECT_EQ(craft->overrideHandler, MV2LeapFlightHandler);
                return Holding{ramp, craft};
            },
            [](HoldersTest&, MV2Object* ramp) { MV2ObjectSendMessage(ramp, 2, 0, 0); },
            [](HoldersTest&, MV2Object*) {
                // Every slot is free again: three craft can leap at once.
                for (int32_t i = 0; i < kMV2LeapFlights; ++i) {
                    MV2LeapFlight flight = MV2GetLeapFlights()[i];
                    EXPECT_EQ(MV2GetObjectRef(&flight.craft), nullptr) << "slot " << i;
                }
            }};
}

int g_machineCallbacks = 0;

HolderRow DestructibleMachineAnchor() {
    return {
        "DestructibleMachineAnchor",
        [](HoldersTest& t) {
            MV2RegisterGeneratorHandlers();
            t.BodyType(250, sizeof(MV2DestructibleMachineData))->words[7] |= kMV2TypeCanDie;
            t.ModelType(402); // its wreck
            g_machineCallbacks = 0;
            MV2Object* machine = t.Make(250, {-5.0f, -10.0f, 0.0f});
            MV2Object* anchor = t.Make(kHeldType, {5.0f, -10.0f, 0.0f});
            MV2ObjectSendMessage(
                machine, 12, reinterpret_cast<intptr_t>(anchor),
                reinterpret_cast<intptr_t>(+[](MV2Object*, int32_t) { ++g_machineCallbacks; }));
            // Broken, with its bursts over: the wreck is made once the next one is due.
            machine->energy = -1.0f;
            auto* d = Data<MV2DestructibleMachineData>(machine);
            d->nextExplosion = gMV2FrameTimer.frameClock + 100000;
            d->left = 0;
            return Holding{machine, anchor};
        },
        [](HoldersTest&, MV2Object* machine) { MV2ObjectSendMessage(machine, 2, 0, 0); },
        [](HoldersTest&, MV2Object* machine) {
            const MV2ObjectHandle handle = machine->handle;
            Data<MV2DestructibleMachineData>(machine)->nextExplosion = gMV2FrameTimer.frameClock;
            MV2ObjectSendMessage(machine, 2, 0, 0);
            EXPECT_EQ(g_machineCallbacks, 1);
            EXPECT_FALSE(MV2ObjectHandleAlive(handle)) << "the machine gives way to its wreck";
            // The wreck stands where the machine stood, not at the new object.
            MV2Object* wreck = nullptr;
            TpWorld* world = TpWorldGetCurrent();
            for (TpClump* c = MV2GetFirstWorldClump(world); c; c = MV2GetNextWorldClump(world, c))
                if (MV2Object* o = MV2GetClumpObject(c); o && MV2TypeOf(o) == 402) wreck = o;
            ASSERT_NE(wreck, nullptr);
            EXPECT_FLOAT_EQ(wreck->matrix->pos.x, -5.0f);
            EXPECT_FLOAT_EQ(wreck->matrix->pos.z, 0.0f);
        }};
}

HolderRow SignalBeaconLink() {
    return {"SignalBeaconLink",
            [](HoldersTest& t) {
                MV2SetObjectTypeHandler(374, MV2SignalBeaconHandler);
                t.TaggedType(374, sizeof(MV2SignalBeaconData), {1, 2, 3});
                MV2Object* beacon = t.Make(374, {0.0f, -10.0f, 0.0f});
                MV2Object* linked = t.Make(kHeldType, {5.0f, -10.0f, 0.0f});
                MV2ObjectSendMessage(beacon, 33, 0, reinterpret_cast<intptr_t>(linked));
                MV2ObjectSendMessage(beacon, 12, 1, 0); // blinking
                return Holding{beacon, linked};
            },
            [](HoldersTest&, MV2Object* beacon) {
                gMV2FrameTimer.frameClock += 300;
                MV2ObjectSendMessage(beacon, 2, 0, 0);
            },
            [](HoldersTest&, MV2Object* beacon) {
                MV2Object* linked = reinterpret_cast<MV2Object*>(1);
                MV2ObjectSendMessage(beacon, 34, 0, reinterpret_cast<intptr_t>(&linked));
                EXPECT_EQ(linked, nullptr) << "a dead link is answered as none";
            }};
}

HolderRow ConsoleMover() {
    return {"ConsoleMover",
            [](HoldersTest& t) {
                t.ModelType(411);
                // Two movers resting at the start of their paths, about to set out.
                MV2Object* movers[2] = {t.Make(411, {0.0f, -10.0f, 0.0f}),
                                        t.Make(411, {0.0f, -20.0f, 0.0f})};
                for (int32_t k = 0; k < 2; ++k) {
                    MV2ConsoleMover& m = gMV2Console.movers[k];
                    m = {};
                    m.start = movers[k]->matrix->pos;
                    m.path = {10.0f, 0.0f, 0.0f};
                    MV2SetObjectRef(&m.object, movers[k]);
                }
                return Holding{movers[1], movers[0]};
            },
            [](HoldersTest&, MV2Object*) {
                gMV2FrameTimer.milliseconds = 1000;
                MV2UpdateConsole();
            },
            [](HoldersTest&, MV2Object* mover) {
                EXPECT_EQ(MV2GetObjectRef(&gMV2Console.movers[0].object), nullptr);
                // The living one goes on.
                EXPECT_EQ(MV2GetObjectRef(&gMV2Console.movers[1].object), mover);
                EXPECT_NE(gMV2Console.movers[1].direction, 0);
            }};
}

class HoldersTableTest : public HoldersTest {};

TEST_P(HoldersTableTest, HeldObjectDiesAndItsRecordIsReused) {
    const HolderRow& row = GetParam();
    const Holding h = row.make(*this);
    ASSERT_NE(h.holder, nullptr);
    ASSERT_NE(h.held, nullptr);
    row.update(*this, h.holder);

    MV2ObjectSendMessage(h.held, 4, 1, 0);
    MV2Object* next = Make(row.replacement, {40.0f, -20.0f, 40.0f});
    ASSERT_EQ(next, h.held) << "the new object takes the dead one's record";
    const TvV3d where = next->matrix->pos;
    g_witnessed.clear();

    for (int i = 0; i < 3; ++i)
        row.update(*this, h.holder);

    EXPECT_TRUE(g_witnessed.empty()) << "the new object was sent " << g_witnessed.size()
                                     << " messages, the first " << g_witnessed.front();
    EXPECT_FLOAT_EQ(next->matrix->pos.x, where.x);
    EXPECT_FLOAT_EQ(next->matrix->pos.y, where.y);
    EXPECT_FLOAT_EQ(next->matrix->pos.z, where.z);
    row.check(*this, h.holder);
}

INSTANTIATE_TEST_SUITE_P(Holders, HoldersTableTest,
                         ::testing::Values(LightOnAParent(), SmallMotherParts(), DroneDock(),
                                           FishPulledByALure(), LeapFlightCraft(),
                                           DestructibleMachineAnchor(), SignalBeaconLink(),
                                           ConsoleMover()),
                         [](const ::testing::TestParamInfo<HolderRow>& info) {
                             return info.param.name;
                         });

// Mission scripts hold level objects from one timer to the next. The row starts as the chapter
// menu starts it and runs on its own timers; its held object dies and a new object (a witness)
// takes the record.
struct MissionHolderRow {
    std::string name;
    int32_t row;
    MissionLevel level;
    uint32_t held;     // the script id of the object the script holds
    uint32_t beforeMs; // the row's own frames before the held object dies
    uint32_t afterMs;  // and after
    std::function<void(MissionHarness&)> check;
    // The player's part before the held object dies.
    std::function<void(MissionHarness&)> play = [](MissionHarness&) {};
};

void PrintTo(const MissionHolderRow& row, std::ostream* os) {
    *os << row.name;
}

// Row 2's site, post, way-point and the gauge that answers its fill (message 13).
MissionHolderRow Row2Gauge() {
    MissionLevel level;
    AddCityObjects(level);
    for (int32_t type : {55, 56, 98, 99})
        level.types.push_back({type});
    level.types.push_back({kWitnessType, 100.0f, 0, 0, Witness});
    level.objects.push_back({0xA0003, 55, 20, 5, 150}); // the site
    level.objects.push_back({0xA0001, 55, 30, 5, 150}); // the post
    level.objects.push_back({0xA0000, 55, 22, 5, 150}); // the way-point, near the site
    level.objects.push_back({0x40053, 56, 40, 5, 150}); // the gauge
    // The gauge goes while the player is at the site and the checks read it every second.
    return {"Row2Gauge",
            2,
            level,
            0x40053,
            14000,
            6000,
            [](MissionHarness& h) {
                EXPECT_EQ(MissionLogCount(h, "banner", 1), 0) << "no win without the gauge";
            },
            [](MissionHarness& h) {
                MissionMoveTo(h, h.Player(), {20, 6, 152});
                h.Run(3000, 500);
            }};
}

// Row 3's restart holds the station of mining site 3 until its first timer loads a cargo there.
MissionHolderRow Row3Station() {
    MissionLevel level;
    AddCityObjects(level);
    AddMiningObjects(level);
    for (int32_t type : {44, 45, 56, 310})
        level.types.push_back({type});
    level.types.push_back({kWitnessType, 100.0f, 0, 0, Witness});
    level.objects.push_back({0x80000, 310, 40, 5, 40});
    level.objects.push_back({0x80001, 310, 60, 5, 40});
    level.objects.push_back({0x80002, 310, 40, 5, 80});
    return {"Row3Station", 3, level, 0x2003C, 500, 2500, [](MissionHarness&) {
                // Nothing is loaded at a station that is gone.
                EXPECT_TRUE(MissionObjectsOfType(44).empty());
                EXPECT_TRUE(MissionObjectsOfType(45).empty());
            }};
}

// Row 5 holds its way-points from its start; every 10 s a jellyfish is sent out from the
// lowest one the player has not passed.
MissionHolderRow Row5WayPoint() {
    MissionLevel level;
    AddCityObjects(level);
    for (int32_t type : {55, 59})
        level.types.push_back({type});
    level.types.push_back({kWitnessType, 100.0f, 0, 0, Witness});
    const uint32_t ids[8] = {0xB0005, 0xB000A, 0xB0009, 0xB0001,
                             0xB0000, 0xB0003, 0xB0007, 0xB000B};
    for (int32_t i = 0; i < 8; ++i)
        level.objects.push_back({ids[i], 55, 300.0f + 10.0f * float(i), -20, 300});
    // Way-point 4 (the first a jellyfish leaves from) goes before the first is sent.
    return {"Row5WayPoint", 5, level, 0xB0000, 500, 11000, [](MissionHarness&) {
                for (MV2Object* jelly : MissionObjectsOfType(59))
                    EXPECT_GT(jelly->matrix->pos.x, 100.0f) << "a jellyfish at the new object";
                EXPECT_EQ(MissionObjectsOfType(59).size(), 3u) << "only the opening's three";
            }};
}

class MissionHoldersTest : public ::testing::TestWithParam<MissionHolderRow> {};

TEST_P(MissionHoldersTest, HeldObjectDiesAndItsRecordIsReused) {
    const MissionHolderRow& row = GetParam();
    MissionHarness h;
    ASSERT_TRUE(h.ok());
    ASSERT_TRUE(h.Load(row.level));
    MV2MissionRestart(row.row);
    h.Run(row.beforeMs, 500);
    row.play(h);
    MV2Object* held = h.Find(row.held);
    ASSERT_NE(held, nullptr);

    MV2ObjectSendMessage(held, 4, 1, 0);
    const float at[3] = {40.0f, 5.0f, 40.0f};
    MV2Object* next = MV2CreateObject(kWitnessType, at, nullptr);
    ASSERT_EQ(next, held) << "the new object takes the dead one's record";
    g_witnessed.clear();

    h.Run(row.afterMs, 500);
    EXPECT_TRUE(g_witnessed.empty()) << "the new object was sent " << g_witnessed.size()
                                     << " messages, the first " << g_witnessed.front();
    EXPECT_FLOAT_EQ(next->matrix->pos.x, at[0]);
    EXPECT_FLOAT_EQ(next->matrix->pos.z, at[2]);
    row.check(h);
}

INSTANTIATE_TEST_SUITE_P(Holders, MissionHoldersTest,
                         ::testing::Values(Row2Gauge(), Row3Station(), Row5WayPoint()),
                         [](const ::testing::TestParamInfo<MissionHolderRow>& info) {
                             return info.param.name;
                         });

} // namespace
