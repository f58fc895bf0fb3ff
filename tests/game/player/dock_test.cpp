// The player's approach to the city's doors and pull doors (its own craft's only), and the
// commands that send the selected craft to a mining site's side parts.
#include "tests/game/player/player_fixture.h"

#include "game/frontend/hud.h"
#include "game/missions/city.h"
#include "game/missions/mining.h"
#include "engine/world/world.h"

namespace {

struct Seen {
    MV2Object* object;
    int32_t message;
    intptr_t p1, p2;
};
std::vector<Seen> gSeen;

intptr_t Recording(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 13 || message == 33) gSeen.push_back({object, message, p1, p2});
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

intptr_t RecordingSub(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 33) gSeen.push_back({object, message, p1, p2});
    return MV2SubmarineHandler(object, message, p1, p2);
}

int32_t Count(MV2Object* object, int32_t message, intptr_t p1) {
    return int32_t(std::count_if(gSeen.begin(), gSeen.end(), [&](const Seen& s) {
        return s.object == object && s.message == message && s.p1 == p1;
    }));
}

class DockTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        gSeen.clear();
        ModelType(70, 1.5f);
        MV2SetObjectTypeHandler(70, Recording);
        for (int32_t i = 0; i < kMV2CityBays; ++i) {
            saved_[i] = gMV2CityBays[i];
            gMV2CityBays[i] = MV2CityBay{};
        }
    }
    // The bays' fixed ids are given back for the city set-up of later suites.
    void TearDown() override {
        for (int32_t i = 0; i < kMV2CityBays; ++i)
            gMV2CityBays[i] = saved_[i];
        PlayerTest::TearDown();
    }
    MV2CityBay saved_[kMV2CityBays];
    // A door facing +z with its route kind.
    MV2Object* Door(int32_t bay, TvV3d at, int32_t kind) {
        MV2Object* door = Make(70, at);
        door->overrideHandler = nullptr; // no creature brain in the way
        MV2SetObjectRef(&gMV2CityBays[bay].door, door);
        gMV2CityBays[bay].routeKind = kind;
        return door;
    }
    static void Place(MV2Object* craft, TvV3d at) {
        craft->matrix->pos = at;
        MV2ShotSyncFrame(craft);
    }
};

} // namespace

TEST_F(DockTest, ADoorWithinSevenUnitsIsApproachedKeptOpenAndDroppedBeyondFifteen) {
    MV2Object* craft = SpawnPlayer();
    ASSERT_NE(craft, nullptr);
    MV2Object* door = Door(2, P(0, -10, 10), 1);
    Place(craft, P(0, -10, 2.5f)); // 7.5 units away: nothing yet
    Frame(craft);
    Frame(craft);
    EXPECT_EQ(Count(door, 33, 1), 0);
    Place(craft, P(0, -10, 4)); // 6 units: the approach starts, the point 3 units before it
    Frame(craft);
    Frame(craft);
    EXPECT_EQ(Count(door, 33, 1), 1) << "kept open while approaching";
    Place(craft, P(0, -10, -9)); // 16 units from the approach point (z 7)
    Frame(craft);
    EXPECT_EQ(Count(door, 33, 0), 1) << "dropped";
    gSeen.clear();
    Place(craft, P(0, -10, 4));
    Frame(craft);
    Place(craft, P(0.5f, -10, 6)); // within 2.75 of (0, -10, 7): the city takes the craft
    Frame(craft);
    EXPECT_EQ(Count(door, 13, 0), 1) << "the arriving door is told";
    EXPECT_TRUE(craft->typeWord & kMV2InCityFlag);
    EXPECT_EQ(gMV2GameState.requested, 9);
}

// The city's doors outlive a change to another level, out of every world: an approach begun
// before the change ends, and a door there starts none (the craft once entered the city from the
// middle of level 7, where the approach point of a door on level 0 lay).
TEST_F(DockTest, ADoorOfALevelLeftBehindTakesNoCraftIn) {
    MV2Object* craft = SpawnPlayer();
    ASSERT_NE(craft, nullptr);
    MV2Object* door = Door(2, P(0, -10, 10), 1);
    Place(craft, P(0, -10, 4));
    Frame(craft);
    Frame(craft);
    ASSERT_EQ(Count(door, 33, 1), 1) << "the approach begun";
    ASSERT_NE(door->clump, nullptr);
    ASSERT_NE(TpClumpGetWorld(door->clump), nullptr);
    TpWorldRemoveClump(TpClumpGetWorld(door->clump), door->clump);
    gMV2GameState.requested = 0;
    for (const TvV3d at : {P(0.5f, -10, 6), P(0, -10, 4), P(0.5f, -10, 6)}) {
        Place(craft, at);
        Frame(craft);
    }
    EXPECT_NE(gMV2GameState.requested, 9) << "not taken into the city";
    EXPECT_EQ(Count(door, 33, 1), 1) << "no new approach";
}

