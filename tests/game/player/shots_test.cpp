// The guns and their shots: the bolt gun's charge and bolts, bullets, the ray-sphere entry,
// homing missiles, the laser's charge, and the fall-off of the machine gun and the shotgun.
#include "tests/game/player/player_fixture.h"

#include <cmath>

#include "game/objects/objectupdate.h"
#include "tests/support/mesh_clump.h"

namespace {

// Walks the active-object list from its head and adds the result of the comparison, 0 or 1, for
// each object, so an empty list gives 0.
int32_t CountType(int32_t type) {
    int32_t n = 0;
    for (MV2Object* o = MV2FirstActiveObject(); o; o = MV2NextActiveObject(o))
        n += MV2ShotTypeOf(o) == type;
    return n;
}
} // namespace

// The gun is driven purely by messages: 10 fires, 2 updates, 60 reads the charge. Firing answers 0
// while a shot is left and 1 when the gun refuses. The clock moves just where the test moves it,
// so the 400 ms steps are exact.
TEST_F(PlayerTest, BoltChargeRefillsOneShotEvery400Ms) {
    MV2WeaponList list;
    MV2InitWeaponList(&list);
    MV2WeaponRecord* gun = MV2AddWeapon(&list, nullptr, nullptr, 1, 0, nullptr);
    ASSERT_NE(gun, nullptr);
    auto fire = [&]() { return MV2WeaponSendMessage(gun, 10, 0, 0); };
    auto update = [&]() { MV2WeaponSendMessage(gun, 2, 0, 0); };
    auto left = [&]() { return static_cast<MV2BoltGunData*>(gun->handlerData)->shotsLeft; };
    EXPECT_EQ(fire(), 0);
    EXPECT_EQ(fire(), 0);
    EXPECT_EQ(fire(), 0);
    EXPECT_EQ(fire(), 1) << "empty";
    // The clock still stands at 1000, so the first shot returns without a wait. The next one is
    // timed from this update: at 1399 there is still one shot, at 1400 there are two, at 1800
    // three.
    update(); // the first shot comes back at the next update
    EXPECT_EQ(left(), 1);
    // A gun that has run empty refuses to fire even with one shot back. It is tried again below
    // with all three returned, and then it fires.
    EXPECT_EQ(fire(), 1) << "no bolt while it refills";
    gMV2FrameTimer.frameClock += 399;
    update();
    EXPECT_EQ(left(), 1);
    gMV2FrameTimer.frameClock += 1;
    update();
    EXPECT_EQ(left(), 2);
    gMV2FrameTimer.frameClock += 400;
    update();
    EXPECT_EQ(left(), 3);
    EXPECT_EQ(fire(), 0) << "charged again";
    float f = 0.0f;
    MV2WeaponSendMessage(gun, 60, 0, reinterpret_cast<intptr_t>(&f));
    // One of three shots has just been spent, so the fraction written through the pointer is 2 /
    // 3.
    EXPECT_NEAR(f, 0.6666667f, 1e-6);
    EXPECT_EQ(MV2WeaponSendMessage(gun, 10, 1, 0), 0) << "bolts do not follow the lock";
    MV2RemoveAllWeapons(&list);
}

