#include "tests/game/creatures/creature_fixture.h"

#include <utility>
#include <vector>

#include "game/creatures/drones.h"
#include "game/creatures/subaisteer.h"
#include "game/creatures/subaistates.h"
#include "game/player/playercraft.h"

namespace {

int32_t g_released = 0;

// The submarine handler, counting the trigger releases it hears.
intptr_t CountingSub(MV2Object* o, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 64) ++g_released;
    return MV2SubmarineHandler(o, message, p1, p2);
}

} // namespace

TEST_F(CreatureTest, CommandStack) {
    MV2Object* craft = MakeSub(0);
    MV2Object* target = MakeSub(1, {5.0f, -10.0f, 0.0f});
    ASSERT_TRUE(craft && target);
    craft->typeHandler = CountingSub;
    MV2SubAIOrderGuard(craft, nullptr, 2, kMV2AnyCategory, kMV2AnyType, 10.0f);
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_EQ(MV2SubAIPushCommand(craft), 1);
    MV2SubAIData* data = MV2GetSubAIData(craft);
    ASSERT_EQ(data->depth, 3);
    EXPECT_EQ(MV2SubAIFindCommand(craft, kMV2SubAIGuard), 1);
    EXPECT_EQ(MV2SubAIFindCommand(craft, kMV2SubAIFetch), 0);

    g_released = 0;
    MV2SubAIOrderGoTo(craft, target, 5.0f);
    EXPECT_EQ(g_released, 4);
    EXPECT_EQ(data->depth, 0);
    EXPECT_EQ(MV2SubAIGetCommand(craft)->code, kMV2SubAIGoTo);
    EXPECT_EQ(MV2SubAICommandGetTarget(MV2SubAIGetCommand(craft)), target);

    for (int32_t i = 0; i < 4; ++i)
        ASSERT_EQ(MV2SubAIPushCommand(craft), 1);
    EXPECT_EQ(MV2SubAIPushCommand(craft), 0); // full at depth 4
    EXPECT_EQ(data->depth, 4);
    MV2SubAISetIdle(craft);
    EXPECT_EQ(MV2SubAIFindCommand(craft, kMV2SubAIIdle), 5);
    EXPECT_EQ(MV2SubAIFindCommand(craft, kMV2SubAIGoTo), 1);
    while (MV2SubAIPopCommand(craft)) {
    }
    EXPECT_EQ(MV2SubAIPopCommand(craft), 0);
    EXPECT_EQ(MV2SubAIGetCommand(craft)->code, kMV2SubAINone); // the bottom frame ends too
}

TEST_F(CreatureTest, PassivityTenBlocksRetaliation) {
    for (int32_t passivity : {9, 10}) {
        SCOPED_TRACE(passivity);
        MV2Object* craft = MakeSub(0);
        MV2Object* enemy = MakeSub(1, {4.0f, -10.0f, 0.0f});
        ASSERT_TRUE(craft && enemy);
        enemy->flags |= 16; // the other side
        MV2ObjectSendMessage(craft, 21, 3, 0);
        MV2SubAIOrderGuard(craft, nullptr, 2, kMV2AnyCategory, kMV2AnyType, 1.0f);
        MV2GetSubAIData(craft)->passivity = passivity;
        MV2ObjectSendMessage(craft, 76, 0, reinterpret_cast<intptr_t>(enemy));
        MV2SubAICommand* frame = MV2SubAIGetCommand(craft);
        if (passivity == 9) {
            EXPECT_EQ(frame->code, kMV2SubAIAttack);
            EXPECT_EQ(MV2SubAICommandGetTarget(frame), enemy);
            EXPECT_EQ(MV2SubAIFindCommand(craft, kMV2SubAIGuard), 1); // resumes after
        } else {
            EXPECT_EQ(frame->code, kMV2SubAIGuard);
        }
        // No player object: message 65 never retaliates.
        MV2SubAIOrderGuard(craft, nullptr, 2, kMV2AnyCategory, kMV2AnyType, 1.0f);
        EXPECT_EQ(MV2ObjectSendMessage(craft, 65, 0, 0), 1);
        EXPECT_EQ(MV2SubAIGetCommand(craft)->code, kMV2SubAIGuard);
        MV2ObjectSendMessage(craft, 4, 1, 0);
        MV2ObjectSendMessage(enemy, 4, 1, 0);
    }
}

