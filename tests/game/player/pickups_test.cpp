// Pickups: the multiplayer weapon file, power-ups, weapons and ammunition given, and the
// teleporter.
#include "tests/game/player/player_fixture.h"

#include <cstring>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/file_interface.h"
#include "game/multiplayer/netclient.h"
#include "game/multiplayer/remoteplayers.h"
#include "game/objects/dynamics.h"
#include "game/player/pickups.h"
#include "game/player/weapons.h"
#include "tests/support/data_folder.h"
#include "tests/support/mesh_clump.h"
#include "tools/sampledata/multiplayer.h"
#include "tools/sampledata/tools.h"

namespace {

class PickupTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        for (int32_t r = 0; r < kMV2MPWeaponRows; ++r) {
            builtIn_[r] = *MV2GetMPWeaponRow(r);
            *MV2GetMPWeaponRow(r) = {0, 0, 1.0f, 0, 0, {0, 0, 0, 0}};
        }
        for (int32_t i = 0; i < kMV2PowerUps; ++i)
            MV2GetPowerUp(i)->active = 0;
    }
    void TearDown() override {
        for (int32_t r = 0; r < kMV2MPWeaponRows; ++r)
            *MV2GetMPWeaponRow(r) = builtIn_[r];
        PlayerTest::TearDown();
    }
    // The game's weapon table as it stands before the weapon file is read.
    void BuiltInRows() const {
        for (int32_t r = 0; r < kMV2MPWeaponRows; ++r)
            *MV2GetMPWeaponRow(r) = builtIn_[r];
    }
    static void Parse(const std::string& text) {
        MV2ParseMPWeapons(text.data(), text.size());
    }
    MV2MPWeaponRow builtIn_[kMV2MPWeaponRows];
};

} // namespace

TEST_F(PickupTest, TheWeaponFileFillsSixRowsAndKeepsWhatItDoesNotReach) {
    Parse("name,damage\n");
    EXPECT_EQ(MV2GetMPWeaponRow(0)->damage, 1.0f) << "a header alone changes nothing";
    Parse("header\nmissile,1.5,10,5,20,21,22,23\nmine,2.0,4\n");
    const MV2MPWeaponRow* r = MV2GetMPWeaponRow(0);
    EXPECT_EQ(r->damage, 1.5f);
    EXPECT_EQ(r->initialAmmunition, 10);
    EXPECT_EQ(r->ammunitionPerPickup, 5);
    EXPECT_EQ(r->maximum[0], 20);
    EXPECT_EQ(r->maximum[3], 23);
    EXPECT_EQ(MV2GetMPWeaponRow(1)->damage, 2.0f);
    EXPECT_EQ(MV2GetMPWeaponRow(1)->initialAmmunition, 4) << "a partial row fills what matched";
    EXPECT_EQ(MV2GetMPWeaponRow(1)->ammunitionPerPickup, 0);
    EXPECT_EQ(MV2GetMPWeaponRow(2)->damage, 1.0f) << "rows past the end stay";
    // An over-long line is read in two parts: the rows after it shift by one.
    Parse("header\n" + std::string(300, 'x') + ",3.0,1,1,1,1,1,1\nnext,4.0,2,2,2,2,2,2\n");
    EXPECT_EQ(MV2GetMPWeaponRow(0)->damage, 1.5f) << "255 characters without a comma";
    EXPECT_EQ(MV2GetMPWeaponRow(1)->damage, 3.0f);
    EXPECT_EQ(MV2GetMPWeaponRow(2)->damage, 4.0f);
}

TEST_F(PickupTest, EnergyPickupsAreRefusedAtFullEnergyAndNeverOverfill) {
    MV2Object* craft = SpawnPlayer();
    ASSERT_NE(craft, nullptr);
    const float initial = MV2TypeFloat(craft->type, 1);
    craft->energy = initial - 0.4f; // rounds to full
    EXPECT_EQ(MV2ApplyPowerUp(craft, 0), 0);
    craft->energy = initial - 10.0f;
    EXPECT_EQ(MV2ApplyPowerUp(craft, 1), 1);
    EXPECT_EQ(craft->energy, initial);
    EXPECT_EQ(MV2IsPowerUpActive(1), 0) << "energy acts at once";
}