// Shooter, bolt and other are all type 2, so the contact messages 14 and 19 are tried both against
// the owner and against another bolt. An answer of 0 and an untouched hit field mean the contact
// was ignored.
TEST_F(PlayerTest, BoltBurstsAfterTenSecondsAndNeverHitsBoltsOrItsShooter) {
    BodyType(2, sizeof(MV2BoltData), 0.2f);
    MV2Object* shooter = Make(2, P(5.0f, -10.0f, 0.0f)); // any object will do as a shooter
    MV2Object* bolt = Make(2, P(0.0f, -10.0f, 0.0f));
    MV2Object* other = Make(2, P(0.0f, -10.0f, 3.0f));
    ASSERT_NE(bolt, nullptr);
    ASSERT_NE(other, nullptr);
    MV2ObjectSendMessage(bolt, 15, 0, reinterpret_cast<intptr_t>(shooter));
    EXPECT_EQ(bolt->aiCategory, 10);
    EXPECT_EQ(MV2ObjectSendMessage(bolt, 14, 0, reinterpret_cast<intptr_t>(shooter)), 0);
    EXPECT_EQ(MV2ObjectSendMessage(bolt, 14, 0, reinterpret_cast<intptr_t>(other)), 0);
    EXPECT_EQ(MV2ObjectSendMessage(bolt, 19, 0, reinterpret_cast<intptr_t>(other)), 0);
    EXPECT_EQ(static_cast<MV2BoltData*>(bolt->privateData)->hit, 0u);
    MV2Object* owner = nullptr;
    MV2ObjectSendMessage(bolt, 16, 0, reinterpret_cast<intptr_t>(&owner));
    EXPECT_EQ(owner, shooter);
    // Both others are removed before the long flight, which shows that the bolt lives on without
    // its owner and leaves nothing of theirs to touch.
    MV2ObjectSendMessage(other, 4, 1, 0);
    MV2ObjectSendMessage(shooter, 4, 1, 0);
    // The handle is taken while the bolt lives, because the pointer must not be read once the bolt
    // has burst.
    const MV2ObjectHandle handle = bolt->handle;
    const float zero = 0.0f;
    MV2ObjectSendMessage(bolt, 73, 0, reinterpret_cast<intptr_t>(&zero)); // no thrust: it stays
    // Frame updates first and then moves the clock. The loop makes 303 frames, so the last update
    // sees an age of 9966 ms and the clock ends at 9999 ms.
    for (int32_t ms = 0; ms < 10000 - 33; ms += 33)
        Frame(bolt);
    EXPECT_TRUE(MV2ObjectHandleAlive(handle));
    EXPECT_EQ(Heard("WEAPONHITMETAL"), 0);
    // This update still runs at 9999 ms and then moves the clock to 10099 ms, so it is the
    // following frame that bursts the bolt and plays the sound once.
    Frame(bolt, 100);
    Frame(bolt);
    EXPECT_FALSE(MV2ObjectHandleAlive(handle));
    EXPECT_EQ(Heard("WEAPONHITMETAL"), 1);
}

TEST_F(PlayerTest, BulletLeavesItsOwnerThenFliesAtMostOneAndAHalfSeconds) {
    BodyType(145, sizeof(MV2BulletData), 0.05f);
    CraftType(0, 1.0f);
    MV2Object* craft = Make(0, P(0.0f, -10.0f, 0.0f));
    ASSERT_NE(craft, nullptr);
    // The bullet starts 0.2 ahead of the craft's centre, well inside its sphere of radius 1, so it
    // has to leave the owner before it can fly freely.
    MV2Object* bullet = Make(145, P(0.0f, -10.0f, 0.2f));
    ASSERT_NE(bullet, nullptr);
    MV2ObjectSendMessage(bullet, 15, 0, reinterpret_cast<intptr_t>(craft));
    const float before = craft->energy;
    Frame(bullet); // first update: no step
    EXPECT_NEAR(bullet->matrix->pos.z - 50.0f, 0.2f, 1e-4);
    Frame(bullet); // out of the owner's sphere (radius 1) by the exit step plus 0.05
    // The exit step is (sqrt(3.88) - 0.2) / 2, about 0.885. Added to the start at 0.2 and the
    // margin of 0.05 it puts the bullet at about 1.135, beyond the radius of 1, and the owner
    // loses no energy.
    const float exit = 0.2f + (std::sqrt(0.04f + 4.0f * 0.96f) - 0.2f) * 0.5f + 0.05f;
    EXPECT_NEAR(bullet->matrix->pos.z - 50.0f, exit, 1e-4);
    EXPECT_GT(bullet->matrix->pos.z - 50.0f, 1.0f);
    EXPECT_FLOAT_EQ(craft->energy, before);
    Frame(bullet);
    // One tick is a thirtieth of a second, so a speed of 175 units a second gives a step of about
    // 5.83.
    EXPECT_NEAR(bullet->matrix->pos.z - 50.0f, exit + 175.0f / 30.0f, 1e-3);
    const MV2ObjectHandle handle = bullet->handle;
    // The three frames already run count towards the lifetime, so the loop continues from 3. Its
    // limit of 100 ends the test if the bullet does not die.
    int32_t frames = 3;
    MV2ObjectSendMessage(craft, 4, 1, 0);
    bullet->matrix->pos = P(0.0f, -10.0f, -49.0f); // back to the world's edge, heading on
    while (MV2ObjectHandleAlive(handle) && frames < 100) {
        Frame(bullet);
        ++frames;
    }
    // 1.5 s of flight at 30 frames a second after the first, still update.
    EXPECT_NEAR(frames, 46, 1);
}

