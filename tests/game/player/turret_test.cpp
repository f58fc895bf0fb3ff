// The deployable turret: creation from its tagged parts, release rules, landing and guarding.
#include "tests/game/player/tools_fixture.h"

#include "game/missions/lightobject.h"

namespace {

// Builds a turret from tagged model parts and follows it by object messages and frames from folded
// through dropped, landed and deployed to folding. Turret creates the type and the object and sets
// data, which Deploy reads, so it has to be called first. Message 33 sets the drop point, 44
// attaches a magnet, 43 releases one and 18 lands the turret; the frames after that raise it. The
// last test needs a deployed turret, as it checks which shots count as hits and how a target is
// found and given up.
class TurretTest : public CraftToolTest {
protected:
    MV2ObjectType* TurretType(std::initializer_list<uint32_t> tags) {
        // The private data has to hold the sub's data and the turret's own, hence the sum of both
        // sizes.
        MV2ObjectType* type = BodyType(kMV2TurretType, sizeof(MV2SubData) + sizeof(MV2DeployableTurretData), 0.5f);
        type->subDefinition = MV2FindSubDefinition("GUNSHIP");
        TagParts(type, tags);
        return type;
    }
    MV2Object* Turret() {
        TurretType({2, 3, 4, 9, 1, 8, 6});
        MV2Object* t = Make(kMV2TurretType, P(0, -15, 0));
        data = MV2GetTurretData(t);
        return t;
    }
    // Releases it at a drop point beneath it, lands and raises it.
    void Deploy(MV2Object* t) {
        // The turret's own position is the drop point, so the release is within reach. The point
        // and the magnet must both be set before message 43.
        MV2ObjectSendMessage(t, 33, 0, reinterpret_cast<intptr_t>(&t->matrix->pos));
        MV2ObjectSendMessage(t, 44, 0, reinterpret_cast<intptr_t>(craft));
        MV2ObjectSendMessage(t, 43, 0, reinterpret_cast<intptr_t>(craft));
        MV2ObjectSendMessage(t, 18, 0, 0);
        // Ends after 10 frames even if the turret never rises, so callers check the state
        // themselves.
        for (int32_t i = 0; i < 10 && data->state != kMV2TurretDeployed; ++i)
            Frame(t);
    }
    MV2DeployableTurretData* data = nullptr;
};

} // namespace

TEST_F(TurretTest, AModelWithoutABarrelFailsCreation) {
    // The tags that Turret uses, less 8, which is the barrel.
    TurretType({2, 3, 4, 9, 1, 6});
    EXPECT_EQ(Make(kMV2TurretType, P(0, -15, 0)), nullptr);
}

TEST_F(TurretTest, ReleasesDeployOnlyAtTheDropPointWithOneMagnetLeft) {
    MV2Object* t = Turret();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->state, kMV2TurretFolded);
    EXPECT_EQ(MV2ObjectSendMessage(t, 45, 0, 0), 1);
    EXPECT_EQ(MV2ObjectSendMessage(t, 75, 0, 0), 1) << "carried";

    MV2ObjectSendMessage(t, 33, 1, 0); // an unreachable point
    MV2ObjectSendMessage(t, 44, 0, 0);
    MV2ObjectSendMessage(t, 43, 0, reinterpret_cast<intptr_t>(craft));
    EXPECT_EQ(data->state, kMV2TurretFolded);
    // The magnet is let go even though the turret refuses to deploy.
    EXPECT_EQ(data->magnets, 0);

    MV2ObjectSendMessage(t, 33, 0, reinterpret_cast<intptr_t>(&t->matrix->pos));
    // Two magnets are attached, so the first release only lowers the count to 1 and the second one
    // drops the turret.
    MV2ObjectSendMessage(t, 44, 0, 0);
    MV2ObjectSendMessage(t, 44, 0, 0);
    MV2ObjectSendMessage(t, 43, 0, reinterpret_cast<intptr_t>(craft));
    EXPECT_EQ(data->state, kMV2TurretFolded) << "a second magnet still holds it";
    EXPECT_EQ(data->magnets, 1);
    MV2ObjectSendMessage(t, 43, 0, reinterpret_cast<intptr_t>(craft));
    EXPECT_EQ(data->state, kMV2TurretDropped);
    // The drop point is used up by the release.
    EXPECT_EQ(data->dropSet, 0);
    EXPECT_EQ(MV2ObjectSendMessage(t, 45, 0, 0), 0);

    MV2ObjectSendMessage(t, 18, 0, 0);
    EXPECT_EQ(data->state, kMV2TurretLanded);
    EXPECT_EQ(MV2ObjectSendMessage(t, 75, 0, 0), 0);
    for (int32_t i = 0; i < 10 && data->state != kMV2TurretDeployed; ++i)
        Frame(t);
    EXPECT_EQ(data->state, kMV2TurretDeployed);
    MV2ObjectSendMessage(t, 63, 0, 0);
    EXPECT_EQ(data->state, kMV2TurretFolding);
    EXPECT_EQ(MV2ObjectSendMessage(t, 75, 0, 0), 1);
}

TEST_F(TurretTest, ItsOwnShotsPassAndATypeSeventyTargetIsGivenUpAfterThreeSeconds) {
    MV2Object* t = Turret();
    ASSERT_NE(data, nullptr);
    Deploy(t);
    ASSERT_EQ(data->state, kMV2TurretDeployed);
    BodyType(296, sizeof(MV2FlareData), 0.1f);
    BodyType(69, sizeof(MV2LightObjectData), 0.1f);
    MV2Object* shot = Make(296, P(0, -14, 0));
    ASSERT_NE(shot, nullptr);
    // Message 15 names the shot's owner. The turret answers 0 to a hit from its own shot and 1
    // once the same shot belongs to the craft.
    MV2ObjectSendMessage(shot, 15, 0, reinterpret_cast<intptr_t>(t));
    EXPECT_EQ(MV2ObjectSendMessage(t, 14, 0, reinterpret_cast<intptr_t>(shot)), 0);
    MV2ObjectSendMessage(shot, 15, 0, reinterpret_cast<intptr_t>(craft));
    EXPECT_EQ(MV2ObjectSendMessage(t, 14, 0, reinterpret_cast<intptr_t>(shot)), 1);

    ModelType(70, 1.0f);
    MV2Object* enemy = Make(70, TvV3dAdd(t->matrix->pos, {0.0f, 0.0f, 5.0f}));
    ASSERT_NE(enemy, nullptr);
    enemy->aiCategory = 6;
    enemy->flags = (enemy->flags & ~0x8u) | 0x10u; // the other side

    // While the player steers the turret it looks for nothing.
    MV2SetPlayerObject(t);
    // The same two frames run again once the craft is the player, so steering is the only
    // difference between finding nothing and finding the enemy.
    Frame(t, 200);
    Frame(t, 200);
    EXPECT_EQ(MV2GetObjectRef(&data->target), nullptr);
    MV2SetPlayerObject(craft);

    Frame(t, 200);
    Frame(t, 200);
    EXPECT_EQ(MV2GetObjectRef(&data->target), enemy);
    // One millisecond past the three-second limit.
    gMV2FrameTimer.frameClock += 3001;
    Frame(t);
    EXPECT_EQ(MV2GetObjectRef(&data->target), nullptr);
}
