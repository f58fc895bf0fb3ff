// Objects that hold another object from one frame to the next: when the held object dies and a
// new object takes its record, the holder's next updates touch neither the dead object nor the
// new one, and the holder lets go (or takes its not-found path).
#include "tests/game/creatures/creature_fixture.h"

#include <functional>
#include <string>

#include "game/creatures/ambient.h"
#include "game/creatures/drones.h"
#include "game/creatures/smallmother.h"
#include "game/effects/primitives.h"
#include "game/missions/creatureprops.h"
#include "game/missions/lightobject.h"

namespace {

// The new object that takes the dead one's record; it records every message it is sent.
constexpr int32_t kWitnessType = 450;
// A plain object a holder can hold (a dock, a parent with a tagged part).
constexpr int32_t kHeldType = 451;

std::vector<int32_t> g_witnessed;

intptr_t Witness(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message != 3) g_witnessed.push_back(message);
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
                                           FishPulledByALure()),
                         [](const ::testing::TestParamInfo<HolderRow>& info) {
                             return info.param.name;
                         });

} // namespace