TEST_F(PickupTest, TimedPowerUpsRunOutAndTheMaskShowsThem) {
    MV2Object* craft = SpawnPlayer();
    ASSERT_EQ(MV2ApplyPowerUp(craft, 7), 1);
    ASSERT_EQ(MV2ApplyPowerUp(craft, 6), 1);
    EXPECT_EQ(MV2GetMPPickupMask(), (1 << 6) | (1 << 7));
    gMV2FrameTimer.milliseconds = 1000;
    gMV2FrameTimer.ticks = 30.0f;
    for (int32_t s = 0; s < 6; ++s)
        MV2UpdatePowerUps();
    EXPECT_EQ(MV2IsPowerUpActive(7), 0) << "five seconds";
    EXPECT_EQ(MV2IsPowerUpActive(6), 1) << "twenty seconds";
    MV2LoadMPWeapons(); // reading the file clears every power-up, file or not
    EXPECT_EQ(MV2GetMPPickupMask(), 0);
}

TEST_F(PickupTest, WeaponPickupsGiveTheWeaponThenOnlyAmmunition) {
    MV2Object* craft = SpawnPlayer();
    *MV2GetMPWeaponRow(3) = {0, 0, 0.5f, 30, 25, {60, 0, 0, 0}};
    ASSERT_EQ(MV2GiveWeapon(craft, 10), 1);
    MV2WeaponRecord* w = Sub(craft)->weapons.first;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ammunition, 30);
    EXPECT_EQ(w->maximum, 60);
    EXPECT_EQ(MV2GiveWeapon(craft, 10), 1) << "held: ammunition";
    EXPECT_EQ(w->ammunition, 55);
    EXPECT_EQ(MV2GiveAmmo(craft, 10), 1);
    EXPECT_EQ(w->ammunition, 60) << "capped at the maximum";
    EXPECT_EQ(MV2GiveWeapon(craft, 10), 0) << "full: refused";
    EXPECT_EQ(MV2GiveAmmo(craft, 5), 0) << "not held";
    Sub(craft)->weapons.currentWeaponSlot = 10;
    EXPECT_EQ(MV2GetMPWeaponDamage(craft), 0.5f);
}

// A pickup between a gun and its target stops no shot: the shots of a match are played on every
// machine, and what stops one on one machine must stop it on all.
TEST_F(PickupTest, AShotPassesThroughAPickup) {
    for (int32_t t : {0, 454}) {
        MV2ObjectType* type = t == 0 ? CraftType(0) : BodyType(t, sizeof(MV2PickupData), 0.5f);
        TpClumpDestroy(type->model);
        type->model = MakeMeshClump({BoxMesh(t == 0 ? 1.0f : 0.5f)});
        MV2SetAllAtomicFlags(type->model, kTpAtomicCollisionTest | kTpAtomicRender);
    }
    MV2Object* gun = Make(0, P(0.0f, -10.0f, 0.0f));
    MV2Object* pickup = Make(454, P(0.0f, -10.0f, 3.0f));
    MV2Object* target = Make(0, P(0.0f, -10.0f, 6.0f));
    ASSERT_TRUE(gun && pickup && target);
    target->energy = 100.0f;
    MV2WeaponRecord* w = MV2AddWeapon(&Sub(gun)->weapons, Sub(gun), nullptr, 10, 0, gun);
    MV2CreationRecord record{};
    record.matrix = gun->matrix;
    record.owner = gun;
    MV2WeaponSendMessage(w, 10, 0, reinterpret_cast<intptr_t>(&record));
    EXPECT_LT(target->energy, 100.0f) << "the pickup stopped the shot";
    for (MV2Object* o : {gun, pickup, target})
        MV2ObjectSendMessage(o, 4, 1, 0);
}