TEST_F(CreatureTest, CraftWithoutWeaponDoesNotRetaliate) {
    MV2Object* craft = MakeSub(0);
    MV2Object* enemy = MakeSub(1, {4.0f, -10.0f, 0.0f});
    enemy->flags |= 16;
    MV2SubAIOrderGuard(craft, nullptr, 2, kMV2AnyCategory, kMV2AnyType, 1.0f);
    MV2ObjectSendMessage(craft, 76, 0, reinterpret_cast<intptr_t>(enemy));
    EXPECT_EQ(MV2SubAIGetCommand(craft)->code, kMV2SubAIGuard);
}

TEST_F(CreatureTest, RaySphere) {
    struct Case {
        TvV3d origin, direction, centre;
        float radius;
        int32_t hit;
        float nearRoot, farRoot;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {5, 0, 0}, 1.0f, 1, 4.0f, 6.0f},
        {{0, 0, 0}, {2, 0, 0}, {5, 0, 0}, 1.0f, 1, 2.0f, 3.0f},  // roots in direction lengths
        {{5, 0, 0}, {1, 0, 0}, {5, 0, 0}, 1.0f, 1, -1.0f, 1.0f}, // from inside
        {{0, 0, 0}, {1, 0, 0}, {-5, 0, 0}, 1.0f, 1, -6.0f, -4.0f}, // behind: the line meets it
        {{0, 1, 0}, {1, 0, 0}, {5, 0, 0}, 1.0f, 0, 0.0f, 0.0f},  // grazing: disc 0
        {{0, 3, 0}, {1, 0, 0}, {5, 0, 0}, 1.0f, 0, 0.0f, 0.0f},  // missing
    };
    for (const Case& c : cases) {
        float n = 0.0f, f = 0.0f;
        EXPECT_EQ(MV2RaySphere(&c.origin, &c.direction, &c.centre, c.radius, &n, &f), c.hit);
        if (c.hit) {
            EXPECT_FLOAT_EQ(n, c.nearRoot);
            EXPECT_FLOAT_EQ(f, c.farRoot);
        }
    }
}

TEST_F(CreatureTest, SteeringStraightBehindGivesNoSpeedWithoutReverse) {
    MV2Object* craft = MakeSub(0);
    ASSERT_NE(craft, nullptr);
    for (int32_t reverse : {0, 1}) {
        TvV3d behind = TvV3dScale(craft->matrix->at, -1.0f);
        float speed = 1.0f;
        Sub(craft)->thrust = 0.0f;
        MV2SubAISteer(craft, &behind, &speed, reverse);
        if (reverse)
            EXPECT_LT(speed, 0.0f);
        else
            EXPECT_FLOAT_EQ(speed, 0.0f);
    }
}

namespace {

struct FetchCase {
    const char* name;
    int32_t wantedType;            // 461 any
    bool playerFar;                // a player farther than 30 units: nothing is seen
    std::vector<std::pair<int32_t, float>> objects; // type and distance ahead of the craft
    int32_t pick;                  // index of the object taken, -1 none
    int32_t code;                  // the command on top afterwards
    int32_t phase;                 // its phase
};

} // namespace

