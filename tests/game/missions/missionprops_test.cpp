// Mission props: the valve's lock-out and wrap, the floor switch reported once until re-armed,
// the push switch that only a solid switch takes, the touch sensor, and the missile's speed cap
// and lifetime.
#include "game/missions/missionprops.h"

#include <vector>

#include "engine/world/geometry.h"
#include "engine/world/intersect.h"
#include "game/missions/bobbingmine.h"
#include "game/missions/stone.h"
#include "game/objects/dynamics.h"
#include "game/objects/objectupdate.h"
#include "tests/game/missions/levelobject_fixture.h"

namespace {

struct Reports {
    static inline std::vector<int32_t> values;
    static void Record(MV2Object*, int32_t v) { values.push_back(v); }
};

class PropTest : public LevelObjectTest {
protected:
    void SetUp() override {
        LevelObjectTest::SetUp();
        Reports::values.clear();
    }
    static intptr_t Callback() { return reinterpret_cast<intptr_t>(&Reports::Record); }
};

TEST_F(PropTest, ValveTurnsOncePerLockOutAndWraps) {
    LevelType(54, sizeof(MV2ValveWheelData), {1, 2});
    MV2Object* valve = Make(54);
    ASSERT_NE(valve, nullptr);
    auto* d = static_cast<MV2ValveWheelData*>(valve->privateData);
    EXPECT_FLOAT_EQ(valve->energy, 10.0f);
    MV2ObjectSendMessage(valve, 12, 0, Callback());
    MV2ObjectSendMessage(valve, 65, 0, 0);
    gMV2FrameTimer.frameClock += 499;
    MV2ObjectSendMessage(valve, 65, 0, 0); // within 500 ms: ignored
    EXPECT_FLOAT_EQ(d->target, 45.0f);
    EXPECT_EQ(Reports::values.size(), 1u);
    for (int32_t use = 2; use <= 8; use++) {
        gMV2FrameTimer.frameClock += 501;
        MV2ObjectSendMessage(valve, 65, 0, 0);
        for (int32_t i = 0; i < 200; i++)
            Step(valve, 0);
    }
    EXPECT_FLOAT_EQ(d->target, 360.0f); // exactly 360 stays
    EXPECT_GT(d->angle, 359.0f);
    gMV2FrameTimer.frameClock += 501;
    MV2ObjectSendMessage(valve, 65, 0, 0); // the ninth use
    EXPECT_FLOAT_EQ(d->target, 45.0f);
    EXPECT_EQ(Reports::values.back(), int32_t(d->angle));
    Step(valve, 0);
    EXPECT_FLOAT_EQ(d->angle, 0.0f); // snaps to 0, then eases up
    Step(valve, 0);
    EXPECT_NEAR(d->angle, 4.5f, 1e-4f);
}

TEST_F(PropTest, FloorSwitchReportsOnceUntilReArmed) {
    LevelType(203, sizeof(MV2SwitchData), {}, 1.0f, true);
    MV2Object* sw = Make(203, {0, 3, 0});
    ASSERT_NE(sw, nullptr);
    MV2ObjectSendMessage(sw, 12, 0, Callback());
    sw->matrix->pos.y = 3.0f - 2.6f; // pushed below its travel
    Step(sw);
    ASSERT_EQ(Reports::values.size(), 1u);
    Step(sw); // held at its lowered place from the next update on
    EXPECT_NEAR(sw->matrix->pos.y, 0.5f, 1e-5f);
    for (int32_t i = 0; i < 10; i++)
        Step(sw);
    EXPECT_EQ(Reports::values.size(), 1u);
    EXPECT_NEAR(sw->matrix->pos.y, 0.5f, 1e-5f);
    MV2ObjectSendMessage(sw, 11, 0, 0); // re-armed: it rises back
    for (int32_t i = 0; i < 3000 && static_cast<MV2SwitchData*>(sw->privateData)->returning; i++)
        Step(sw);
    EXPECT_FLOAT_EQ(sw->matrix->pos.y, 3.0f);
    EXPECT_EQ(Reports::values.size(), 1u);
}

// Left alone, a floor switch of each travel rests where it was made: the current's drift holds
// it against its weight (without it, it sank and pressed itself within two minutes).
TEST_F(PropTest, FloorSwitchLeftAloneStaysUp) {
    for (const int32_t type : {194, 203}) {
        LevelType(type, sizeof(MV2SwitchData), {}, 1.0f, true);
        MV2Object* sw = Make(type, {0, 3, 0});
        ASSERT_NE(sw, nullptr);
        ASSERT_NE(sw->body, nullptr);
        MV2ObjectSendMessage(sw, 12, 0, Callback());
        for (int32_t i = 0; i < 30 * 150; i++)
            Step(sw);
        EXPECT_TRUE(Reports::values.empty()) << type;
        EXPECT_EQ(static_cast<MV2SwitchData*>(sw->privateData)->pressed, 0u) << type;
        EXPECT_NEAR(sw->matrix->pos.y, 3.0f, 0.05f) << type;
        MV2ObjectSendMessage(sw, 4, 0, 0);
    }
}

// A craft runs into a push switch (pushed in along its at axis) for two seconds: while the
// switch's atomics lack the collision test (seen, not solid) it takes no push and reports
// nothing; made solid, the same run pushes it home. And a push given with the re-arming message
// (as a script's force is) carries a free switch home rather than being undone by the re-arm.
TEST_F(PropTest, PushSwitchTakesNoPushUnlessSolidAndAScriptsPushPressesIt) {
    constexpr int32_t kPush = 210, kCraft = 20;
    MV2SetTypeFloat(LevelType(kPush, sizeof(MV2SwitchData), {}, 0.8f, true), 3, 2.0f);
    LevelType(kCraft, 0, {}, 0.5f, true);
    MV2Object* sw = Make(kPush, {0, 3, 0});
    MV2Object* craft = Make(kCraft, {0, 3, -1.2f});
    ASSERT_TRUE(sw && craft && sw->body && craft->body);
    MV2SetPlayerObject(craft);
    MV2ObjectSendMessage(sw, 12, 0, Callback());
    const auto run = [&] {
        for (int32_t i = 0; i < 60; i++) {
            craft->matrix->pos = {0, 3, sw->matrix->pos.z - 1.2f};
            craft->body->velocity = {0, 0, 0.5f};
            TpIntersection q{};
            q.type = kTpIntersectAtomic;
            q.t.atomic = MV2FindRootAtomic(craft->clump);
            MV2ObjectCollisionCallback(&q, nullptr, MV2FindRootAtomic(sw->clump), 0, nullptr);
            Step(sw);
        }
    };
    MV2SetAllAtomicFlags(sw->clump, 4);
    run();
    EXPECT_TRUE(Reports::values.empty());
    EXPECT_NEAR(sw->matrix->pos.z, 0.0f, 1e-5f);
    MV2SetAllAtomicFlags(sw->clump, 5);
    run();
    EXPECT_EQ(Reports::values, std::vector<int32_t>{1});

    Reports::values.clear();
    MV2Object* pushed = Make(kPush, {10, 3, 0});
    ASSERT_NE(pushed, nullptr);
    MV2ObjectSendMessage(pushed, 12, 0, Callback());
    Step(pushed);
    MV2ObjectSendMessage(pushed, 11, 0, 0);
    const TvV3d force{0, 0, 1};
    MV2AddForce(pushed, &force);
    for (int32_t i = 0; i < 5; i++)
        Step(pushed);
    EXPECT_EQ(Reports::values, std::vector<int32_t>{1});
}

TEST_F(PropTest, TouchSensorNeverBlocks) {
    LevelType(55, sizeof(MV2TouchSensorData));
    LevelType(20, 0);
    MV2Object* sensor = Make(55);
    MV2Object* toucher = Make(20);
    ASSERT_TRUE(sensor && toucher);
    static MV2Object* touched;
    touched = nullptr;
    MV2ObjectSendMessage(sensor, 12, 0,
                         reinterpret_cast<intptr_t>(+[](MV2Object*, MV2Object* t) { touched = t; }));
    EXPECT_EQ(MV2ObjectSendMessage(sensor, 14, 0, intptr_t(toucher)), 0);
    EXPECT_EQ(touched, toucher);
    EXPECT_FLOAT_EQ(sensor->radius, 5.0f);
    MV2ObjectSendMessage(sensor, 33, 7, 0);
    intptr_t state = 0;
    MV2ObjectSendMessage(sensor, 34, 0, intptr_t(&state));
    EXPECT_EQ(state, 7);
}

TEST_F(PropTest, MissileSpeedCapAndLifetime) {
    LevelType(9, sizeof(MV2GuidedMissileData), {}, 0.2f, true);
    LevelType(20, 0);
    MV2Object* player = Make(20, {0, 0, -50});
    MV2Object* other = Make(20, {0, 0, -60});
    MV2SetPlayerObject(player);
    struct Case {
        MV2Object* launcher;
        float top;
    };
    for (const Case& c : {Case{player, 0.1f}, Case{other, 0.033333335f}}) {
        MV2Object* missile = Make(9, {0, 10, 0});
        ASSERT_NE(missile, nullptr);
        MV2ObjectSendMessage(missile, 15, 1, intptr_t(c.launcher));
        auto* d = static_cast<MV2GuidedMissileData*>(missile->privateData);
        const MV2ObjectHandle handle = missile->handle;
        const uint32_t start = gMV2FrameTimer.frameClock;
        for (int32_t i = 0; i < 10; i++)
            Step(missile, 100);
        EXPECT_FLOAT_EQ(d->speed, c.top);
        while (MV2ObjectHandleAlive(handle) && gMV2FrameTimer.frameClock - start < 4000)
            Step(missile, 100);
        EXPECT_FALSE(MV2ObjectHandleAlive(handle));
        // The update at 3100 ms explodes it, the one at 3200 ms removes it.
        EXPECT_EQ(gMV2FrameTimer.frameClock - start, 3300u);
    }
}

TEST_F(PropTest, EnvMapCoordinatesAreClamped) {
    TpGeometry* g = TpGeometryCreate(3, 1, kTpGeometryTextured | kTpGeometryNormals);
    ASSERT_NE(g, nullptr);
    TvV3d* n = TpMorphTargetGetNormals(TpGeometryGetMorphTarget(g, 0));
    n[0] = {1, 0, 0};
    n[1] = {2, 0, 0}; // not unit: would reach 1.5
    n[2] = {0, -3, 0};
    TpAtomic* atomic = TpAtomicCreate();
    TpAtomicSetGeometry(atomic, g, 0);
    TvFrame* frame = TvFrameCreate();
    TpAtomicSetFrame(atomic, frame);
    TvFrameSyncDirty();
    MV2SetEnvMapTexCoords(atomic);
    const TpTexCoords* uv = TpGeometryGetTexCoords(TpAtomicGetGeometry(atomic));
    EXPECT_FLOAT_EQ(uv[0].u, 1.0f);
    EXPECT_FLOAT_EQ(uv[1].u, 1.0f);
    EXPECT_FLOAT_EQ(uv[2].v, 0.0f);
    EXPECT_FLOAT_EQ(uv[2].u, 0.5f);
    TpAtomicSetFrame(atomic, nullptr);
    TpAtomicDestroy(atomic);
    TpGeometryDestroy(g);
    TvFrameDestroy(frame);
}

// The type table learns the size of a type's private record by asking its handler (message 96,
// the answer written through the second parameter): a handler that returned the size instead left
// its objects without a record, so they never moved as they should.
TEST(PropRecords, HandlersAnswerTheirRecordSizeThroughTheParameter) {
    struct Case {
        const char* name;
        intptr_t (*handler)(MV2Object*, int32_t, intptr_t, intptr_t);
        intptr_t size;
    };
    const Case cases[] = {{"turning stone", MV2StoneHandler, intptr_t(sizeof(MV2StoneData))},
                          {"bobbing mine", MV2BobbingMineHandler, intptr_t(sizeof(TvV3d))}};
    for (const Case& c : cases) {
        MV2Object spare{};
        intptr_t size = 0;
        EXPECT_NE(c.handler(&spare, 96, 0, reinterpret_cast<intptr_t>(&size)), 0) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
    }
}

} // namespace