// The function returns 1 and lowers best when the ray enters the sphere nearer than the best
// distance so far. Otherwise it returns 0 and leaves best alone.
TEST_F(PlayerTest, RaySphereEntry) {
    struct Case {
        const char* what;
        float centre[3];
        float radius;
        float best;
        int32_t entered;
        float bestAfter;
    };
    // The ray starts at the origin and runs along +z. A sphere of radius 1 at z 10 is entered at
    // 10 - 1 = 9. A best of 9 is not replaced, so an equal distance does not count as nearer. A
    // start inside the sphere gives 0, not a negative distance.
    const Case cases[] = {
        {"ahead", {0, 0, 10}, 1, 100, 1, 9},
        {"behind", {0, 0, -10}, 1, 100, 0, 100},
        {"beside", {3, 0, 10}, 1, 100, 0, 100},
        {"beyond the nearer best", {0, 0, 10}, 1, 5, 0, 5},
        {"the start inside", {0, 0, 0.5f}, 1, 100, 1, 0},
        {"a nearer best stays", {0, 0, 10}, 1, 9, 0, 9},
    };
    const float start[3] = {0, 0, 0}, direction[3] = {0, 0, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The function writes through the pointer, so it gets a copy and the table stays constant.
        float best = c.best;
        EXPECT_EQ(MV2RaySphereEntry(c.centre, c.radius, start, direction, &best), c.entered);
        EXPECT_NEAR(best, c.bestAfter, 1e-5);
    }
}

TEST_F(PlayerTest, HomingFanSharesOneTargetAndResearches) {
    BodyType(394, sizeof(MV2HomingMissile), 0.1f);
    CraftType(0);
    MV2Object* shooter = Make(0, P(0.0f, -10.0f, 0.0f));
    MV2Object* enemy = Make(0, P(0.0f, -10.0f, 15.0f));
    ASSERT_NE(enemy, nullptr);
    // The enemy is given flag 16 and the shooter is not. The target table checked below holds the
    // enemy and nothing after it.
    enemy->flags |= 16u;
    MV2WeaponList list;
    MV2InitWeaponList(&list);
    MV2WeaponRecord* launcher = MV2AddWeapon(&list, nullptr, nullptr, 26, 0, shooter);
    ASSERT_NE(launcher, nullptr);
    MV2CreationRecord record{};
    record.matrix = shooter->matrix;
    record.owner = shooter;
    // One firing message makes the whole fan of three missiles, placed by the matrix and owned by
    // the shooter named in the record.
    EXPECT_EQ(MV2WeaponSendMessage(launcher, 10, 0, reinterpret_cast<intptr_t>(&record)), 1);
    EXPECT_EQ(CountType(394), 3);
    const MV2HomingTarget* targets = MV2GetHomingTargets();
    EXPECT_EQ(targets[0].object, enemy);
    EXPECT_EQ(targets[1].object, nullptr);
    for (MV2Object* o = MV2FirstActiveObject(); o; o = MV2NextActiveObject(o)) {
        if (MV2ShotTypeOf(o) != 394) continue;
        // Message 34 writes the missile's target through the pointer. It starts as null so that a
        // missile that does not answer fails the check.
        MV2Object* target = nullptr;
        MV2ObjectSendMessage(o, 34, 0, reinterpret_cast<intptr_t>(&target));
        EXPECT_EQ(target, enemy);
        EXPECT_EQ(o->aiCategory, 10);
    }
    MV2RemoveAllWeapons(&list);
}