TEST_F(PickupTest, ALoneTeleporterWithoutALinkSendsThePlayerToItself) {
    MV2Object* craft = SpawnPlayer();
    ModelType(451, 0.5f);
    MV2SetObjectTypeHandler(451, MV2TeleporterHandler);
    MV2GetObjectType(451)->privateData = TvFreeListCreate(sizeof(MV2TeleporterData), 2);
    lists_.push_back(MV2GetObjectType(451)->privateData);
    MV2GetObjectType(451)->privateDataSize = sizeof(MV2TeleporterData);
    MV2Object* t = Make(451, P(0, -10, 0.5f));
    ASSERT_NE(t, nullptr);
    craft->body->velocity = {0.0f, 0.0f, 0.1f}; // towards it
    MV2ObjectSendMessage(t, 2, 0, 0);
    EXPECT_NEAR(craft->matrix->pos.z, t->matrix->pos.z + 0.05f, 1e-4f);
    EXPECT_NEAR(craft->body->velocity.z, 0.2f, 1e-4f) << "along its at vector, a little faster";
    EXPECT_EQ(Heard("MPTELEPORT"), 1);
    MV2ObjectSendMessage(t, 4, 0, 0);
}

// The sample's settings file and weapon file, read as a session and a new craft read them; then
// the player's craft takes each pickup of a match as the game collects it (flying into it), and
// the ticker's newest line says what it gave; a power-up's running out, 20 s on, says so too.
// Ammunition is taken after its gun, and energy with the craft hurt.
TEST_F(PickupTest, EachPickupSaysWhatItGivesInTheSamplesWords) {
    DataFolder folder;
    ASSERT_TRUE(SampleDataWriteMultiplayer(folder.path()));
    ASSERT_TRUE(SampleDataWriteTools(folder.path()));
    TvFileInterface* files = TvEngineGetFileInterface();
    void* file = files->open(".\\DATA\\mplay.txt", "r");
    ASSERT_NE(file, nullptr);
    MV2NetReadTexts(file, gMV2Net.texts, kMV2NetTextLines);
    files->close(file);
    gMV2GameType = 3; // a match: power-ups run out
    MV2Object* craft = SpawnPlayer();
    ASSERT_NE(craft, nullptr);
    BuiltInRows();
    MV2LoadMPWeapons();
    // The newest line as the ticker draws it (the file's line end is no glyph).
    const auto newest = [] { return std::string(gMV2NetTicker[2].text, std::strcspn(gMV2NetTicker[2].text, "\r\n")); };
    const struct {
        int32_t type;
        const char* says;
        const char* runsOut; // null: it acts at once, or lasts
    } cases[] = {
        {439, "Energy", nullptr},
        {440, "Energy boost", nullptr},
        {441, "Quad damage", "Quad damage is over"},
        {442, "Invulnerable", "Invulnerability is over"},
        {443, "Cloak", "Cloak is over"},
        {444, "Armour", "Armour is over"},
        {445, "Heavy armour", "Armour is over"},
        {447, "Missile launcher", nullptr},
        {448, "Mine launcher", nullptr},
        {int32_t(kSampleShotgunPickupType), "Shotgun", nullptr},
        {int32_t(kSampleMachineGunPickupType), "Machine gun", nullptr},
        {455, "Rapid pin gun", nullptr},
        {456, "Missiles", nullptr},
        {457, "Mines", nullptr},
        {458, "Shotgun shells", nullptr},
        {int32_t(kSampleRoundsPickupType), "Machine gun rounds", nullptr},
        {460, "Pins", nullptr},
        {449, "Flares", nullptr},
        {452, "Burst drive", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        BodyType(c.type, sizeof(MV2PickupData), 0.3f);
        craft->energy = 1.0f;
        MV2NetClearTicker();
        MV2Object* pickup = Make(c.type, TvV3dAdd(craft->matrix->pos, {0.0f, 0.0f, 0.5f}));
        ASSERT_NE(pickup, nullptr);
        const MV2ObjectHandle handle = pickup->handle;
        MV2ObjectSendMessage(pickup, 2, 0, 0);
        ASSERT_FALSE(MV2ObjectHandleAlive(handle)) << "not taken";
        EXPECT_EQ(newest(), c.says);
        if (!c.runsOut) continue;
        for (int32_t frame = 0; frame < 21 * 30; ++frame)
            Frame(craft);
        EXPECT_EQ(newest(), c.runsOut);
    }
}