// Doors stand closer together (8 units) than an approach holds (15 units from its point): the
// approach goes over to a door the craft comes up to (within 7 units and a unit nearer than the
// door approached), which is kept open and takes the craft in at its own dock point; the door
// passed is told to shut. Midway between the two the approach stays where it is.
TEST_F(DockTest, TheDoorTheCraftComesUpToTakesItThoughAnotherWasApproached) {
    MV2Object* craft = SpawnPlayer();
    ASSERT_NE(craft, nullptr);
    MV2Object* passed = Door(1, P(0, -10, 10), 1);
    MV2Object* entered = Door(2, P(8, -10, 10), 1);
    Place(craft, P(0, -10, 4)); // 6 units from the first door, 10 from the second
    Frame(craft);
    Frame(craft);
    ASSERT_EQ(Count(passed, 33, 1), 1) << "the first door approached and kept open";
    Place(craft, P(4, -10, 4)); // midway: 7.2 units from each
    Frame(craft);
    EXPECT_EQ(Count(passed, 33, 0), 0) << "the approach holds";
    EXPECT_EQ(Count(entered, 33, 1), 0);
    Place(craft, P(6, -10, 5)); // 5.4 units from the second door, 7.8 from the first
    Frame(craft);
    EXPECT_EQ(Count(passed, 33, 0), 1) << "the door passed told to shut";
    EXPECT_EQ(Count(entered, 33, 1), 1) << "the door come up to kept open";
    EXPECT_NE(gMV2GameState.requested, 9) << "short of the second door's dock point";
    Place(craft, P(8, -10, 6.5f)); // at the second's dock point, 8 from the first's
    Frame(craft);
    EXPECT_EQ(Count(entered, 13, 0), 1) << "the second door takes the craft in";
    EXPECT_EQ(Count(passed, 13, 0), 0);
    EXPECT_EQ(Count(passed, 33, 1), 2) << "the door passed no longer kept open";
    EXPECT_EQ(gMV2GameState.requested, 9);
}

// A craft a row hands the player is not the player's own: the city's console holds and sends
// out the player's own craft, so the handed one is not taken in.
TEST_F(DockTest, AHandedCraftIsNotTakenIn) {
    MV2Object* own = SpawnPlayer();
    ASSERT_NE(own, nullptr);
    MV2ObjectType* type = CraftType(67);
    type->words[7] |= 1u << 4; // may be taken over
    MV2Object* handed = Make(67, P(0, -10, 4));
    ASSERT_NE(handed, nullptr);
    ASSERT_EQ(MV2TakeControlOfCraft(handed), 1);
    MV2Object* door = Door(2, P(0, -10, 10), 1);
    for (const TvV3d at : {P(0, -10, 4), P(0.5f, -10, 6), P(0, -10, 7)}) {
        Place(handed, at);
        Frame(handed);
    }
    EXPECT_EQ(Count(door, 33, 1), 0) << "no approach";
    EXPECT_EQ(Count(door, 13, 0), 0) << "not taken in";
    EXPECT_NE(gMV2GameState.requested, 9);
}

TEST_F(DockTest, APullDoorDrawsTheCraftAlongItsVector) {
    MV2Object* craft = SpawnPlayer();
    ASSERT_NE(craft, nullptr);
    Door(0, P(0, -10, 10), 2);
    Place(craft, P(0, -10, 9)); // inside the door's radius, behind the pull point
    craft->body->velocity = {};
    Frame(craft);
    EXPECT_GT(craft->body->velocity.z, 0.0f) << "pushed along the door's at vector";
}

TEST_F(DockTest, TheBrainRemovedEndsTheTargetPointerRun) {
    MV2Object* craft = SpawnPlayer();
    ASSERT_NE(craft, nullptr);
    gMV2Hud.scanTime = 500;
    MV2ObjectSendMessage(craft, 31, 0, 0);
    EXPECT_EQ(gMV2Hud.scanTime, 2001u);
}

TEST_F(PlayerTest, SiteSlotCommandsSendTheCraftToTheSideParts) {
    SpawnPlayer();
    CraftType(67);
    MV2SetObjectTypeHandler(67, RecordingSub);
    MV2Object* s = Make(67, P(5, -10, 0));
    ASSERT_NE(s, nullptr);
    s->overrideHandler = nullptr; // the craft's own handler sees message 33
    ModelType(70, 1.0f);
    MV2Object* part = Make(70, P(10, -10, 0));
    MV2SetObjectRef(&gMV2Mining.sites[1].parts[kMV2MiningSide0 + 2].object, part);
    MV2SetSelectedObject(s);
    MV2ExecuteCommand(50); // site 1
    gSeen.clear();
    MV2ExecuteCommand(58); // the third side part
    MV2ExecuteCommand(56); // the first holds nothing: nothing happens
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].p1, 1);
    EXPECT_EQ(gSeen[0].p2, reinterpret_cast<intptr_t>(part));
    MV2ClearObjectRef(&gMV2Mining.sites[1].parts[kMV2MiningSide0 + 2].object);
    EXPECT_EQ(MV2GetPendingCommand(), 0);
}