TEST_F(PlayerTest, HomingMissileWithoutTargetsSearchesThenBurnsOut) {
    BodyType(394, sizeof(MV2HomingMissile), 0.1f);
    MV2Object* missile = Make(394, P(0.0f, -10.0f, 0.0f));
    ASSERT_NE(missile, nullptr);
    auto* d = static_cast<MV2HomingMissile*>(missile->privateData);
    MV2ObjectSendMessage(missile, 33, 0, 0);
    // Frames of 0 ms leave the clock to the test, which sets the missile's age by hand before each
    // update.
    Frame(missile, 0);
    EXPECT_EQ(d->state, 1);
    gMV2FrameTimer.frameClock += 256;
    Frame(missile, 0);
    EXPECT_EQ(d->state, 1);
    EXPECT_EQ(d->nextTime, int32_t(gMV2FrameTimer.frameClock) + 250) << "searched; none found";
    // With no target found by 2501 ms after its creation, the missile gives up the search and goes
    // from state 1 to state 4.
    gMV2FrameTimer.frameClock = uint32_t(d->created + 2501);
    Frame(missile, 0);
    EXPECT_EQ(d->state, 4);
    const MV2ObjectHandle handle = missile->handle;
    // The missile is put back at its starting place, so the distance flown cannot end it before
    // its age does. It is alive at 9990 ms and gone at 10001 ms.
    missile->matrix->pos = P(0.0f, -10.0f, 0.0f);
    gMV2FrameTimer.frameClock = uint32_t(d->created + 9990);
    Frame(missile, 0);
    EXPECT_TRUE(MV2ObjectHandleAlive(handle));
    gMV2FrameTimer.frameClock = uint32_t(d->created + 10001);
    Frame(missile, 0);
    EXPECT_FALSE(MV2ObjectHandleAlive(handle)) << "no owner: gone after 10 s";
}

TEST_F(PlayerTest, LaserDrainsInTenSecondsAndRefillsInTwelveAndAHalf) {
    CraftType(0);
    MV2Object* craft = Make(0, P(0.0f, -10.0f, 0.0f));
    ASSERT_NE(craft, nullptr);
    MV2WeaponList& list = Sub(craft)->weapons;
    MV2WeaponRecord* laser = MV2AddWeapon(&list, Sub(craft), nullptr, 11, 0, craft);
    ASSERT_NE(laser, nullptr);
    auto* d = static_cast<MV2LaserGunData*>(laser->handlerData);
    // A lock argument of 1 makes the laser answer 0, as the bolt gun does. With 0 the beam starts,
    // although no projectile is created.
    EXPECT_EQ(MV2WeaponSendMessage(laser, 10, 1, 0), 0);
    EXPECT_EQ(MV2WeaponSendMessage(laser, 10, 0, 0), 1) << "the gun makes no projectile";
    EXPECT_EQ(d->firing, 1u);
    gMV2FrameTimer.ticks = 3.0f; // a tenth of a second a frame
    int32_t frames = 0;
    // The charge follows the ticks, since the frame clock does not move here. At 0.1 s an update a
    // full charge lasts 10 / 0.1 = 100 updates and needs 12.5 / 0.1 = 125 to come back. The limit
    // of 200 stops a beam that does not end.
    while (d->firing && frames < 200) {
        MV2WeaponSendMessage(laser, 2, 0, 0);
        ++frames;
    }
    EXPECT_NEAR(frames, 100, 1) << "10 s of beam";
    EXPECT_FLOAT_EQ(d->charge, 0.0f);
    frames = 0;
    while (d->charge < 1.0f && frames < 200) {
        MV2WeaponSendMessage(laser, 2, 0, 0);
        ++frames;
    }
    EXPECT_NEAR(frames, 125, 1) << "12.5 s to refill";
    MV2WeaponSendMessage(laser, 10, 0, 0);
    EXPECT_EQ(d->firing, 1u);
    MV2WeaponSendMessage(laser, 64, 0, 0);
    EXPECT_EQ(d->firing, 0u) << "releasing the trigger ends the beam";
    // A charge of exactly 0.05 is the edge case: it is not enough to start the beam.
    d->charge = 0.05f;
    MV2WeaponSendMessage(laser, 10, 0, 0);
    EXPECT_EQ(d->firing, 0u) << "needs more than 0.05";
}