// The fetch's search: the filters, distance by bounding radius, the nearer search first, and
// what the craft does with what it found, seen and unseen.
TEST_F(CreatureTest, FetchSearchPicksScoresAndActs) {
    // A world whose sectors hold the objects, its floor far below them.
    TpWorld* floor = MakeLeafWorld({{-30, -25, -30}, {30, -25, -30}, {30, -25, 45}, {-30, -25, 45}},
                                   {{0, 2, 1, 0}, {0, 3, 2, 0}});
    ASSERT_NE(floor, nullptr);
    TV_ENGINE->worldLibrary = floor;
    for (const auto& [type, radius] : {std::pair{90, 2.0f},   // a collectable of a large radius
                                       std::pair{98, 0.2f},   // a collectable of a small one
                                       std::pair{88, 0.5f},   // a breakable
                                       std::pair{30, 0.5f}})  // anything else
        TpAtomicSetFlags(MV2GetFirstAtomic(ModelType(type, radius)->model), 5); // met by queries
    MV2GetObjectType(88)->words[7] |= kMV2TypeCanDie;
    const FetchCase cases[] = {
        {"SmallerScoreWins", kMV2AnyType, false, {{90, 8.0f}, {98, 20.0f}}, 1, kMV2SubAIFetch, 1},
        {"NearSearchFirst", kMV2AnyType, false, {{90, 4.0f}, {98, 20.0f}}, 0, kMV2SubAIFetch, 1},
        {"TypeFilter", 90, false, {{98, 8.0f}, {90, 20.0f}}, 1, kMV2SubAIFetch, 1},
        {"OutOfReachHome", kMV2AnyType, false, {{98, 40.0f}}, -1, kMV2SubAICityRoute, 0},
        {"OtherTypesAttacked", kMV2AnyType, false, {{30, 8.0f}}, 0, kMV2SubAIAttack, 0},
        {"BreakableApproached", kMV2AnyType, false, {{88, 8.0f}}, 0, kMV2SubAIFetch, 4},
        {"UnseenBreakableBreaks", kMV2AnyType, true, {{88, 8.0f}}, 0, kMV2SubAIFetch, 3},
    };
    for (const FetchCase& c : cases) {
        SCOPED_TRACE(c.name);
        MV2Object* craft = MakeSub(0, {5.0f, 5.0f, 0.0f});
        ASSERT_NE(craft, nullptr);
        std::vector<MV2Object*> objects;
        for (const auto& [type, ahead] : c.objects) {
            const float at[3] = {5.0f, 5.0f, ahead};
            objects.push_back(MV2CreateObject(type, at, nullptr));
            ASSERT_NE(objects.back(), nullptr);
        }
        MV2Object* player = nullptr;
        if (c.playerFar) {
            player = MakeSub(0, {5.0f, 5.0f, -40.0f});
            MV2SetPlayerObject(player);
        }
        TvFrameSyncDirty(); // the atomics find their sectors, as at a frame's end
        // The target is where the craft is: the search runs at once.
        MV2SubAIOrderFetch(craft, craft, kMV2AnyCategory, c.wantedType, nullptr);
        MV2Object* picked = c.pick >= 0 ? objects[size_t(c.pick)] : nullptr;
        const MV2ObjectHandle pickedHandle = picked ? picked->handle : 0;
        MV2SubAIRunCommand(craft);
        MV2SubAICommand* top = MV2SubAIGetCommand(craft);
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->code, c.code);
        if (c.code == kMV2SubAIFetch) {
            EXPECT_EQ(top->fetch.phase, c.phase);
        }
        if (c.playerFar) {
            EXPECT_EQ(MV2GetSubAIData(craft)->depth, 0); // nothing pushed
            EXPECT_FALSE(MV2ObjectHandleAlive(pickedHandle)); // broken
            EXPECT_LE(top->fetch.wait, 7.0f);
        } else if (picked) {
            EXPECT_EQ(MV2GetSubAIData(craft)->depth, 1);
            EXPECT_EQ(MV2SubAICommandGetTarget(top), picked);
        } else {
            EXPECT_EQ(MV2GetSubAIData(craft)->depth, 0);
        }
        MV2SetPlayerObject(nullptr);
        MV2DestroyAllObjects();
    }
    TV_ENGINE->worldLibrary = grid_.world;
    TpWorldDestroy(floor);
}