// A wall facing the shooter at z = distance, spanning the line of fire.
class FallOffTest : public PlayerTest {
protected:
    // Replaces the type's model with a 4 by 4 plane. The object is placed 2 units to the side and
    // 2 below the line of fire, so that the line meets the middle of the plane.
    MV2Object* Wall(float z) {
        MV2ObjectType* type = BodyType(41, 0);
        MV2SetObjectTypeHandler(41, MV2ObjectDefaultHandler);
        TpClumpDestroy(type->model);
        MeshPart plane = PlaneMesh(1, 1, 4.0f, 4.0f);
        for (auto& t : plane.triangles) // facing the shooter at -z
            std::swap(t[1], t[2]);
        type->model = MakeMeshClump({plane});
        // The atomic flags set by BodyType went with the destroyed model, so the new one needs
        // them again or the shots' collision test would pass it by.
        MV2SetAllAtomicFlags(type->model, kTpAtomicCollisionTest | kTpAtomicRender);
        type->words[7] = kMV2TypeModelLoaded | kMV2TypeCanDie;
        return Make(41, P(-2.0f, -12.0f, z));
    }
};

TEST_F(FallOffTest, MachineGunAndShotgunDamageFallsWithDistance) {
    struct Case {
        int32_t slot;
        float distance;
        float damage;
    };
    // Slot 10 does 4 damage at 10 units and 1.2 at 45. Slot 9 does 1.1 times 15, which is 16.5, at
    // 20 units.
    for (const Case& c : {Case{10, 10.0f, 4.0f}, Case{10, 45.0f, 1.2f},
                          Case{9, 20.0f, 1.1f * 15.0f}}) {
        SCOPED_TRACE(c.slot * 1000 + int32_t(c.distance));
        CraftType(0);
        MV2Object* craft = Make(0, P(0.0f, -10.0f, 0.0f));
        MV2Object* wall = Wall(c.distance);
        ASSERT_NE(wall, nullptr);
        wall->energy = 100.0f;
        MV2WeaponRecord* gun = MV2AddWeapon(&Sub(craft)->weapons, Sub(craft), nullptr, c.slot, 0, craft);
        MV2CreationRecord record{};
        record.matrix = craft->matrix;
        record.owner = craft;
        EXPECT_EQ(MV2WeaponSendMessage(gun, 10, 0, reinterpret_cast<intptr_t>(&record)), 1);
        // The pellets' scatter moves the hit point a little: the distances vary by hundredths.
        EXPECT_NEAR(100.0f - wall->energy, c.damage, 0.05f * c.damage);
        // Both objects must go before the next case: the wall left at 10 units would stop the shot
        // meant for the one at 45.
        MV2ObjectSendMessage(craft, 4, 1, 0);
        MV2ObjectSendMessage(wall, 4, 1, 0);
    }
}

// Message 10 sets the gun firing and message 64 releases the trigger. A second release with no
// shot in between adds no further sound.
TEST_F(PlayerTest, MachineGunLoopAndShotSound) {
    CraftType(0);
    MV2Object* craft = Make(0, P(0.0f, -10.0f, 0.0f));
    MV2WeaponRecord* gun = MV2AddWeapon(&Sub(craft)->weapons, Sub(craft), nullptr, 10, 0, craft);
    ASSERT_NE(gun, nullptr);
    MV2CreationRecord record{};
    record.matrix = craft->matrix;
    record.owner = craft;
    MV2WeaponSendMessage(gun, 10, 0, reinterpret_cast<intptr_t>(&record));
    EXPECT_EQ(static_cast<MV2MachineGunData*>(gun->handlerData)->firing, 1u);
    MV2WeaponSendMessage(gun, 64, 0, 0);
    EXPECT_EQ(Heard("MACHINEGUNSHOT"), 1);
    MV2WeaponSendMessage(gun, 64, 0, 0);
    EXPECT_EQ(Heard("MACHINEGUNSHOT"), 1) << "one shot sound per release";
}