// Back at its waiting drone with a load, the fetching craft is picked up and, once let go,
// heads for its target again.
TEST_F(CreatureTest, FetchReturnIsPickedUpByItsDrone) {
    BodyType(65, sizeof(MV2Drone));
    MV2Object* station = MV2CreateObject(65, nullptr, nullptr);
    ASSERT_NE(station, nullptr);
    static_cast<MV2Drone*>(station->privateData)->state = kMV2DroneWaiting;
    MV2Object* craft = MakeSub(0, {0.0f, 2.5f, 0.0f}); // where the drone takes a craft in
    MV2Object* target = MakeSub(1, {0.0f, -10.0f, 20.0f});
    ASSERT_TRUE(craft && target);
    MV2SubAIOrderFetch(craft, target, kMV2AnyCategory, kMV2AnyType, station);
    MV2SubAIGetCommand(craft)->fetch.phase = 2; // its hold is full
    MV2SubAIRunCommand(craft);
    EXPECT_EQ(craft->overrideHandler, MV2DroneCarryHandler);
    MV2SubAIData* data = MV2GetSubAIData(craft);
    ASSERT_EQ(data->depth, 1);
    EXPECT_EQ(data->frames[0].fetch.phase, 0);
    EXPECT_EQ(data->frames[1].code, kMV2SubAIGoTo);
    EXPECT_EQ(MV2SubAICommandGetTarget(&data->frames[1]), target);
}

// A fetch that meets something of the wanted category it cannot take attacks it briefly, which
// clears the fetch's own target; the craft then searches about itself again and takes what has
// come since, and with nothing left about it goes home.
TEST_F(CreatureTest, FetchThatLostItsTargetSearchesAgainOrGoesHome) {
    TpWorld* floor = MakeLeafWorld({{-30, -25, -30}, {30, -25, -30}, {30, -25, 45}, {-30, -25, 45}},
                                   {{0, 2, 1, 0}, {0, 3, 2, 0}});
    ASSERT_NE(floor, nullptr);
    TV_ENGINE->worldLibrary = floor;
    for (const auto& [type, radius] : {std::pair{98, 0.2f}, std::pair{30, 0.5f}, std::pair{31, 0.5f}})
        TpAtomicSetFlags(MV2GetFirstAtomic(ModelType(type, radius)->model), 5); // met by queries
    MV2Object* craft = MakeSub(0, {5.0f, 5.0f, 0.0f});
    const float sourceAt[3] = {5.0f, 5.0f, 12.0f}, postAt[3] = {5.0f, 5.0f, 0.0f};
    MV2Object* source = MV2CreateObject(30, sourceAt, nullptr); // of the wanted category, not taken
    MV2Object* post = MV2CreateObject(31, postAt, nullptr);     // where the fetch is sent
    ASSERT_TRUE(craft && source && post);
    source->aiCategory = 3;
    TvFrameSyncDirty();
    MV2SubAIOrderFetch(craft, post, 3, kMV2AnyType, nullptr);
    MV2SubAIRunCommand(craft);
    ASSERT_EQ(MV2SubAIGetCommand(craft)->code, kMV2SubAIAttack);
    gMV2FrameTimer.ticks = 3.0f; // a tenth of a second a run
    for (int32_t i = 0; i < 6; ++i)
        MV2SubAIRunCommand(craft);
    EXPECT_EQ(MV2GetSubAIData(craft)->depth, 0) << "the brief attack is over";

    // What has come since is found: a collectable beside the craft.
    const float seedAt[3] = {5.0f, 5.0f, 3.0f};
    MV2Object* seed = MV2CreateObject(98, seedAt, nullptr);
    ASSERT_NE(seed, nullptr);
    seed->aiCategory = 3;
    TvFrameSyncDirty();
    MV2SubAIRunCommand(craft);
    MV2SubAICommand* top = MV2SubAIGetCommand(craft);
    EXPECT_EQ(top->code, kMV2SubAIFetch);
    EXPECT_EQ(top->fetch.phase, 1);
    EXPECT_EQ(MV2SubAICommandGetTarget(top), seed);

    // Nothing of the category left about it and an empty hold: home by the city route.
    MV2ObjectSendMessage(seed, 4, 0, 0);
    MV2ObjectSendMessage(source, 4, 0, 0);
    TvFrameSyncDirty();
    bool home = false;
    for (int32_t i = 0; i < 3 && !home; ++i) {
        MV2SubAIRunCommand(craft);
        home = MV2SubAIGetCommand(craft)->code == kMV2SubAICityRoute;
    }
    EXPECT_TRUE(home);
    MV2DestroyAllObjects();
    TV_ENGINE->worldLibrary = grid_.world;
    TpWorldDestroy(floor);
}
